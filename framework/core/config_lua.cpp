/*
 * Exposes the configuration statics to scripts as four classes, one Register function each. Plain
 * writable statics are bound by address, so a script's write is what host code reads next, and the
 * other way round. Compile-time constants are handed over by value or through a getter alone.
 * Texts that may be null and folder settings go through getter and setter pairs, since the first
 * need nil translated and the second must not be computed while the classes are being registered.
 */
#include "engine/lua/bind.h"
#include "framework/core/config.h"
#include "framework/core/core_lua.h"

namespace framework {

using engine::lua::Value;

namespace {
// Nullable texts cross as nil or a string.
Value TextValue(const Text& t) { return t ? Value(*t) : Value(); }
// Keeps nil and "" apart: nil gives an empty optional, "" gives an optional holding an empty
// string. A value that yields no string throws before the caller assigns, so the setting keeps its
// old text.
Text ValueTextOrNull(const Value& v) {
  if (v.is_nil()) return std::nullopt;
  if (auto s = v.get_if<std::string>()) return *s;
  throw std::runtime_error("string or nil expected");
}
}  // namespace

// FrameworkRoot() is called inside the lambdas, not here, so registering the class does not
// trigger its first-use computation. The getter returns a copy of the string; only the setter
// changes the stored root.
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
  // Builds the getter and setter for one nullable text. Both capture the pointer by value, and it
  // points to a static, so they stay valid after this function has returned.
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

namespace {
// The folder settings are computed on first use, so each access asks for them anew.
template <auto M, class B>
void PathField(B& b, const char* name) {
  using V = std::remove_cvref_t<decltype(FrameworkCfg::Get().*M)>;
  // M is a template argument, so the lambdas capture nothing and call Get() only when a script
  // touches the field. A nodeDirName written before that first touch therefore still shapes the
  // paths. The getter returns a copy: changing an element of a fetched list leaves the setting as
  // it was until the list is assigned back through the setter.
  b.StaticProperty(name, [] { return FrameworkCfg::Get().*M; },
                   [](V v) { FrameworkCfg::Get().*M = std::move(v); });
}
}  // namespace

void RegisterFrameworkCfgLua(engine::lua::Registry& r) {
  using F = FrameworkCfg;
  // Held in a named variable because PathField takes the builder by non-const reference and adds
  // one property per call.
  auto b = r.Class<FrameworkCfg>("FrameworkCfg");
  b.Ctor<>();
  PathField<&F::componentRootPath>(b, "componentRootPath");
  PathField<&F::moduleBundleResPath>(b, "moduleBundleResPath");
  PathField<&F::moduleMsftPath>(b, "moduleMsftPath");
  PathField<&F::frameworkStreamAssetsPath>(b, "frameworkStreamAssetsPath");
  PathField<&F::luaTmpDir>(b, "luaTmpDir");
  PathField<&F::luaTmpPath>(b, "luaTmpPath");
  PathField<&F::coreLuaDir>(b, "coreLuaDir");
  PathField<&F::extraLuaDir>(b, "extraLuaDir");
  PathField<&F::baseLuaDir>(b, "baseLuaDir");
  PathField<&F::moduleLuaDir>(b, "moduleLuaDir");
  PathField<&F::frameworkLuaPaths>(b, "frameworkLuaPaths");
  PathField<&F::componentLuaPaths>(b, "componentLuaPaths");
  PathField<&F::moduleLuaPaths>(b, "moduleLuaPaths");
  PathField<&F::moduleStreamAssetsPath>(b, "moduleStreamAssetsPath");
  PathField<&F::componentStreamAssetsPath>(b, "componentStreamAssetsPath");
  PathField<&F::mainCfgFileName>(b, "mainCfgFileName");
  PathField<&F::cfgFileName>(b, "cfgFileName");
}

// Scripts can replace the default ids 10, 20 and 21; host code sees the new number the next time
// it reads the static.
void RegisterMainModelIdLua(engine::lua::Registry& r) {
  r.Class<MainModelId>("MainModelId")
      .Ctor<>()
      .StaticField("LuaModelId", &MainModelId::LuaModelId)
      .StaticField("ComponentModelId", &MainModelId::ComponentModelId)
      .StaticField("GameCommonModelId", &MainModelId::GameCommonModelId);
}

}  // namespace framework
