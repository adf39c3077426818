// The root object's events for the scripts, click feedback, orientation and quit, driven by
// injected input over fixed 10 ms frames (real time since start-up is the sum of frame times).
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/android/android_side.h"
#include "engine/audio/audio_source.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/io/preference_store.h"
#include "engine/render/camera.h"
#include "engine/render/post_effect.h"
#include "engine/res/bundle_settings.h"
#include "framework/core/base.h"
#include "framework/core/config.h"
#include "framework/core/facade.h"
#include "framework/core/notification.h"
#include "framework/core/platform_facts.h"
#include "framework/lua/lua_manager.h"
#include "framework/startup/main_root.h"
#include "framework/util/crypto_prefs.h"
#include "framework/util/util.h"
#include "framework/util/util_android.h"
#include "tests/temp_dir.h"
#include "tools/bundle-pack/bundle_writer.h"

namespace framework {
namespace {

namespace fs = std::filesystem;
using engine::KeyCode;
using engine::SceneObject;

// Stands in for the sound manager: one effect source, one clip, the button flag.
struct FakeSound : Manager, ClickSoundHost {
  // Null until a test sets it.
  engine::AudioSource* source = nullptr;
  engine::res::AudioClip clip;
  bool flag = false;
  // The clip names that were requested, in order.
  std::vector<std::string> asked;
  bool ClickPlayedByButton() const override { return flag; }
  void ClearClickPlayedByButton() override { flag = false; }
  engine::AudioSource* IdleEffectSource() override { return source; }
  engine::res::AudioClip* ClickClip(const std::string& name) override {
    asked.push_back(name);
    return &clip;
  }
};

// One step of an input script. A negative wait stands for a click, so that a case can list it as a
// single entry.
struct Op {
  enum Kind { Press, Release, Key, Wait } kind;
  double seconds = 0;  // Wait
  KeyCode key = KeyCode::None;
};
Op Press() { return {Op::Press}; }
Op Release() { return {Op::Release}; }
Op Click() { return {Op::Wait, -1}; }  // press and release: two frames
Op Wait(double s) { return {Op::Wait, s}; }
Op Key(KeyCode k) { return {Op::Key, 0, k}; }

// Fixture for the root object with a real Lua manager and small script bundles on disk. The
// KeyEvent script collects the events it receives in a global text, which the tests read back.
// SetUp and TearDown are also called from inside tests to get a fresh root for each case, so both
// must leave the shared state clean for the other.
class RootEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fhtest::MakeUniqueTempDir("fh_root_events");
    // Set before the data path is worked out, and the bundles are written before the Lua manager
    // is created to read them.
    PlatformFacts::SetCurrent(*PlatformFacts::ForProfile("android", (dir / "root").string(), (dir / "pkg").string()));
    AppConst::LuaBundleMode = true;
    AppConst::DebugMode = false;
    // Static, so it may still be true from an earlier test, and events would then reach scripts
    // that never started.
    LuaManager::isStartOk = false;
    prefs.Open(dir / "prefs.json");
    CryptoPrefs::UseStore(&prefs);
    const fs::path data = Util::MapPath(Util::DataPath());
    Bundle(data, "lua", {{"Main.lua.bytes", "function lua_load() end"}});
    // Each event is added as its name, then a colon and the argument if there is one, then a
    // semicolon: key A gives "OnKeyEvent:97;".
    Bundle(data, "lua_cslinklua",
           {{"KeyEvent.lua.bytes",
             "function OnEvent(name, a) ev = (ev or '') .. name .. (a and (':' .. a) or '') .. ';' end"}});
    gm = SceneObject::Create("GameManager");
    SceneObject::KeepAcrossLoads(gm);  // the orientation cases load scenes under it
    AppFacade::Instance().AddManager<LuaManager>(ManagerName::Lua);
    lua = gm->GetComponent<LuaManager>();
    root = SceneObject::Create("Main");
    main = root->AddComponent<Main>();
    // A known size, so the click at 960, 540 lies exactly in the middle.
    rt.screen().SetResolution(1920, 1080);
  }
  // The managers leave the facade before the objects that carry them are destroyed, and the step
  // lets the destruction happen while the preference store is still connected. Only then is the
  // store taken away and the folder deleted.
  void TearDown() override {
    AppFacade::Instance().RemoveManager(ManagerName::Sound);
    AppFacade::Instance().RemoveManager(ManagerName::Lua);
    Object::Destroy(root);
    Object::Destroy(gm);
    // Destroy is carried out with the frame. Without this step the old root would still be there
    // when a case calls SetUp again.
    rt.Step();
    CryptoPrefs::UseStore(nullptr);
    LuaManager::isStartOk = false;
    fs::remove_all(dir);
  }
  using Object = engine::Object;

