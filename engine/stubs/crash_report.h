#pragma once
// Stand-in of the crash-report plug-in's agent: nothing is sent anywhere. It keeps what it was
// told (the app id, user, scene and user data), writes each log call to the engine log with
// secrets masked, hands it to the registered log callback, and records every call.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/lua/delegate.h"

namespace engine::stubs {

enum class CrashLogSeverity { Silent = 0, Error = 1, Warning = 2, Info = 3, Debug = 4, Verbose = 5 };

// (message, stack trace, severity).
using CrashLogCallback = lua::Delegate<void(std::string, std::string, CrashLogSeverity)>;

class CrashReportAgent {
 public:
  struct Call {
    std::string name;
    std::vector<std::string> args;
    friend bool operator==(const Call&, const Call&) = default;
  };
  static void Init(const std::string& appId, bool debug);
  static void SetUserId(const std::string& userId);
  static void SetScene(int32_t sceneId);
  static void PutUserData(const std::string& key, const std::string& value);
  static void RemoveUserData(const std::string& key);
  // Logs below the level set (a higher number is more detail) are kept out of the engine log.
  static void SetLogLevel(CrashLogSeverity level);
  static void Log(CrashLogSeverity severity, const std::string& tag, const std::string& message);
  static void ReportException(const std::string& name, const std::string& reason, const std::string& stack);
  static void RegisterLogCallback(CrashLogCallback callback);

  static bool initialized() { return State().initialized; }
  static const std::string& appId() { return State().appId; }
  static const std::string& userId() { return State().userId; }
  static const std::map<std::string, std::string>& userData() { return State().userData; }
  static const std::vector<Call>& calls() { return State().calls; }
  // Back to the state of a fresh process.
  static void Reset() { State() = {}; }

 private:
  struct Data {
    bool initialized = false;
    std::string appId, userId;
    int32_t scene = 0;
    CrashLogSeverity level = CrashLogSeverity::Verbose;
    std::map<std::string, std::string> userData;
    std::vector<Call> calls;
    CrashLogCallback callback;
  };
  static Data& State();
  static void Record(std::string name, std::vector<std::string> args);
};

void RegisterCrashReportLua(lua::Registry& r);         // CrashReportAgent, CrashLogSeverity
void RegisterCrashReportModuleLua(lua::Registry& r);   // its module: LogCallback

}  // namespace engine::stubs
