/*
 * Computes the framework's paths, parses the JSON manifest, and lets JSON settings overwrite
 * static configuration by name. For settings, ConfigMembers turns a class name into a table of
 * names and typed pointers, and ApplyStaticSettings looks up each JSON key there and has Assign
 * write through the pointer if the type fits. The manifest parser throws on a bad shape, while the
 * settings path reports a bad entry and carries on. The paths are computed once, on first use,
 * from values the settings can change, so the order of these calls matters.
 */
#include "framework/core/config.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "framework/core/platform_facts.h"

namespace framework {

// Returned by reference so that a setting can replace the root. The platform's data path is read
// on the first call only.
std::string& AppConst::FrameworkRoot() {
  static std::string root = PlatformFacts::Current().dataPath + "/_Framework/Skelvarn";
  return root;
}

// Plain string joining: appPath comes without a trailing slash, while most results end in one.
// With appPath "/app" and nodeDirName "n1", moduleStreamAssetsPath becomes
// "/app/../ResBundles/CurAB/n1/". Later lines build on earlier fields, so keep their order.
FrameworkCfg FrameworkCfg::Compute(const std::string& appPath, const std::string& nodeDirName) {
  FrameworkCfg c;
  c.componentRootPath = appPath + "/Component/";
  c.moduleBundleResPath = appPath + "/GameModule/" + nodeDirName + "/_AssetsBundleRes/";
  c.moduleMsftPath = "Assets/GameModule/" + nodeDirName + "/_AssetsBundleRes/";
  c.frameworkStreamAssetsPath = appPath + "/../ResBundles/CurAB/";
  c.luaTmpDir = "LuaTmp/";
  c.luaTmpPath = appPath + "/" + c.luaTmpDir;
  // The root comes from AppConst, not from appPath, and is joined without a separator, so any
  // slash between the two must come from the subfolder constant.
  c.coreLuaDir = AppConst::FrameworkRoot() + kCoreLuaSubfolder;
  c.extraLuaDir = AppConst::FrameworkRoot() + kExtraLuaSubfolder;
  c.baseLuaDir = appPath + "/_Framework/BaseLua/";
  c.moduleLuaDir = appPath + "/GameModule/";
  // These lists hold copies: changing coreLuaDir afterwards, for example through a setting, does
  // not change the entry here.
  c.frameworkLuaPaths = {c.extraLuaDir, c.coreLuaDir, c.baseLuaDir};
  c.componentLuaPaths = {c.componentRootPath};
  c.moduleLuaPaths = {c.moduleLuaDir};
  c.moduleStreamAssetsPath = c.frameworkStreamAssetsPath + nodeDirName + "/";
  c.componentStreamAssetsPath = c.frameworkStreamAssetsPath + "component/";
  c.mainCfgFileName = "mainfiles.txt";
  c.cfgFileName = "files.txt";
  return c;
}

// The first call fixes the paths. A nodeDirName or FrameworkRoot set later no longer reaches them,
// so those settings must be applied before anything calls this.
FrameworkCfg& FrameworkCfg::Get() {
  static FrameworkCfg cfg = Compute(PlatformFacts::Current().dataPath, AppInfoCfg::nodeDirName);
  return cfg;
}

namespace {
// A missing key and an explicit null both give nullopt, while "" stays a present, empty text. Any
// other type throws.
Text OptionalText(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw std::runtime_error(std::string("\"") + key + "\" is not a text");
  return it->get<std::string>();
}
}  // namespace

void from_json(const nlohmann::json& j, FileConfigInfo& f) {
  if (!j.is_object()) throw std::runtime_error("a \"configList\" entry is not an object");
  auto id = j.find("id");
  // A missing or null id leaves f.id as it was.
  if (id != j.end() && !id->is_null()) {
    if (!id->is_number_integer()) throw std::runtime_error("\"id\" is not an integer");
    f.id = id->get<int32_t>();
  }
  f.luaPath = OptionalText(j, "luaPath");
  f.resPath = OptionalText(j, "resPath");
}

void from_json(const nlohmann::json& j, MainConfig& m) {
  if (!j.is_object()) throw std::runtime_error("the manifest is not a JSON object");
  // Cleared so that parsing into a used object does not append to its old entries.
  m.configList.clear();
  auto list = j.find("configList");
  if (list != j.end() && !list->is_null()) {
    if (!list->is_array()) throw std::runtime_error("\"configList\" is not an array");
    // One bad entry throws and ends the whole parse; entries are not skipped singly.
    for (const auto& e : *list) m.configList.push_back(e.get<FileConfigInfo>());
  }
  m.minorVersionNumber = OptionalText(j, "minorVersionNumber");
}

MainConfig ParseMainConfig(const std::string& json_text) {
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(json_text);
  } catch (const nlohmann::json::exception& e) {
    // The JSON library's exceptions do not derive from std::runtime_error. Converting them lets
    // callers catch one type for both broken syntax and a wrong shape, which from_json reports
    // itself.
    throw std::runtime_error(std::string("invalid manifest: ") + e.what());
  }
  return j.get<MainConfig>();
}

