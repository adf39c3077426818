/*
 * Capture lasts exactly as long as the object: a member initializer registers the sink and the
 * destructor removes it.
 */
#pragma once
// Captures the engine log lines of a test's scope, with their levels.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/io/log.h"

namespace fish::test {

using LogLevel = engine::LogLevel;

struct LogCapture {
  // Declared before the sink so that it exists when the callback is registered.
  std::vector<std::pair<LogLevel, std::string>> lines;
  int sink = engine::Log::AddSink(std::make_shared<engine::CallbackSink>(
      [this](LogLevel l, std::string_view s) { lines.emplace_back(l, std::string(s)); }));
  LogCapture() = default;
  // The callback holds this object's address, so a copy would record nothing and remove the same
  // sink twice.
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  ~LogCapture() { engine::Log::RemoveSink(sink); }
  int Count(LogLevel l) const {
    int n = 0;
    for (auto& x : lines) n += x.first == l;
    return n;
  }
};

}  // namespace fish::test
