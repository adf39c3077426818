#pragma once
// Captures the fish engine's log lines for the duration of a test.

#include <string>
#include <utility>
#include <vector>

#include "fish/fish_log.h"

namespace fish::test {

struct LogCapture {
  std::vector<std::pair<LogLevel, std::string>> lines;
  LogCapture() {
    SetLogSink([this](LogLevel l, const std::string& s) { lines.emplace_back(l, s); });
  }
  ~LogCapture() { SetLogSink({}); }
  int Count(LogLevel l) const {
    int n = 0;
    for (auto& x : lines) n += x.first == l;
    return n;
  }
};

}  // namespace fish::test
