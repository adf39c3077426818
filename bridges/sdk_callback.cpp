/*
 * Receives the SDK's messages by method name and turns them into log lines, callbacks and changes
 * to SDKWrapper's state. ReceiveMessage tries a table of plain text messages first, then the cases
 * that need their own handling. A login result goes through OnAuthSuc, which parses it with
 * ReadLoginResult, stores it in SDKWrapper and only then raises a callback. Instance supplies the
 * one receiver that these callbacks hang on.
 */
#include "bridges/sdk_callback.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "bridges/sdk_wrapper.h"
#include "engine/core/scene_object.h"
#include "engine/io/log.h"
#include "engine/io/redact.h"

namespace VelmarSDK {

namespace {

// When this yields null, before the first use or after the receiver is gone, Instance searches the
// scene again.
engine::Ref<SDKCallback> g_instance;

std::string TextOf(const engine::MessageArg& arg) {
  if (auto* s = std::get_if<std::string>(&arg)) return *s;
  return {};
}

// An unset callback is skipped, so a message may arrive before a listener is attached.
template <class Fn, class... A>
void Raise(const Fn& fn, A&&... a) {
  if (fn) fn(std::forward<A>(a)...);
}

// The text form of a JSON value as the login reader takes it.
std::optional<std::string> JsonText(const nlohmann::json& v) {
  // JSON null gives nothing, which ReadLoginResult treats as a failed read; it is not the same as
  // an absent key.
  if (v.is_null()) return std::nullopt;
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
  return v.dump();
}

// Trims and ignores case, so " True " gives true, while "1" and "" give nothing. JsonText's "True"
// and "False" for JSON booleans pass through here too.
std::optional<bool> ParseBool(std::string s) {
  auto notspace = [](unsigned char c) { return !std::isspace(c); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notspace));
  // base() of the reverse iterator points just past the last character that is not a space, so the
  // erase removes only the trailing ones.
  s.erase(std::find_if(s.rbegin(), s.rend(), notspace).base(), s.end());
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  if (s == "true") return true;
  if (s == "false") return false;
  return std::nullopt;
}

}  // namespace

SDKCallback& SDKCallback::Instance() {
  if (SDKCallback* live = g_instance.get()) return *live;
  // Inactive objects are searched too; otherwise an inactive holder would be missed and a second
  // one created.
  engine::SceneObject* holder = engine::SceneObject::FindIncludingInactive("(sdk_callback)");
  if (!holder) {
    holder = engine::SceneObject::Create("(sdk_callback)");
    engine::SceneObject::KeepAcrossLoads(holder);
  }
  // A receiver already on the object is reused: a second one would handle every message twice.
  SDKCallback* cb = holder->GetComponent<SDKCallback>();
  if (!cb) cb = holder->AddComponent<SDKCallback>();
  g_instance = engine::Ref<SDKCallback>(cb);
  return *cb;
}

std::optional<SDKLoginResult> SDKCallback::ReadLoginResult(const std::string& json) {
  nlohmann::json doc = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  SDKLoginResult r;
  struct TextField {
    const char* key;
    std::optional<std::string> SDKLoginResult::*field;
  };
  // Keys in the record's declaration order; the two bools are read from their text form.
  auto readBool = [&](const char* key, bool* out) {
    // An absent flag counts as success and keeps the record's default. Null or an unknown text
    // fails the whole read.
    if (!doc.contains(key)) return true;
    auto text = JsonText(doc[key]);
    if (!text) return false;
    auto b = ParseBool(*text);
    if (!b) return false;
    *out = *b;
    return true;
  };
  if (!readBool("isSwitchAccount", &r.isSwitchAccount)) return std::nullopt;
  // Pairs each JSON key with its field. The spelling differs in two rows: userName fills username
  // and sdkUserName fills sdkUsername.
  const TextField texts[] = {
      {"userID", &SDKLoginResult::userID},         {"sdkUserID", &SDKLoginResult::sdkUserID},
      {"userName", &SDKLoginResult::username},     {"sdkUserName", &SDKLoginResult::sdkUsername},
      {"token", &SDKLoginResult::token},           {"sdkUserSex", &SDKLoginResult::sdkUserSex},
      {"sdkUserLogo", &SDKLoginResult::sdkUserLogo}, {"extension", &SDKLoginResult::extension},
  };
  for (const auto& t : texts) {
    if (!doc.contains(t.key)) continue;
    auto text = JsonText(doc[t.key]);
    if (!text) return std::nullopt;
    // r is local, so a later failure returns nothing at all rather than a half-filled record.
    r.*(t.field) = *text;
  }
  if (!readBool("isSuc", &r.isSuc)) return std::nullopt;
  return r;
}

