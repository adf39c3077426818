#pragma once
// What the folder rules read from the platform: which phone or desktop the host emulates and
// where that platform keeps its folders. Chosen by the host's platform profile setting
// ("android" by default; "windows", "osx", "ios", "unknown").

#include <optional>
#include <string>
#include <string_view>

namespace framework {

struct PlatformFacts {
  enum class Kind { Android, IPhone, OSXEditor, WindowsPlayer, Other };

  Kind kind = Kind::Android;
  bool isMobile = true;
  bool isConsole = false;
  bool isEditor = false;
  // Per-install writable data folder (no trailing "/").
  std::string persistentDataPath;
  // The application's own data (no trailing "/"); on Android the installed package file.
  std::string dataPath;
  // Name of the package content folder inside `dataPath` on desktop builds.
  std::string contentFolderName = "Content";
  // Engine path of the package content folder (no trailing "/").
  std::string packageContentPath;
  // Process working folder, as the editor reports it.
  std::string currentDirectory;

  // "ANDROID", "IOS", "OSX", "WIN32" or "UNKNOWN".
  std::string PlatformTag() const;

  // Facts of a named profile with its folders under `root` (the host's root folder) and the
  // package content folder `content`. Unknown names give nullopt.
  static std::optional<PlatformFacts> ForProfile(std::string_view profile, const std::string& root,
                                                 const std::string& content);

  // The facts every folder rule reads; android profile under "./run" until the host sets them.
  static PlatformFacts Current();
  static void SetCurrent(PlatformFacts facts);
};

// Folder of the editor project that holds the package content sources.
inline constexpr const char* kEditorContentSourceFolder = "Assets/Content";
// Folder of the generated Lua binding classes inside the application data (editor check).
inline constexpr const char* kGeneratedBindingFolder = "/Generated/LuaBindings/";

}  // namespace framework
