#include "fish/fish_log.h"

#include <cstdio>

namespace fish {
namespace {
LogSink& Sink() {
  static LogSink sink;
  return sink;
}
}  // namespace

void SetLogSink(LogSink sink) { Sink() = std::move(sink); }

void Log(LogLevel level, const std::string& text) {
  if (Sink()) {
    Sink()(level, text);
    return;
  }
  const char* tag = level == LogLevel::Error ? "E" : level == LogLevel::Warning ? "W" : "I";
  std::fprintf(stderr, "[fish %s] %s\n", tag, text.c_str());
}

}  // namespace fish
