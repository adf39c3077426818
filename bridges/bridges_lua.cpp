/*
 * Binds the bridge classes to Lua. The functions that take a registry either add a class to it,
 * for scripts to reach directly, or describe the class in a second registry, meta_only, when it is
 * to be reached through Cs alone. Small lambdas stand between Lua and the C++ methods where types
 * differ: optional texts pass through Or, OrNil and TextOrNone, and script callbacks travel as
 * delegates. RegisterSdkDelegateTypes fills the delegate table with the signatures those callbacks
 * use, and RegisterUtilBridgeLua adds forwarders to a class declared elsewhere.
 */
#include "bridges/bridges_lua.h"

#include <stdexcept>
#include <type_traits>

#include "bridges/media_player_control.h"
#include "engine/audio/audio_lua.h"
#include "bridges/native.h"
#include "bridges/open_camera_or_album.h"
#include "bridges/qpwx.h"
#include "bridges/wei_xin_utl.h"
#include "engine/ui/graphic.h"
#include "bridges/sdk_wrapper.h"
#include "engine/core/lua/core_lua.h"
#include "engine/lua/bind.h"
#include "engine/lua/boundary.h"
#include "engine/lua/delegate.h"
#include "engine/meta/value.h"
#include "framework/util/util_lua.h"

namespace bridges {

using engine::lua::Static;
using engine::lua::Delegate;
using engine::meta::Value;
using VelmarSDK::OptText;
using VelmarSDK::SDKPayParams;
using VelmarSDK::SDKLoginResult;
using VelmarSDK::SDKWrapper;

namespace {
// Flattens none to "", so a script can use the result as a string without a nil check. The script
// cannot tell none from an empty text afterwards; where that matters, OrNil is used.
std::string Or(const OptText& t) { return t.value_or(std::string()); }
// Keeps none and "" apart: none reaches the script as nil, an empty text as "".
Value OrNil(const OptText& t) { return t ? Value(*t) : Value(); }
// The reverse of OrNil: nil becomes none, "" stays a present but empty text, and a value of
// another type, such as a number or a table, throws instead of being converted.
OptText TextOrNone(const Value& v) {
  if (v.is_nil()) return std::nullopt;
  if (!v.is<std::string>()) throw std::runtime_error("a text or nil expected");
  return std::get<std::string>(v.v);
}

using TextDelegate = Delegate<void(std::string)>;
using LoginDelegate = Delegate<void(VelmarSDK::SDKLoginResultPtr)>;
using PlainDelegate = Delegate<void()>;
using PayParamsDelegate = Delegate<void(std::shared_ptr<SDKPayParams>)>;

// A script callback of the facade: set from a Lua function (through the delegate table) or nil,
// read back as a delegate that calls what is stored.
template <class Builder, class Fn, class D>
void CallbackProperty(Builder& cls, const char* name, Fn SDKWrapper::*member, D*) {
  // The member pointer is captured by value, so one template serves the callbacks of the facade
  // whatever their signature. The unnamed D* parameter is never read; it only tells the compiler
  // which delegate type to use.
  cls.Property(
      name, [member](SDKWrapper& w) { return D(w.*member); },
      [member](SDKWrapper& w, D d) {
        // An empty delegate has to clear the member: wrapped in a lambda it would look like a set
        // callback to code that tests the member before calling it. The lambda holds its own copy
        // of d, so the callback does not depend on the setter's argument, and it takes its
        // arguments generically to fit text, login and plain callbacks alike.
        if (d) w.*member = [d](auto&&... a) { d(a...); };
        else w.*member = nullptr;
      });
}

// SDKPayParams is reached through Cs only.
void DeclarePayParams(engine::lua::Registry& r) {
  // The class goes into this local registry, not into r, and takes over only the module path from
  // r, so that it is described under the same module as its neighbours.
  engine::lua::Registry meta_only(nullptr);
  meta_only.BeginModule(r.ModulePath());
  // The builder is kept in a variable because the loop below goes on adding properties to the same
  // class.
  auto cls = meta_only.Class<SDKPayParams>("SDKPayParams");
  cls.Ctor<>().Method("toJSON", &SDKPayParams::toJSON);
  // Pairs of script name and member pointer. A new optional text needs only a row here; the loop
  // gives it the nil handling.
  const std::pair<const char*, OptText SDKPayParams::*> texts[] = {
      {"productId", &SDKPayParams::productId}, {"productName", &SDKPayParams::productName},
      {"productDesc", &SDKPayParams::productDesc}, {"serverId", &SDKPayParams::serverId},
      {"serverName", &SDKPayParams::serverName}, {"roleId", &SDKPayParams::roleId},
      {"roleName", &SDKPayParams::roleName},   {"vip", &SDKPayParams::vip},
      {"orderID", &SDKPayParams::orderID},     {"extension", &SDKPayParams::extension}};
  for (const auto& text : texts) {
    // Copied out of the pair so that the two lambdas hold the member pointer itself and not a
    // reference to the loop variable, which is gone when a script uses the property.
    auto f = text.second;
    // Reading gives nil for a text that was not set, and assigning nil makes it none again. For
    // example, p.vip = "" stores an empty text, p.vip = nil stores none, and p.vip = 3 throws
    // before the member is changed.
    cls.Property(text.first, [f](SDKPayParams& p) { return OrNil(p.*f); },
                 [f](SDKPayParams& p, const Value& v) { p.*f = TextOrNone(v); });
  }
  // These are not optional texts, so they are bound directly and nil has no special meaning for
  // them here.
  cls.Field("price", &SDKPayParams::price)
      .Field("buyNum", &SDKPayParams::buyNum)
      .Field("coinNum", &SDKPayParams::coinNum)
      .Field("roleLevel", &SDKPayParams::roleLevel);
}
}  // namespace

// Enters the signatures of the facade's callbacks, and of the file path handler, in the delegate
// table, which is keyed by C++ type. Several handler names can share one signature, so a name
// given here stands for the signature and not for one handler.
void RegisterSdkDelegateTypes() {
  using Table = engine::lua::DelegateFactory;
  // Plain signatures such as this one may already have been entered by other bindings. The lookup
  // keeps the earlier entry and its name: if void(std::string) is there already, SDKGetCodeHandler
  // is not registered as its name.
  if (!Table::Find(typeid(void(std::string)))) Table::Register<void(std::string)>("VelmarSDK.SDKGetCodeHandler");
  // The same rule for the signature without arguments, which the logout handler and the close
  // handler of OpenCameraOrAlbum share.
  if (!Table::Find(typeid(void()))) Table::Register<void()>("VelmarSDK.SDKLogoutHandler");
  // The remaining signatures carry types of the bridges or raw bytes and are entered without a
  // lookup.
  Table::Register<void(VelmarSDK::SDKLoginResultPtr)>("VelmarSDK.SDKAuthSucHandler");
  Table::Register<void(std::shared_ptr<SDKPayParams>)>("Action_VelmarSDK_SDKPayParams");
  // LuaBytes is a type of its own, so this entry is separate from void(std::string) although both
  // carry a Lua string.
  Table::Register<void(engine::lua::LuaBytes)>("OpenCameraOrAlbum.GetFilePathDelegate");
}

void RegisterVelmarSDKLua(engine::lua::Registry& r) {
  {
    // The record's texts may be none; scripts read none as "".
    auto cls = r.Class<SDKLoginResult>("SDKLoginResult");
    // This field is bound directly, unlike the texts below, which have to be turned from optional
    // into plain strings.
    cls.Ctor<>().Field("isSwitchAccount", &SDKLoginResult::isSwitchAccount);
    // The optional texts of the login record, as pairs of script name and member pointer for the
    // loop below.
    const std::pair<const char*, OptText SDKLoginResult::*> texts[] = {
        {"userID", &SDKLoginResult::userID},         {"sdkUserID", &SDKLoginResult::sdkUserID},
        {"username", &SDKLoginResult::username},     {"sdkUsername", &SDKLoginResult::sdkUsername},
        {"token", &SDKLoginResult::token},           {"sdkUserSex", &SDKLoginResult::sdkUserSex},
        {"sdkUserLogo", &SDKLoginResult::sdkUserLogo}, {"extension", &SDKLoginResult::extension}};
    for (const auto& text : texts) {
      auto f = text.second;  // a plain copy: lambdas may not capture a structured binding
      // Reading and writing are not symmetric. A none reads as "", while a write stores a present
      // text, so copying a property onto itself turns none into an empty text. C++ code that tests
      // these members for none will see the difference.
      cls.Property(text.first, [f](SDKLoginResult& l) { return Or(l.*f); },
                   [f](SDKLoginResult& l, std::string v) { l.*f = v; });
    }
    cls.Field("isSuc", &SDKLoginResult::isSuc);
  }  // the class is complete before the next one is declared

  // Handed r only for its module path; the class itself does not become an entry of r.
  DeclarePayParams(r);
  // The text and no-argument forms share their signatures with the general constructors, whose
  // names those delegate types keep.
  engine::lua::DelegateCtor<void(std::string)>(r, "SDKGetCodeHandler", false);
  // Two constructors below build delegates of the login result signature. This one is declared
  // without the false argument and matches the name entered in RegisterSdkDelegateTypes;
  // SDKSwitchLoginHandler passes false because it shares the signature.
  engine::lua::DelegateCtor<void(VelmarSDK::SDKLoginResultPtr)>(r, "SDKAuthSucHandler");
  engine::lua::DelegateCtor<void()>(r, "SDKLogoutHandler", false);
  engine::lua::DelegateCtor<void(VelmarSDK::SDKLoginResultPtr)>(r, "SDKSwitchLoginHandler", false);
  // SDKShare and SDKPay have the same signature as SDKGetCodeHandler, so a script may use a
  // delegate built by one of the three wherever another is expected.
  engine::lua::DelegateCtor<void(std::string)>(r, "SDKShare", false);
  engine::lua::DelegateCtor<void(std::string)>(r, "SDKPay", false);

  // Held in a variable because the callback properties are added by separate calls before the
  // method chain continues on the same class.
  auto wrapper = r.Class<SDKWrapper>("SDKWrapper");
  // The callbacks that receive one text. They have the same C++ type, which is what lets them
  // share an array and a loop; login and logout callbacks differ and are bound one by one below.
  const std::pair<const char*, VelmarSDK::SDKGetCodeHandler SDKWrapper::*> textCallbacks[] = {
      {"OnAuthGetCodeSuccess", &SDKWrapper::OnAuthGetCodeSuccess}, {"OnAuthGetCodeError", &SDKWrapper::OnAuthGetCodeError},
      {"OnSDKLogin", &SDKWrapper::OnSDKLogin},                     {"OnSDKLoginError", &SDKWrapper::OnSDKLoginError},
      {"OnShareSuccess", &SDKWrapper::OnShareSuccess},             {"OnShareFaileds", &SDKWrapper::OnShareFaileds},
      {"OnPaySuccessedEvt", &SDKWrapper::OnPaySuccessedEvt},       {"OnPayFailedEvt", &SDKWrapper::OnPayFailedEvt},
      {"OnPayCanceledEvt", &SDKWrapper::OnPayCanceledEvt},         {"OnPayRunningEvt", &SDKWrapper::OnPayRunningEvt}};
  // The null pointer only selects TextDelegate as the template argument and is never dereferenced.
  for (const auto& c : textCallbacks) CallbackProperty(wrapper, c.first, c.second, static_cast<TextDelegate*>(nullptr));
  // These two receive the login record as a shared pointer, so the script and the facade look at
  // the same object, not at copies.
  CallbackProperty(wrapper, "OnAuthSuccess", &SDKWrapper::OnAuthSuccess, static_cast<LoginDelegate*>(nullptr));
  CallbackProperty(wrapper, "OnSwitchLogin", &SDKWrapper::OnSwitchLogin, static_cast<LoginDelegate*>(nullptr));
  // Logout carries no data, hence the delegate without arguments.
  CallbackProperty(wrapper, "OnSDKLogout", &SDKWrapper::OnSDKLogout, static_cast<PlainDelegate*>(nullptr));
  // Lambdas are used where the signature has to be adapted: optional results go through Or, so
  // scripts get "" for none, and the image of WeChatShare comes as LuaBytes, since it is raw data
  // and not text. Methods whose types already suit Lua are bound by pointer. Instance hands out
  // the shared facade, the same object that the Util forwarders at the end use.
  wrapper
      .Ctor<>()
      .Method("ReqOrder",
              [](SDKWrapper& w, std::string url, std::string appkey, std::shared_ptr<SDKPayParams> data,
                 PayParamsDelegate cb) {
                // Stays empty when the script passes no callback, so ReqOrder can tell a missing
                // callback from a real one. Wrapping an empty delegate would hide that.
                SDKWrapper::OrderCallback call;
                // The delegate is copied into the lambda because the call may come after this
                // binding has returned, when the parameter cb no longer exists.
                if (cb) call = [cb](const std::shared_ptr<SDKPayParams>& d) { cb(d); };
                // data and call are not used again here, so both are moved instead of copied.
                w.ReqOrder(url, appkey, std::move(data), std::move(call));
              })
      .Method("UrlEncodeForJava", [](SDKWrapper& w, std::string text) { return w.UrlEncodeForJava(text); })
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

// Exposes Native as static functions, so scripts call them without an object. Script code has to
// run Init first: the calls that use the stored activity throw until it is set, except
// GetGlobalConfig, which answers "" in that case.
void RegisterNativeLua(engine::lua::Registry& r) {
  using N = Native;
  // The lambdas take their texts by value, so the strings made from the Lua arguments belong to
  // the call for as long as it runs.
  r.Class<N>("Native")
      .Ctor<>()
      .Method("Init", Static([] { N::Init(); }))
      .Method("GetDeviceInfo", Static([] { return N::GetDeviceInfo(); }))
      .Method("GetMACAddress", Static([] { return N::GetMACAddress(); }))
      .Method("CheckHasInstallAPK", Static([](std::string p) { return N::CheckHasInstallAPK(p); }))
      .Method("LauchApp", Static([](std::string p, std::string c) { N::LauchApp(p, c); }))
      .Method("InstallAPK", Static([](std::string f) { N::InstallAPK(f); }))
      .Method("PhoneCall", Static([](std::string n) { N::PhoneCall(n); }))
      .Method("GetWeixinInvitedContent", Static([] { return N::GetWeixinInvitedContent(); }))
      .Method("SetWeixinInvitedContent", Static([](std::string s) { N::SetWeixinInvitedContent(s); }))
      .Method("GetGlobalConfig", Static([] { return N::GetGlobalConfig(); }))
      .Method("IsGPSOpen", Static([] { return N::IsGPSOpen(); }))
      .Method("PushInit", Static([] { N::PushInit(); }))
      .Method("PushEnableDebug", Static([](bool e) { N::PushEnableDebug(e); }))
      .Method("PushSetAlias", Static([](std::string a) { N::PushSetAlias(a); }))
      .Method("PushDeleteAlias", Static([] { N::PushDeleteAlias(); }))
      .Method("PushAddTag", Static([](std::string t) { N::PushAddTag(t); }))
      .Method("PushDeleteTag", Static([](std::string t) { N::PushDeleteTag(t); }))
      .Method("GameVoiceInit", Static([] { N::GameVoiceInit(); }))
      .Method("SetAliPayInfo", Static([](std::string, std::string, std::string) {}))
      .Method("RequestAlixPay", Static([](std::string, std::string, std::string, float, std::string) {}))
      .Method("RequestUnionPay", Static([](std::string, std::string, std::string, float) {}))
      .Method("RequestWeixinPay", Static([](std::string, std::string, float, std::string, std::string, std::string,
                                            std::string, std::string) {}))
      .Method("GotoNetworkSet", Static([] {}))
      .Method("GotoGPSSet", Static([] {}))
      .Method("StartLocation", Static([] {}))
      .Method("StopLocation", Static([] {}))
      .Method("SetLocationMode", Static([](int32_t) {}))
      .Method("SetLocationInterval", Static([](int64_t) {}))
      .Method("SetLocationType", Static([](int32_t) {}))
      .Method("SetDeviceModeDistanceFilter", Static([](float) {}))
      .Method("InitLocation", Static([] {}))
      .Method("DestroyLocation", Static([] {}))
      .Method("SetLocationTimeOut", Static([](int64_t) {}))
      .Method("CalculateLineDistance",
              Static([](double a, double b, double c, double d) { return N::CalculateLineDistance(a, b, c, d); }));
}

// Start is bound by hand because it gives two results, the code and sysName, while C++ returns one
// and fills the other through a reference.
void RegisterClinkSDKForGameLua(engine::lua::Registry& r) {
  using C = ClinkSDKForGame;
  // The class is a component and inherits the Behaviour bindings, yet Start and Stop call static
  // functions and use no state of an object.
  r.Class<C>("ClinkSDKForGame")
      .Base<engine::Behaviour>()
      .With(engine::core_lua::AsComponent<C>())
      .Manual(
          "Start",
          [](engine::lua::ManualCall& c) {
            // Declared outside the try block because it is pushed after it. Start overwrites it
            // first with "unknown" and then, when the Android call has succeeded, with "android".
            std::string sysName;
            int32_t code = 0;
            try {
              // Reading the argument is inside the try as well, so a standard exception from it is
              // reported in the same way as one from the Android call.
              code = C::Start(c.Vstring(1), sysName);
            } catch (const std::exception& e) {
              // Nothing has been pushed yet at this point, so a failed call leaves no half result
              // on the Lua stack.
              throw engine::lua::ScriptError(e.what());  // the Android text as it stands
            }
            // The order of the pushes is the order of the results: local code, name =
            // ClinkSDKForGame.Start(key) gets the code first. If Android answers 0, the script
            // receives 0 and "android".
            lua_pushinteger(c.L, code);
            // The length is passed explicitly, so the text is not cut at a zero byte.
            lua_pushlstring(c.L, sysName.data(), sysName.size());
            // Has to match the number of values pushed above; change both together.
            c.ret = 2;
          },
          true)
      .Method("Stop", Static([] { return C::Stop(); }));
}

// Placeholders, reached through Cs only.
void DeclareServicePlaceholders(engine::lua::Registry& r) {
  // As with SDKPayParams, a local registry with the caller's module path keeps these classes out
  // of r.
  engine::lua::Registry meta_only(nullptr);
  meta_only.BeginModule(r.ModulePath());
  // SpeexInit has two forms that differ in argument count: with two integers the second is the
  // code, with one it is the code alone.
  meta_only.Class<SpeexInterface>("SpeexInterface")
      .Const("SAMPLE", SpeexInterface::SAMPLE)
      .Const("quality", SpeexInterface::quality)
      .Overloads("SpeexInit", Static([](int32_t q, int32_t code) { SpeexInterface::SpeexInit(q, code); }),
                 Static([](int32_t code) { SpeexInterface::SpeexInit(code); }))
      .Method("SpeexDispose", Static([] { SpeexInterface::SpeexDispose(); }));
  // No members of its own are bound; what scripts can use on it comes from Behaviour and the
  // component support.
  meta_only.Class<CrashReportService>("CrashReportService")
      .Base<engine::Behaviour>()
      .With(engine::core_lua::AsComponent<CrashReportService>());
  meta_only.Class<IPushService>("IPushService")
      .Base<engine::Behaviour>()
      .With(engine::core_lua::AsComponent<IPushService>());
}

namespace {
// The player types are not in the export list, so scripts hand them over as plain objects.
template <class T>
engine::Ref<T> ObjectAs(engine::Object* o, const char* field) {
  // A nil from the script gives an empty reference, which is how a script clears the field.
  if (!o) return {};
  // The argument is typed as a plain Object, so its real type is checked at run time, here and not
  // later when the player or display is used.
  T* t = dynamic_cast<T*>(o);
  // Throws before the setter assigns, so the field keeps its old value. A wrong object for
  // uiDisplay gives "MediaPlayerControl.uiDisplay: not a video display".
  if (!t) throw std::runtime_error(std::string("MediaPlayerControl.") + field + ": not a video " +
                                   (std::is_same_v<T, engine::MediaPlayer> ? "player" : "display"));
  return engine::Ref<T>(t);
}
}  // namespace

void RegisterMediaPlayerControlLua(engine::lua::Registry& r) {
  using M = MediaPlayerControl;
  {
    // The plug-in's player and display are reached through Cs, not the export list.
    engine::lua::Registry meta_only(nullptr);
    // The player types are described under the module "Engine" and not under the module path of r,
    // unlike the other local registries here.
    meta_only.BeginModule("Engine");
    engine::RegisterMediaPlayerLua(meta_only);
  }
  // A script has to set mediaPlayer before it calls Play, Seek and the like, and uiDisplay before
  // SetDefaultTexTure, or the call throws. The getters cast to Object to match the setters. The
  // field ac and SendCompleteFunc write the same delegate, so the later one replaces the earlier.
  r.Class<M>("MediaPlayerControl")
      .Base<engine::Behaviour>()
      .With(engine::core_lua::AsComponent<M>())
      .Property("mediaPlayer", [](M& m) { return static_cast<engine::Object*>(m.mediaPlayer.get()); },
                [](M& m, engine::Object* p) { m.mediaPlayer = ObjectAs<engine::MediaPlayer>(p, "mediaPlayer"); })
      .Field("ac", &M::ac)
      .Property("uiDisplay", [](M& m) { return static_cast<engine::Object*>(m.uiDisplay.get()); },
                [](M& m, engine::Object* d) { m.uiDisplay = ObjectAs<engine::MediaDisplay>(d, "uiDisplay"); })
      .Method("SetMediaPlayerPath", [](M& m, std::string p) { m.SetMediaPlayerPath(p); })
      .Method("Play", &M::Play)
      .Method("Stop", &M::Stop)
      .Method("MuteAudio", &M::MuteAudio)
      .Method("GetVideoLength", &M::GetVideoLength)
      .Method("GetCurrentTime", &M::GetCurrentTime)
      .Method("Seek", &M::Seek)
      .Method("UpdateSpeed", &M::UpdateSpeed)
      .Method("SendCompleteFunc", [](M& m, M::Action cb) { m.SendCompleteFunc(std::move(cb)); })
      .Method("SetDefaultTexTure", [](M& m, engine::res::Texture* t) { m.SetDefaultTexTure(t); });
}

void RegisterOpenCameraOrAlbumLua(engine::lua::Registry& r) {
  using O = OpenCameraOrAlbum;
  // Derives from Component here, not from Behaviour as the other components do, so scripts find no
  // Behaviour members through this binding. AddMessageReceived is static, whereas KillEvent needs
  // the object.
  r.Class<O>("OpenCameraOrAlbum")
      .Base<engine::Component>()
      .With(engine::core_lua::AsComponent<O>())
      .Method("SetCameraBtn", [](O& o, engine::Object* btn) { o.SetCameraBtn(btn); })
      .Method("SetAlbumBtn", [](O& o, engine::Object* btn) { o.SetAlbumBtn(btn); })
      .Method("BindBtnAction", &O::BindBtnAction)
      .Method("AddMessageReceived", Static([] { O::AddMessageReceived(); }))
      .Method("KillEvent", &O::KillEvent)
      .Field("OnGetFilePath", &O::OnGetFilePath)
      .Field("OnCloseCameraControl", &O::OnCloseCameraControl);
}

// Kept apart from the class binding because these constructors belong inside the module named
// after the class, and r has to stand in that module when this runs.
void RegisterOpenCameraOrAlbumModuleLua(engine::lua::Registry& r) {
  // Builds the delegate type that RegisterSdkDelegateTypes enters as
  // OpenCameraOrAlbum.GetFilePathDelegate.
  engine::lua::DelegateCtor<void(engine::lua::LuaBytes)>(r, "GetFilePathDelegate");
  // Passes false because void() is shared with other handlers, as for SDKLogoutHandler.
  engine::lua::DelegateCtor<void()>(r, "CloseCamereaControl", false);
}

void DeclareWeiXinTypes(engine::lua::Registry& r) {
  // One local registry serves the three classes below, and r is read only for its module path.
  engine::lua::Registry meta_only(nullptr);
  meta_only.BeginModule(r.ModulePath());
  // Bound with getters alone, so no setter is offered to scripts, and the C++ value is read again
  // at each access.
  meta_only.Class<GameTip>("GameTip")
      .StaticProperty("WEIXIN_AUTH_BEGIN", [] { return GameTip::WEIXIN_AUTH_BEGIN; })
      .StaticProperty("WEIXIN_AUTH_ALREADY", [] { return GameTip::WEIXIN_AUTH_ALREADY; })
      .StaticProperty("WEIXIN_AUTH_SUCCESS", [] { return GameTip::WEIXIN_AUTH_SUCCESS; })
      .StaticProperty("WEIXIN_AUTH_FAIL", [] { return GameTip::WEIXIN_AUTH_FAIL; })
      .StaticProperty("WEIXIN_AUTH_INFO", [] { return GameTip::WEIXIN_AUTH_INFO; })
      .StaticProperty("WEIXIN_USER_SUCCESS", [] { return GameTip::WEIXIN_USER_SUCCESS; })
      .StaticProperty("WEIXIN_USER_FAIL", [] { return GameTip::WEIXIN_USER_FAIL; })
      .StaticProperty("WEIXIN_USER_INFO", [] { return GameTip::WEIXIN_USER_INFO; })
      .StaticProperty("WEIXIN_PROCESS_END", [] { return GameTip::WEIXIN_PROCESS_END; })
      .StaticProperty("WEIXIN_CLIENT_INVALID", [] { return GameTip::WEIXIN_CLIENT_INVALID; })
      .StaticProperty("WEIXIN_WAITING", [] { return GameTip::WEIXIN_WAITING; });
  // The static fields are read and written in place, so scripts and C++ share one state across all
  // objects. wechatObj goes through its getter and setter functions instead, and m_img has a
  // getter only. ShareCaptureScreen is the one method here that needs an object; the rest are
  // static.
  meta_only.Class<WeiXinUtl>("WeiXinUtl")
      .Base<engine::Behaviour>()
      .With(engine::core_lua::AsComponent<WeiXinUtl>())
      .StaticField("_cbType", &WeiXinUtl::_cbType)
      .StaticField("_isReconn", &WeiXinUtl::_isReconn)
      .StaticField("sType", &WeiXinUtl::sType)
      .StaticField("picquality", &WeiXinUtl::picquality)
      .StaticField("picfilepath", &WeiXinUtl::picfilepath)
      .StaticField("title", &WeiXinUtl::title)
      .StaticField("captureType", &WeiXinUtl::captureType)
      .StaticField("screenshot", &WeiXinUtl::screenshot)
      .StaticField("setToImg", &WeiXinUtl::setToImg)
      .StaticProperty("m_img", [] { return WeiXinUtl::m_img.get(); })
      .StaticProperty("wechatObj", [] { return WeiXinUtl::currentWechatObj(); },
                      [](QPWX* sender) { WeiXinUtl::set_wechatObj(sender); })
      .Method("WeiXinLogin", Static(&WeiXinUtl::WeiXinLogin))
      .Method("WeiXinShare", Static(&WeiXinUtl::WeiXinShare))
      .Method("SharePicture", Static(&WeiXinUtl::SharePicture))
      .Method("SetImageCaptureScreen", Static(&WeiXinUtl::SetImageCaptureScreen))
      .Method("ShowTip", Static(&WeiXinUtl::ShowTip))
      .Method("ShareCaptureScreen",
              [](WeiXinUtl& w, engine::lua::LuaBytes bytes) { w.ShareCaptureScreen(bytes.data); })
      .Method("WeiXinInfoCallBack", Static([](const Value& token, const Value& refresh, const Value& openid,
                                              const Value& unionid, const Value& nickname, const Value& head) {
                // The six texts arrive as general values so that nil can be passed on as none and
                // not as "". They are converted before the call, so if one is neither text nor
                // nil, WeiXinInfoCallBack does not run at all.
                WeiXinUtl::WeiXinInfoCallBack(TextOrNone(token), TextOrNone(refresh), TextOrNone(openid),
                                              TextOrNone(unionid), TextOrNone(nickname), TextOrNone(head));
              }))
      .Method("WeiXinInvite", Static(&WeiXinUtl::WeiXinInvite))
      .Method("WeiXinProcessErr", Static(&WeiXinUtl::WeiXinProcessErr))
      .Method("ShareSetImage", Static(&WeiXinUtl::ShareSetImage))
      .Method("WeiXinShareGameResult", Static(&WeiXinUtl::WeiXinShareGameResult))
      .Method("SaveCaptureScreen", Static(&WeiXinUtl::SaveCaptureScreen))
      .Method("CaptureScreenSuccess", Static(&WeiXinUtl::CaptureScreenSuccess));
  // Game2Java is static and needs no object, while the other methods are called on one, which
  // scripts can get from the instance property.
  meta_only.Class<QPWX>("QPWX")
      .Base<engine::Behaviour>()
      .With(engine::core_lua::AsComponent<QPWX>())
      .Field("QPJson", &QPWX::QPJson)
      .Method("Editor2Json", &QPWX::Editor2Json)
      .Method("SendAndroidMesssage", &QPWX::SendAndroidMesssage)
      .Method("Game2Java", Static([](std::string m, std::string msg, bool isLong) { QPWX::Game2Java(m, msg, isLong); }))
      .Method("Plugins", &QPWX::Plugins)
      .Method("WebCallBack", &QPWX::WebCallBack)
      .Property("javaClassName", [](QPWX& q) { return q.javaClassName(); })
      .StaticProperty("instance", [] { return QPWX::instance(); });
}

// Adds the forwarders to the existing Util class, so that scripts can quit, use the clipboard and
// ask for permissions without holding the facade.
void RegisterUtilBridgeLua(engine::lua::Registry& r) {
  // Reopens the class instead of declaring it again, so it has to be registered before this runs.
  // The facade is looked up inside each lambda, at the time of the call and not during
  // registration. An empty clipboard result reads as "".
  r.Reopen<framework::UtilClass>()
      .Method("QuitGame", Static([] { SDKWrapper::Instance().QuitGame(); }))
      .Method("CopyClipboard", Static([](std::string text) { SDKWrapper::Instance().CopyClipboard(text); }))
      .Method("GetTextFromClipboard", Static([] { return Or(SDKWrapper::Instance().PasteClipboard()); }))
      .Method("GetAndroidPermissions", Static([] { SDKWrapper::Instance().GetAndroidPermissions(); }));
}

}  // namespace bridges
