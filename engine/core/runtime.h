#pragma once
// The frame loop. One runtime exists at a time (Runtime::Current()); it owns the scenes, time,
// input, screen, routines and delayed calls. A frame runs, in order:
//   Input      queued posts (platform messages) and injected input; hooks
//   FixedStep  as many fixed steps as the accumulated time asks: pending starts, FixedUpdate,
//              then hooks (physics and its contact callbacks) after each step
//   Update     pending starts, Update, then hooks (the script per-frame driver)
//   Routines   delayed calls by name, then routines waiting for the next frame / seconds / until
//   LateUpdate LateUpdate, then hooks, then the immediate-mode interface pass (OnGUI per event)
//   Render     hooks (cameras, renderer callbacks, capture)
//   EndOfFrame routines waiting for the end of the frame, then hooks
//   FrameEnd   timed and deferred destroys, pending scene loads, then hooks
// A callback or hook that throws is logged at error level; the frame goes on.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/immediate_gui.h"
#include "engine/core/input.h"
#include "engine/core/message_arg.h"
#include "engine/core/routine.h"
#include "engine/core/scene_manager.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"

namespace engine {

class Behaviour;
class Component;
class Object;

enum class FramePhase { Input, FixedStep, Update, Routines, LateUpdate, Render, EndOfFrame, FrameEnd };

class Runtime {
 public:
  Runtime();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The live runtime, or null.
  static Runtime* Current();
  // The live runtime; throws std::logic_error when there is none.
  static Runtime& Get();

  Time& time() { return time_; }
  Input& input() { return input_; }
  ImmediateGui& gui() { return gui_; }
  Screen& screen() { return screen_; }
  SceneManager& scenes() { return *scenes_; }
  RoutineScheduler& routines() { return routines_; }

  // Every frame lasts exactly `dt` seconds (deterministic mode), or real time when unset.
  void SetFixedFrameTime(std::optional<double> dt);
  std::optional<double> fixedFrameTime() const { return fixed_frame_time_; }
  // Real-time mode sleeps to this rate in Run; <= 0 runs unthrottled.
  void SetTargetFrameRate(int fps) { target_fps_ = fps; }
  int targetFrameRate() const { return target_fps_; }
  // Monotonic seconds source for real-time mode (tests may replace it).
  void SetClock(std::function<double()> clock);

  // One frame; its length comes from the fixed frame time or the clock.
  void Step();
  // One frame of exactly `dt` unscaled seconds.
  void Step(double dt);
  void StepFrames(int n) { for (int i = 0; i < n; ++i) Step(); }

  struct RunLimits {
    std::optional<int64_t> frames = std::nullopt;
    std::optional<double> seconds = std::nullopt;  // of frame time
  };
  // Steps until Quit or a limit; returns the number of frames run.
  int64_t Run(const RunLimits& limits);
  // Asks the loop to stop after this frame; components get OnApplicationQuit once.
  void Quit();
  bool quitRequested() const { return quit_; }
  void SetQuitHandler(std::function<void()> fn) { quit_handler_ = std::move(fn); }

  // Application pause and focus, sent to every component.
  void SetPaused(bool paused);
  bool paused() const { return paused_; }
  void SetFocus(bool focused);

  // Hooks run after the components of their phase, in registration order.
  int AddHook(FramePhase phase, std::function<void()> fn);
  void RemoveHook(int id);

  // From any thread: runs `fn` on the main thread at the next input phase.
  void Post(std::function<void()> fn);
  // From any thread: at the next input phase, finds the active object `objectName` and sends it
  // `method` with `arg` (a warning line when there is no such object).
  void PostMessage(std::string objectName, std::string method, std::string arg);

  // Starts a routine owned by no component (host work such as scene loads).
  RoutineHandle StartRoutine(Routine routine, std::string name = {});

  // Delayed calls by name (Behaviour::Invoke and friends use these).
  void AddInvoke(Behaviour* target, std::string method, double delay, double rate);
  void CancelInvokes(const Behaviour* target, std::string_view method = {});
  bool IsInvoking(const Behaviour* target, std::string_view method = {}) const;

  // Used by Object::Destroy.
  void QueueDestroy(Object* object, float delay);
  // Keeps a torn-down object's memory until the end of the frame.
  void Bury(std::unique_ptr<Object> object);

  // Runs `fn`, logging an exception instead of letting it out. `what` names the callback.
  // A template so that the call builds no std::function (nothing allocated per call).
  template <class F>
  static void Guard(const char* what, const Object* target, F&& fn) {
    try {
      fn();
    } catch (...) {
      ReportFailure(what, target);
    }
  }

  // Lists kept by the lifecycle code.
  void RegisterBehaviour(Component* c);
  void UnregisterBehaviour(Component* c);
  void QueueStart(Component* c);

 private:
  struct Hook {
    int id;
    FramePhase phase;
    std::function<void()> fn;
  };
  struct InvokeEntry {
    Ref<Behaviour> target;
    const Behaviour* key;
    std::string method;
    double due;
    double rate;  // < 0: once
    bool cancelled = false;
  };
  struct TimedDestroy {
    Ref<Object> object;
    double due;
  };
  // One enabled behaviour of the per-frame list, with what a pass needs to know before touching
  // the component itself: whether it has started, and which phases it has no callback for.
  enum PhaseBit : uint8_t { kFixedUpdate = 1, kUpdate = 2, kLateUpdate = 4, kOnGUI = 8 };
  struct BehaviourEntry {
    Component* component;
    uint8_t skip;  // PhaseBit set
    bool started;
  };

  void RunHooks(FramePhase phase);
  void RunPendingStarts();
  void RunGuiPass();
  template <void (Component::*Callback)()>
  void RunBehaviours(PhaseBit phase, const char* what);
  // Logs the exception being handled as the failure of callback `what`; only inside a handler.
  static void ReportFailure(const char* what, const Object* target);
  // Called by Component's empty per-frame callbacks.
  friend class Component;
  static void NoteDefaultCallback();
  void RunInvokes();
  void RunDestroys();
  void CompactBehaviours();
  double Now() const;

  Time time_;
  Input input_;
  ImmediateGui gui_;
  Screen screen_;
  std::unique_ptr<SceneManager> scenes_;
  RoutineScheduler routines_;
  std::optional<double> fixed_frame_time_;
  int target_fps_ = 45;
  std::function<double()> clock_;
  double start_clock_ = 0;
  double last_clock_ = 0;
  double fixed_accumulator_ = 0;
  bool quit_ = false;
  bool quit_sent_ = false;
  bool paused_ = false;
  std::function<void()> quit_handler_;

  std::vector<Hook> hooks_;
  int next_hook_id_ = 1;

  std::mutex post_mu_;
  std::vector<std::function<void()>> posts_;

  std::vector<BehaviourEntry> behaviours_;
  bool default_ran_ = false;
  bool behaviours_dirty_ = false;
  std::vector<Ref<Component>> pending_starts_;
  std::vector<InvokeEntry> invokes_;
  std::vector<Ref<Object>> destroy_queue_;
  std::vector<TimedDestroy> timed_destroys_;
  std::vector<std::unique_ptr<Object>> graveyard_;
};

}  // namespace engine
