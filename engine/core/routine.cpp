/*
 * Drives routines across frames through one list of RoutineState records. A coroutine is wrapped
 * into a step function, so the scheduler handles both kinds alike: Resume calls the step, stores
 * the Wait it returns, and the frame passes call Resume again when that wait is over. Finish ends
 * a routine and directly resumes those waiting for it. Steps can start, stop or finish other
 * routines while a pass is under way, so the loops work on indices or copied handles, and finished
 * records stay listed until RunFramePhase or Clear removes them.
 */
#include "engine/core/routine.h"

#include <algorithm>

#include "engine/core/behaviour.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/io/log.h"

namespace engine {

Routine& Routine::operator=(Routine&& o) noexcept {
  if (this != &o) {
    if (h_) h_.destroy();
    h_ = std::exchange(o.h_, {});
  }
  return *this;
}

Routine::~Routine() {
  if (h_) h_.destroy();
}

Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(Routine child) {
  RoutineHandle h;
  // Start runs the child's first step right here, before the parent suspends. A child that
  // finishes at once therefore costs the parent no frame: Resume sees done_ and loops.
  if (child) h = Runtime::Get().routines().Start(owner, std::move(child).ToStep(owner));
  return {this, h ? Wait::For(std::move(h)) : Wait::NextFrame()};
}

RoutineStep Routine::ToStep(Behaviour* owner) && {
  struct Frame {
    std::coroutine_handle<promise_type> h;
    ~Frame() {
      if (h) h.destroy();
    }
  };
  // std::function needs a copyable target, while a coroutine handle must be destroyed exactly
  // once. Copies of the step share this Frame, and the last one destroys the coroutine.
  auto frame = std::make_shared<Frame>();
  frame->h = std::exchange(h_, {});
  frame->h.promise().owner = owner;
  return [frame]() -> std::optional<Wait> {
    auto h = frame->h;
    if (!h || h.done()) return std::nullopt;
    h.resume();
    // The coroutine suspends at its end instead of freeing itself, so its promise can still be
    // read here. Rethrowing hands the error to Resume, which logs it and ends the routine.
    if (auto e = std::exchange(h.promise().error, nullptr)) std::rethrow_exception(e);
    if (h.done()) return std::nullopt;
    return std::move(h.promise().pending);
  };
}

Behaviour* RoutineState::owner() const { return owner_.get(); }

RoutineHandle RoutineScheduler::Start(Behaviour* owner, RoutineStep step, std::string name) {
  auto r = std::make_shared<RoutineState>();
  r->name_ = std::move(name);
  r->step_ = std::move(step);
  r->owner_ = Ref<Behaviour>(owner);
  r->owner_key_ = owner;
  // Listed before its first step runs, so StopOwner called from inside that step finds it. The
  // returned handle may already be done.
  routines_.push_back(r);
  Resume(r);
  return r;
}

void RoutineScheduler::Stop(const RoutineHandle& r) {
  if (r && !r->done_) Finish(r, true);
}

void RoutineScheduler::StopOwner(const Behaviour* owner) {
  if (!owner) return;
  // Finish can resume waiters, which may start routines and reallocate routines_. Collecting the
  // hits first keeps that away from the loop.
  std::vector<RoutineHandle> hit;
  for (auto& r : routines_)
    if (!r->done_ && r->owner_key_ == owner) hit.push_back(r);
  for (auto& r : hit) Finish(r, true);
}

void RoutineScheduler::StopOwner(const Behaviour* owner, std::string_view name) {
  std::vector<RoutineHandle> hit;
  for (auto& r : routines_)
    if (!r->done_ && r->owner_key_ == owner && r->name_ == name) hit.push_back(r);
  for (auto& r : hit) Finish(r, true);
}

size_t RoutineScheduler::ActiveCount() const {
  size_t n = 0;
  for (auto& r : routines_) n += !r->done_;
  return n;
}

void RoutineScheduler::Finish(const RoutineHandle& r, bool stopped) {
  if (r->done_) return;
  // Set before waiters are resumed, so a nested Finish on the same routine returns at once. A
  // stopped routine wakes its waiters just as a completed one does.
  r->done_ = true;
  r->stopped_ = stopped;
  // The step (and a coroutine frame) cannot be released while it is running.
  if (!r->running_) r->step_ = nullptr;
  std::vector<RoutineHandle> waiters;
  for (auto& w : routines_)
    if (!w->done_ && w->wait_.kind == Wait::Kind::Routine && w->wait_.routine == r) waiters.push_back(w);
  for (auto& w : waiters) Resume(w);
}

void RoutineScheduler::Resume(const RoutineHandle& r) {
  Runtime& rt = Runtime::Get();
  for (;;) {
    if (r->done_ || r->running_) return;
    if (r->owner_key_) {
      Behaviour* b = r->owner_.get();
      // An inactive owner ends the routine rather than pausing it, and reactivation does not bring
      // it back. Routines without an owner skip this test.
      if (!b || !b->sceneObject() || !b->sceneObject()->activeInHierarchy()) {
        Finish(r, true);
        return;
      }
    }
    r->running_ = true;
    r->wait_ = Wait{};
    std::optional<Wait> next;
    try {
      next = r->step_();
    } catch (const std::exception& e) {
      Log::Error("Routine " + (r->name_.empty() ? std::string() : "\"" + r->name_ + "\" ") +
                 "failed: " + e.what());
      next.reset();
    } catch (...) {
      Log::Error("Routine " + (r->name_.empty() ? std::string() : "\"" + r->name_ + "\" ") +
                 "failed with an unknown error");
      next.reset();
    }
    r->running_ = false;
    if (r->done_) {  // stopped from inside its own step
      r->step_ = nullptr;
      return;
    }
    if (!next) {
      Finish(r, false);
      return;
    }
    r->wait_ = std::move(*next);
    int64_t frame = rt.time().frameCount();
    // Timed and next-frame waits need a later frame than this one: Seconds(0) begun in frame 10
    // resumes in frame 11 at the earliest.
    r->wait_frame_ = frame;
    switch (r->wait_.kind) {
      case Wait::Kind::Seconds: r->deadline_ = rt.time().timeAsDouble() + r->wait_.seconds; break;
      case Wait::Kind::RealSeconds: r->deadline_ = rt.time().realtimeAsDouble() + r->wait_.seconds; break;
      case Wait::Kind::EndOfFrame:
        // Asked for during the end-of-frame pass: the next frame's end.
        if (in_end_of_frame_) r->wait_frame_ = frame + 1;
        break;
      case Wait::Kind::Routine:
        if (!r->wait_.routine) r->wait_ = Wait::NextFrame();
        else if (r->wait_.routine->done_) continue;  // already finished: go on at once
        break;
      default: break;
    }
    return;
  }
}

bool RoutineScheduler::Due(const RoutineState& r) const {
  Runtime& rt = Runtime::Get();
  int64_t frame = rt.time().frameCount();
  switch (r.wait_.kind) {
    case Wait::Kind::NextFrame: return frame > r.wait_frame_;
    case Wait::Kind::Seconds: return frame > r.wait_frame_ && rt.time().timeAsDouble() >= r.deadline_ - 1e-6;
    case Wait::Kind::RealSeconds:
      return frame > r.wait_frame_ && rt.time().realtimeAsDouble() >= r.deadline_ - 1e-6;
    case Wait::Kind::EndOfFrame: return false;
    case Wait::Kind::Routine: return !r.wait_.routine || r.wait_.routine->done_;
    // No frame check here, so a predicate set during Update can already pass in the same frame. A
    // missing or throwing one counts as met, which keeps the routine from waiting forever.
    case Wait::Kind::Until: {
      if (!r.wait_.until) return true;
      bool ok = false;
      try {
        ok = r.wait_.until();
      } catch (const std::exception& e) {
        Log::Error("Routine wait failed: " + std::string(e.what()));
        ok = true;
      }
      return ok;
    }
  }
  return false;
}

void RoutineScheduler::RunFramePhase() {
  // Routines started during the pass lie beyond n and have already had their first step. The
  // second bound covers a list that shrinks meanwhile.
  size_t n = routines_.size();
  for (size_t i = 0; i < n && i < routines_.size(); ++i) {
    // A copied handle keeps the record alive even if the step makes routines_ reallocate.
    RoutineHandle r = routines_[i];
    if (r->done_ || r->running_) continue;
    if (r->owner_key_ && !r->owner_) {  // owner destroyed
      Finish(r, true);
      continue;
    }
    if (Due(*r)) Resume(r);
  }
  routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                 [](const RoutineHandle& r) { return r->done_ && !r->running_; }),
                  routines_.end());
}

void RoutineScheduler::RunEndOfFramePhase() {
  in_end_of_frame_ = true;
  int64_t frame = Runtime::Get().time().frameCount();
  size_t n = routines_.size();
  for (size_t i = 0; i < n && i < routines_.size(); ++i) {
    RoutineHandle r = routines_[i];
    if (r->done_ || r->running_) continue;
    if (r->wait_.kind == Wait::Kind::EndOfFrame && frame >= r->wait_frame_) Resume(r);
  }
  in_end_of_frame_ = false;
}

void RoutineScheduler::Clear() {
  // Works on a copy because Finish may resume waiters that add to the list.
  auto all = routines_;
  for (auto& r : all) Finish(r, true);
  routines_.clear();
}

}  // namespace engine
