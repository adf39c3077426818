/*
 * Carries WeChat requests out to Android and takes the answers back in. Editor2Json builds a
 * request in QPJson and SendAndroidMesssage hands it to the host activity, while Plugins goes
 * through Game2Java to a static Java method. Answers enter by ReceiveMessage, whose handlers parse
 * them with ReadMembers, then store account fields or call WeiXinUtl. The fields outlive each
 * message: gameInfo passes on the tokens that an earlier gameToken or gameRefresh stored.
 */
#include "bridges/qpwx.h"

#include <initializer_list>
#include <map>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "bridges/wei_xin_utl.h"
#include "engine/android/android_side.h"
#include "engine/core/scene_object.h"
#include "engine/io/log.h"
#include "framework/core/platform_facts.h"
#include "framework/util/util_log.h"

namespace {

// The listed members in their text form; nothing when the text is not an object, a member is
// missing or one is null. The input is never quoted in a log line: it carries tokens.
std::optional<std::map<std::string, std::string>> ReadMembers(const std::string& json,
                                                              std::initializer_list<const char*> keys) {
  // With exceptions off, bad JSON gives a discarded value instead of a throw, so the callers have
  // just one failure form to test.
  const nlohmann::json doc = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  std::map<std::string, std::string> out;
  for (const char* key : keys) {
    auto it = doc.find(key);
    if (it == doc.end() || it->is_null()) return std::nullopt;
    // Values that are neither text nor boolean keep their JSON form, so errCode 0 and errCode "0"
    // both become the text 0 and ResultAndType can compare a single form.
    if (it->is_string()) out[key] = it->get<std::string>();
    else if (it->is_boolean()) out[key] = it->get<bool>() ? "True" : "False";
    else out[key] = it->dump();
  }
  return out;
}

}  // namespace

// Object and component are looked up separately, so an existing "QPWX" object without the
// component gets one instead of a second object being made.
QPWX& QPWX::FindOrCreate() {
  engine::SceneObject* holder = engine::SceneObject::Find("QPWX");
  if (!holder) {
    holder = engine::SceneObject::Create("QPWX");
    engine::SceneObject::KeepAcrossLoads(holder);
  }
  QPWX* q = holder->GetComponent<QPWX>();
  return q ? *q : *holder->AddComponent<QPWX>();
}

void QPWX::Editor2Json(const std::string& Type, const std::string& Way, const std::string& Url,
                       const std::string& Title, const std::string& Text, const std::string& Path,
                       const std::string& ReToken) {
  // ordered_json writes the members in the order they are added here; the plain json type would
  // sort them by key.
  nlohmann::ordered_json j;
  j["Type"] = Type;
  j["Way"] = Way;
  j["Url"] = Url;
  j["Title"] = Title;
  j["Text"] = Text;
  j["Path"] = Path;
  j["ReToken"] = ReToken;
  // The request travels through this field, so it must be set before the send. A text that is not
  // valid UTF-8 makes dump throw, leaving the previous request in place and sending nothing.
  QPJson = j.dump();
  SendAndroidMesssage();
}

void QPWX::Game2Java(const std::string& method, const std::string& message, bool isLong) {
  // Unlike FindOrCreate this does not make the component, so one must exist before the first call.
  QPWX* self = instance();
  if (!self) throw std::runtime_error("QPWX: no instance");
  const engine::android::JValue args[] = {std::optional<std::string>(message), isLong};
  self->CallStatic(method, args);
}

void QPWX::Plugins() {
  engine::Log::Info("插件开始调用");
  Game2Java("WXCALL", "Login", false);
}

void QPWX::SendAndroidMesssage() {
  framework::Util::Log("微信开始");  // the request carries the refresh token
  // On other platforms the request stays in QPJson and goes no further.
  if (framework::PlatformFacts::Current().kind != framework::PlatformFacts::Kind::Android) return;
  auto& side = engine::android::AndroidSide::Get();
  const engine::android::JValue args[] = {std::optional<std::string>(QPJson)};
  side.Call(side.CurrentActivity(), "WeiXin", args, engine::android::JType::Void);
}

