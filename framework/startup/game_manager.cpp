/*
 * Fills the data folder from the package at start-up and then hands control to the scripts. Awake
 * connects the resource layer, starts the bridges and launches one routine that runs the steps in
 * order: choose and parse the manifest, read the lists it names, copy the listed files, write the
 * lists, then send "LoadMainScene" and start Lua. Paths taken from the manifest and the lists pass
 * SafeRelativePath before they are joined to a folder. A missing or invalid manifest sets failure_
 * and stops the run before the hand-over; a file that cannot be copied does not.
 */
#include "framework/startup/game_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/io/file_system.h"
#include "engine/io/log.h"
#include "engine/io/preference_store.h"
#include "engine/res/bundle_names.h"
#include "engine/web/web_request.h"
#include "framework/core/config.h"
#include "framework/core/platform_facts.h"
#include "framework/lua/lua_manager.h"
#include "framework/resource/resource_manager.h"
#include "framework/startup/file_lists.h"
#include "framework/startup/main_root.h"
#include "framework/util/util.h"

namespace framework {

using engine::Log;
using engine::Routine;
using engine::Wait;

namespace {

bool OnAndroid() { return PlatformFacts::Current().kind == PlatformFacts::Kind::Android; }

namespace fs = std::filesystem;

fs::path Mapped(const std::string& path) { return Util::MapPath(path); }

}  // namespace

void GameManager::Awake() {
  _maxFileNumber = 0;
  _fileNumber = 0;
  auto& rt = engine::Runtime::Get();
  rt.screen().set_sleepTimeout(engine::SleepTimeout::NeverSleep);
  rt.SetTargetFrameRate(AppConst::GameFrameRate);
  // The resource layer reads the root object's scramble key and runs its batch loads there.
  if (ResourceManager* res = ResMgr()) {
    res->env().scrambleKey = [] { return BundleScrambleKey(); };
    // The batch-load hook is installed only if the root has already woken and set Main::inst. It
    // holds a Ref and checks it on each call, so a load requested after the root is gone starts
    // nothing.
    if (Main* root = Main::inst) {
      engine::Ref<Main> main(root);
      res->env().startRoutine = [main](engine::RoutineStep step) {
        if (Main* m = main.get()) m->StartRoutine(std::move(step), "LoadTemplatesAsync");
      };
    }
  }
  // Native.Init, then SDKWrapper.Instance.Init; a failure of either is not caught here.
  if (InitBridges) InitBridges();
  CheckExtractResource();
}

void GameManager::CheckExtractResource() {
  StartRoutine(OnExtractResourceAll(Util::DataPath(), Util::AppContentPath()), "OnExtractResourceAll");
}

Routine GameManager::OnExtractResourceAll(std::string dataPath, std::string contentPath) {
  // No manifest in the data folder counts as a first launch and wipes the stored preferences. This
  // has to be tested before the extraction, which writes that very file.
  if (!Util::HasFile(dataPath + FrameworkCfg::Get().mainCfgFileName))
    engine::PreferenceStore::Global().DeleteAll();
  co_await ExtractResourceToGameData(dataPath, contentPath);
  if (!failure_.empty()) {
    // Without a usable manifest nothing can start: say so once and let the host end.
    Log::Error("start-up stopped: " + failure_);
    if (OnStartupFailed) OnStartupFailed(failure_);
    co_return;
  }
  OnInitialize();
}

Routine GameManager::ReadPackageFile(std::string url, std::shared_ptr<PackageRead> out) {
  // The record is reused between reads and only ok is reset here. After a failed read, text may
  // still hold the previous file, so callers must test ok first.
  out->ok = false;
  if (OnAndroid()) {
    auto request = engine::web::WebRequest::Get(url);
    while (!request->isDone()) co_await Wait::NextFrame();
    if (!request->error().empty()) co_return;
    out->text = request->text();
    out->ok = true;
  } else {
    if (!Util::HasFile(url)) co_return;
    out->text = Util::ReadFile(url);
    out->ok = true;
  }
}

Routine GameManager::ExtractResourceToGameData(std::string dataPath, std::string contentPath) {
  failure_.clear();
  const std::string mainName = FrameworkCfg::Get().mainCfgFileName;
  std::map<std::string, std::string> lists;  // target path -> list text, written at the end
  std::vector<std::string> copies;
  const bool hadMain = Util::HasFile(dataPath + mainName);
  const bool android = OnAndroid();

  // Results of nested routines come back through a shared record: the waiting frame keeps it.
  auto read = std::make_shared<PackageRead>();
  // Android reads the packaged manifest on each launch. Elsewhere a manifest already in the data
  // folder wins, and the packaged one is used only while none is there.
  const std::string manifestUrl = (android || !hadMain ? contentPath : dataPath) + mainName;
  co_await ReadPackageFile(manifestUrl, read);
  // Copied out because the list reads below overwrite the shared record.
  const std::string manifestText = read->text;
  if (!read->ok) {
    failure_ = "\"" + mainName + "\" is missing from the package content";
    co_return;
  }
  MainConfig config;
  try {
    config = ParseMainConfig(manifestText);
  } catch (const std::exception& e) {
    failure_ = "\"" + mainName + "\" is not a valid manifest: " + e.what();
    co_return;
  }
  if (!android || !hadMain) lists[dataPath + mainName] = manifestText;
  if (android) co_await Wait::NextFrame();

  // Pass 0 takes the luaPath lists and pass 1 the resPath lists, so the files of the first kind
  // are copied before those of the second.
  for (int pass = 0; pass < 2; ++pass) {
    for (const FileConfigInfo& part : config.configList) {
      const std::string listPath = (pass == 0 ? part.luaPath : part.resPath).value_or("");
      if (listPath.empty()) continue;
      std::optional<std::string> safeList = SafeRelativePath(listPath);
      if (!safeList) {
        Log::Warning("file list \"" + listPath + "\" leaves the data folder; skipped");
        continue;
      }
      // Lists come from the package content even when the manifest was read from the data folder.
      const std::string listUrl = contentPath + *safeList;
      co_await ReadPackageFile(listUrl, read);
      if (!read->ok) continue;  // an unreadable list is skipped with its files
      const std::string text = read->text;
      for (const std::string& rel : ReadFileList(*safeList, text)) {
        // The entry is checked again with its folder in front, since the checked list path says
        // nothing about its entries: "../x" in "lua/files.txt" becomes "lua/../x" and is skipped.
        std::optional<std::string> safe = SafeRelativePath(rel);
        if (!safe) {
          Log::Warning("file list entry \"" + rel + "\" leaves the data folder; skipped");
          continue;
        }
        copies.push_back(*safe);
      }
      const std::string target = dataPath + *safeList;
      if (lists.count(target)) Log::Warning("file list \"" + *safeList + "\" is named twice; the later one is used");
      lists[target] = text;
    }
  }

  // Progress for maxFileNumber() and fileNumber(). The count rises before each attempt, so failed
  // copies count too and it still ends at the maximum.
  _maxFileNumber = static_cast<int32_t>(copies.size());
  for (const std::string& rel : copies) {
    ++_fileNumber;
    co_await ExtractFile(rel, contentPath, dataPath);
    if (pacePerFrame) co_await Wait::NextFrame();
  }
  for (const auto& [target, text] : lists) WriteConfigFile(text, target);
  co_await Wait::NextFrame();
}

namespace {

// Copies into an unnamed file in the target's folder and gives it the target's name only once
// it is complete (Linux O_TMPFILE + linkat), so a cut copy never appears under that name; falls
// back to a temporary name and a rename where the file system has no unnamed files.
enum class CopyResult { Copied, NoSource, Failed };

// The portable form: a temporary name beside the target, renamed over it when complete. (No
// sync per file: the rename is what keeps the name whole if the process dies.)
CopyResult CopyViaTemporaryName(const fs::path& source, const fs::path& target, std::string* error) {
  return engine::CopyFileAtomic(source, target, error) ? CopyResult::Copied : CopyResult::Failed;
}

CopyResult PublishCopy(const fs::path& source, const fs::path& target, std::string* error) {
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    *error = std::strerror(errno);
    // A missing source is told apart from other failures because ExtractFile warns only about the
    // latter.
    return errno == ENOENT || errno == ENOTDIR ? CopyResult::NoSource : CopyResult::Failed;
  }
  struct stat st {};
  // The unnamed file is opened in the target's own folder because a hard link cannot cross file
  // systems. If fstat or this open fails, out is -1 and the portable form takes over.
  int out = ::fstat(in, &st) == 0 ? ::open(target.parent_path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644) : -1;
  bool linked = false;
  if (out >= 0) {
    bool written = true;
    // One call may copy less than asked, so the loop runs until the size taken from fstat is used
    // up. A return of 0 or an error before that gives up on this route. An empty source skips the
    // loop and is published as an empty file.
    for (off_t left = st.st_size; written && left > 0;) {
      ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
      if (n <= 0) written = false;
      else left -= n;
    }
    if (written) {
      ::unlink(target.c_str());
      // Linking through the /proc entry, with the symlink followed, gives the open file a name
      // without special privileges. linkat refuses a name that exists, hence the unlink before it.
      char proc[64];
      std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", out);
      linked = ::linkat(AT_FDCWD, proc, AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }
    ::close(out);
  }
  ::close(in);
  if (linked) return CopyResult::Copied;
  // No unnamed files here (or no way to name one): the portable form.
  return CopyViaTemporaryName(source, target, error);
}

}  // namespace

Routine GameManager::ExtractFile(std::string path, std::string contentPath, std::string dataPath) {
  const std::string source = contentPath + path;
  const fs::path target = Mapped(dataPath + path);
  std::error_code ec;
  // The error is not examined here: if the folder could not be made, the copy below fails and
  // reports it.
  fs::create_directories(target.parent_path(), ec);
  std::string error;
  bool copied = false;
  bool readable = false;
  if (OnAndroid()) {
    auto request = engine::web::WebRequest::Get(source);
    while (!request->isDone()) co_await Wait::NextFrame();
    if (request->error().empty()) {
      readable = true;
      try {
        Util::WriteBytes(dataPath + path, request->bytes());  // through a temporary name
        copied = true;
      } catch (const std::exception& e) {
        error = e.what();
      }
    }
    co_await Wait::NextFrame();
  } else {
    const fs::path from = Mapped(source);
    const CopyResult r = PublishCopy(from, target, &error);
    copied = r == CopyResult::Copied;
    readable = r != CopyResult::NoSource;
  }
  if (!copied) fs::remove(target, ec);  // a source that cannot be read leaves no target
  // A missing source, or a failed request on Android, passes without a warning; only a source that
  // could be reached but not copied is logged.
  if (readable && !copied) Log::Warning("copy of \"" + path + "\" failed: " + error);
}

void GameManager::WriteConfigFile(const std::string& text, const std::string& path) {
  const std::filesystem::path target = Mapped(path);
  std::error_code ec;
  // A list's folder may not exist yet, for instance when none of its files was copied.
  std::filesystem::create_directories(target.parent_path(), ec);
  std::string error;
  if (!engine::WriteFileAtomic(target, text, &error))
    throw std::runtime_error("WriteConfigFile " + path + ": " + error);
}

// Checks against the manifest and lists already in the data folder, not the packaged ones. A part
// with id 10 whose luaPath is empty or refused gives false, and no such part at all gives true.
// The resPath lists are not looked at. A manifest that does not parse throws to the caller.
bool GameManager::ExitExtractResourceData(const std::string& dataPath) {
  const std::string mainName = FrameworkCfg::Get().mainCfgFileName;
  MainConfig config = ParseMainConfig(Util::ReadFile(dataPath + mainName));
  for (const FileConfigInfo& part : config.configList) {
    if (part.id != 10) continue;
    const std::string listPath = part.luaPath.value_or("");
    std::optional<std::string> safeList = SafeRelativePath(listPath);
    if (!safeList) return false;
    const std::string folder(ListFolder(*safeList));
    if (!Util::HasDirectory(dataPath + folder) || !Util::HasFile(dataPath + *safeList)) return false;
    for (const std::string& rel : ReadFileList(*safeList, Util::ReadFile(dataPath + *safeList))) {
      std::optional<std::string> safe = SafeRelativePath(rel);
      if (!safe || !Util::HasFile(dataPath + *safe)) return false;
    }
  }
  return true;
}

void GameManager::OnInitialize() {
  // Lanch::ReceiveMessage answers to this name by showing the main view, so the view is requested
  // before the scripts start. The flag below is set even when there is no Lua manager.
  sceneObject()->SendMessageUpwards("LoadMainScene");
  if (LuaManager* lua = LuaMgr()) lua->InitStart();
  initialize = true;
}

void GameManager::ReloadAssetBundles(const std::vector<std::string>& paths,
                                     const engine::lua::LuaCallback& callback) {
  using engine::res::ToLowerAscii;
  // The kind is decided by the first test that matches, so a path holding both "lua/" and "res/"
  // counts as Lua. The search is case-sensitive and lowering comes after it: "android/lua/Game"
  // reloads "game", while "Lua/Game" matches nothing. The callback runs once after the whole list,
  // even an empty one.
  for (const std::string& p : paths) {
    const std::string filePath = Util::DataPath() + ToLowerAscii(p);
    if (size_t at = p.find("lua/"); at != std::string::npos) {
      if (LuaManager* lua = LuaMgr()) lua->ReloadLuaBundle(ToLowerAscii(p.substr(at + 4)), filePath);
    } else if (size_t r = p.find("res/"); r != std::string::npos) {
      const std::string name = ToLowerAscii(p.substr(r + 4));
      if (ResourceManager* res = ResMgr()) {
        res->UnLoadResBundle(name);
        res->UnLoadRes(name);
      }
    }
  }
  if (callback) callback.Call();
}

void GameManager::OnDestroy() {
  if (LuaManager* lua = LuaMgr()) lua->Close();
  Log::Info("~GameManager was destroyed");
}

}  // namespace framework