  // Packs the scripts into one bundle in the data folder's lua directory, scrambled with the key
  // the loader uses. The file name and the bundle name are the same.
  static void Bundle(const fs::path& data, const std::string& file,
                     const std::vector<std::pair<std::string, std::string>>& scripts) {
    tools::bundle_pack::BundleWriter w(file);
    for (const auto& [asset, code] : scripts) w.Add(asset, "Text", asset, code);
    auto bytes = w.BuildScrambled(BundleScrambleKey());
    fs::create_directories(data / "lua");
    std::ofstream(data / "lua" / (file + std::string(engine::res::kBundleExtension)), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  FakeSound* AddSound() {
    AppFacade::Instance().AddManager<FakeSound>(ManagerName::Sound);
    auto* s = AppFacade::Instance().GetManager<FakeSound>(ManagerName::Sound);
    s->source = gm->AddComponent<engine::AudioSource>();
    // Starts as true, so a test can see whether playing the click sound turned it off.
    s->source->loop = true;
    return s;
  }

  // Plays the script in order. A press or a release takes one frame and a key takes two, and these
  // frames count towards the times in the cases. A click calls Run again with its two halves.
  void Run(const std::vector<Op>& ops) {
    engine::Input& in = rt.input();
    for (const Op& op : ops) {
      switch (op.kind) {
        case Op::Press: in.PressMouseButton(0); rt.Step(); break;
        case Op::Release: in.ReleaseMouseButton(0); rt.Step(); break;
        case Op::Key:
          in.PressKey(op.key);
          rt.Step();
          in.ReleaseKey(op.key);
          rt.Step();
          break;
        case Op::Wait:
          if (op.seconds < 0) {
            Run({Press(), Release()});
          } else {
            // The half rounds to the nearest frame. The division can land just below a whole
            // number, and the cast alone would then lose a frame.
            rt.Step(static_cast<int>(op.seconds / 0.01 + 0.5));
          }
          break;
      }
    }
  }

  // The global does not exist before the first event, and that reads as empty text.
  std::string Events() {
    auto v = lua->lua()->GetGlobal("ev");
    auto* s = std::get_if<std::string>(&v.v);
    return s ? *s : std::string();
  }
  static int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  engine::TestRuntime rt{0.01};
  fs::path dir;
  engine::PreferenceStore prefs;
  SceneObject *gm = nullptr, *root = nullptr;
  LuaManager* lua = nullptr;
  Main* main = nullptr;
};

// Each case is a timed trace. With 10 ms frames, a wait of 0.13 s plus the press and release
// frames puts two releases 0.15 s apart, close enough for a double click, while 0.28 s makes it
// 0.3 s and too far. For keys the gap runs from press to press: one release frame, three waiting
// frames and the next press make 50 ms, and the second key is dropped.
TEST_F(RootEvents, ClicksKeysAndLongPressesAsTraces) {
  struct Case {
    const char* name;
    bool started;
    std::vector<Op> ops;
    int doubles, keys;
    bool longPress;
    std::string keyText;
  } cases[] = {
      // Release frames 0.15 s apart (press + release frames, then 0.13 s).
      {"double click", true, {Wait(0.5), Click(), Wait(0.13), Click()}, 1, 0, false, ""},
      {"releases 0.3 s apart", true, {Wait(0.5), Click(), Wait(0.28), Click()}, 0, 0, false, ""},
      {"third release within 0.2 s of the second", true,
       {Wait(0.5), Click(), Wait(0.28), Click(), Wait(0.13), Click()}, 1, 0, false, ""},
      {"a held press, then a quick click", true, {Wait(0.5), Press(), Wait(1.1), Release(), Wait(0.05), Click()},
       0, 0, true, ""},
      {"keys 50 ms apart", true, {Wait(0.5), Key(KeyCode::A), Wait(0.03), Key(KeyCode::B)}, 0, 1, false,
       "OnKeyEvent:97;"},
      {"a key in the first 100 ms", true, {Key(KeyCode::A)}, 0, 0, false, ""},
      {"keys 150 ms apart", true, {Wait(0.5), Key(KeyCode::A), Wait(0.13), Key(KeyCode::B)}, 0, 2, false,
       "OnKeyEvent:97;OnKeyEvent:98;"},
      {"before the scripts started", false, {Wait(0.5), Key(KeyCode::A), Click(), Wait(0.1), Click()}, 0, 0, false,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh root and Lua state for each case, with the pairs still balanced because the test
    // framework did the first SetUp and does the last TearDown. The runtime is not rebuilt, so its
    // clock runs on.
    TearDown();
    SetUp();
    // Events are held back until the scripts have started, which is what the last case checks.
    if (c.started) lua->InitStart();
    Run(c.ops);
    const std::string ev = Events();
    EXPECT_EQ(CountOf(ev, "OnDoubleClickEvent"), c.doubles) << ev;
    EXPECT_EQ(CountOf(ev, "OnKeyEvent"), c.keys) << ev;
    if (c.longPress) {
      // A lower limit, because the event repeats during the 1.1 s hold and the exact number is not
      // what matters here.
      EXPECT_GE(CountOf(ev, "OnLongClickEvent"), 5) << ev;  // repeated while held
    } else {
      EXPECT_EQ(CountOf(ev, "OnLongClickEvent"), 0) << ev;
    }
    if (c.keys) {
      // Picks the key events out of the full text, each up to and including its semicolon, so that
      // other events cannot disturb the comparison.
      std::string keys;
      for (size_t at = ev.find("OnKeyEvent"); at != std::string::npos; at = ev.find("OnKeyEvent", at + 1))
        keys += ev.substr(at, ev.find(';', at) + 1 - at);
      EXPECT_EQ(keys, c.keyText);
    }
  }
}

TEST_F(RootEvents, PauseAndResumeReachTheScriptsOnlyOnceStarted) {
  rt.SetPaused(true);
  rt.SetPaused(false);
  // Nothing is kept for later either: after InitStart only the second pause and resume show up.
  EXPECT_EQ(Events(), "");
  lua->InitStart();
  rt.SetPaused(true);
  rt.SetPaused(false);
  EXPECT_EQ(Events(), "OnAppPause;OnAppResume;");
}

// The switch controls the sound alone, and an empty setting counts as off. The button flag
// suppresses both sound and ripple for that click, since the button has already given its own
// feedback.
TEST_F(RootEvents, ClickSoundAndRippleFollowTheSwitchAndTheButtonFlag) {
  struct Case {
    const char* effectIsOpen;
    bool buttonPlayed, sound, ripple;
  } cases[] = {{"1", false, true, true}, {"0", false, false, true}, {"", false, false, true},
               {"1", true, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.effectIsOpen) + (c.buttonPlayed ? " button" : ""));
    TearDown();
    SetUp();
    auto* cam = SceneObject::Create("Main Camera");
    cam->set_tag("MainCamera");
    cam->AddComponent<engine::Camera>();
    FakeSound* sound = AddSound();
    sound->flag = c.buttonPlayed;
    main->clickShader = "Ripple";
    main->clickAudioClip = "click";
    CryptoPrefs::SetString("effectIsOpen", c.effectIsOpen);
    // The middle of the 1920 by 1080 screen, which the ripple receives as 0.5, 0.5.
    rt.input().MoveMouse({960, 540});
    // Only the press at first: the feedback comes with it, and the flag must still be set at that
    // point.
    Run({Press()});
    EXPECT_EQ(sound->source->isPlaying(), c.sound);
    // The source started out looping. Playing the click turns that off, and a source that was not
    // used keeps it.
    EXPECT_EQ(sound->source->loop, !c.sound);
    auto ripples = cam->GetComponents<engine::RipperPostEffect>();
    // Stops the test here if the count is wrong, because the lines below index the first ripple.
    ASSERT_EQ(ripples.size(), c.ripple ? 1u : 0u);
    if (c.ripple) {
      EXPECT_EQ(ripples[0]->shader, "Ripple");
      EXPECT_FLOAT_EQ(ripples[0]->startPos.x, 0.5f);
      EXPECT_FLOAT_EQ(ripples[0]->startPos.y, 0.5f);
    }
    Run({Release()});
    EXPECT_FALSE(sound->flag);  // the release clears the button flag
    // The camera is not part of TearDown. Left alive, it would be a second main camera in the next
    // case.
    Object::DestroyImmediate(cam);
  }
}

TEST_F(RootEvents, TheRippleGoesToTheInterfaceCameraWhileItIsEnabledAndNeedsTheSoundManager) {
  auto* mainCam = SceneObject::Create("Main Camera");
  mainCam->set_tag("MainCamera");
  mainCam->AddComponent<engine::Camera>();
  auto* uiObj = SceneObject::Create("UICamera");
  auto* ui = uiObj->AddComponent<engine::Camera>();
  // With this set and enabled, the ripple goes to the interface camera even though a main camera
  // exists.
  main->UICamera = engine::Ref<Object>(ui);
  Run({Click()});
  EXPECT_TRUE(uiObj->GetComponents<engine::RipperPostEffect>().empty());  // no sound manager yet
  AddSound();
  Run({Click()});
  EXPECT_EQ(uiObj->GetComponents<engine::RipperPostEffect>().size(), 1u);
  // Switching off the component is enough to send the next ripple to the main camera. The object
  // itself stays active.
  ui->set_enabled(false);
  Run({Click()});
  EXPECT_EQ(mainCam->GetComponents<engine::RipperPostEffect>().size(), 1u);
  Object::DestroyImmediate(mainCam);
  Object::DestroyImmediate(uiObj);
}

// The screen turns only to follow a landscape device, so Portrait leaves it alone. An open web
// page or one of the two start scenes blocks the turn. The first and third cases differ only in
// the web page flag.
TEST_F(RootEvents, OrientationFollowsTheDeviceOutsideTheStartScenesAndWithoutAWebPage) {
  struct Case {
    const char* scene;
    bool openUrl;
    engine::DeviceOrientation device;
    engine::ScreenOrientation expected;
  } cases[] = {
      {"Fish", false, engine::DeviceOrientation::LandscapeRight, engine::ScreenOrientation::LandscapeRight},
      {"Fish", false, engine::DeviceOrientation::Portrait, engine::ScreenOrientation::LandscapeLeft},
      {"Fish", true, engine::DeviceOrientation::LandscapeRight, engine::ScreenOrientation::LandscapeLeft},
      {"lanch", false, engine::DeviceOrientation::LandscapeRight, engine::ScreenOrientation::LandscapeLeft},
      {"Login", false, engine::DeviceOrientation::LandscapeRight, engine::ScreenOrientation::LandscapeLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    rt.scenes().RegisterScene(c.scene, [](engine::Scene&) {});
    rt.scenes().LoadScene(c.scene);
    // Lets the scene change finish before the orientation is set.
    rt.Step();
    // Back to the opposite of what the device will report, so a screen that did not follow is
    // clearly told from one that did.
    rt.screen().set_orientation(engine::ScreenOrientation::LandscapeLeft);
    main->isOpenUrl = c.openUrl;
    rt.screen().SetDeviceOrientation(c.device);
    rt.Step();
    EXPECT_EQ(rt.screen().orientation(), c.expected);
  }
}

TEST_F(RootEvents, QuitSavesTheStoreLogsTheNewPackageAndHandsOverToIt) {
  // One shared object for the process, reset at the start and at the end so that nothing carries
  // over between tests.
  engine::android::AndroidSide& side = engine::android::AndroidSide::Get();
  side.Reset();
  side.SetAvailable(true);
  side.SetActivity();
  PackageAnswers answers;
  answers.ownPackage = "com.fishhost.demo";
  // Both the running package and one other are installed. "com.none" is not, so it cannot be
  // started.
  answers.installed = {"com.fishhost.demo", "com.other.game"};
  answers.Install(side);
  // The hand-over needs a name that is set, is not the running package and is installed. Only the
  // last case meets all three.
  struct Case {
    const char* next;
    size_t launches;
  } cases[] = {{"", 0}, {"com.fishhost.demo", 0}, {"com.none", 0}, {"com.other.game", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next);
    // Makes the startActivity count belong to this case alone.
    side.ClearCalls();
    AppInfoCfg::newPackageName = c.next;
    CryptoPrefs::SetString("k", "v");
    // Called directly, so the quit work runs without ending the test program.
    main->OnApplicationQuit();
    // The name is logged in each case, even when it is empty or nothing is launched.
    EXPECT_TRUE(rt.log().Contains(std::string("最新的包名;") + c.next));
    EXPECT_EQ(side.CallCount("startActivity"), c.launches);
    EXPECT_TRUE(fs::exists(dir / "prefs.json"));
  }
  // Static setting, emptied so that a later quit does not try to start the other package.
  AppInfoCfg::newPackageName = "";
  side.Reset();
}

}  // namespace
}  // namespace framework
