// Util's path seam (drive root, mapped folders) and the well-known folders.
#include "framework/util/util.h"

#include <openssl/evp.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

#include "engine/io/file_system.h"
#include "framework/core/config.h"
#include "framework/core/platform_facts.h"
#include "framework/core/version_vo.h"
#include "framework/util/util_log.h"

namespace fs = std::filesystem;

namespace framework::Util {

namespace {

// Guards the four settings below, which MapPath reads together as one snapshot.
std::mutex g_seam_mutex;
std::function<fs::path(const std::string&)> g_mapper;
std::string g_drive_root = "./run/drive";
std::string g_folder_from, g_folder_to;  // MapFolder; from ends in '/'

// Copied once at program start; a later change of the setting would not show here.
const std::string kLobby = AppInfoCfg::lobbyDirName;

// "/a/b" gives "/a/", and a path without a slash gives an empty text.
std::string ParentWithSlash(const std::string& path) {
  size_t i = path.rfind('/');
  return i == std::string::npos ? std::string() : path.substr(0, i + 1);
}

}  // namespace

// ---- path seam ----

fs::path MapPath(const std::string& path) {
  // The first rule that fits wins: mapped folder, then custom mapper, then drive letter, else the
  // path unchanged. Settings are copied so that the mapper runs without the lock and may itself
  // call MapPath.
  std::function<fs::path(const std::string&)> mapper;
  std::string root, from, to;
  {
    std::lock_guard lock(g_seam_mutex);
    mapper = g_mapper;
    root = g_drive_root;
    from = g_folder_from;
    to = g_folder_to;
  }
  // The prefix ends in "/", so "C:/x/" matches "C:/x/a" but not "C:/xy"; the second test lets
  // "C:/x" itself match too.
  if (!from.empty() && (path.compare(0, from.size(), from) == 0 || path + "/" == from))
    return fs::path(to) / (path.size() > from.size() ? path.substr(from.size()) : std::string());
  if (mapper) return mapper(path);
  if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
      (path[2] == '/' || path[2] == '\\')) {
    // With the default root "c:/x/a" becomes "./run/drive/C/x/a". substr(3) also drops the
    // separator, as joining a path that starts with "/" would discard the root.
    return fs::path(root) / std::string(1, char(std::toupper(path[0]))) / path.substr(3);
  }
  return fs::path(path);
}

void SetPathMapper(std::function<fs::path(const std::string&)> mapper) {
  std::lock_guard lock(g_seam_mutex);
  g_mapper = std::move(mapper);
}

void MapFolder(const std::string& from, const std::string& to) {
  std::lock_guard lock(g_seam_mutex);
  // Only one mapping exists at a time: a new call replaces it, and an empty `from` turns it off.
  g_folder_from = from.empty() || from.back() == '/' ? from : from + "/";
  g_folder_to = to;
}

void SetDriveRoot(const std::string& root) {
  std::lock_guard lock(g_seam_mutex);
  g_drive_root = root;
}

// ---- folders ----

std::string DataPath() {
  // The order matters: mobile ignores DebugMode, while on desktop DebugMode overrides the editor
  // rule.
  PlatformFacts f = PlatformFacts::Current();
  if (f.isMobile) return f.persistentDataPath + "/" + kLobby + "/";
  if (AppConst::DebugMode) return "C:/" + kLobby + "/";
  if (f.kind == PlatformFacts::Kind::OSXEditor) return ParentWithSlash(f.dataPath) + kLobby + "/";
  return f.dataPath + "/" + kLobby + "/";
}

std::string UpdateDataPath() {
  // Unlike DataPath this ignores DebugMode, and its last fallback is the C: folder instead of one
  // under dataPath.
  PlatformFacts f = PlatformFacts::Current();
  if (f.isMobile) return f.persistentDataPath + "/" + kLobby + "/";
  if (f.kind == PlatformFacts::Kind::OSXEditor) return ParentWithSlash(f.dataPath) + kLobby + "/";
  return "C:/" + kLobby + "/";
}

std::string AppContentPath() {
  PlatformFacts f = PlatformFacts::Current();
  if (f.kind == PlatformFacts::Kind::IPhone) return f.dataPath + "/Raw/";
  // Names entries inside the package archive, so it is a URL and not a file system path.
  if (f.kind == PlatformFacts::Kind::Android) return "jar:file://" + f.dataPath + "!/assets/";
  return f.dataPath + "/" + f.contentFolderName + "/";
}

std::string GetRelativePath() {
  PlatformFacts f = PlatformFacts::Current();
  if (f.isEditor) {
    std::string cwd = f.currentDirectory;
    for (char& c : cwd)
      if (c == '\\') c = '/';
    return "file://" + cwd + "/" + kEditorContentSourceFolder + "/";
  }
  if (f.isMobile || f.isConsole) return "file:///" + DataPath();
  return "file://" + f.packageContentPath + "/";
}

}  // namespace framework::Util