namespace {
// The variable's address is a template argument, so the lambda captures nothing. The pointer's
// type picks the variant alternative, and with it the check made in Assign.
template <auto* P>
ConfigMember Static(const char* name) {
  return {name, [] { return ConfigMember::Target(P); }};
}
// Get() runs only when the target is asked for, so listing the member names does not fix the paths
// yet.
template <auto M>
ConfigMember Path(const char* name) {
  return {name, [] { return ConfigMember::Target(&(FrameworkCfg::Get().*M)); }};
}
}  // namespace

std::vector<ConfigMember> ConfigMembers(const std::string& class_name) {
  if (class_name == "AppConst") {
    return {Static<&AppConst::DebugMode>("DebugMode"),
            Static<&AppConst::LuaByteMode>("LuaByteMode"),
            Static<&AppConst::LuaBundleMode>("LuaBundleMode"),
            Static<&AppConst::IsUpdate>("IsUpdate"),
            {"FrameworkRoot", [] { return ConfigMember::Target(&AppConst::FrameworkRoot()); }}};
  }
  if (class_name == "AppInfoCfg") {
    using A = AppInfoCfg;
    return {Static<&A::version>("version"),
            Static<&A::nodeDirName>("nodeDirName"),
            Static<&A::versionType>("versionType"),
            Static<&A::channel>("channel"),
            Static<&A::OpenLog>("OpenLog"),
            Static<&A::OpenDebug>("OpenDebug"),
            Static<&A::GoldOrOne>("GoldOrOne"),
            Static<&A::webIp>("webIp"),
            Static<&A::sdkUse>("sdkUse"),
            Static<&A::sdkkeyRelease>("sdkkeyRelease"),
            Static<&A::sdkkeyFormal>("sdkkeyFormal"),
            Static<&A::sdkcode>("sdkcode"),
            Static<&A::sdkkey>("sdkkey"),
            Static<&A::sdkuuid>("sdkuuid"),
            Static<&A::dwPlazaVersion>("dwPlazaVersion"),
            Static<&A::wxHead>("wxHead"),
            Static<&A::Accountnum>("Accountnum"),
            Static<&A::AccountPassword>("AccountPassword"),
            Static<&A::isPCPackage>("isPCPackage"),
            Static<&A::GameID>("GameID"),
            Static<&A::GameNo>("GameNo"),
            Static<&A::yuming>("yuming"),
            Static<&A::Code>("Code"),
            Static<&A::Key>("Key"),
            Static<&A::newPackageName>("newPackageName"),
            Static<&A::saveApkPath>("saveApkPath")};
  }
  if (class_name == "FrameworkCfg") {
    using F = FrameworkCfg;
    return {Path<&F::componentRootPath>("componentRootPath"),
            Path<&F::moduleBundleResPath>("moduleBundleResPath"),
            Path<&F::moduleMsftPath>("moduleMsftPath"),
            Path<&F::frameworkStreamAssetsPath>("frameworkStreamAssetsPath"),
            Path<&F::luaTmpDir>("luaTmpDir"),
            Path<&F::luaTmpPath>("luaTmpPath"),
            Path<&F::coreLuaDir>("coreLuaDir"),
            Path<&F::extraLuaDir>("extraLuaDir"),
            Path<&F::baseLuaDir>("baseLuaDir"),
            Path<&F::moduleLuaDir>("moduleLuaDir"),
            Path<&F::frameworkLuaPaths>("frameworkLuaPaths"),
            Path<&F::componentLuaPaths>("componentLuaPaths"),
            Path<&F::moduleLuaPaths>("moduleLuaPaths"),
            Path<&F::moduleStreamAssetsPath>("moduleStreamAssetsPath"),
            Path<&F::componentStreamAssetsPath>("componentStreamAssetsPath"),
            Path<&F::mainCfgFileName>("mainCfgFileName"),
            Path<&F::cfgFileName>("cfgFileName")};
  }
  // Listed for lookup only: IsStaticSettingsClass leaves this class out, so ApplyStaticSettings
  // refuses it.
  if (class_name == "MainModelId") {
    return {Static<&MainModelId::LuaModelId>("LuaModelId"),
            Static<&MainModelId::ComponentModelId>("ComponentModelId"),
            Static<&MainModelId::GameCommonModelId>("GameCommonModelId")};
  }
  return {};
}

