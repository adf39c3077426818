/*
 * Owns the frame loop and the queues it drains. Step advances the clocks, then runs posted calls,
 * input, fixed steps, Update, invokes, routines, LateUpdate, GUI, render and end-of-frame work in
 * that order, and only afterwards carries out destroys and scene loads and frees buried objects.
 * Callbacks may change the lists being walked, so removal mostly means marking an entry and
 * compacting later, and loops fix their length at the start. One Runtime can exist at a time,
 * reached through Current or Get; Post is the locked entry for other threads.
 */
#include "engine/core/runtime.h"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <thread>

#include "engine/core/behaviour.h"
#include "engine/core/scene_object.h"
#include "engine/io/log.h"

namespace engine {

namespace {
Runtime* g_current = nullptr;

double SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

Runtime::Runtime() {
  if (g_current) throw std::logic_error("a runtime is already running");
  g_current = this;
  clock_ = SteadySeconds;
  start_clock_ = last_clock_ = clock_();
  scenes_ = std::make_unique<SceneManager>();
  SetFixedFrameTime(std::nullopt);
}

void Runtime::SetFixedFrameTime(std::optional<double> dt) {
  // With a fixed step, real time also advances by dt per frame in Step, making runs independent of
  // the wall clock. Otherwise it is read live from the clock.
  fixed_frame_time_ = dt;
  if (dt) time_.live_realtime_ = nullptr;
  else time_.live_realtime_ = [this] { return Now() - start_clock_; };
}

Runtime::~Runtime() {
  // Order matters: objects go first, then routines, while g_current is still set, because resuming
  // a waiter calls Runtime::Get, which throws without a runtime.
  scenes_->DestroyAll();
  routines_.Clear();
  scenes_.reset();
  invokes_.clear();
  // Destroying a buried object may bury more, so the list is moved out and the loop repeats until
  // nothing is added.
  while (!graveyard_.empty()) {
    auto dead = std::move(graveyard_);
    graveyard_.clear();
    dead.clear();
  }
  g_current = nullptr;
}

Runtime* Runtime::Current() { return g_current; }

void Runtime::NoteDefaultCallback() {
  // RunBehaviours clears this flag before each callback and reads it afterwards; when set, the
  // behaviour is skipped in that phase from then on.
  if (g_current) g_current->default_ran_ = true;
}

Runtime& Runtime::Get() {
  if (!g_current) throw std::logic_error("no runtime is running");
  return *g_current;
}

void Runtime::SetClock(std::function<double()> clock) {
  clock_ = clock ? std::move(clock) : std::function<double()>(SteadySeconds);
  // Both marks restart on the new clock, so the next frame does not see the gap between two
  // unrelated time origins as elapsed time.
  start_clock_ = last_clock_ = clock_();
}

double Runtime::Now() const { return clock_(); }

void Runtime::ReportFailure(const char* what, const Object* target) {
  try {
    // Rethrows the exception being handled to learn its type. Call this only from inside a catch
    // block: a bare throw with no active exception terminates the process.
    throw;
  } catch (const std::exception& e) {
    Log::Error(std::string(what) + " of " + (target ? target->ToString() : std::string("host")) +
               " failed: " + e.what());
  } catch (...) {
    Log::Error(std::string(what) + " of " + (target ? target->ToString() : std::string("host")) +
               " failed with an unknown error");
  }
}

void Runtime::Step() {
  if (fixed_frame_time_) {
    Step(*fixed_frame_time_);
    return;
  }
  double now = Now();
  // A clock that steps backwards yields a zero-length frame.
  double dt = std::max(0.0, now - last_clock_);
  Step(dt);
}

void Runtime::Step(double dt) {
  if (dt < 0) dt = 0;
  double now = Now();
  last_clock_ = now;
  time_.frame_count_++;
  time_.unscaled_delta_time_ = static_cast<float>(dt);
  time_.unscaled_time_ += dt;
  time_.realtime_ = fixed_frame_time_ ? time_.realtime_ + dt : now - start_clock_;
  // The cap applies before scaling, and only to scaled time. With a maximum of 0.1 and a scale of
  // 0.5, a dt of 0.25 moves time_ by 0.05 but unscaled_time_ by 0.25.
  double scaled = std::min(dt, static_cast<double>(time_.maximum_delta_time_)) * time_.time_scale_;
  time_.delta_time_ = static_cast<float>(scaled);
  time_.time_ += scaled;

  // Input: posts from other threads and the platform side, then injected input.
  std::vector<std::function<void()>> posts;
  {
    std::lock_guard<std::mutex> lock(post_mu_);
    // Taking the list out under the lock lets the calls run without it, so a posted call may
    // itself Post without deadlock; that one runs next frame.
    posts.swap(posts_);
  }
  for (auto& p : posts) Guard("posted call", nullptr, p);
  input_.BeginFrame(static_cast<float>(dt));
  RunHooks(FramePhase::Input);

  // Fixed steps on scaled time; the tiny slack keeps frame == fixed step exact.
  fixed_accumulator_ += scaled;
  double fdt = time_.fixed_delta_time_;
  int steps = 0;
  // Bounds the catch-up work of one frame: a maximum of 0.1 and a fixed step of 0.02 give int(5.5)
  // = 5 steps.
  const int max_steps = std::max(1, static_cast<int>(time_.maximum_delta_time_ / fdt + 0.5));
  // With a step of 0.02, an accumulator of 0.05 runs two steps and carries 0.01 into the next
  // frame.
  while (fixed_accumulator_ + 1e-7 >= fdt && steps < max_steps) {
    fixed_accumulator_ -= fdt;
    ++steps;
    time_.fixed_time_ += fdt;
    time_.in_fixed_ = true;
    RunPendingStarts();
    RunBehaviours<&Component::FixedUpdate>(kFixedUpdate, "FixedUpdate");
    RunHooks(FramePhase::FixedStep);
    time_.in_fixed_ = false;
  }
  // When the cap is reached, backlog beyond one step is dropped, so slow frames do not pile up
  // ever more fixed steps.
  if (steps == max_steps) fixed_accumulator_ = std::min(fixed_accumulator_, fdt);

  // Runs again after the fixed steps, so components queued there, or in a frame with no fixed
  // step, get Start before their first Update.
  RunPendingStarts();
  RunBehaviours<&Component::Update>(kUpdate, "Update");
  RunHooks(FramePhase::Update);

  RunInvokes();
  routines_.RunFramePhase();
  RunHooks(FramePhase::Routines);

  RunBehaviours<&Component::LateUpdate>(kLateUpdate, "LateUpdate");
  RunHooks(FramePhase::LateUpdate);
  RunGuiPass();

  RunHooks(FramePhase::Render);

  routines_.RunEndOfFramePhase();
  RunHooks(FramePhase::EndOfFrame);

  // Destroys come after the callback passes, so an object given to Destroy this frame still takes
  // part in the rest of it.
  RunDestroys();
  scenes_->ApplyPendingLoads(time_.frame_count_);
  RunHooks(FramePhase::FrameEnd);
  CompactBehaviours();
  // Both open scenes, named here rather than listed: the frame makes no allocation of its own.
  for (Scene* s : {scenes_->GetActiveScene(), scenes_->GetSurviveScene()})
    if (s) s->Compact();
  while (!graveyard_.empty()) {
    auto dead = std::move(graveyard_);
    graveyard_.clear();
    dead.clear();
  }
}

void Runtime::RunGuiPass() {
  const std::vector<GuiEvent>& events =
      gui_.CollectEvents(input_, static_cast<float>(screen_.height()), time_.realtimeAsDouble());
  // OnGUI runs once per event, not once per frame: three events mean three passes over the
  // behaviours, each between BeginEvent and EndEvent.
  for (size_t i = 0; i < events.size(); ++i) {
    gui_.BeginEvent(events[i]);
    RunBehaviours<&Component::RunOnGUI>(kOnGUI, "OnGUI");
    gui_.EndEvent();
  }
}

int64_t Runtime::Run(const RunLimits& limits) {
  int64_t frames = 0;
  while (!quit_) {
    if (limits.frames && frames >= *limits.frames) break;
    // Counts unscaled time, so a time scale of zero cannot keep the loop from ending. The slack
    // absorbs rounding when many small steps add up to the limit.
    if (limits.seconds && time_.unscaled_time_ >= *limits.seconds - 1e-9) break;
    double start = Now();
    Step();
    ++frames;
    if (!fixed_frame_time_ && target_fps_ > 0) {
      // Sleeps off what is left of the frame: at 50 frames per second, a frame that took 0.008 s
      // sleeps 0.012 s. Fixed-time runs never sleep.
      double left = start + 1.0 / target_fps_ - Now();
      if (left > 0) std::this_thread::sleep_for(std::chrono::duration<double>(left));
    }
  }
  return frames;
}

namespace {
void ForEachComponent(const std::function<void(Component*)>& fn) {
  // Weak handles are gathered before any call, so a callback may create or destroy objects freely;
  // components destroyed on the way are skipped.
  std::vector<Ref<Component>> all;
  SceneObject::ForEachObject([&](SceneObject& o) {
    for (Component* c : o.GetAllComponents()) all.emplace_back(c);
    return true;
  });
  for (auto& c : all)
    if (c) fn(c.get());
}
}  // namespace

void Runtime::Quit() {
  quit_ = true;
  if (quit_sent_) return;
  // Set before the callbacks, so one that calls Quit again does not send the messages twice. Run
  // itself stops only at its next loop test, after the current frame completes.
  quit_sent_ = true;
  ForEachComponent([](Component* c) { Guard("OnApplicationQuit", c, [c] { c->OnApplicationQuit(); }); });
  if (quit_handler_) Guard("quit handler", nullptr, quit_handler_);
}

void Runtime::SetPaused(bool paused) {
  if (paused_ == paused) return;
  paused_ = paused;
  if (paused) input_.ResetInputAxes();
  ForEachComponent([paused](Component* c) {
    Guard("OnApplicationPause", c, [c, paused] { c->OnApplicationPause(paused); });
  });
}

void Runtime::SetFocus(bool focused) {
  ForEachComponent([focused](Component* c) {
    Guard("OnApplicationFocus", c, [c, focused] { c->OnApplicationFocus(focused); });
  });
}

int Runtime::AddHook(FramePhase phase, std::function<void()> fn) {
  int id = next_hook_id_++;
  hooks_.push_back({id, phase, std::move(fn)});
  return id;
}

void Runtime::RemoveHook(int id) {
  for (auto& h : hooks_)
    if (h.id == id) h.fn = nullptr;  // removed from the list after the pass
}

void Runtime::RunHooks(FramePhase phase) {
  // Hooks added during the pass wait for a later one. RemoveHook only empties the function, which
  // keeps these indices valid.
  size_t n = hooks_.size();
  for (size_t i = 0; i < n; ++i) {
    if (hooks_[i].phase != phase || !hooks_[i].fn) continue;
    auto fn = hooks_[i].fn;  // a hook may add hooks (reallocating the list)
    Guard("frame hook", nullptr, fn);
  }
  hooks_.erase(std::remove_if(hooks_.begin(), hooks_.end(), [](const Hook& h) { return !h.fn; }),
               hooks_.end());
}

void Runtime::Post(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(post_mu_);
  posts_.push_back(std::move(fn));
}

void Runtime::PostMessage(std::string objectName, std::string method, std::string arg) {
  Post([objectName = std::move(objectName), method = std::move(method), arg = std::move(arg)] {
    // The name is looked up when the post runs, not when it is sent, so an object created in
    // between can still receive the message.
    SceneObject* o = SceneObject::Find(objectName);
    if (!o) {
      Log::Warning("SendMessage: object " + objectName + " not found!");
      return;
    }
    o->SendMessage(method, MessageArg(arg));
  });
}

RoutineHandle Runtime::StartRoutine(Routine routine, std::string name) {
  if (!routine) return nullptr;
  return routines_.Start(nullptr, std::move(routine).ToStep(nullptr), std::move(name));
}

void Runtime::AddInvoke(Behaviour* target, std::string method, double delay, double rate) {
  if (!target || target->IsDestroyed()) return;
  // The delay counts in scaled time, and a negative one acts as zero. A negative rate marks a
  // single call. The raw pointer serves only as a key for comparison; calls go through the weak
  // handle.
  invokes_.push_back({Ref<Behaviour>(target), target, std::move(method),
                      time_.time_ + std::max(0.0, delay), rate});
}

void Runtime::CancelInvokes(const Behaviour* target, std::string_view method) {
  // Entries are only marked, because a method called by RunInvokes may cancel while that loop is
  // indexing the list. An empty method name matches all of the target's entries.
  for (auto& e : invokes_)
    if (e.key == target && (method.empty() || e.method == method)) e.cancelled = true;
}

bool Runtime::IsInvoking(const Behaviour* target, std::string_view method) const {
  for (auto& e : invokes_)
    if (!e.cancelled && e.key == target && e.target && (method.empty() || e.method == method))
      return true;
  return false;
}

void Runtime::RunInvokes() {
  size_t n = invokes_.size();
  for (size_t i = 0; i < n && i < invokes_.size(); ++i) {
    if (invokes_[i].cancelled) continue;
    Behaviour* b = invokes_[i].target.get();
    if (!b) {
      invokes_[i].cancelled = true;
      continue;
    }
    if (time_.time_ + 1e-6 < invokes_[i].due) continue;
    // Copied because the called method may add invokes and reallocate the list, which would leave
    // a reference dangling.
    std::string method = invokes_[i].method;
    // The entry is cancelled or rescheduled before the call, so the method may cancel its own
    // repeat and IsInvoking already shows the new state.
    if (invokes_[i].rate < 0) {
      invokes_[i].cancelled = true;
    } else {
      // A zero rate fires once per frame rather than looping.
      invokes_[i].due = std::max(invokes_[i].due + invokes_[i].rate, invokes_[i].rate > 0 ? 0.0 : time_.time_ + 1e-6);
    }
    bool answered = false;
    Guard("Invoke", b, [&] { answered = b->ReceiveMessage(method, MessageArg{}); });
    if (!answered && b && !b->IsDestroyed())
      Log::Error("Trying to Invoke method: " + b->ToString() + "." + method + " couldn't be called.");
  }
  invokes_.erase(std::remove_if(invokes_.begin(), invokes_.end(),
                                [](const InvokeEntry& e) { return e.cancelled; }),
                 invokes_.end());
}

void Runtime::QueueDestroy(Object* object, float delay) {
  // The delay runs on scaled time, as with invokes. The weak handle makes it harmless if the
  // object dies earlier by another route.
  if (delay > 0) timed_destroys_.push_back({Ref<Object>(object), time_.time_ + delay});
  else destroy_queue_.emplace_back(object);
}

void Runtime::Bury(std::unique_ptr<Object> object) {
  if (object) graveyard_.push_back(std::move(object));
}

void Runtime::RunDestroys() {
  for (auto it = timed_destroys_.begin(); it != timed_destroys_.end();) {
    if (!it->object) {
      it = timed_destroys_.erase(it);
    } else if (time_.time_ + 1e-6 >= it->due) {
      // Due objects join the ordinary queue and die in this same pass.
      destroy_queue_.push_back(it->object);
      it = timed_destroys_.erase(it);
    } else {
      ++it;
    }
  }
  // Destroys requested by OnDestroy callbacks are taken in the same pass.
  for (int round = 0; round < 16 && !destroy_queue_.empty(); ++round) {
    auto q = std::move(destroy_queue_);
    destroy_queue_.clear();
    for (auto& r : q)
      if (Object* o = r.get()) Object::DestroyImmediate(o);
  }
}

void Runtime::RegisterBehaviour(Component* c) {
  // SIZE_MAX means not listed, which makes repeated registration harmless.
  if (c->update_slot_ != SIZE_MAX) return;
  c->update_slot_ = behaviours_.size();
  // The skip bits and started flag are copied into the entry so that RunBehaviours can decide
  // without touching the component; later changes must be written to both.
  behaviours_.push_back({c, c->no_callbacks_, c->started_});
}

void Runtime::UnregisterBehaviour(Component* c) {
  if (c->update_slot_ == SIZE_MAX) return;
  // The slot is emptied instead of erased, since a pass may be walking the list and other
  // components store their own indices into it.
  behaviours_[c->update_slot_].component = nullptr;
  c->update_slot_ = SIZE_MAX;
  behaviours_dirty_ = true;
}

void Runtime::CompactBehaviours() {
  if (!behaviours_dirty_) return;
  behaviours_dirty_ = false;
  behaviours_.erase(std::remove_if(behaviours_.begin(), behaviours_.end(),
                                   [](const BehaviourEntry& e) { return e.component == nullptr; }),
                    behaviours_.end());
  // Erasing shifts the later entries, so each component gets its new index; a stale one would make
  // unregistering clear someone else's entry.
  for (size_t i = 0; i < behaviours_.size(); ++i) behaviours_[i].component->update_slot_ = i;
}

void Runtime::QueueStart(Component* c) {
  c->start_queued_ = true;
  pending_starts_.emplace_back(c);
}

void Runtime::RunPendingStarts() {
  // Starts may add components, which queue more starts: run until none is left.
  for (int round = 0; round < 64 && !pending_starts_.empty(); ++round) {
    auto q = std::move(pending_starts_);
    pending_starts_.clear();
    for (auto& r : q) {
      Component* c = r.get();
      if (!c) continue;
      c->start_queued_ = false;
      // A component not enabled at this point leaves the queue without starting; with
      // start_queued_ cleared it can be queued again later.
      if (c->started_ || !c->enabled_called_) continue;
      // Marked before the call, so a Start that throws is reported once and not retried.
      c->started_ = true;
      if (c->update_slot_ != SIZE_MAX) behaviours_[c->update_slot_].started = true;
      Guard("Start", c, [c] { c->Start(); });
    }
  }
}

// Listed behaviours are the enabled ones (OnEnable ran, OnDisable did not); those added during the
// pass wait for the next one. The list entry alone decides whether a behaviour is called, so
// the ones without a callback for this phase cost no visit to their memory.
template <void (Component::*Callback)()>
void Runtime::RunBehaviours(PhaseBit phase, const char* what) {
  const size_t n = behaviours_.size();
  // Memory is fetched ahead of the calls: the behaviour eight calls on, and the object of the
  // one four calls on (whose own memory has arrived by then).
  auto wanted = [&](size_t j) -> Component* {
    if (j >= n) return nullptr;
    const BehaviourEntry& e = behaviours_[j];
    return e.component && e.started && !(e.skip & phase) ? e.component : nullptr;
  };
  for (size_t i = 0; i < n; ++i) {
    // Fetches three 64-byte steps of the component. Entries that will be skipped return null from
    // wanted and cost no fetch.
    if (Component* far = wanted(i + 8)) {
      const char* p = reinterpret_cast<const char*>(far);
      __builtin_prefetch(p);
      __builtin_prefetch(p + 64);
      __builtin_prefetch(p + 128);
    }
    if (Component* near = wanted(i + 4)) {
      if (const char* p = reinterpret_cast<const char*>(near->owner_)) {
        __builtin_prefetch(p);
        __builtin_prefetch(p + 64);
        __builtin_prefetch(p + 128);
      }
    }
    const BehaviourEntry& e = behaviours_[i];
    Component* c = e.component;
    if (!c || !e.started || (e.skip & phase)) continue;
    default_ran_ = false;
    try {
      (c->*Callback)();
    } catch (...) {
      ReportFailure(what, c);
    }
    // The callback may have grown the list: index it again.
    if (default_ran_) {
      behaviours_[i].skip |= phase;
      // Kept on the component as well, so the skip survives disabling and enabling:
      // RegisterBehaviour copies it into the new entry.
      c->no_callbacks_ |= phase;
    }
  }
}

}  // namespace engine
