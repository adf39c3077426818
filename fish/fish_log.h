#pragma once
// Log of the fish engine: the engine log, unless a test installs its own sink.

#include <functional>
#include <string>

namespace fish {

enum class LogLevel { Info, Warning, Error };

using LogSink = std::function<void(LogLevel, const std::string&)>;

// Replaces the sink; an empty function restores the engine log.
void SetLogSink(LogSink sink);
void Log(LogLevel level, const std::string& text);

}  // namespace fish
