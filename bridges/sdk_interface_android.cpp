/*
 * Carries out the SDK operations as calls to the Android host activity. SDKCall uses the activity
 * kept at construction and turns failures into log lines; Fresh looks up the current activity for
 * each call and lets failures reach the caller. The text and int32_t results come through Fresh
 * and are unwrapped from the JValue, while GetFreeDiskSpace makes a static call with its own
 * failure value.
 */
#include "bridges/sdk_interface_android.h"

#include "bridges/bridge_log.h"
#include "engine/android/android_side.h"

namespace VelmarSDK {

using engine::android::AndroidException;
using engine::android::AndroidSide;
using engine::android::JType;
using engine::android::JValue;

namespace {
// Keeps a missing text as none inside the JValue instead of turning it into "".
JValue Box(const OptText& t) { return t; }
// Pair this with JType::String: std::get throws when the JValue holds another type.
OptText Text(const JValue& v) { return std::get<std::optional<std::string>>(v); }
}  // namespace

// The activity is read once, so SDKCall does not notice if the current activity changes later.
SDKInterfaceAndroid::SDKInterfaceAndroid() : activity_(AndroidSide::Get().CurrentActivity()) {}

// The caller cannot tell a failed call from a successful one, which is why only operations without
// a result go this way.
void SDKInterfaceAndroid::SDKCall(const char* method, std::vector<JValue> args) {
  try {
    AndroidSide::Get().Call(activity_, method, args, JType::Void);
  } catch (const std::exception& e) {
    bridges::LogError(e.what());
  }
}

JValue SDKInterfaceAndroid::Fresh(const char* method, std::vector<JValue> args, JType result) {
  auto& side = AndroidSide::Get();
  return side.Call(side.CurrentActivity(), method, args, result);
}

void SDKInterfaceAndroid::InitSDK() { SDKCall("initSDK", {}); }
void SDKInterfaceAndroid::Login() { SDKCall("login", {}); }
void SDKInterfaceAndroid::loginCustom(const OptText& customData) { SDKCall("loginCustom", {Box(customData)}); }
void SDKInterfaceAndroid::SharkPhone(int32_t sharklevel) { SDKCall("SharkPhone", {sharklevel}); }
void SDKInterfaceAndroid::SetScreenLayout(int32_t width, int32_t height) {
  SDKCall("setScreenLayout", {width, height});
}

void SDKInterfaceAndroid::CopyClipboard(const OptText& str) {
  Fresh("CopyTextToClipboard", {Box(str)}, JType::Void);
}
OptText SDKInterfaceAndroid::PasteClipboard() {
  return Text(Fresh("GetTextFromClipboard", {}, JType::String));
}
void SDKInterfaceAndroid::QuitGame() { Fresh("QuitGame", {}, JType::Void); }
void SDKInterfaceAndroid::WeChatShare(const OptText& json, const std::vector<uint8_t>& img) {
  // The image bytes are an argument of their own, outside the JSON, so they need no text encoding.
  Fresh("WeChatShare", {Box(json), img}, JType::Void);
}
OptText SDKInterfaceAndroid::RerOrarInit(const OptText& json) {
  return Text(Fresh("RerOrarInit", {Box(json)}, JType::String));
}
OptText SDKInterfaceAndroid::GetLink(const OptText& json) {
  return Text(Fresh("GetLink", {Box(json)}, JType::String));
}
int32_t SDKInterfaceAndroid::CloudClinkStart(const OptText& key) {
  // The requested JType::Int and the int32_t taken out must agree, or std::get throws to the
  // caller.
  return std::get<int32_t>(Fresh("CloudClinkStart", {Box(key)}, JType::Int));
}
int32_t SDKInterfaceAndroid::CloudClinkUserStart(const OptText& key, const OptText& userid) {
  return std::get<int32_t>(Fresh("CloudClinkUserStart", {Box(key), Box(userid)}, JType::Int));
}
OptText SDKInterfaceAndroid::CloudClinkGetLocalIp() {
  OptText ip = Text(Fresh("CloudClinkGetLocalIp", {}, JType::String));
  // The "" stands in for a missing address in the log line only; the caller still receives none.
  bridges::LogInfo("CloudClinkGetLocalIp" + ip.value_or(""));
  return ip;
}
void SDKInterfaceAndroid::CloudClinkStop() { Fresh("CloudClinkStop", {}, JType::Void); }
OptText SDKInterfaceAndroid::GetAndroidPhone() {
  return Text(Fresh("GetAndroidPhone", {}, JType::String));
}
void SDKInterfaceAndroid::GetAndroidPermissions() { Fresh("GetAndroidPermissions", {}, JType::Void); }

int64_t SDKInterfaceAndroid::GetFreeDiskSpace() {
  // The try also covers the std::get, so an answer of the wrong type ends in -1 just like a failed
  // call.
  try {
    auto& side = AndroidSide::Get();
    // A static call needs a class name instead of an object, so it is taken from the current
    // activity.
    std::string cls = side.ClassOf(side.CurrentActivity());
    return std::get<int64_t>(side.CallStatic(cls, "GetFreeDiskSpace", {}, JType::Long));
  } catch (const std::exception& e) {
    bridges::LogError(std::string("获取安卓硬盘空间失败：") + e.what());
    return -1;
  }
}

}  // namespace VelmarSDK