// ApplyStaticSettings uses these names to report a key as read-only instead of unknown; they have
// no target to write to.
std::vector<std::string> ConfigConstants(const std::string& class_name) {
  if (class_name == "AppConst")
    return {"TimerInterval", "GameFrameRate", "ExtName", "AssetDir", "width", "height"};
  if (class_name == "AppInfoCfg")
    return {"lobbyDirName", "nodeBuildMenuName", "productName", "packName"};
  return {};
}

bool IsStaticSettingsClass(const std::string& name) {
  return name == "AppConst" || name == "AppInfoCfg" || name == "FrameworkCfg";
}

namespace {

// Writes `v` into `target` when its JSON type fits; returns the expected type's name otherwise.
struct Assign {
  const nlohmann::json& v;
  const char* operator()(bool* t) const {
    if (!v.is_boolean()) return "a boolean";
    *t = v.get<bool>();
    return nullptr;
  }
  const char* operator()(int32_t* t) const {
    // Floating-point numbers are refused even when whole, such as 5.0.
    if (!v.is_number_integer()) return "a 32-bit integer";
    int64_t n = v.get<int64_t>();
    // Values above the int64 range would wrap in n: 18446744073709551615 reads as -1 and would
    // pass the signed range check below, so the unsigned form is tested first.
    if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT32_MAX)) return "a 32-bit integer";
    if (n < INT32_MIN || n > INT32_MAX) return "a 32-bit integer";
    *t = int32_t(n);
    return nullptr;
  }
  const char* operator()(uint32_t* t) const {
    if (!v.is_number_integer()) return "a 32-bit unsigned integer";
    // The library stores an integer as signed or unsigned, and each form needs its own test.
    // 4294967295 is accepted; 4294967296 and -1 are refused.
    if (v.is_number_unsigned() ? v.get<uint64_t>() > UINT32_MAX : v.get<int64_t>() < 0 ||
                                                                      v.get<int64_t>() > UINT32_MAX)
      return "a 32-bit unsigned integer";
    *t = uint32_t(v.get<uint64_t>());
    return nullptr;
  }
  const char* operator()(std::string* t) const {
    if (!v.is_string()) return "a text";
    *t = v.get<std::string>();
    return nullptr;
  }
  const char* operator()(Text* t) const {
    // Null clears an optional text, whereas a plain std::string member refuses it.
    if (v.is_null()) {
      *t = std::nullopt;
      return nullptr;
    }
    if (!v.is_string()) return "a text or null";
    *t = v.get<std::string>();
    return nullptr;
  }
  const char* operator()(std::vector<std::string>* t) const {
    if (!v.is_array()) return "an array of texts";
    // Collected aside first, so a bad element, as in ["a", 3], leaves the old list untouched. A
    // good array replaces the list and does not extend it.
    std::vector<std::string> out;
    for (const auto& e : v) {
      if (!e.is_string()) return "an array of texts";
      out.push_back(e.get<std::string>());
    }
    *t = std::move(out);
    return nullptr;
  }
};

}  // namespace

// Returns false only when the class is unknown or the values are not an object. Refused keys are
// reported and the result is still true, so true does not mean that every value was stored. Keys
// stand alone: a bad one neither stops the rest nor undoes those already written.
bool ApplyStaticSettings(const std::string& class_name, const nlohmann::json& values,
                         const std::function<void(const std::string&)>& report) {
  auto say = [&](const std::string& line) {
    if (report) report(line);
  };
  if (!IsStaticSettingsClass(class_name)) {
    say("settings: unknown class \"" + class_name + "\" ignored");
    return false;
  }
  if (!values.is_object()) {
    say("settings: \"" + class_name + "\" is not an object; ignored");
    return false;
  }
  std::vector<ConfigMember> members = ConfigMembers(class_name);
  std::vector<std::string> constants = ConfigConstants(class_name);
  for (auto it = values.begin(); it != values.end(); ++it) {
    const std::string& key = it.key();
    auto m = std::find_if(members.begin(), members.end(),
                          [&](const ConfigMember& c) { return key == c.name; });
    if (m == members.end()) {
      bool is_const = std::find(constants.begin(), constants.end(), key) != constants.end();
      say("settings: " + class_name + "." + key +
          (is_const ? " is read-only; ignored" : " is not a member; ignored"));
      continue;
    }
    // The visit picks the Assign overload by the target's pointer type. A null result means the
    // value was stored; otherwise the text names the type wanted and the member keeps its old
    // value.
    if (const char* want = std::visit(Assign{it.value()}, m->target())) {
      say("settings: " + class_name + "." + key + " must be " + want + "; ignored");
    }
  }
  return true;
}

}  // namespace framework
