/*
 * Declares the first scene's components and the two managers to the binding registry.
 * RegisterStartupSceneTypes describes each component's members by name and then makes the type
 * addable, which lets a scene file name the component and set its values. RegisterStartupLua
 * declares the managers' methods for scripts. The quoted names are what scene files and scripts
 * write, so renaming one breaks them even where the C++ member keeps its name.
 */
#include "framework/startup/startup_lua.h"

#include "engine/audio/audio_lua.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/video_player.h"
#include "engine/lua/bind.h"
#include "engine/meta/type_info.h"
#include "engine/ui/text.h"
#include "framework/core/cache_config.h"
#include "framework/lua/lua_manager.h"
#include "framework/startup/game_manager.h"
#include "framework/startup/lanch.h"
#include "framework/startup/main_root.h"
#include "framework/startup/unpack_view.h"

namespace framework {

using engine::lua::Value;

namespace {

// Lets scene files add the component by its type name.
template <class T>
void AddableComponent() {
  // Works on the type's registered description, so the Class declaration must come first; with
  // none found, nothing is made addable and no error is raised. The cast is needed because TypeOf
  // hands out a const description and MakeAddable takes a mutable one.
  const engine::meta::TypeInfo* t = engine::meta::TypeOf<T>();
  if (!t) return;
  engine::lua::MakeAddable<T>(const_cast<engine::meta::TypeInfo&>(*t));
}

// Carries an optional string across the binding: an unset one becomes an empty Value, while a set
// string of no length stays a string.
Value TextValue(const Text& t) { return t ? Value(*t) : Value(); }
// The way back: a Value that holds no string unsets the member.
Text FromTextValue(const Value& v) {
  if (auto* s = v.get_if<std::string>()) return *s;
  return std::nullopt;
}

}  // namespace

void RegisterStartupSceneTypes(engine::lua::Registry& r) {
  // These two engine types may already be registered, and the check keeps them from being declared
  // twice.
  if (!engine::meta::TypeOf<engine::VideoPlayer>()) engine::RegisterVideoPlayerLua(r);
  if (!engine::meta::TypeOf<engine::AudioSource>()) engine::RegisterAudioSourceLua(r);
  r.Class<engine::ui::Text>("Text").Base<engine::Behaviour>().Field("text", &engine::ui::Text::text);
  AddableComponent<engine::ui::Text>();

  // Not exported: scripts reach the root object through Cs.Main.
  r.Class<Main>("Main")
      .Base<engine::Behaviour>()
      .StaticProperty("inst", [] { return Main::inst; })
      .Method("ToHexString", engine::lua::Static([](const std::optional<engine::lua::LuaBytes>& bytes) {
                return Main::ToHexString(bytes ? std::optional(bytes->data) : std::nullopt);
              }))
      .Method("GetBytes", engine::lua::Static([](const std::string& hex) { return engine::lua::LuaBytes(Main::GetBytes(hex)); }))
      .Field("EncyptKEY", &Main::EncyptKEY)
      .Field("sdkUse", &Main::sdkUse)
      .Field("sdkkeyRelease", &Main::sdkkeyRelease)
      .Field("sdkkeyFormal", &Main::sdkkeyFormal)
      .Field("sdkcode", &Main::sdkcode)
      .Field("sdkkey", &Main::sdkkey)
      .Field("sdkuuid", &Main::sdkuuid)
      .Field("g_cbHeadEncryptMap", &Main::g_cbHeadEncryptMap)
      .Field("g_cbHeadCrevasseMap", &Main::g_cbHeadCrevasseMap)
      .Field("g_cbCheckCodeEncryptMap", &Main::g_cbCheckCodeEncryptMap)
      .Field("g_cbCheckCodeCrevasseMap", &Main::g_cbCheckCodeCrevasseMap)
      .Field("g_cbEncryptMap", &Main::g_cbEncryptMap)
      .Field("g_cbEncryptMap2", &Main::g_cbEncryptMap2)
      .Field("g_cbCrevasseMap", &Main::g_cbCrevasseMap)
      .Field("g_cbCrevasseMap2", &Main::g_cbCrevasseMap2)
      .Field("dwPlazaVersion", &Main::dwPlazaVersion)
      .Field("wxHead", &Main::wxHead)
      .Property("Code", [](Main& m) { return TextValue(m.Code); }, [](Main& m, Value v) { m.Code = FromTextValue(v); })
      .Property("Key", [](Main& m) { return TextValue(m.Key); }, [](Main& m, Value v) { m.Key = FromTextValue(v); })
      .Field("isPCPackage", &Main::isPCPackage)
      .Field("clickShader", &Main::clickShader)
      .Field("clickAudioClip", &Main::clickAudioClip)
      .Field("pingValue_2", &Main::pingValue_2)
      .Field("pingValue_3", &Main::pingValue_3)
      .Field("isOpenUrl", &Main::isOpenUrl)
      .Field("UIRoot", &Main::UIRoot)
      .Field("UICamera", &Main::UICamera)
      .Field("rootCanvasRect", &Main::rootCanvasRect)
      .Field("pingValue", &Main::pingValue);
  // Must follow the declaration above, as it looks Main up by type. Code and Key are properties
  // there because an optional string needs the conversion of TextValue and FromTextValue, while
  // the plain members bind directly.
  AddableComponent<Main>();

  // webIp is an optional string and takes the same conversion as Code and Key of Main.
  r.Class<CacheConfig>("CacheConfig")
      .Base<engine::Behaviour>()
      .Field("version", &CacheConfig::version)
      .Field("versionType", &CacheConfig::versionType)
      .Field("yuming", &CacheConfig::yuming)
      .Field("channel", &CacheConfig::channel)
      .Property("webIp", [](CacheConfig& c) { return TextValue(c.webIp); },
                [](CacheConfig& c, Value v) { c.webIp = FromTextValue(v); })
      .Field("OpenLog", &CacheConfig::OpenLog)
      .Field("OpenDebug", &CacheConfig::OpenDebug);
  AddableComponent<CacheConfig>();

  // Scene files set members by the names listed here, so a new scene value on Lanch has to be
  // added to this list too.
  r.Class<Lanch>("Lanch")
      .Base<engine::Behaviour>()
      .Field("_main", &Lanch::_main)
      .Field("_mainPic", &Lanch::_mainPic)
      .Field("_videoCamera", &Lanch::_videoCamera)
      .Field("_loadingView", &Lanch::_loadingView);
  AddableComponent<Lanch>();

  // ProgressText refers to a Text component: a scene value such as {"$ref": "Panel/Label"} names
  // the object Label, whose Text is then taken. The text member keeps its {0} mark, which
  // UnpackView replaces with the per cent.
  r.Class<UnpackView>("UnpackView")
      .Base<engine::Behaviour>()
      .Field("ProgressText", &UnpackView::ProgressText)
      .Field("textStart", &UnpackView::textStart)
      .Field("textEnd", &UnpackView::textEnd)
      .Field("text", &UnpackView::text);
  AddableComponent<UnpackView>();
}

// maxFileNumber and fileNumber are given a getter only, so scripts can read the progress but not
// set it.
void RegisterStartupLua(engine::lua::Registry& r) {
  r.Class<GameManager>("GameManager")
      .Base<Manager>()
      .Method("CheckExtractResource", &GameManager::CheckExtractResource)
      .Method("ReloadAssetBundles", &GameManager::ReloadAssetBundles)
      .Method("OnResourceInited", &GameManager::OnResourceInited)
      .Property("maxFileNumber", &GameManager::maxFileNumber)
      .Property("fileNumber", &GameManager::fileNumber);
  // CallFunction has two forms, so each needs a cast to pick its address. One takes two strings
  // and an argument list and returns nothing; the other takes one string and a list and returns an
  // optional list of results.
  r.Class<LuaManager>("LuaManager")
      .Base<Manager>()
      .Method("InitStart", &LuaManager::InitStart)
      .Method("DoFile", &LuaManager::DoFile)
      // The file form first: ("a", "b") is a file call, as declared order decides a tie.
      .Overloads("CallFunction",
                 static_cast<void (LuaManager::*)(const std::string&, const std::string&,
                                                  const engine::lua::ValueList&)>(&LuaManager::CallFunction),
                 static_cast<std::optional<engine::lua::ValueList> (LuaManager::*)(
                     const std::string&, const engine::lua::ValueList&)>(&LuaManager::CallFunction))
      .Method("AddLuaBundleFromPath", &LuaManager::AddLuaBundleFromPath)
      .Method("ReloadLuaBundle", &LuaManager::ReloadLuaBundle)
      .Method("RemoveLuaBundleByGame", &LuaManager::RemoveLuaBundleByGame)
      .Method("LuaGC", &LuaManager::LuaGC)
      .Method("Close", &LuaManager::Close)
      .StaticField("isStartOk", &LuaManager::isStartOk);
}

}  // namespace framework
