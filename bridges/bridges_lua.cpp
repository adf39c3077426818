#include "bridges/bridges_lua.h"

#include "bridges/native.h"
#include "bridges/sdk_wrapper.h"
#include "engine/lua/bind.h"
#include "framework/util/util_lua.h"

namespace bridges {

using engine::lua::Static;
using VelmarSDK::OptText;
using VelmarSDK::SDKLoginResult;
using VelmarSDK::SDKWrapper;

namespace {
std::string Or(const OptText& t) { return t.value_or(std::string()); }
}  // namespace

void RegisterVelmarSDKLua(engine::lua::Registry& r) {
  {
    // The record's texts may be none; scripts read none as "".
    auto cls = r.Class<SDKLoginResult>("SDKLoginResult");
    cls.Ctor<>().Field("isSwitchAccount", &SDKLoginResult::isSwitchAccount);
    const std::pair<const char*, OptText SDKLoginResult::*> texts[] = {
        {"userID", &SDKLoginResult::userID},         {"sdkUserID", &SDKLoginResult::sdkUserID},
        {"username", &SDKLoginResult::username},     {"sdkUsername", &SDKLoginResult::sdkUsername},
        {"token", &SDKLoginResult::token},           {"sdkUserSex", &SDKLoginResult::sdkUserSex},
        {"sdkUserLogo", &SDKLoginResult::sdkUserLogo}, {"extension", &SDKLoginResult::extension}};
    for (const auto& text : texts) {
      auto f = text.second;  // a plain copy: lambdas may not capture a structured binding
      cls.Property(text.first, [f](SDKLoginResult& l) { return Or(l.*f); },
                   [f](SDKLoginResult& l, std::string v) { l.*f = v; });
    }
    cls.Field("isSuc", &SDKLoginResult::isSuc);
  }  // the class is complete before the next one is declared

  r.Class<SDKWrapper>("SDKWrapper")
      .Ctor<>()
      .StaticProperty("Instance", [] { return SDKWrapper::InstancePtr(); })
      .Method("Init", &SDKWrapper::Init)
      .Method("InitSDK", &SDKWrapper::InitSDK)
      .Method("Login", &SDKWrapper::Login)
      .Method("loginCustom", [](SDKWrapper& w, std::string d) { w.loginCustom(d); })
      .Method("SharkPhone", &SDKWrapper::SharkPhone)
      .Method("GotoNetworkSet", &SDKWrapper::GotoNetworkSet)
      .Method("CopyClipboard", [](SDKWrapper& w, std::string s) { w.CopyClipboard(s); })
      .Method("PasteClipboard", [](SDKWrapper& w) { return Or(w.PasteClipboard()); })
      .Method("QuitGame", &SDKWrapper::QuitGame)
      .Method("SetScreenLayout", &SDKWrapper::SetScreenLayout)
      .Method("WeChatShare", [](SDKWrapper& w, std::string json, engine::lua::LuaBytes img) { w.WeChatShare(json, img.data); })
      .Method("RerOrarInit", [](SDKWrapper& w, std::string j) { return Or(w.RerOrarInit(j)); })
      .Method("GetLink", [](SDKWrapper& w, std::string j) { return Or(w.GetLink(j)); })
      .Method("CloudClinkStart", [](SDKWrapper& w, std::string k) { return w.CloudClinkStart(k); })
      .Method("CloudClinkUserStart", [](SDKWrapper& w, std::string k, std::string u) { return w.CloudClinkUserStart(k, u); })
      .Method("CloudClinkGetLocalIp", [](SDKWrapper& w) { return Or(w.CloudClinkGetLocalIp()); })
      .Method("CloudClinkStartLocListen", &SDKWrapper::CloudClinkStartLocListen)
      .Method("CloudClinkStop", &SDKWrapper::CloudClinkStop)
      .Method("GetAndroidPhone", [](SDKWrapper& w) { return Or(w.GetAndroidPhone()); })
      .Method("GetAndroidPermissions", &SDKWrapper::GetAndroidPermissions)
      .Method("GetUUID", [](SDKWrapper& w) { return Or(w.GetUUID()); })
      .Method("GetFreeDiskSpace", &SDKWrapper::GetFreeDiskSpace)
      .Field("isInit", &SDKWrapper::isInit)
      .Field("LoginResult", &SDKWrapper::LoginResult);
}

void RegisterNativeLua(engine::lua::Registry& r) {
  r.Class<Native>("Native").Ctor<>().Method("Init", Static([] { Native::Init(); }));
}

void RegisterUtilBridgeLua(engine::lua::Registry& r) {
  r.Reopen<framework::UtilClass>()
      .Method("QuitGame", Static([] { SDKWrapper::Instance().QuitGame(); }))
      .Method("CopyClipboard", Static([](std::string text) { SDKWrapper::Instance().CopyClipboard(text); }))
      .Method("GetTextFromClipboard", Static([] { return Or(SDKWrapper::Instance().PasteClipboard()); }))
      .Method("GetAndroidPermissions", Static([] { SDKWrapper::Instance().GetAndroidPermissions(); }));
}

}  // namespace bridges
