/*
 * Runs the root object that the rest of the framework reaches through Main::inst. Awake publishes
 * it, copies its settings into AppInfoCfg and sets the bundle key; after that the engine callbacks
 * drive it. Update runs the registered callbacks, LateUpdate gives click feedback, and OnGUI turns
 * raw input into named events that SendKeyEvent passes to OnEvent of "CsLinkLua/KeyEvent". Long
 * and double clicks span several OnGUI calls, so their times and counts live in fields. OnDestroy
 * runs the close callbacks and then ExitProcess, if set.
 */
#include "framework/startup/main_root.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/core/runtime.h"
#include "engine/io/log.h"
#include "engine/res/bundle_settings.h"
#include "engine/render/camera.h"
#include "engine/render/post_effect.h"
#include "framework/core/facade.h"
#include "framework/core/notification.h"
#include "framework/lua/lua_calls.h"
#include "framework/lua/lua_loader.h"
#include "framework/lua/lua_manager.h"
#include "framework/util/crypto_prefs.h"
#include "framework/util/util_android.h"
#include "framework/util/util_device.h"
#include "framework/startup/file_lists.h"
#include "framework/startup/root_settings.h"
#include "framework/util/util.h"

namespace framework {

std::string& RootDefaults::BundleKey() {
  // Built on first use and returned by reference, so an assignment through the result changes the
  // default for later callers.
  static std::string key(engine::res::kDefaultBundleScrambleKey);
  return key;
}
std::string& RootDefaults::SecondKey() {
  static std::string key(kDefaultSecondKey);
  return key;
}
std::string& RootDefaults::TestPassword() {
  static std::string password(kDefaultTestPassword);
  return password;
}

void Main::AddUpdateEvent(BoundAction callback) {
  // An equal callback is not added twice, so a repeated add still runs once per frame and one
  // remove is enough.
  if (std::find(UpdateEvents.begin(), UpdateEvents.end(), callback) == UpdateEvents.end())
    UpdateEvents.push_back(std::move(callback));
}

void Main::RemoveUpdateEvent(const BoundAction& callback) {
  auto it = std::find(UpdateEvents.begin(), UpdateEvents.end(), callback);
  if (it != UpdateEvents.end()) UpdateEvents.erase(it);
}

void Main::AddCloseEvent(BoundAction callback) {
  if (std::find(CloseEvents.begin(), CloseEvents.end(), callback) == CloseEvents.end())
    CloseEvents.push_back(std::move(callback));
}

void Main::RemoveCloseEvent(const BoundAction& callback) {
  auto it = std::find(CloseEvents.begin(), CloseEvents.end(), callback);
  if (it != CloseEvents.end()) CloseEvents.erase(it);
}

std::string Main::ToHexString(const std::optional<std::vector<uint8_t>>& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  if (!bytes) return out;
  out.reserve(bytes->size() * 2);
  for (uint8_t b : *bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::vector<uint8_t> Main::GetBytes(const std::string& hex) {
  std::vector<uint8_t> out;
  out.reserve(hex.size() / 2);
  // Two digits make one byte: "3F0a" gives 63 and 10. A single digit left at the end is ignored,
  // so "3F0" gives only 63.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    unsigned v = 0;
    auto [p, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, v, 16);
    // The end pointer is checked as well because "1G" would otherwise pass as 1.
    if (ec != std::errc() || p != hex.data() + i + 2)
      throw std::invalid_argument("GetBytes: \"" + hex.substr(i, 2) + "\" is not a hexadecimal byte");
    out.push_back(static_cast<uint8_t>(v));
  }
  return out;
}

void Main::Awake() {
  inst = this;
  // Starts the key throttle of OnGUI, so key events within the first 100 ms are dropped.
  tick = TickCount();
  engine::SceneObject::KeepAcrossLoads(sceneObject());
  engine::Runtime::Get().input().multiTouchEnabled = false;
  AppInfoCfg::sdkkeyFormal = sdkkeyFormal;
  AppInfoCfg::sdkkeyRelease = sdkkeyRelease;
  AppInfoCfg::sdkcode = sdkcode;
  AppInfoCfg::sdkkey = sdkkey;
  AppInfoCfg::sdkuuid = sdkuuid;
  AppInfoCfg::sdkUse = sdkUse;
  AppInfoCfg::dwPlazaVersion = dwPlazaVersion;
  AppInfoCfg::wxHead = wxHead;
  AppInfoCfg::Code = Code;
  AppInfoCfg::Key = Key;
  SetBundleScrambleKey(pingValue_2);
  if (isPCPackage) RunDesktopTestMode();
}

// The number in the name file becomes the account and is written back one higher, so each run
// takes the next one: "41" gives account 41 and leaves 42.
void Main::RunDesktopTestMode() {
  const std::string name = Util::GetFileText("D:/name.txt");
  engine::Log::Error(name);
  AppInfoCfg::isPCPackage = true;
  double number = 0;
  {
    const std::string trimmed(TrimBlanks(name));
    size_t used = 0;
    try {
      number = std::stod(trimmed, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    // stod stops at the first character it cannot use and accepts "inf" and "nan". Comparing the
    // used length rejects "12a", and isfinite rejects the other two.
    if (trimmed.empty() || used != trimmed.size() || !std::isfinite(number))
      throw std::runtime_error("D:/name.txt: \"" + trimmed + "\" is not a number");
  }
  auto text = [](double v) {
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, p);
  };
  AppInfoCfg::Accountnum = text(number);
  AppInfoCfg::AccountPassword = RootDefaults::TestPassword();
  Util::WriteFile("D:/name.txt", text(number + 1) + "\n");

  const std::string room = Util::GetFileText("D:/room.txt");
  auto parse = [](const std::string& part) {
    int32_t v = 0;
    const std::string_view t = TrimBlanks(part);
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    return ec == std::errc() && p == t.data() + t.size() ? v : 0;
  };
  size_t at = room.find('@');
  AppInfoCfg::GameID = parse(room.substr(0, at));
  if (at == std::string::npos) throw std::runtime_error("D:/room.txt: no '@' between the game id and number");
  // Only the text up to a second '@' counts: "12@3@x" gives GameID 12 and GameNo 3. A part that is
  // not a whole number becomes 0 instead of failing.
  size_t next = room.find('@', at + 1);
  AppInfoCfg::GameNo = parse(room.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
}

void Main::Update() {
  if (UpdateEvents.empty()) return;
  // A snapshot: a callback added during the pass runs next frame; one removed earlier in the
  // pass is skipped.
  list = UpdateEvents;
  // Walking UpdateEvents itself would break as soon as a callback added or removed an entry.
  for (const BoundAction& a : list) {
    if (std::find(UpdateEvents.begin(), UpdateEvents.end(), a) == UpdateEvents.end()) continue;
    if (a.invoke) a.invoke();
  }
}

namespace {

void SendKeyEvent(engine::lua::ValueList args) {
  Util::CallGlobalMethod("CsLinkLua/KeyEvent", "OnEvent", args);
}

// Looked up anew at each click, so null covers a manager that is not registered, already destroyed
// or not a ClickSoundHost.
ClickSoundHost* LiveSound() {
  auto* c = AppFacade::Instance().GetManager<engine::Component>(ManagerName::Sound);
  if (!c || c->IsDestroyed()) return nullptr;
  return dynamic_cast<ClickSoundHost*>(c);
}

engine::SceneObject* RippleTarget(engine::Object* uiCamera) {
  if (auto* c = dynamic_cast<engine::Camera*>(uiCamera); c && c->isActiveAndEnabled()) return c->sceneObject();
  if (engine::Camera* m = engine::Camera::main()) return m->sceneObject();
  return nullptr;
}

}  // namespace

int32_t Main::TickCount() {
  // Goes through 64 bits because converting a double beyond the 32-bit range directly is
  // undefined. 1.5 seconds gives 1500.
  return static_cast<int32_t>(static_cast<int64_t>(engine::Runtime::Get().time().realtimeAsDouble() * 1000.0));
}

float Main::Now() { return engine::Runtime::Get().time().realtimeSinceStartup(); }

void Main::LateUpdate() { ClickFeedback(); }

void Main::ClickFeedback() {
  engine::Runtime& rt = engine::Runtime::Get();
  const engine::Input& in = rt.input();
  if (in.GetMouseButtonDown(0)) {
    ClickSoundHost* sound = LiveSound();
    // Without a sound manager there is no ripple either, since only it can tell whether a button
    // has already answered this click.
    if (!sound) return;
    if (!sound->ClickPlayedByButton()) {
      if (CryptoPrefs::GetString("effectIsOpen", "") == "1") {
        if (engine::AudioSource* src = sound->IdleEffectSource()) {
          // The source may have been left looping by an earlier sound.
          src->loop = false;
          src->clip = sound->ClickClip(clickAudioClip);
          src->Play();
        }
      }
      if (engine::SceneObject* target = RippleTarget(UICamera.get())) {
        target->AddComponent<engine::RipperPostEffect>();
        auto ripples = target->GetComponents<engine::RipperPostEffect>();
        engine::RipperPostEffect* last = ripples.back();
        last->shader = clickShader;
        const engine::Vector3 p = in.mousePosition();
        const float w = static_cast<float>(rt.screen().width()), h = static_cast<float>(rt.screen().height());
        // The position is stored as a fraction of the screen: x 960 on a width of 1920 gives 0.5.
        // A screen size of 0 gives 0 instead of a division by zero.
        last->startPos = engine::Vector4(w > 0 ? p.x / w : 0, h > 0 ? p.y / h : 0, 0, 0);
      }
    }
  }
  if (in.GetMouseButtonUp(0))
    if (ClickSoundHost* sound = LiveSound()) sound->ClearClickPlayedByButton();
}

void Main::OnGUI() {
  engine::Runtime& rt = engine::Runtime::Get();
  const engine::Input& in = rt.input();
  const engine::GuiEvent& event = rt.gui().current();
  const float now = Now();
  if (in.anyKeyDown() && LuaManager::isStartOk && event.isKey()) {
    const int32_t t = TickCount();
    // A key event within 100 ms of the last one sent is dropped: 100 is too soon, 101 passes.
    if (t - tick > 100) {
      tick = t;
      SendKeyEvent({"OnKeyEvent", static_cast<int>(event.keyCode)});
    }
  }
  if (in.GetMouseButton(0)) {
    // main_time is the start of the press and 0 means none. A press begun at 5.0 sends the
    // long-click event from 6.0 on, at each pass until release.
    if (main_time == 0) main_time = now;
    if (now - main_time >= 1.0f) SendKeyEvent({"OnLongClickEvent"});
  }
  // OnGUI can run several times in a frame while the button-up state stays true; without the frame
  // check one release would count as several clicks.
  if (in.GetMouseButtonUp(0) && release_frame_ != rt.time().frameCount()) {
    release_frame_ = rt.time().frameCount();
    if (now - main_time < 1.0f) {
      bool judge = true;
      // A first click at 1.0 sets click_time and waits. A second at 1.15 is 0.15 later and sends
      // the double click. A second at 1.5 is too late for that and is kept as two_click_time, so a
      // third at 1.6 pairs with it here and sends the event.
      if (two_click_time != 0 && now - two_click_time < 0.2f) {
        count = 2;
      } else {
        const int before = count++;
        if (before == 0) click_time = now;
        if (count != 2) {
          main_time = 0;
          judge = false;
        }
      }
      if (judge && ((click_time != 0 && now - click_time < 0.2f) ||
                    (two_click_time != 0 && now - two_click_time < 0.2f))) {
        SendKeyEvent({"OnDoubleClickEvent"});
        count = 0;
      } else if (count == 2 && (now - click_time > 0.2f || now - two_click_time > 0.2f)) {
        two_click_time = now;
        count = 0;
      }
    }
    main_time = 0;
  }
  engine::Scene* scene = rt.scenes().GetActiveScene();
  const std::string name = scene ? scene->name() : std::string();
  // Only the two landscape positions are followed; in others, such as portrait or lying flat, the
  // screen keeps its orientation.
  if (name != "lanch" && name != "Login" && !isOpenUrl) {
    const auto d = rt.screen().deviceOrientation();
    if (d == engine::DeviceOrientation::LandscapeLeft)
      rt.screen().set_orientation(engine::ScreenOrientation::LandscapeLeft);
    else if (d == engine::DeviceOrientation::LandscapeRight)
      rt.screen().set_orientation(engine::ScreenOrientation::LandscapeRight);
  }
}

void Main::OnApplicationPause(bool paused) {
  if (LuaManager::isStartOk) SendKeyEvent({paused ? "OnAppPause" : "OnAppResume"});
}

void Main::OnApplicationQuit() {
  // Saved before the possible jump to another package. The Android test comes ahead of the package
  // queries, so they do not run elsewhere.
  CryptoPrefs::Save();
  const std::string next = AppInfoCfg::newPackageName;
  engine::Log::Info("最新的包名;" + next);
  if (!next.empty() && Util::IsAndroid() && !Util::CheckPackageName(next) && Util::CheckInstallNewPackage(next))
    Util::JumpOtherApk(next);
}

void Main::OnDestroy() {
  UpdateEvents.clear();
  // The copy lets a callback change CloseEvents during the loop. Unlike in Update, one removed
  // meanwhile still runs. A thrown std::exception is logged, so the remaining callbacks and
  // ExitProcess are still reached.
  closeList = CloseEvents;
  for (const BoundAction& a : closeList) {
    try {
      if (a.invoke) a.invoke();
    } catch (const std::exception& e) {
      engine::Log::Error(e.what());
    }
  }
  CloseEvents.clear();
  // Cleared only if it still points here, so a root that woke later keeps its place.
  if (inst == this) inst = nullptr;
  if (ExitProcess) ExitProcess();
}

}  // namespace framework
