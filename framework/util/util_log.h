#pragma once
// Util's switchable log calls and the optional log file "<name>_outLog.txt" in the data folder,
// into which every engine log message is copied once the scripts have started it.

#include <functional>
#include <string>

namespace framework::Util {

// The engine's five log levels, in the engine's order.
enum class LogType { Error, Assert, Warning, Log, Exception };
// "Error", "Assert", "Warning", "Log", "Exception".
const char* LogTypeWord(LogType type);

// Written only while AppInfoCfg::OpenLog is set.
void Log(const std::string& text);
void LogWarning(const std::string& text);
void LogError(const std::string& text);

// Starts (or restarts) the log file DataPath() + logName + "_outLog.txt" and copies every later
// engine log message into it. Raises std::runtime_error when the file cannot be written; the
// copying is then not started.
void WriteLogByName(const std::string& logName);
// Appends one line for an engine log message to the current log file (stack trace dropped).
void HandleLog(const std::string& condition, const std::string& stackTrace, LogType type);
// The current log file ("" before WriteLogByName).
std::string LogPath();

// Seam to the engine log. `writer` puts one message into the engine log; the engine's log event
// must call DispatchEngineLog for every message, whoever wrote it. Without a writer, messages go
// to standard error and are dispatched directly.
using LogWriter = std::function<void(LogType, const std::string&)>;
void SetLogWriter(LogWriter writer);
void WriteEngineLog(LogType type, const std::string& text);
void DispatchEngineLog(const std::string& condition, const std::string& stackTrace, LogType type);

// The start line's number: (tick count in ms as a signed 32-bit value / 10) % 10000.
int StartLineNumber(int32_t tick_ms);

}  // namespace framework::Util

namespace framework::Util {
// Connects the log calls and the log file to the engine log: writes go to engine::Log, and
// every engine log line (whoever wrote it) reaches the log file. Returns the sink id.
int AttachToEngineLog();
void DetachFromEngineLog(int sink_id);
}  // namespace framework::Util
