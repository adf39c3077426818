/*
 * Keeps crash-report calls in one process-wide state instead of sending them. Each method updates
 * its field, if it has one, and then adds an entry to the call list through Record, which masks
 * the arguments. The fields themselves keep the text as given, so the accessors return it
 * unmasked. No method checks that Init ran, and the list grows until Reset.
 */
#include "engine/stubs/crash_report.h"

#include "engine/io/log.h"
#include "engine/io/redact.h"

namespace engine::stubs {

using engine::io::IsSecretName;
using engine::io::MaskSecrets;

CrashReportAgent::Data& CrashReportAgent::State() {
  static Data d;
  return d;
}

// Recorded texts are masked too: user data and messages may carry tokens.
void CrashReportAgent::Record(std::string name, std::vector<std::string> args) {
  // The arguments arrive by value, so masking changes only the recorded copy.
  for (auto& a : args) a = MaskSecrets(a);
  State().calls.push_back(Call{std::move(name), std::move(args)});
}

void CrashReportAgent::Init(const std::string& appId, bool debug) {
  State().initialized = true;
  State().appId = appId;
  // The debug flag is not stored as a field; it shows up only in this entry.
  Record("Init", {appId, debug ? "true" : "false"});
}

void CrashReportAgent::SetUserId(const std::string& userId) {
  State().userId = userId;
  Record("SetUserId", {userId});
}

void CrashReportAgent::SetScene(int32_t sceneId) {
  State().scene = sceneId;
  Record("SetScene", {std::to_string(sceneId)});
}

void CrashReportAgent::PutUserData(const std::string& key, const std::string& value) {
  State().userData[key] = value;
  // A value under a secret-looking key is recorded masked.
  Record("PutUserData", {key, IsSecretName(key) ? std::string("***") : value});
}

void CrashReportAgent::RemoveUserData(const std::string& key) {
  // Erasing an unknown key does nothing, yet the call is still recorded.
  State().userData.erase(key);
  Record("RemoveUserData", {key});
}

void CrashReportAgent::SetLogLevel(CrashLogSeverity level) {
  State().level = level;
  Record("SetLogLevel", {std::to_string(static_cast<int>(level))});
}

void CrashReportAgent::Log(CrashLogSeverity severity, const std::string& tag, const std::string& message) {
  // Recorded before the level test, so filtered messages appear in the call list as well.
  Record("Log", {std::to_string(static_cast<int>(severity)), tag, message});
  const int s = static_cast<int>(severity);
  // With the level at Warning (2), Error (1) and Warning pass and Info (3) does not. Silent is 0
  // and would pass any level, hence its own test.
  if (severity != CrashLogSeverity::Silent && s <= static_cast<int>(State().level)) {
    const std::string line = "[" + MaskSecrets(tag) + "] " + MaskSecrets(message);
    if (severity == CrashLogSeverity::Error) engine::Log::Error(line);
    else if (severity == CrashLogSeverity::Warning) engine::Log::Warning(line);
    else engine::Log::Info(line);
  }
  const CrashLogCallback cb = State().callback;  // a copy: the callback may register another
  // Runs whatever the level is; the callback gets the masked message without its tag, and an empty
  // stack trace.
  cb(MaskSecrets(message), std::string(), severity);
}

void CrashReportAgent::ReportException(const std::string& name, const std::string& reason, const std::string& stack) {
  Record("ReportException", {name, reason, stack});
  // Written regardless of the level set. The stack goes only into the recorded call, and the log
  // callback is not run.
  engine::Log::Error("exception " + MaskSecrets(name) + ": " + MaskSecrets(reason));
}

void CrashReportAgent::RegisterLogCallback(CrashLogCallback callback) {
  // One callback is held at a time, so registering another replaces it.
  State().callback = std::move(callback);
  Record("RegisterLogCallback", {});
}

}  // namespace engine::stubs
