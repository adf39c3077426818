#include "engine/io/log.h"

#include <cstdio>
#include <exception>

namespace engine {

namespace {

struct LogState {
  std::mutex mu;
  std::vector<std::pair<int, std::shared_ptr<LogSink>>> sinks;
  int next_id = 1;
  LogLevel min = LogLevel::Info;
  bool stderr_on = true;
  StderrSink err;
};

LogState& State() {
  static LogState* s = new LogState();  // outlives static destructors that still log
  return *s;
}

thread_local bool t_in_sink = false;

void RawStderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
}

}  // namespace

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "info";
}

void StderrSink::Write(LogLevel level, std::string_view message) {
  std::string line = "[";
  line += LogLevelName(level);
  line += "] ";
  line += message;
  RawStderr(line);
}

void CaptureSink::Write(LogLevel level, std::string_view message) {
  std::lock_guard<std::mutex> lock(mu_);
  records_.push_back({level, std::string(message)});
}

std::vector<LogRecord> CaptureSink::records() const {
  std::lock_guard<std::mutex> lock(mu_);
  return records_;
}

size_t CaptureSink::Count(LogLevel level) const {
  std::lock_guard<std::mutex> lock(mu_);
  size_t n = 0;
  for (auto& r : records_) n += r.level == level;
  return n;
}

size_t CaptureSink::Count() const {
  std::lock_guard<std::mutex> lock(mu_);
  return records_.size();
}

bool CaptureSink::Contains(std::string_view text) const {
  std::lock_guard<std::mutex> lock(mu_);
  for (auto& r : records_)
    if (r.message.find(text) != std::string::npos) return true;
  return false;
}

bool CaptureSink::Contains(LogLevel level, std::string_view text) const {
  std::lock_guard<std::mutex> lock(mu_);
  for (auto& r : records_)
    if (r.level == level && r.message.find(text) != std::string::npos) return true;
  return false;
}

void CaptureSink::Clear() {
  std::lock_guard<std::mutex> lock(mu_);
  records_.clear();
}

void Log::Write(LogLevel level, std::string_view message) {
  LogState& s = State();
  if (t_in_sink) {
    // A sink logging from inside Write: straight to stderr, never back into the sinks.
    RawStderr(std::string("[log] nested line dropped from sinks: ") + std::string(message));
    return;
  }
  std::lock_guard<std::mutex> lock(s.mu);
  if (level < s.min) return;
  t_in_sink = true;
  if (s.stderr_on) s.err.Write(level, message);
  for (auto& [id, sink] : s.sinks) {
    try {
      sink->Write(level, message);
    } catch (const std::exception& e) {
      RawStderr(std::string("[log] sink failed: ") + e.what());
    } catch (...) {
      RawStderr("[log] sink failed");
    }
  }
  t_in_sink = false;
}

int Log::AddSink(std::shared_ptr<LogSink> sink) {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mu);
  int id = s.next_id++;
  s.sinks.emplace_back(id, std::move(sink));
  return id;
}

void Log::RemoveSink(int id) {
  LogState& s = State();
  std::shared_ptr<LogSink> keep;  // released outside the lock
  std::lock_guard<std::mutex> lock(s.mu);
  for (auto it = s.sinks.begin(); it != s.sinks.end(); ++it) {
    if (it->first == id) {
      keep = std::move(it->second);
      s.sinks.erase(it);
      break;
    }
  }
}

void Log::SetLevel(LogLevel min) {
  std::lock_guard<std::mutex> lock(State().mu);
  State().min = min;
}

LogLevel Log::level() {
  std::lock_guard<std::mutex> lock(State().mu);
  return State().min;
}

void Log::SetStderrEnabled(bool on) {
  std::lock_guard<std::mutex> lock(State().mu);
  State().stderr_on = on;
}

bool Log::ParseLevel(std::string_view text, LogLevel* out) {
  if (text == "info") *out = LogLevel::Info;
  else if (text == "warning") *out = LogLevel::Warning;
  else if (text == "error") *out = LogLevel::Error;
  else return false;
  return true;
}

ScopedLogCapture::ScopedLogCapture()
    : sink_(std::make_shared<CaptureSink>()), id_(Log::AddSink(sink_)) {}

ScopedLogCapture::~ScopedLogCapture() { Log::RemoveSink(id_); }

}  // namespace engine
