/*
 * Sends each text to the installed sink alone, or to the engine log with the level translated when
 * the sink is empty.
 */
#include "fish/fish_log.h"

#include "engine/io/log.h"

namespace fish {
namespace {
// Built on first use, so logging works during static initialisation too.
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
  engine::Log::Write(level == LogLevel::Error     ? engine::LogLevel::Error
                     : level == LogLevel::Warning ? engine::LogLevel::Warning
                                                  : engine::LogLevel::Info,
                     text);
}

}  // namespace fish
