#pragma once
// The tweening library: tweens of values over time, with delay, ease, loops, events, sequences,
// global defaults and weak targets. A Manager owns every tween and advances them in the phase
// each one chose; callers hold TweenRef handles (slot + generation), which go inert once the
// tween is killed or the manager is gone.
//
//   Manager m;                                   // or Manager::Current() in a running frame loop
//   TweenRef t = m.To<float>(getter, setter, 10.0f, 2.0f);
//   t.SetEase(Ease::Linear).SetLoops(2, LoopType::Yoyo).OnComplete([] { ... });
//   m.Update(UpdateType::Normal, dt, unscaledDt);
//
// Timing: a tween created (autoplaying) advances first on the next update of its phase. Start
// values are read when the tween starts (after its delay), so From() and getters see the
// property as it is then. Callbacks run under a guard: one that throws is logged and the other
// tweens of the frame go on. A tween whose target object is destroyed is killed silently.

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/object.h"
#include "engine/math/color.h"
#include "engine/tween/ease.h"

namespace engine::tween {

enum class LoopType { Restart = 0, Yoyo = 1, Incremental = 2 };
enum class UpdateType { Normal = 0, Late = 1 };

class Manager;
class Sequence;
class TweenRef;

using Callback = std::function<void()>;

// Settings the manager gives each tween created after they were set.
struct Defaults {
  Ease ease = Ease::OutQuad;
  UpdateType updateType = UpdateType::Normal;
  bool timeScaleIndependent = false;
  bool autoKill = true;
  LoopType loopType = LoopType::Restart;
};

enum class Event { Start, Play, Pause, Rewind, Update, StepComplete, Complete, Kill };
constexpr int kEventCount = 8;

class Tween {
 public:
  virtual ~Tween() = default;
  Tween(const Tween&) = delete;
  Tween& operator=(const Tween&) = delete;

  float duration() const { return duration_; }
  float delay() const { return delay_; }
  int loops() const { return loops_; }
  LoopType loopType() const { return loop_type_; }
  Ease ease() const { return ease_; }
  bool autoKill() const { return auto_kill_; }
  bool isPlaying() const { return playing_ && !complete_; }
  bool isComplete() const { return complete_; }
  bool started() const { return started_; }
  bool killed() const { return killed_; }
  int completedLoops() const { return completed_loops_; }
  float elapsed() const { return elapsed_; }
  // Delay plus all loops; a tween without end reports one loop.
  float FullDuration() const;
  bool nested() const { return parent_ != nullptr; }
  const Tween* parent() const;
  virtual bool isSequence() const { return false; }

 protected:
  Tween() = default;
  // Reads the start values (and, for From, swaps them with the end values).
  virtual void Startup() {}
  // Shows the state at `position` (0..loop duration) of loop `loop` (from 0); `eased` is the
  // eased fraction of the loop, run backwards in the odd loops of a yoyo.
  virtual void ApplyAt(float position, int loop, float eased) = 0;
  // Back to the values before the first step (rewind, a sequence's next loop).
  virtual void ResetValues() { if (started_) ApplyAt(0, 0, EasedAt(0, 0)); }
  // One loop: the duration, or a sequence's length (kept in duration_ too).
  float LoopDuration() const { return duration_; }
  // True when the tween has a target and that target is gone.
  bool TargetGone() const { return has_target_ && !target_.alive(); }
  // The eased fraction of `position`, with yoyo loops run backwards.
  float EasedAt(float position, int loop) const;

 private:
  friend class Manager;
  friend class Sequence;
  friend class TweenRef;

  void Goto(float elapsed);
  void Fire(Event e) {
    if (events_) FireSet(e);
  }
  void FireSet(Event e);
  // Back to the start values, delay included; false (and killed) when the target is gone.
  bool ResetToStart();

  Manager* manager_ = nullptr;
  Sequence* parent_ = nullptr;
  uint32_t slot_ = 0;

  float duration_ = 0;
  float delay_ = 0;
  int loops_ = 1;  // < 0: without end
  LoopType loop_type_ = LoopType::Restart;
  Ease ease_ = Ease::OutQuad;
  UpdateType update_type_ = UpdateType::Normal;
  bool independent_ = false;
  bool auto_kill_ = true;
  bool from_ = false;

  Ref<Object> target_;
  bool has_target_ = false;

  float elapsed_ = 0;  // delay included
  int completed_loops_ = 0;
  bool started_ = false;
  bool playing_ = true;
  bool play_event_pending_ = true;
  bool complete_ = false;
  bool killed_ = false;
  bool in_active_ = false;

