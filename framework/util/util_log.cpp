/*
 * Routes log messages from Util to the engine log and copies engine log messages into a text file.
 * WriteEngineLog hands a message to the installed writer, or without one prints it to standard
 * error and dispatches it itself. DispatchEngineLog passes messages on to HandleLog only after
 * WriteLogByName has started a file. One mutex guards the shared state and is not recursive, so
 * functions release it before calling others that take it.
 */
#include "framework/util/util_log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "framework/core/config.h"
#include "framework/util/util.h"

namespace framework::Util {

namespace {

struct LogState {
  std::mutex mutex;  // worker threads log too; one append at a time
  std::string logPath;
  bool registered = false;
  LogWriter writer;
};

// A function-local static is built on first use, in a thread-safe way, so logging works even
// during static initialisation.
LogState& State() {
  static LogState s;
  return s;
}

int32_t TickCount() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                .count();
  // The low 32 bits are kept, so the value turns negative after 2^31 ms, about 24.8 days of clock
  // time.
  return static_cast<int32_t>(static_cast<uint32_t>(ms));  // wraps like a 32-bit tick counter
}

std::string LocalDateTime() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// Opens and closes the file for each line. Binary mode keeps "\r\n" as written, and the flush
// makes a write error show before the check. The caller holds the mutex.
void AppendLine(const std::string& path, const std::string& line) {
  std::ofstream out(MapPath(path), std::ios::binary | std::ios::app);
  if (!out) throw std::runtime_error("cannot open log file " + path);
  out << line;
  out.flush();
  if (!out) throw std::runtime_error("cannot write log file " + path);
}

}  // namespace

const char* LogTypeWord(LogType type) {
  switch (type) {
    case LogType::Error: return "Error";
    case LogType::Assert: return "Assert";
    case LogType::Warning: return "Warning";
    case LogType::Log: return "Log";
    case LogType::Exception: return "Exception";
  }
  return "Log";
}

// 1234567 gives 123456 after the division and 3456 after the remainder. A negative tick count
// gives a negative number, as C++ remainders keep the sign.
int StartLineNumber(int32_t tick_ms) { return (tick_ms / 10) % 10000; }

void SetLogWriter(LogWriter writer) {
  std::lock_guard lock(State().mutex);
  State().writer = std::move(writer);
}

void WriteEngineLog(LogType type, const std::string& text) {
  LogWriter writer;
  {
    // The writer is copied and then called without the lock, since it may lead back to
    // DispatchEngineLog, which locks the same mutex and would deadlock.
    std::lock_guard lock(State().mutex);
    writer = State().writer;
  }
  if (writer) {
    writer(type, text);
    return;
  }
  std::fprintf(stderr, "[%s] %s\n", LogTypeWord(type), text.c_str());
  try {
    DispatchEngineLog(text, "", type);
  } catch (const std::exception& e) {
    // Reported here only; logging the failure would call the failing handler again.
    std::fprintf(stderr, "log handler failed: %s\n", e.what());
  }
}

void DispatchEngineLog(const std::string& condition, const std::string& stackTrace, LogType type) {
  bool registered;
  {
    // Only the flag is read under the lock; HandleLog takes the mutex again itself.
    std::lock_guard lock(State().mutex);
    registered = State().registered;
  }
  if (registered) HandleLog(condition, stackTrace, type);
}

// OpenLog gates just these three calls. Code that calls WriteEngineLog directly, as CopyFiles
// does, logs whatever the switch says.
void Log(const std::string& text) {
  if (AppInfoCfg::OpenLog) WriteEngineLog(LogType::Log, text);
}
void LogWarning(const std::string& text) {
  if (AppInfoCfg::OpenLog) WriteEngineLog(LogType::Warning, text);
}
void LogError(const std::string& text) {
  if (AppInfoCfg::OpenLog) WriteEngineLog(LogType::Error, text);
}

void WriteLogByName(const std::string& logName) {
  std::string path = DataPath() + logName + "_outLog.txt";
  std::string line = std::to_string(StartLineNumber(TickCount())) + "|" + LocalDateTime() + "\r\n";
  // Held from the truncation until the new path is set, so no HandleLog line can land in between.
  std::lock_guard lock(State().mutex);
  {
    std::ofstream out(MapPath(path), std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot create log file " + path);
    out << line;
    out.flush();
    if (!out) throw std::runtime_error("cannot write log file " + path);
  }
  // Reached only after the start line was written; a throw above leaves the previous path and flag
  // in force.
  State().logPath = path;
  State().registered = true;  // one registration, however often this runs
}

void HandleLog(const std::string& condition, const std::string& stackTrace, LogType type) {
  std::lock_guard lock(State().mutex);
  AppendLine(State().logPath, std::string("[") + LogTypeWord(type) + "]" + condition + "\r\n");
}

std::string LogPath() {
  std::lock_guard lock(State().mutex);
  return State().logPath;
}

}  // namespace framework::Util

#include "engine/io/log.h"

namespace framework::Util {

// Assert and Exception have no engine level of their own and go out as Error, so on their way back
// through the sink they appear in the file as "[Error]". Keep the returned id for
// DetachFromEngineLog.
int AttachToEngineLog() {
  SetLogWriter([](LogType type, const std::string& text) {
    engine::LogLevel level = type == LogType::Log       ? engine::LogLevel::Info
                             : type == LogType::Warning ? engine::LogLevel::Warning
                                                        : engine::LogLevel::Error;
    engine::Log::Write(level, text);
  });
  return engine::Log::AddSink(std::make_shared<engine::CallbackSink>(
      [](engine::LogLevel level, std::string_view message) {
        LogType type = level == engine::LogLevel::Info      ? LogType::Log
                       : level == engine::LogLevel::Warning ? LogType::Warning
                                                            : LogType::Error;
        DispatchEngineLog(std::string(message), "", type);
      }));
}

void DetachFromEngineLog(int sink_id) {
  engine::Log::RemoveSink(sink_id);
  // Without a writer WriteEngineLog dispatches directly again, so Util's own messages still reach
  // a started log file while other engine messages no longer do.
  SetLogWriter(nullptr);
}

}  // namespace framework::Util
