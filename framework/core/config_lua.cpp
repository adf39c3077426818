#include "engine/lua/bind.h"
#include "framework/core/config.h"
#include "framework/core/core_lua.h"

namespace framework {

using engine::lua::Value;

namespace {
// Nullable texts cross as nil or a string.
Value TextValue(const Text& t) { return t ? Value(*t) : Value(); }
Text ValueTextOrNull(const Value& v) {
  if (v.is_nil()) return std::nullopt;
  if (auto s = v.get_if<std::string>()) return *s;
  throw std::runtime_error("string or nil expected");
}
}  // namespace

void RegisterAppConstLua(engine::lua::Registry& r) {
  r.Class<AppConst>("AppConst")
      .Ctor<>()
      .StaticField("DebugMode", &AppConst::DebugMode)
      .StaticField("LuaByteMode", &AppConst::LuaByteMode)
      .StaticField("LuaBundleMode", &AppConst::LuaBundleMode)
      .StaticField("IsUpdate", &AppConst::IsUpdate)
      .Const("TimerInterval", AppConst::TimerInterval)
      .Const("GameFrameRate", AppConst::GameFrameRate)
      .StaticProperty("ExtName", [] { return std::string(AppConst::ExtName); })
      .StaticProperty("AssetDir", [] { return std::string(AppConst::AssetDir); })
      .StaticProperty("FrameworkRoot", [] { return AppConst::FrameworkRoot(); },
                      [](std::string v) { AppConst::FrameworkRoot() = std::move(v); })
      .Const("width", AppConst::width)
      .Const("height", AppConst::height);
}

void RegisterAppInfoCfgLua(engine::lua::Registry& r) {
  using A = AppInfoCfg;
  auto nullable = [](Text* t) {
    return std::make_pair([t] { return TextValue(*t); }, [t](Value v) { *t = ValueTextOrNull(v); });
  };
  auto web = nullable(&A::webIp), code = nullable(&A::Code), key = nullable(&A::Key);
  r.Class<AppInfoCfg>("AppInfoCfg")
      .Ctor<>()
      .StaticField("version", &A::version)
      .StaticProperty("lobbyDirName", [] { return std::string(A::lobbyDirName); })
      .StaticProperty("nodeBuildMenuName", [] { return std::string(A::nodeBuildMenuName); })
      .StaticProperty("productName", [] { return std::string(A::productName); })
      .StaticProperty("packName", [] { return std::string(A::packName); })
      .StaticField("nodeDirName", &A::nodeDirName)
      .StaticField("versionType", &A::versionType)
      .StaticField("channel", &A::channel)
      .StaticField("OpenLog", &A::OpenLog)
      .StaticField("OpenDebug", &A::OpenDebug)
      .StaticField("GoldOrOne", &A::GoldOrOne)
      .StaticProperty("webIp", web.first, web.second)
      .StaticField("sdkUse", &A::sdkUse)
      .StaticField("sdkkeyRelease", &A::sdkkeyRelease)
      .StaticField("sdkkeyFormal", &A::sdkkeyFormal)
      .StaticField("sdkcode", &A::sdkcode)
      .StaticField("sdkkey", &A::sdkkey)
      .StaticField("sdkuuid", &A::sdkuuid)
      .StaticField("dwPlazaVersion", &A::dwPlazaVersion)
      .StaticField("wxHead", &A::wxHead)
      .StaticField("Accountnum", &A::Accountnum)
      .StaticField("AccountPassword", &A::AccountPassword)
      .StaticField("isPCPackage", &A::isPCPackage)
      .StaticField("GameID", &A::GameID)
      .StaticField("GameNo", &A::GameNo)
      .StaticField("yuming", &A::yuming)
      .StaticProperty("Code", code.first, code.second)
      .StaticProperty("Key", key.first, key.second)
      .StaticField("newPackageName", &A::newPackageName)
      .StaticField("saveApkPath", &A::saveApkPath);
}

void RegisterFrameworkCfgLua(engine::lua::Registry& r) {
  FrameworkCfg& c = FrameworkCfg::Get();
  r.Class<FrameworkCfg>("FrameworkCfg")
      .Ctor<>()
      .StaticField("componentRootPath", &c.componentRootPath)
      .StaticField("moduleBundleResPath", &c.moduleBundleResPath)
      .StaticField("moduleMsftPath", &c.moduleMsftPath)
      .StaticField("frameworkStreamAssetsPath", &c.frameworkStreamAssetsPath)
      .StaticField("luaTmpDir", &c.luaTmpDir)
      .StaticField("luaTmpPath", &c.luaTmpPath)
      .StaticField("coreLuaDir", &c.coreLuaDir)
      .StaticField("extraLuaDir", &c.extraLuaDir)
      .StaticField("baseLuaDir", &c.baseLuaDir)
      .StaticField("moduleLuaDir", &c.moduleLuaDir)
      .StaticField("frameworkLuaPaths", &c.frameworkLuaPaths)
      .StaticField("componentLuaPaths", &c.componentLuaPaths)
      .StaticField("moduleLuaPaths", &c.moduleLuaPaths)
      .StaticField("moduleStreamAssetsPath", &c.moduleStreamAssetsPath)
      .StaticField("componentStreamAssetsPath", &c.componentStreamAssetsPath)
      .StaticField("mainCfgFileName", &c.mainCfgFileName)
      .StaticField("cfgFileName", &c.cfgFileName);
}

void RegisterMainModelIdLua(engine::lua::Registry& r) {
  r.Class<MainModelId>("MainModelId")
      .Ctor<>()
      .StaticField("LuaModelId", &MainModelId::LuaModelId)
      .StaticField("ComponentModelId", &MainModelId::ComponentModelId)
      .StaticField("GameCommonModelId", &MainModelId::GameCommonModelId);
}

}  // namespace framework