  // Made on the first callback set: most tweens have none, and small tweens update faster.
  std::unique_ptr<std::array<std::shared_ptr<Callback>, kEventCount>> events_;

 protected:
  bool isFrom() const { return from_; }
};

// A tween of a value between a start read through a getter and an end value, written through a
// setter. Traits supply the interpolation: static T Lerp(start, change, eased, loop) and
// static T Change(start, end).
// Interpolation of the value kinds: Lerp(start, change, eased, increments) and Change(a, b).
template <class T>
struct Traits {
  static T Lerp(const T& start, const T& change, float eased, int increments) {
    return start + change * (eased + static_cast<float>(increments));
  }
  static T Change(const T& a, const T& b) { return b - a; }
};
// Integers move in floats and round to the nearest whole number.
template <>
struct Traits<int> {
  static int Lerp(int start, int change, float eased, int increments) {
    return static_cast<int>(std::lround(static_cast<double>(start) + static_cast<double>(change) * (eased + increments)));
  }
  static int Change(int a, int b) { return b - a; }
};

template <>
struct Traits<Color> {
  static Color Lerp(const Color& start, const Color& change, float eased, int increments) {
    return start + change * (eased + static_cast<float>(increments));
  }
  static Color Change(const Color& a, const Color& b) { return {b.r - a.r, b.g - a.g, b.b - a.b, b.a - a.a}; }
};

template <class T, class Tr = Traits<T>>
class ValueTween : public Tween {
 public:
  ValueTween(std::function<T()> getter, std::function<void(const T&)> setter, T end)
      : getter_(std::move(getter)), setter_(std::move(setter)), end_(end) {}
  const T& startValue() const { return start_; }
  const T& endValue() const { return end_; }

 protected:
  void Startup() override {
    start_ = getter_ ? getter_() : T{};
    if (isFrom()) std::swap(start_, end_);
    change_ = Tr::Change(start_, end_);
  }
  void ApplyAt(float position, int loop, float eased) override {
    const int increments = loopType() == LoopType::Incremental ? loop : 0;
    if (setter_) setter_(Tr::Lerp(start_, change_, eased, increments));
  }

 private:
  std::function<T()> getter_;
  std::function<void(const T&)> setter_;
  T start_{}, end_{}, change_{};
};

// A tween that adds its per-step change to the property, so several on one target add up.
template <class T, class Tr = Traits<T>>
class BlendTween : public Tween {
 public:
  BlendTween(std::function<void(const T&)> add, T by) : add_(std::move(add)), by_(by) {}

 protected:
  void ApplyAt(float position, int loop, float eased) override {
    const int increments = loopType() == LoopType::Incremental ? loop : 0;
    const T now = Tr::Lerp(T{}, by_, eased, increments);
    if (add_) add_(Tr::Change(applied_, now));
    applied_ = now;
  }
  void ResetValues() override {
    if (add_) add_(Tr::Change(applied_, T{}));
    applied_ = T{};
  }

 private:
  std::function<void(const T&)> add_;
  T by_{};
  T applied_{};
};

// A shake: offsets from the start value through `vibrato` random points within `strength`,
// fading to nothing, ending at the start value.
struct ShakeSettings {
  float strengthX = 1, strengthY = 1, strengthZ = 1;
  int vibrato = 10;
  float randomness = 90;  // degrees of direction change per shake, 0..180
  bool snapping = false;
};

class Sequence : public Tween {
 public:
  bool isSequence() const override { return true; }
  int itemCount() const { return static_cast<int>(items_.size()); }

 protected:
  // The sequence's own ease maps its time (linear unless set).
  void ApplyAt(float position, int loop, float eased) override;
  void ResetValues() override;

 private:
  friend class Manager;
  friend class TweenRef;
  struct Item {
    float start = 0;
    Tween* tween = nullptr;  // null for a callback
    Callback call;
    bool fired = false;
  };
  bool Add(Tween* t, float at);
  void MoveTo(float position);
  void ResetItems();
  std::vector<Item> items_;
  float length_ = 0;
  float last_insert_ = 0;
  float position_ = 0;
  int loop_ = 0;
};

inline const Tween* Tween::parent() const { return parent_; }

// Weak handle. Every operation on a killed tween (or a gone manager) does nothing; the queries
// read false.
class TweenRef {
 public:
  TweenRef() = default;
  Tween* get() const;
  explicit operator bool() const { return get() != nullptr; }
  bool IsActive() const { return get() != nullptr; }
  bool IsSequence() const;

