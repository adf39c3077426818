#pragma once
// Engine log: three levels, a list of sinks, one lock. Any thread may log. A sink that throws or
// logs from inside Write is reported once to stderr and never re-dispatched, so a faulty handler
// cannot recurse without end or take the process down.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info = 0, Warning = 1, Error = 2 };

const char* LogLevelName(LogLevel level);

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Write(LogLevel level, std::string_view message) = 0;
};

// Writes "[info] text" lines to standard error.
class StderrSink : public LogSink {
 public:
  void Write(LogLevel level, std::string_view message) override;
};

// Forwards every line to a callable (log event handlers of higher layers).
class CallbackSink : public LogSink {
 public:
  using Callback = std::function<void(LogLevel, std::string_view)>;
  explicit CallbackSink(Callback cb) : cb_(std::move(cb)) {}
  void Write(LogLevel level, std::string_view message) override { cb_(level, message); }

 private:
  Callback cb_;
};

struct LogRecord {
  LogLevel level;
  std::string message;
};

// Keeps every line; for tests. Thread-safe.
class CaptureSink : public LogSink {
 public:
  void Write(LogLevel level, std::string_view message) override;
  std::vector<LogRecord> records() const;
  // Lines at `level` (all levels when none given).
  size_t Count(LogLevel level) const;
  size_t Count() const;
  // True when some line (at any level, or at `level`) contains `text`.
  bool Contains(std::string_view text) const;
  bool Contains(LogLevel level, std::string_view text) const;
  void Clear();

 private:
  mutable std::mutex mu_;
  std::vector<LogRecord> records_;
};

class Log {
 public:
  static void Info(std::string_view message) { Write(LogLevel::Info, message); }
  static void Warning(std::string_view message) { Write(LogLevel::Warning, message); }
  static void Error(std::string_view message) { Write(LogLevel::Error, message); }
  static void Write(LogLevel level, std::string_view message);

  // Returns an id for RemoveSink.
  static int AddSink(std::shared_ptr<LogSink> sink);
  static void RemoveSink(int id);

  // Lines below this level are dropped before any sink sees them. Default: Info.
  static void SetLevel(LogLevel min);
  static LogLevel level();

  // The stderr sink is installed by default; tests and the host may turn it off.
  static void SetStderrEnabled(bool on);
  // Parses "info", "warning", "error"; false on other text.
  static bool ParseLevel(std::string_view text, LogLevel* out);
};

// Installs a CaptureSink for the scope's life.
class ScopedLogCapture {
 public:
  ScopedLogCapture();
  ~ScopedLogCapture();
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;
  CaptureSink& sink() { return *sink_; }
  CaptureSink* operator->() { return sink_.get(); }

 private:
  std::shared_ptr<CaptureSink> sink_;
  int id_;
};

}  // namespace engine
