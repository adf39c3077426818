#pragma once
// Routines span frames. A routine is either a C++20 coroutine returning `Routine` that
// co_awaits `Wait` values (or another `Routine`, which it starts and waits for), or a step
// function (used by the script layer) that the scheduler calls each time it resumes and that
// returns the next wait, or nothing when it is finished.
//
//   Routine Blink(Light* l) {
//     for (;;) { l->Toggle(); co_await Wait::Seconds(0.5f); }
//   }
//   behaviour->StartRoutine(Blink(light));
//
// With GCC 12, a capturing lambda written inside the co_await expression
// (`co_await Wait::Until([p] {...})`) is destroyed twice, releasing what it captured early.
// Build the wait first and await the named value:
//   Wait ready = Wait::Until([p] { return p->done; });
//   co_await std::move(ready);
//
// Resumption points in the frame: next frame, seconds (scaled) and real seconds, and "until"
// predicates resume in the routines phase (after Update); end of frame in the end-of-frame
// phase; a routine waiting for another resumes as soon as that one finishes.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/object.h"

namespace engine {

class Behaviour;
class RoutineState;
using RoutineHandle = std::shared_ptr<RoutineState>;

struct Wait {
  enum class Kind { NextFrame, Seconds, RealSeconds, EndOfFrame, Routine, Until };
  Kind kind = Kind::NextFrame;
  double seconds = 0;
  RoutineHandle routine;
  std::function<bool()> until;

  static Wait NextFrame() { return {}; }
  static Wait Seconds(double s) { return {Kind::Seconds, s, nullptr, nullptr}; }
  static Wait RealSeconds(double s) { return {Kind::RealSeconds, s, nullptr, nullptr}; }
  static Wait EndOfFrame() { return {Kind::EndOfFrame, 0, nullptr, nullptr}; }
  static Wait For(RoutineHandle r) { return {Kind::Routine, 0, std::move(r), nullptr}; }
  static Wait Until(std::function<bool()> pred) { return {Kind::Until, 0, nullptr, std::move(pred)}; }
};

// Returns the next wait, or nothing when the routine is finished. May throw: the routine then
// ends and the error is logged.
using RoutineStep = std::function<std::optional<Wait>()>;

// The coroutine type. Created suspended; StartRoutine runs its first step.
class Routine {
 public:
  struct promise_type {
    Wait pending;
    std::exception_ptr error;
    Behaviour* owner = nullptr;  // set when started, so nested routines share the owner

    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    struct WaitAwaiter {
      promise_type* p;
      Wait w;
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<>) noexcept { p->pending = std::move(w); }
      void await_resume() const noexcept {}
    };
    WaitAwaiter await_transform(Wait w) { return {this, std::move(w)}; }
    WaitAwaiter await_transform(RoutineHandle h) { return {this, Wait::For(std::move(h))}; }
    // Starts the nested routine on the same owner and waits for it.
    WaitAwaiter await_transform(Routine child);
  };

  Routine() = default;
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept;
  ~Routine();
  explicit operator bool() const { return static_cast<bool>(h_); }

  // Wraps the coroutine into a step function (taking ownership).
  RoutineStep ToStep(Behaviour* owner) &&;

 private:
  explicit Routine(std::coroutine_handle<promise_type> h) : h_(h) {}
  std::coroutine_handle<promise_type> h_;
};

class RoutineState {
 public:
  const std::string& name() const { return name_; }
  bool IsDone() const { return done_; }
  // True when it ended by StopRoutine, deactivation or destruction of its owner.
  bool WasStopped() const { return stopped_; }
  Behaviour* owner() const;
  const Behaviour* ownerKey() const { return owner_key_; }

 private:
  friend class RoutineScheduler;
  std::string name_;
  RoutineStep step_;
  Ref<Behaviour> owner_;
  const Behaviour* owner_key_ = nullptr;  // identity even after the owner is gone
  bool done_ = false;
  bool stopped_ = false;
  bool running_ = false;
  Wait wait_;
  int64_t wait_frame_ = 0;   // frame in which the wait began
  double deadline_ = 0;      // for Seconds / RealSeconds
};

// Owned by the runtime. Main thread only.
class RoutineScheduler {
 public:
  // Runs the first step at once. `owner` may be null (a routine of the host itself).
  RoutineHandle Start(Behaviour* owner, RoutineStep step, std::string name = {});
  void Stop(const RoutineHandle& r);
  void StopOwner(const Behaviour* owner);
  void StopOwner(const Behaviour* owner, std::string_view name);
  size_t ActiveCount() const;

  // Called by the runtime.
  void RunFramePhase();
  void RunEndOfFramePhase();
  void Clear();

 private:
  void Resume(const RoutineHandle& r);
  void Finish(const RoutineHandle& r, bool stopped);
  bool Due(const RoutineState& r) const;

  std::vector<RoutineHandle> routines_;
  bool in_end_of_frame_ = false;
};

}  // namespace engine
