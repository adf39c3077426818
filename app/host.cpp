/*
 * Brings a headless client up from parsed options and a JSON settings file, runs its frame loop
 * and takes it down again. Start runs the set-up steps in a fixed order and stops at the first
 * failure; Run needs a successful Start and releases the runtime before it returns. Much of the
 * set-up lands in process-wide statics, such as the platform facts, the file system and the
 * framework's hook variables. Several hooks capture the host or its runtime, so the destructor has
 * to take them back. Settings travel two ways: statics change at once, scene values wait in
 * sceneOverrides_ for the first scene.
 */
#include "app/host.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/script_exports.h"
#include "bridges/native.h"
#include "bridges/sdk_interface_default.h"
#include "bridges/sdk_wrapper.h"
#include "engine/android/android_side.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/io/file_system.h"
#include "engine/io/log.h"
#include "engine/io/preference_store.h"
#include "engine/lua/bind.h"
#include "engine/res/builtin.h"
#include "engine/res/bundle_settings.h"
#include "fish/field/fish_model.h"
#include "framework/core/config.h"
#include "framework/core/facade.h"
#include "framework/core/notification.h"
#include "framework/core/platform_facts.h"
#include "framework/lua/lua_manager.h"
#include "framework/resource/resource_manager.h"
#include "framework/panel/panel_manager.h"
#include "framework/scene/scene_files.h"
#include "framework/sound/sound_manager.h"
#include "framework/startup/game_manager.h"
#include "framework/startup/main_root.h"
#include "framework/startup/scene_builder.h"
#include "framework/startup/startup_lua.h"
#include "framework/util/cipher_keys.h"
#include "framework/util/util_android.h"
#include "framework/util/util.h"
#include "framework/util/util_log.h"

namespace app {

namespace fs = std::filesystem;
using engine::Log;
using nlohmann::json;

namespace {

// Owned by the host and closed with it: assets must go before the resource layer's statics.
engine::res::BuiltinResources& Builtins() { return *engine::res::BuiltinResources::Current(); }

// Works on the text of the path, so the path need not exist and symbolic links stay unresolved.
// With /w as the working folder, "run/../x" becomes "/w/x". A trailing slash survives
// normalisation, which is why callers pass the result through StripSlash.
std::string Absolute(const std::string& p) {
  std::error_code ec;
  fs::path a = fs::absolute(p, ec);
  return (ec ? fs::path(p) : a).lexically_normal().generic_string();
}

// The size test keeps a lone "/" from shrinking to an empty path; "/w/run//" becomes "/w/run".
std::string StripSlash(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

}  // namespace

// Falls back to "." when the link cannot be read, so paths built from it are then relative to the
// working folder.
std::string ProgramFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : exe.parent_path().string();
}

Host::Host(HostOptions options)
    : options_(std::move(options)), builtins_(std::make_unique<engine::res::BuiltinResources>()) {
  // Builtins() dereferences the current pointer without a test, so it has to be set before any
  // step of Start or any hook uses it.
  engine::res::BuiltinResources::SetCurrent(builtins_.get());
}

Host::~Host() {
  // Tear the scene down while the framework's statics still stand, then take back every hook
  // the host handed out: none may reach a destroyed host.
  runtime_.reset();
  // Comes after the runtime is gone, because tearing down the scene may still call the hooks. It
  // also runs when Start failed early or was not called.
  ClearServices();
  // The current pointer is cleared before the object it names is destroyed.
  engine::res::BuiltinResources::SetCurrent(nullptr);
  builtins_.reset();
}

// No settings file is a success: settings_ stays the empty object and ApplySettings has nothing to
// loop over. A file that was named but is unreadable or malformed is fatal.
bool Host::LoadSettings() {
  if (options_.settings.empty()) return true;
  std::ifstream in(options_.settings, std::ios::binary);
  if (!in) {
    Log::Error("settings file " + options_.settings + " cannot be read");
    return false;
  }
  // The nullptr is the unused parser callback. With exceptions off, a syntax error comes back as a
  // discarded value, which the next test catches together with valid JSON that is not an object,
  // such as a list.
  json j = json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) {
    Log::Error("settings file " + options_.settings + " is not one JSON object");
    return false;
  }
  settings_ = std::move(j);
  return true;
}

// The start-up order, one step each; a step that fails has logged its one error line.
bool Host::Start() {
  // The order matters: the log level comes first so that it filters the later lines, and the
  // settings are read before SetUpPlatform creates folders, so a bad settings file leaves none
  // behind.
  if (!SetLogLevel() || !LoadSettings() || !SetUpPlatform()) return false;
  // Must follow SetUpPlatform, which fills root_ and installs the phone answers that the settings
  // may replace.
  ApplySettings();
  // Must precede InstallServices: ProvideNetworkManagers adds its per-frame web pump only if there
  // is a current runtime.
  MakeRuntime();
  InstallServices();
  // The scene is loaded from the bundle that OpenBuiltins opens, so the second call depends on the
  // first.
  return OpenBuiltins() && BuildFirstScene();
}