  TweenRef& SetEase(Ease e);
  TweenRef& SetDelay(float seconds);
  // 0 counts as 1; below 0 repeats without end. Sequences run every loop from the start.
  TweenRef& SetLoops(int loops, LoopType type = LoopType::Restart);
  TweenRef& SetAutoKill(bool on);
  TweenRef& SetUpdate(UpdateType type, bool timeScaleIndependent);
  TweenRef& SetTarget(Object* target);
  TweenRef& From();
  TweenRef& On(Event e, Callback fn);
  TweenRef& OnStart(Callback fn) { return On(Event::Start, std::move(fn)); }
  TweenRef& OnPlay(Callback fn) { return On(Event::Play, std::move(fn)); }
  TweenRef& OnPause(Callback fn) { return On(Event::Pause, std::move(fn)); }
  TweenRef& OnRewind(Callback fn) { return On(Event::Rewind, std::move(fn)); }
  TweenRef& OnUpdate(Callback fn) { return On(Event::Update, std::move(fn)); }
  TweenRef& OnStepComplete(Callback fn) { return On(Event::StepComplete, std::move(fn)); }
  TweenRef& OnComplete(Callback fn) { return On(Event::Complete, std::move(fn)); }
  TweenRef& OnKill(Callback fn) { return On(Event::Kill, std::move(fn)); }

  // Controls; a tween inside a sequence is driven by the sequence and ignores them.
  void Play();
  void Pause();
  void Complete();
  void Rewind();
  void Restart();
  void Kill(bool complete = false);
  bool IsPlaying() const;
  bool IsComplete() const;

  // Sequence building; false (nothing done) on a single tween, a killed one, or an element that
  // is already in a sequence, is this sequence or contains it.
  bool Append(const TweenRef& other);
  bool Join(const TweenRef& other);
  bool Insert(float at, const TweenRef& other);
  bool AppendInterval(float seconds);
  bool AppendCallback(Callback fn);

  friend bool operator==(const TweenRef& a, const TweenRef& b) {
    return a.cell_ == b.cell_ && a.slot_ == b.slot_ && a.generation_ == b.generation_;
  }

 private:
  friend class Manager;
  Manager* manager() const { return cell_ ? *cell_ : nullptr; }
  std::shared_ptr<Manager*> cell_;
  uint32_t slot_ = 0;
  uint32_t generation_ = 0;
};

class Manager {
 public:
  Manager();
  ~Manager();
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // The manager of the running frame loop, created on first use; it advances its tweens in the
  // update and late-update phases with the frame's scaled or unscaled time. Throws
  // std::logic_error without a running frame loop.
  static Manager& Current();

  Defaults defaults;

  // Adds a tween built by the caller (a custom kind); it takes the defaults.
  TweenRef Add(std::unique_ptr<Tween> tween, float duration, Object* target = nullptr);

  template <class T>
  TweenRef To(std::function<T()> getter, std::function<void(const T&)> setter, T end, float duration,
              Object* target = nullptr);
  template <class T>
  TweenRef Blend(std::function<void(const T&)> add, T by, float duration, Object* target = nullptr);
  TweenRef NewSequence();

  // Advances the tweens of `phase`, each by `dt` or, when time-scale independent, `unscaledDt`.
  void Update(UpdateType phase, float dt, float unscaledDt);

  int activeCount() const;   // top-level tweens alive
  int aliveCount() const { return alive_; }  // every tween alive, nested ones included
  void KillAll();

  // Used by handles.
  Tween* Resolve(uint32_t slot, uint32_t generation) const;
  void Kill(Tween* t, bool fireEvent);
  void Nest(Tween* child);

  class Busy;

 private:
  friend class Tween;
  struct Slot {
    std::unique_ptr<Tween> tween;
    uint32_t generation = 1;
  };
  TweenRef RefOf(const Tween* t) const;
  void Flush();
  void Compact();

  std::shared_ptr<Manager*> cell_;
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
  std::vector<uint32_t> active_;
  std::vector<uint32_t> added_;  // created during an update: joined after it
  std::vector<Tween*> graveyard_;
  std::vector<uint32_t> released_;  // freed slots still listed in active_
  bool stale_ = false;              // active_ lists tweens now nested in sequences
  int busy_ = 0;
  int alive_ = 0;
};

template <class T>
TweenRef Manager::To(std::function<T()> getter, std::function<void(const T&)> setter, T end, float duration,
                     Object* target) {
  return Add(std::make_unique<ValueTween<T>>(std::move(getter), std::move(setter), end), duration, target);
}

template <class T>
TweenRef Manager::Blend(std::function<void(const T&)> add, T by, float duration, Object* target) {
  return Add(std::make_unique<BlendTween<T>>(std::move(add), by), duration, target);
}

}  // namespace engine::tween