void SDKCallback::OnAuthSuc(const std::string& json) {
  engine::Log::Info("sdk callback->OnAuthSuc:");  // the result carries a token: never logged
  auto result = ReadLoginResult(json);
  if (!result) {
    // An unreadable result still answers the listeners, with a default record. SDKWrapper's
    // LoginResult keeps its former value in this case.
    Raise(OnAuthSuccess, std::make_shared<SDKLoginResult>());
    return;
  }
  auto shared = std::make_shared<SDKLoginResult>(*result);
  // Stored before the callback is raised, so a handler can already read it from the wrapper. isSuc
  // is not tested here; it travels inside the record.
  SDKWrapper::Instance().LoginResult = shared;
  if (shared->isSwitchAccount)
    Raise(OnSwitchLogin, shared);
  else
    Raise(OnAuthSuccess, shared);
}

bool SDKCallback::ReceiveMessage(std::string_view method, const engine::MessageArg& arg) {
  const std::string msg = TextOf(arg);
  // Messages with a text: the log line is prefix + text + "]", then the callback gets the text.
  struct TextMessage {
    const char* method;
    const char* prefix;
    // A null pointer here means that the message is logged and raises nothing, as for
    // OnInitSuccessed.
    SDKGetCodeHandler SDKCallback::*raise;  // SDKShare and SDKPay have the same form
  };
  static const TextMessage kTextMessages[] = {
      {"OnAuthGetCode", "sdk callback->OnAuthGetCode.msg[", &SDKCallback::OnAuthGetCodeSuccess},
      {"OnAuthGetCodeErr", "sdk callback->errorcode.msg[", &SDKCallback::OnAuthGetCodeError},
      {"OnPaySuccessed", "sdk callback->OnPaySuccessed.msg[", &SDKCallback::OnPaySuccessedEvt},
      {"OnPayFailed", "sdk callback->OnPayFailed.msg[", &SDKCallback::OnPayFailedEvt},
      {"OnPayCanceled", "sdk callback->OnPayCanceled.msg[", &SDKCallback::OnPayCanceledEvt},
      {"OnPayRunning", "sdk callback->OnPayRunning.msg[", &SDKCallback::OnPayRunningEvt},
      {"OnShareSuccessed", "sdk callback->OnShareSuccessed.msg[", &SDKCallback::OnShareSuccess},
      {"OnShareFailed", "sdk callback->OnShareFailed.msg[", &SDKCallback::OnShareFaileds},
      {"OnLoginFailed", "sdk callback->OnLoginFailed.msg[", &SDKCallback::OnSDKLoginError},
      {"OnInitSuccessed", "sdk callback->OnInitSuccessed.msg[", nullptr},
  };
  // A match returns at once, so a name in the table does not reach the chain below.
  for (const TextMessage& m : kTextMessages) {
    if (method != m.method) continue;
    // An authorisation code is a secret: its length is logged instead.
    const bool secret = method == std::string_view("OnAuthGetCode");
    // A code of 32 characters is logged as "length 32"; the callback still gets the full text.
    engine::Log::Info(std::string(m.prefix) + (secret ? "length " + std::to_string(msg.size()) : engine::io::MaskSecrets(msg)) + "]");
    if (m.raise) Raise(this->*m.raise, msg);
    return true;
  }
  if (method == "OnInitFailed") {
    SDKWrapper::Instance().isInit = false;  // before the line, as the log order says
    engine::Log::Info("sdk callback->OnInitFailed.msg[" + engine::io::MaskSecrets(msg) + "]");
  } else if (method == "OnLoginSuccessed") {
    engine::Log::Info("sdk callback->OnLoginSuccessed");  // the text carries the login: not logged
    Raise(OnSDKLogin, msg);
  } else if (method == "OnAuthSuc") {
    OnAuthSuc(msg);
  } else if (method == "OnSDKSwitchUser" || method == "OnSDKLogout") {
    // Both messages raise the same OnLogout without their text, so listeners cannot tell a user
    // switch from a logout.
    engine::Log::Info("sdk callback->" + std::string(method));
    Raise(OnLogout);
  } else if (method == "OnSDKCallback") {
    engine::Log::Info("sdk custom callback:" + engine::io::MaskSecrets(msg));
  } else {
    // Unknown names are left unhandled and are not logged here.
    return false;
  }
  return true;
}

}  // namespace VelmarSDK