bool Host::SetLogLevel() {
  engine::LogLevel level;
  if (!Log::ParseLevel(options_.logLevel, &level)) {
    Log::Error("unknown log level " + options_.logLevel);
    return false;
  }
  Log::SetLevel(level);
  return true;
}

// The package content, the root folder, the platform profile, the file layer and the log file.
bool Host::SetUpPlatform() {
  // Kept absolute and without a trailing slash, because later paths are made by appending "/drive"
  // or "/prefs.json" and ApplySettings compares against root_ + "/".
  root_ = StripSlash(Absolute(options_.root));
  // With the program in /opt/fish/bin and no content option, normalising
  // "/opt/fish/bin/../package" gives /opt/fish/package.
  const std::string content = StripSlash(Absolute(
      options_.content.empty() ? ProgramFolder() + "/../package" : options_.content));
  // Checked before the root folder is created, so a wrong content path leaves nothing on disk.
  if (!fs::is_directory(content)) {
    Log::Error("package content folder " + content + " does not exist");
    return false;
  }
  auto facts = framework::PlatformFacts::ForProfile(options_.platform, root_, content);
  if (!facts) {
    Log::Error("unknown platform " + options_.platform + " (android, windows, osx, ios, unknown)");
    return false;
  }
  std::error_code ec;
  fs::create_directories(root_, ec);
  Log::Info("fishhost: package " + content + ", root " + root_ + ", platform " + options_.platform);
  framework::PlatformFacts::SetCurrent(*facts);
  engine::FileSystem::Global() = engine::FileSystem(engine::DriveMap(root_));
  framework::Util::SetDriveRoot(root_ + "/drive");
  // The returned number is kept because ClearServices needs it to detach this sink again.
  logSink_ = framework::Util::AttachToEngineLog();
  engine::PreferenceStore::Global().Open(root_ + "/prefs.json");
  // InitBridges asks for this flag later to choose between the native bridges and the SDK's own
  // default answers.
  engine::android::AndroidSide::Get().SetAvailable(facts->kind == framework::PlatformFacts::Kind::Android);
  framework::PackageAnswers{}.Install(engine::android::AndroidSide::Get());  // the settings may override them
  return true;
}

// The settings file: the statics now, scene values when the first scene is built.
void Host::ApplySettings() {
  // Routes each top-level key to its owner. Unknown keys and the wrong forms tested here are
  // logged as warnings and skipped, so they do not stop the start.
  auto& android = engine::android::AndroidSide::Get();
  auto report = [](const std::string& line) { Log::Warning("settings: " + line); };
  for (const auto& [key, value] : settings_.items()) {
    if (framework::IsStaticSettingsClass(key)) {
      framework::ApplyStaticSettings(key, value, report);
    } else if (key == "Main" || key == "CacheConfig" || key == "Lanch" || key == "UnpackView") {
      // Only stored here; BuildFirstScene matches the key against component types once the scene
      // file is loaded.
      if (value.is_object()) sceneOverrides_[key] = value;
      else report(key + " is not an object; ignored");
    } else if (key == "host") {
      if (!value.is_object()) {
        report("host is not an object; ignored");
        continue;
      }
      for (const auto& [name, v] : value.items()) {
        if (name == "testLineServer") {
          if (!v.is_string()) report("host.testLineServer is not a text; ignored");
          else fish::FishModel::testLineServer = fish::FishModel2D::testLineServer = v.get<std::string>();
          continue;
        }
        // The names under "host" are offered to one owner after another. A true result means the
        // name was taken and ends the entry; otherwise it falls through to the cipher keys and
        // then to the root defaults.
        if (VelmarSDK::SDKWrapper::ApplyOrderSetting(name, v, report)) continue;
        // An invalid_argument is turned into a warning here, so one malformed key text does not
        // end the start-up.
        try {
          // The cipher key texts; a value of the wrong form is reported without the value.
          if (framework::CipherKeys::Set(name, v.is_string() ? v.get<std::string>() : std::string())) continue;
        } catch (const std::invalid_argument& e) {
          report(std::string(e.what()) + "; ignored");
          continue;
        }
        // A null target marks a name that nobody claimed. An empty text is refused below, so the
        // default stays in force, and the warnings give the name but not the value.
        std::string* target = name == "bundleKey"      ? &framework::RootDefaults::BundleKey()
                              : name == "secondKey"    ? &framework::RootDefaults::SecondKey()
                              : name == "testPassword" ? &framework::RootDefaults::TestPassword()
                                                       : nullptr;
        if (!target) report("host." + name + " is unknown; ignored");
        else if (!v.is_string() || v.get<std::string>().empty()) report("host." + name + " is not a text; ignored");
        else *target = v.get<std::string>();
      }
    } else if (key == "android") {
      android.ApplySettings(value);
    } else {
      report(key + " is unknown; ignored");
    }
  }

  // The desktop profiles' data folder lies beside the package folder; every file the host
  // writes stays under the root, so that folder is kept there.
  const std::string data = framework::Util::DataPath();
  // rfind with position 0 is a prefix test, and the added slash keeps /w/run2/data from passing as
  // a folder under /w/run. A path with a colon as its second character, such as D:/data, is a
  // drive path and is not mapped here.
  if (data.rfind(root_ + "/", 0) != 0 && !(data.size() > 2 && data[1] == ':'))
    framework::Util::MapFolder(data, root_ + "/data/" + framework::AppInfoCfg::lobbyDirName + "/");
}

