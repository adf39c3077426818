#pragma once
// The client's configuration: build switches, application information, folder settings and
// module ids. Host code and scripts read and write these statics; host code reads the current
// value at each use.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace framework {

// A text that may be null (scripts tell nil from "").
using Text = std::optional<std::string>;

struct AppConst {
  static inline bool DebugMode = false;
  static inline bool LuaByteMode = false;
  static inline bool LuaBundleMode = true;
  static inline bool IsUpdate = true;
  static constexpr int TimerInterval = 1;
  static constexpr int GameFrameRate = 45;
  static constexpr const char* ExtName = ".bnd";
  static constexpr const char* AssetDir = "Content";
  static constexpr int width = 1280;
  static constexpr int height = 720;
  // AppPath + "/_Framework/Skelvarn", taken from the platform's application data on first use.
  static std::string& FrameworkRoot();
};

struct AppInfoCfg {
  static inline std::string version = "1";
  static constexpr const char* lobbyDirName = "ZIRUVUVUR";
  static constexpr const char* nodeBuildMenuName = "";
  static constexpr const char* productName = "";
  static constexpr const char* packName = "";
  static inline std::string nodeDirName = "";
  static inline std::string versionType = "1";
  static inline std::string channel = "0";
  static inline bool OpenLog = true;
  static inline bool OpenDebug = true;
  static inline bool GoldOrOne = false;
  static inline Text webIp = std::nullopt;
  static inline std::string sdkUse, sdkkeyRelease, sdkkeyFormal, sdkcode, sdkkey, sdkuuid;
  static inline uint32_t dwPlazaVersion = 0;
  static inline std::string wxHead = "";
  static inline std::string Accountnum = "";
  static inline std::string AccountPassword = "";
  static inline bool isPCPackage = false;
  static inline int32_t GameID = -1;
  static inline int32_t GameNo = -1;
  static inline std::string yuming = "";
  static inline Text Code = std::string();
  static inline Text Key = std::string();
  static inline std::string newPackageName = "";
  static inline std::string saveApkPath = "";
};

// Folder settings, computed once on first use from the application data path and the
// `nodeDirName` of that moment; every field stays writable.
struct FrameworkCfg {
  std::string componentRootPath;
  std::string moduleBundleResPath;
  std::string moduleMsftPath;
  std::string frameworkStreamAssetsPath;
  std::string luaTmpDir;
  std::string luaTmpPath;
  std::string coreLuaDir;
  std::string extraLuaDir;
  std::string baseLuaDir;
  std::string moduleLuaDir;
  std::vector<std::string> frameworkLuaPaths;
  std::vector<std::string> componentLuaPaths;
  std::vector<std::string> moduleLuaPaths;
  std::string moduleStreamAssetsPath;
  std::string componentStreamAssetsPath;
  std::string mainCfgFileName;
  std::string cfgFileName;

  static FrameworkCfg& Get();
  static FrameworkCfg Compute(const std::string& appPath, const std::string& nodeDirName);
};

inline constexpr const char* kCoreLuaSubfolder = "Lua/Core/";
inline constexpr const char* kExtraLuaSubfolder = "Lua/Extra/";

struct MainModelId {
  static inline int32_t LuaModelId = 10;
  static inline int32_t ComponentModelId = 20;
  static inline int32_t GameCommonModelId = 21;
};

struct AccountData {
  std::string Accountnum;
  std::string AccountPassword;
};

// Records of the file-list manifest "mainfiles.txt".
struct FileConfigInfo {
  int32_t id = 0;
  Text luaPath;
  Text resPath;
};
struct MainConfig {
  std::vector<FileConfigInfo> configList;
  Text minorVersionNumber;
};
// Parses the manifest text; throws std::runtime_error naming what is wrong.
MainConfig ParseMainConfig(const std::string& json_text);
void from_json(const nlohmann::json& j, FileConfigInfo& f);
void from_json(const nlohmann::json& j, MainConfig& m);

// A writable member of a static configuration class, by its member name. The target is looked
// up only when used, so listing members computes no folder paths.
struct ConfigMember {
  using Target =
      std::variant<bool*, int32_t*, uint32_t*, std::string*, Text*, std::vector<std::string>*>;
  const char* name;
  std::function<Target()> target;
};
// The writable members of "AppConst", "AppInfoCfg", "FrameworkCfg" or "MainModelId"; empty for
// any other name.
std::vector<ConfigMember> ConfigMembers(const std::string& class_name);
// Names of read-only members (constants) of the same classes.
std::vector<std::string> ConfigConstants(const std::string& class_name);

// Applies one settings object (member name -> value) over the statics of `class_name`
// ("AppConst", "AppInfoCfg", "FrameworkCfg"). Unknown members, constants and values of the wrong
// type are reported through `report`, one line each, and skipped. Returns false when the class
// is not one of the three or `values` is no object (also reported).
bool ApplyStaticSettings(const std::string& class_name, const nlohmann::json& values,
                         const std::function<void(const std::string&)>& report);
// The classes ApplyStaticSettings accepts.
bool IsStaticSettingsClass(const std::string& name);

}  // namespace framework