void QPWX::gameToken(const std::string& json) {
  // expires_in and scope are required although they are not stored: if either is absent the whole
  // answer is rejected and the earlier fields stay as they were.
  auto m = ReadMembers(json, {"access_token", "expires_in", "refresh_token", "openid", "scope", "unionid"});
  if (!m) {
    engine::Log::Error("QPWX.gameToken: invalid token JSON");
    return;
  }
  _token = (*m)["access_token"];
  _refresh_token = (*m)["refresh_token"];
  _openid = (*m)["openid"];
  _unionid = (*m)["unionid"];
}

void QPWX::gameRefresh(const std::string& json) {
  // No unionid is asked for here, so _unionid keeps the value it had before the refresh.
  auto m = ReadMembers(json, {"access_token", "expires_in", "refresh_token", "openid", "scope"});
  if (!m) return;  // silently, as the refresh is only a renewal
  _token = (*m)["access_token"];
  _refresh_token = (*m)["refresh_token"];
  _openid = (*m)["openid"];
}

void QPWX::gameInfo(const std::string& json) {
  // All ten members must be present, though four are kept. A list such as privilege is accepted
  // because ReadMembers takes its JSON text.
  auto m = ReadMembers(json, {"openid", "nickname", "sex", "language", "city", "province", "country", "headimgurl",
                              "privilege", "unionid"});
  if (!m) {
    engine::Log::Error("QPWX.gameInfo: invalid user JSON");
    return;
  }
  framework::Util::Log("nickname" + (*m)["nickname"]);
  _openid = (*m)["openid"];
  _unionid = (*m)["unionid"];
  _nickname = (*m)["nickname"];
  _headimgurl = (*m)["headimgurl"];
  // Both tokens are none here if neither gameToken nor gameRefresh has succeeded yet.
  WeiXinUtl::WeiXinInfoCallBack(_token, _refresh_token, _openid, _unionid, _nickname, _headimgurl);
}

void QPWX::ResultAndType(const std::string& json) {
  auto m = ReadMembers(json, {"ShareType", "errCode"});
  if (!m) {
    engine::Log::Error("QPWX.ResultAndType: invalid result JSON");
    return;
  }
  framework::Util::Log("打印resultType  " + json);
  const std::string& type = (*m)["ShareType"];
  const std::string& code = (*m)["errCode"];
  // A login is reported only when it fails; code 0 needs nothing here. A successful share gives
  // the script "1" for "friends" and "2" for "friend", and any other combination ends at the
  // errCode log line.
  if (type == "Login" && code != "0") {
    WeiXinUtl::WeiXinProcessErr(code);
  } else if (type == "friends" && code == "0") {
    framework::Util::Log("打印resultType friends ");
    WeiXinUtl::CallScripts("WeiXin.OnShareCallBack", {std::string("Success"), std::string("1")});
  } else if (type == "friend" && code == "0") {
    framework::Util::Log("打印resultType friend ");
    WeiXinUtl::CallScripts("WeiXin.OnShareCallBack", {std::string("Success"), std::string("2")});
  }
  framework::Util::Log("errCode" + code);
}

bool QPWX::ReceiveMessage(std::string_view method, const engine::MessageArg& arg) {
  // An argument that is not text becomes "", which ReadMembers rejects, so the stored fields do
  // not change. The return value says whether the method name is known, not whether its JSON was
  // usable.
  const auto* text = std::get_if<std::string>(&arg);
  const std::string msg = text ? *text : std::string();
  if (method == "gameToken") gameToken(msg);
  else if (method == "gameRefresh") gameRefresh(msg);
  else if (method == "gameInfo") gameInfo(msg);
  else if (method == "ResultAndType") ResultAndType(msg);
  else if (method == "WebCallBack") return true;
  else return false;
  return true;
}