// The frame loop and the phone side's messages to named objects between frames.
void Host::MakeRuntime() {
  // Creates the runtime that the quit handler and the input hooks below refer to, so it has to
  // outlive their use.
  runtime_ = std::make_unique<engine::Runtime>();
  auto& rt = *runtime_;
  // At the default 45 frames a second this makes each frame 1/45 s, about 22.2 ms. The division
  // relies on ParseOptions having refused an fps of zero.
  if (options_.fixedDt) rt.SetFixedFrameTime(1.0 / options_.fps);
  rt.SetTargetFrameRate(options_.fps);
  InstallTouchScreen(rt, options_.touches);

  // Tells ClearServices that there is a handler to replace; a host that failed before this step
  // has none.
  quitHandlerInstalled_ = true;
  engine::android::AndroidSide::Get().On(engine::android::kActivity, "QuitGame", {}, engine::android::JType::Void, [&rt](auto) {
    Log::Info("QuitGame: the application ends");
    rt.Quit();
    return engine::android::JValue{};
  });
  rt.AddHook(engine::FramePhase::Input, [] {
    engine::android::AndroidSide::Get().DeliverMessages([](const engine::android::AndroidMessage& m) {
      // The receiver is looked up by name at delivery, not when the message was sent, so an object
      // that is gone by then costs a warning.
      engine::SceneObject* o = engine::SceneObject::Find(m.object);
      if (!o) {
        Log::Warning("SendMessage: no receiver " + m.object + "." + m.method);
        return;
      }
      o->SendMessage(m.method, m.text);
    });
  });
}

// Scripts, managers and the hooks through which the framework and the bridges reach the host;
// ClearServices takes every one of them back.
void Host::InstallServices() {
  InstallScriptExports();
  framework::StartUpCommand::Provide<framework::LuaManager>(framework::ManagerName::Lua);
  framework::StartUpCommand::Provide<framework::PanelManager>(framework::ManagerName::Panel);
  framework::StartUpCommand::Provide<framework::SoundManager>(framework::ManagerName::Sound);
  framework::StartUpCommand::Provide<framework::ResourceManager>(framework::ManagerName::Resource);
  ProvideNetworkManagers();
  framework::StartUpCommand::Provide<framework::GameManager>(framework::ManagerName::Game);
  framework::GameManager::InitBridges = [] {
    // Asked when the bridges start, not when the hook is installed.
    if (!engine::android::AndroidSide::Get().Available()) {
      // No phone: the SDK facade answers by itself.
      Log::Info("no Android side on this platform: the SDK answers without it");
      VelmarSDK::SDKWrapper::Instance().sdk = std::make_shared<VelmarSDK::SDKInterfaceDefault>();
      return;
    }
    Native::Init();
    VelmarSDK::SDKWrapper::Instance().Init();
  };
  framework::GameManager::OnStartupFailed = [this](const std::string&) {
    // Quit only asks the loop to end; the 1 stored here is what Run returns afterwards.
    exitCode_ = 1;
    runtime_->Quit();
  };
  VelmarSDK::SDKInterfaceDefault::EndApplication = [this] {
    Log::Info("QuitGame: the application ends");
    // The hook stays installed after Run or the destructor has released runtime_, so a quit that
    // arrives during or after the teardown finds a null pointer and does nothing more.
    if (runtime_) runtime_->Quit();
  };
  framework::Main::ExitProcess = [this] {
    if (runtime_) runtime_->Quit();
  };
  framework::Util::SetBuiltinTextSource([](const std::string& name) -> std::optional<std::string> {
    auto* t = Builtins().Load<engine::res::TextAsset>(name);
    // nullopt means there is no such text, which keeps a missing asset apart from one whose text
    // is empty.
    if (!t) return std::nullopt;
    return t->text();
  });
  framework::SoundManager::BuiltinClip = [](const std::string& path) {
    return Builtins().Load<engine::res::AudioClip>(path);
  };
}

