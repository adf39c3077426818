#pragma once
// Main: the component of the first scene that stands for the running application. It is the
// static instance Main::inst, survives scene loads, carries the values set in the scene (SDK
// values, the framed TCP cipher's maps, the bundle scramble key), copies part of them into
// AppInfoCfg and keeps the per-frame and on-close callback lists other parts hook into.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/behaviour.h"
#include "engine/core/input.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "framework/core/config.h"

namespace framework {

// A callback with an identity: two are equal when they name the same method of the same owner,
// so adding one twice keeps one entry.
struct BoundAction {
  const void* owner = nullptr;
  std::string method;
  std::function<void()> invoke;

  template <class T>
  static BoundAction Of(T* owner, std::string method, void (T::*fn)()) {
    return {owner, std::move(method), [owner, fn] { (owner->*fn)(); }};
  }
  bool operator==(const BoundAction& o) const { return owner == o.owner && method == o.method; }
};

// What the root object's click feedback needs of the sound manager, found in the registry under
// "SoundManager" (the sound library sits above this one).
class ClickSoundHost {
 public:
  virtual ~ClickSoundHost() = default;
  virtual bool ClickPlayedByButton() const = 0;  // isClickBtn
  virtual void ClearClickPlayedByButton() = 0;
  virtual engine::AudioSource* IdleEffectSource() = 0;
  virtual engine::res::AudioClip* ClickClip(const std::string& name) = 0;
};

// Build settings the root object starts from; the host settings file may replace them.
struct RootDefaults {
  static std::string& BundleKey();     // pingValue_2
  static std::string& SecondKey();     // pingValue_3
  static std::string& TestPassword();  // desktop test mode's account password
};

class Main : public engine::Behaviour {
 public:
  static inline Main* inst = nullptr;
  // A root object that never woke (made on an inactive object) gets no OnDestroy: the static
  // instance must still not outlive it.
  ~Main() override {
    if (inst == this) inst = nullptr;
  }

  // Values set in the scene.
  uint8_t EncyptKEY = 0;
  std::string sdkUse, sdkkeyRelease, sdkkeyFormal, sdkcode, sdkkey, sdkuuid;
  std::string g_cbHeadEncryptMap, g_cbHeadCrevasseMap, g_cbCheckCodeEncryptMap,
      g_cbCheckCodeCrevasseMap, g_cbEncryptMap, g_cbEncryptMap2, g_cbCrevasseMap, g_cbCrevasseMap2;
  uint32_t dwPlazaVersion = 0;
  std::string wxHead;
  Text Code, Key;
  bool isPCPackage = false;
  std::string clickShader;  // name of the ripple shader
  std::string clickAudioClip;
  std::string pingValue_2 = RootDefaults::BundleKey();
  std::string pingValue_3 = RootDefaults::SecondKey();
  bool isOpenUrl = false;

  // Set by the interface layer when it wakes.
  engine::Ref<engine::Transform> UIRoot;
  engine::Ref<engine::Object> UICamera;
  engine::Ref<engine::Transform> rootCanvasRect;

  int pingValue = 0;

  void AddUpdateEvent(BoundAction callback);
  void RemoveUpdateEvent(const BoundAction& callback);
  void AddCloseEvent(BoundAction callback);
  void RemoveCloseEvent(const BoundAction& callback);
  size_t UpdateEventCount() const { return UpdateEvents.size(); }

  static std::string ToHexString(const std::optional<std::vector<uint8_t>>& bytes);
  static std::vector<uint8_t> GetBytes(const std::string& hex);

  // What ends the process once the root object is gone (the host's quit by default).
  static inline std::function<void()> ExitProcess;

  // Press state of the click events (seconds of real time since start-up; 0 is unset).
  int32_t tick = 0;
  float main_time = 0, click_time = 0, two_click_time = 0;
  int count = 0;

 // Application callbacks (also called by the host directly).
  void OnApplicationPause(bool paused) override;
  void OnApplicationQuit() override;

 protected:
  void Awake() override;
  void Update() override;
  void LateUpdate() override;
  void OnGUI() override;
  void OnDestroy() override;

 private:
  void RunDesktopTestMode();
  void ClickFeedback();
  static int32_t TickCount();
  static float Now();

  int64_t release_frame_ = -1;  // the release step runs once per frame, in its first pass

  std::vector<BoundAction> UpdateEvents, CloseEvents;
  std::vector<BoundAction> list, closeList;  // snapshots of the last pass
};

}  // namespace framework
