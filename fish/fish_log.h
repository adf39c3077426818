#pragma once
// Log seam of the fish engine. The host wires it to the engine log; until then lines go to
// standard error. Tests install a capturing sink.

#include <functional>
#include <string>

namespace fish {

enum class LogLevel { Info, Warning, Error };

using LogSink = std::function<void(LogLevel, const std::string&)>;

// Replaces the sink; an empty function restores the default (standard error).
void SetLogSink(LogSink sink);
void Log(LogLevel level, const std::string& text);

}  // namespace fish