// Counterpart of InstallServices that also undoes the quit handler and the log sink. Those two are
// set up in other steps, which a failed Start may not have reached, so each is tested first. A
// hook added to the set-up needs its reset here.
void Host::ClearServices() {
  framework::GameManager::InitBridges = nullptr;
  framework::GameManager::OnStartupFailed = nullptr;
  VelmarSDK::SDKInterfaceDefault::EndApplication = nullptr;
  framework::Main::ExitProcess = nullptr;
  framework::Util::SetBuiltinTextSource(nullptr);
  framework::SoundManager::BuiltinClip = nullptr;
  if (quitHandlerInstalled_) {
    // Back to the default answer: the handler held the frame loop.
    engine::android::AndroidSide::Get().On(engine::android::kActivity, "QuitGame", {},
                                           engine::android::JType::Void);
  }
  if (logSink_) framework::Util::DetachFromEngineLog(*logSink_);
  logSink_.reset();
}

bool Host::OpenBuiltins() {
  // Lies beside the program, so the content option does not move it.
  const std::string builtin = ProgramFolder() + "/builtin/res" + std::string(engine::res::kBundleExtension);
  if (!Builtins().Open(builtin)) {
    Log::Error("the built-in resources " + builtin + " cannot be opened");
    return false;
  }
  return true;
}

bool Host::BuildFirstScene() {
  constexpr const char* kFirst = "FirstScene";
  // Tested up front so that a bundle without the scene gets its own error line, apart from a scene
  // that fails to build.
  if (!Builtins().Load<engine::res::SceneAsset>(kFirst)) {
    Log::Error("the built-in first scene is missing");
    return false;
  }
  // Scene values from the settings file go over the values set in the first scene.
  auto adjust = [this](const std::string& name, engine::res::SceneFile& scene) {
    if (name != kFirst) return;
    // A std::function because the lambda has to call itself by name for the child nodes; it is
    // used only within this call, so capturing by reference holds.
    std::function<void(engine::res::SceneNode&)> apply = [&](engine::res::SceneNode& n) {
      for (auto& c : n.components)
        if (auto it = sceneOverrides_.find(c.type); it != sceneOverrides_.end())
          for (const auto& [k, v] : it->second.items()) c.values[k] = v;
      for (auto& child : n.children) apply(child);
    };
    for (auto& r : scene.roots) apply(r);
  };
  // Scene errors arrive through the callback, not as a return value, so the flag carries a failure
  // of the first scene back to the test below.
  firstSceneFailed_ = false;
  auto onError = [this](const std::string& name, const std::string& error) {
    if (name == kFirst) {
      Log::Error("the first scene cannot be built: " + error);
      firstSceneFailed_ = true;
    } else {
      Log::Error("scene " + name + " cannot be built: " + error);
    }
  };
  framework::InstallSceneBuilder();
  // The build's scenes are the scene files of the built-in bundle; the first one is in place
  // before the first frame.
  engine::SceneManager& scenes = runtime_->scenes();
  framework::RegisterBundleScenes(scenes, *Builtins().bundle(), kFirst, adjust, onError);
  scenes.LoadScene(kFirst);
  // Applies the load at once instead of leaving it pending for the loop, which is why
  // firstSceneFailed_ can be read on the next line.
  scenes.ApplyPendingLoads(runtime_->time().frameCount());
  if (firstSceneFailed_) return false;
  Log::Info("first scene built");
  return true;
}

// Releases the runtime at the end, so it can run once per host and runtime() must not be used
// afterwards. The result is 0 unless OnStartupFailed has set it to 1.
int Host::Run() {
  engine::Runtime::RunLimits limits;
  limits.frames = options_.frames;
  limits.seconds = options_.seconds;
  // The 60 seconds apply only when neither limit was given; a frame limit alone leaves the time
  // unlimited here.
  if (!limits.frames && !limits.seconds) limits.seconds = 60.0;
  const int64_t frames = runtime_->Run(limits);
  Log::Info("fishhost: " + std::to_string(frames) + " frames run");
  runtime_.reset();  // destroys the scene: lua_unload, the root object's close list
  // Saved after the scene is destroyed, so that preferences written during the teardown are
  // included.
  engine::PreferenceStore::Global().Save();
  return exitCode_;
}

}  // namespace app
