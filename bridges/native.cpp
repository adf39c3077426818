/*
 * Forwards device, package, phone, push and voice calls to the Android side. Native::Init stores
 * the current activity; CallActivity calls methods on it, and CallStaticWithActivity passes it as
 * the first argument of a static call, so both throw until Init has run. ClinkSDKForGame does not
 * use the stored activity and asks for the current one at each call.
 */
#include "bridges/native.h"

#include <ctime>
#include <stdexcept>
#include <vector>

#include "engine/android/android_side.h"
#include "engine/io/log.h"

using engine::android::AndroidSide;
using engine::android::JType;
using engine::android::JValue;
using engine::android::Str;

engine::android::JObjectRef Native::m_JavaActivity;

namespace {

constexpr std::string_view kPushClass = "com.zentrask.extension.sdk.IPushUtils";
constexpr std::string_view kToolsClass = "com.zentrask.extension.sdk.SDKTools";

// The stored activity; a call before Init fails here rather than deep inside the Android side.
const engine::android::JObjectRef& Activity() {
  if (!Native::m_JavaActivity) throw std::runtime_error("Native.Init has not run");
  return Native::m_JavaActivity;
}

JValue CallActivity(const char* method, std::vector<JValue> args, JType result) {
  return AndroidSide::Get().Call(Activity(), method, args, result);
}

std::string TextOf(const JValue& v) {
  // Gives "" both for a Java null and for a value that holds no text, so callers need no check of
  // their own.
  const auto* s = std::get_if<std::optional<std::string>>(&v);
  return s && *s ? **s : std::string();
}

// A static call on a freshly opened class handle, the activity first.
void CallStaticWithActivity(std::string_view cls, const char* method, std::vector<JValue> extra = {}) {
  // The Java methods expect the activity first: setAlias is called with the activity and then the
  // alias.
  std::vector<JValue> args{Activity()};
  for (auto& a : extra) args.push_back(std::move(a));
  AndroidSide::Get().OpenClass(cls).CallStatic(method, args, JType::Void);
}

std::string LocalDateTime() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // The format needs 19 characters and the closing zero, so 32 bytes are enough.
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

}  // namespace

void Native::Init() { m_JavaActivity = AndroidSide::Get().CurrentActivity(); }

std::string Native::GetDeviceInfo() { return TextOf(CallActivity("GetDeviceInfo", {}, JType::String)); }
std::string Native::GetMACAddress() { return TextOf(CallActivity("GetMACAddress", {}, JType::String)); }
int32_t Native::CheckHasInstallAPK(const std::string& strPackageName) {
  // std::get throws if the result does not hold an int.
  return std::get<int32_t>(CallActivity("CheckHasInstallAPK", {Str(strPackageName)}, JType::Int));
}
void Native::LauchApp(const std::string& packageName, const std::string& className) {
  CallActivity("LauchApp", {Str(packageName), Str(className)}, JType::Void);
}
void Native::InstallAPK(const std::string& filename) { CallActivity("InstallAPK", {Str(filename)}, JType::Void); }
void Native::PhoneCall(const std::string& phoneNumber) { CallActivity("PhoneCall", {Str(phoneNumber)}, JType::Void); }
std::string Native::GetWeixinInvitedContent() {
  return TextOf(CallActivity("GetWeixinInvitedContent", {}, JType::String));
}
void Native::SetWeixinInvitedContent(const std::string& str) {
  CallActivity("SetWeixinInvitedContent", {Str(str)}, JType::Void);
}
bool Native::IsGPSOpen() { return std::get<bool>(CallActivity("IsGPSOpen", {}, JType::Boolean)); }

void Native::PushInit() { CallStaticWithActivity(kPushClass, "init"); }
void Native::PushEnableDebug(bool enable) { CallStaticWithActivity(kPushClass, "enableDebug", {enable}); }
void Native::PushSetAlias(const std::string& alias) { CallStaticWithActivity(kPushClass, "setAlias", {Str(alias)}); }
void Native::PushDeleteAlias() { CallStaticWithActivity(kPushClass, "deleteAlias"); }
void Native::PushAddTag(const std::string& tagName) { CallStaticWithActivity(kPushClass, "addTag", {Str(tagName)}); }
void Native::PushDeleteTag(const std::string& tagName) {
  CallStaticWithActivity(kPushClass, "deleteTag", {Str(tagName)});
}
void Native::GameVoiceInit() { CallStaticWithActivity(kToolsClass, "initGVoice"); }

// Gives the value of the first line whose key contains the name, or "" if none does. For
// "a=1\nVelmar_APPKEY=abc=x" the first line is skipped, the second has its '=' at 13, and "abc" is
// returned.
std::string Native::ParseAppKey(std::string_view config) {
  size_t start = 0;
  while (true) {
    const size_t end = config.find('\n', start);
    const std::string_view line = config.substr(start, end == std::string_view::npos ? config.npos : end - start);
    const size_t eq = line.find('=');
    // Only the part before '=' is searched, so a value that mentions the name does not match.
    // Without '=' the whole line is searched.
    if (line.substr(0, eq).find("Velmar_APPKEY") != std::string_view::npos) {
      if (eq == std::string_view::npos) throw std::runtime_error("matching line has no '='");
      const std::string_view rest = line.substr(eq + 1);
      return std::string(rest.substr(0, rest.find('=')));  // a further "=" ends the value
    }
    // Tested after the line was examined, so a last line without a newline still counts.
    if (end == std::string_view::npos) return {};
    // After a closing newline start equals the size, which substr accepts; the last line is then
    // empty.
    start = end + 1;
  }
}

std::string Native::GetGlobalConfig() {
  try {
    // A missing Init, a failed Android call and a malformed line all end in the handler below and
    // give "", the same answer as a config without the key.
    return ParseAppKey(TextOf(CallActivity("getGlobalConfig", {}, JType::String)));
  } catch (const std::exception& e) {
    // The failure texts carry no config content (the value is the SDK app key).
    engine::Log::Info(std::string("----解析异常 VelmarAppkey----") + e.what());
    return {};
  }
}

int32_t ClinkSDKForGame::Start(const std::string& key, std::string& sysName) {
  // Set before the call, so it stays "unknown" if the call throws.
  sysName = "unknown";
  engine::Log::Info("执行高防" + LocalDateTime());
  auto& side = AndroidSide::Get();
  const std::vector<JValue> args{Str(key)};
  const int32_t code = std::get<int32_t>(side.Call(side.CurrentActivity(), "AWSStart", args, JType::Int));
  // Reached whenever the call returns, whatever the code is; the caller has to judge the code
  // itself.
  sysName = "android";
  engine::Log::Info("执行完高防code:" + std::to_string(code) + "时间：" + LocalDateTime());
  return code;
}

int32_t ClinkSDKForGame::Stop() {
  auto& side = AndroidSide::Get();
  const int32_t code = std::get<int32_t>(side.Call(side.CurrentActivity(), "AWSStop", {}, JType::Int));
  engine::Log::Info("高防执行关闭！");
  return code;
}
