/*
 * Runs the life of tweens: a Manager stores them in slots, Update advances each through Goto, and
 * Goto turns elapsed time into a loop and a position, applies the value and then fires the events.
 * A Sequence is a tween whose value is time, which it passes on to its children through their own
 * Goto. Handles find their tween by slot and generation. Callbacks may create or kill tweens at
 * any point, so work that can run them is wrapped in Busy, and freeing and list changes wait until
 * the outermost Busy ends.
 */
#include "engine/tween/tween.h"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/io/log.h"

namespace engine::tween {

namespace {

void Guarded(const Callback& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    Log::Error(std::string("tween callback failed: ") + e.what());
  } catch (...) {
    Log::Error("tween callback failed: unknown error");
  }
}

}  // namespace

// Counts nested operations. While the count is above zero, new tweens go to added_ and killed ones
// stay allocated in the graveyard, so a Tween pointer held across a callback remains valid.
class Manager::Busy {
 public:
  explicit Busy(Manager* m) : m_(m) { ++m_->busy_; }
  ~Busy() {
    if (--m_->busy_ == 0) m_->Flush();
  }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  Manager* m_;
};

// ---- Tween ----

float Tween::FullDuration() const { return delay_ + LoopDuration() * static_cast<float>(loops_ < 1 ? 1 : loops_); }

float Tween::EasedAt(float position, int loop) const {
  const float d = LoopDuration();
  float t = d > 0 ? position / d : 1.0f;
  if (loop_type_ == LoopType::Yoyo && (loop & 1)) t = 1 - t;
  return Evaluate(ease_, t);
}

void Tween::FireSet(Event e) {
  if (!(*events_)[static_cast<int>(e)]) return;
  // A copy of the handle keeps the function alive should it replace itself.
  std::shared_ptr<Callback> cb = (*events_)[static_cast<int>(e)];
  if (cb && *cb) Guarded(*cb);
}

// Moves to an absolute time that includes the delay. With delay 1, duration 2 and 3 loops, elapsed
// 4.5 gives te = 3.5, so loop 1 at position 1.5. The value is applied before any Update,
// StepComplete or Complete callback sees the tween.
void Tween::Goto(float elapsed) {
  if (TargetGone()) {
    // A nested tween is left alone here, since its sequence still holds a pointer to it and kills
    // it along with itself.
    if (!parent_) manager_->Kill(this, false);
    return;
  }
  elapsed_ = elapsed;
  if (elapsed < delay_) return;
  if (!started_) {
    // Stays set through rewinds and sequence loops, so the start values are read once and Start
    // fires once.
    started_ = true;
    Startup();
    Fire(Event::Start);
    if (killed_) return;
  }
  const float d = LoopDuration();
  const float te = elapsed - delay_;
  int loop = 0;
  float pos = 0;
  bool done = false;
  if (loops_ < 0) {
    if (d <= 0) {
      loop = completed_loops_ + 1;  // a loop of no length ends at every step
    } else {
      const float l = te / d;
      // Converting a float beyond the int range is undefined, so the loop number is capped.
      loop = l < 1e9f ? static_cast<int>(l) : 1000000000;
      pos = std::max(0.0f, te - static_cast<float>(loop) * d);
    }
  } else if (d <= 0 || te >= d * static_cast<float>(loops_)) {
    done = true;
    // Finishing means standing at the end of the last loop. With 2 yoyo loops that is loop 1,
    // where t = 1 flips to 0 and the value ends at its start.
    loop = loops_ - 1;
    pos = d;
  } else {
    // The division can round up to loops_ although te is still below the total, hence the limit.
    loop = std::min(static_cast<int>(std::floor(te / d)), loops_ - 1);
    pos = std::max(0.0f, te - static_cast<float>(loop) * d);
  }
  const int finished = done ? loops_ : loop;
  // One long step can pass several loops: with duration 1, going from 0.5 to 3.2 fires
  // StepComplete three times.
  const int steps = finished - completed_loops_;
  float t = d > 0 ? pos / d : 1.0f;
  if (loop_type_ == LoopType::Yoyo && (loop & 1)) t = 1 - t;
  ApplyAt(pos, loop, Evaluate(ease_, t));
  completed_loops_ = finished;
  Fire(Event::Update);
  for (int i = 0; i < steps && !killed_; ++i) Fire(Event::StepComplete);
  // An Update or StepComplete callback may itself have completed the tween; checking complete_
  // keeps Complete from firing twice.
  if (killed_ || !done || complete_) return;
  complete_ = true;
  Fire(Event::Complete);
  if (!killed_ && auto_kill_ && !parent_) manager_->Kill(this, true);
}

bool Tween::ResetToStart() {
  if (TargetGone()) {
    manager_->Kill(this, false);
    return false;
  }
  if (started_) ResetValues();
  elapsed_ = 0;
  completed_loops_ = 0;
  complete_ = false;
  return true;
}

// ---- Sequence ----

bool Sequence::Add(Tween* t, float at) {
  // The child's full duration is taken now, so a delay or loop count set on it later does not
  // lengthen the sequence. Inserting 3 seconds at 1 into a length of 2 gives 4. duration_ has to
  // follow length_ because Goto reads duration_.
  items_.push_back(Item{at, t, {}, false});
  length_ = std::max(length_, at + t->FullDuration());
  duration_ = length_;
  last_insert_ = at;
  return true;
}

void Sequence::MoveTo(float p) {
  for (size_t i = 0; i < items_.size() && !killed(); ++i) {
    Item& it = items_[i];
    if (p < it.start) continue;
    if (!it.tween) {
      if (!it.fired) {
        it.fired = true;
        if (it.call) {
          // The callback may append to this sequence and so move items_, which would destroy the
          // function while it runs; the copy prevents that.
          Callback call = it.call;
          Guarded(call);
        }
      }
      continue;
    }
    Tween* c = it.tween;
    if (c->complete_) continue;
    c->Goto(std::min(p - it.start, c->FullDuration()));
  }
  position_ = p;
}

void Sequence::ResetItems() {
  // Goes backwards so that when several children change one property, the earliest added writes
  // its start value last.
  for (size_t i = items_.size(); i-- > 0;) {
    Item& it = items_[i];
    it.fired = false;
    Tween* c = it.tween;
    if (!c) continue;
    if (c->started_ && !c->TargetGone()) c->ResetValues();
    c->elapsed_ = 0;
    c->completed_loops_ = 0;
    c->complete_ = false;
  }
  position_ = 0;
}

void Sequence::ApplyAt(float position, int loop, float eased) {
  // Every loop passed is played to its end before the reset, so no child or callback is skipped.
  // Landing in loop 2 from loop 0 plays two whole passes and then the remainder.
  while (loop_ < loop && !killed()) {
    MoveTo(length_);
    ResetItems();
    ++loop_;
  }
  if (killed()) return;
  // Eases beyond the ends (back, elastic) hold at them: a sequence only moves forward.
  const float at = ease() == Ease::Linear ? position : std::clamp(eased, 0.0f, 1.0f) * length_;
  MoveTo(std::max(at, position_));
}

void Sequence::ResetValues() {
  ResetItems();
  loop_ = 0;
}

// ---- TweenRef ----

Tween* TweenRef::get() const {
  Manager* m = manager();
  return m ? m->Resolve(slot_, generation_) : nullptr;
}

bool TweenRef::IsSequence() const {
  Tween* t = get();
  return t && t->isSequence();
}

TweenRef& TweenRef::SetEase(Ease e) {
  if (Tween* t = get()) t->ease_ = e == Ease::Unset ? manager()->defaults.ease : e;
  return *this;
}

TweenRef& TweenRef::SetDelay(float seconds) {
  if (Tween* t = get()) t->delay_ = seconds > 0 ? seconds : 0;
  return *this;
}

TweenRef& TweenRef::SetLoops(int loops, LoopType type) {
  if (Tween* t = get()) {
    t->loops_ = loops == 0 ? 1 : (loops < 0 ? -1 : loops);
    t->loop_type_ = t->isSequence() ? LoopType::Restart : type;
  }
  return *this;
}

TweenRef& TweenRef::SetAutoKill(bool on) {
  if (Tween* t = get()) t->auto_kill_ = on;
  return *this;
}

TweenRef& TweenRef::SetUpdate(UpdateType type, bool timeScaleIndependent) {
  if (Tween* t = get()) {
    t->update_type_ = type;
    t->independent_ = timeScaleIndependent;
  }
  return *this;
}

TweenRef& TweenRef::SetTarget(Object* target) {
  // has_target_ tells a tween without a target from one whose target is gone; only the second is
  // killed. Null removes the target.
  if (Tween* t = get()) {
    t->target_ = Ref<Object>(target);
    t->has_target_ = target != nullptr;
  }
  return *this;
}

TweenRef& TweenRef::From() {
  if (Tween* t = get())
    if (!t->isSequence() && !t->started_) t->from_ = true;
  return *this;
}

TweenRef& TweenRef::On(Event e, Callback fn) {
  if (Tween* t = get()) {
    if (!t->events_) t->events_ = std::make_unique<std::array<std::shared_ptr<Callback>, kEventCount>>();
    (*t->events_)[static_cast<int>(e)] = fn ? std::make_shared<Callback>(std::move(fn)) : nullptr;
  }
  return *this;
}

void TweenRef::Play() {
  Tween* t = get();
  if (!t || t->parent_ || t->complete_ || t->playing_) return;
  Manager::Busy busy(manager());
  t->playing_ = true;
  // Play fires here, so the first update must not fire it again.
  t->play_event_pending_ = false;
  t->Fire(Event::Play);
}

void TweenRef::Pause() {
  Tween* t = get();
  if (!t || t->parent_ || t->complete_ || !t->playing_) return;
  Manager::Busy busy(manager());
  t->playing_ = false;
  t->Fire(Event::Pause);
}

void TweenRef::Complete() {
  Tween* t = get();
  if (!t || t->parent_ || t->complete_ || t->loops_ < 0) return;
  Manager::Busy busy(manager());
  t->Goto(t->FullDuration());
}

void TweenRef::Rewind() {
  Tween* t = get();
  if (!t || t->parent_) return;
  Manager::Busy busy(manager());
  if (!t->ResetToStart()) return;
  t->playing_ = false;
  t->Fire(Event::Rewind);
}

void TweenRef::Restart() {
  Tween* t = get();
  if (!t || t->parent_) return;
  Manager::Busy busy(manager());
  // A completed tween still counts as playing, so clearing complete_ is enough to set it going
  // again, without a Play event.
  if (!t->ResetToStart() || t->playing_) return;
  t->playing_ = true;
  t->play_event_pending_ = false;
  t->Fire(Event::Play);
}

void TweenRef::Kill(bool complete) {
  Tween* t = get();
  if (!t || t->parent_) return;
  Manager::Busy busy(manager());
  if (complete && !t->complete_ && t->loops_ >= 0) t->Goto(t->FullDuration());
  if (!t->killed_) manager()->Kill(t, true);
}

bool TweenRef::IsPlaying() const {
  Tween* t = get();
  return t && t->isPlaying();
}

bool TweenRef::IsComplete() const {
  Tween* t = get();
  return t && t->isComplete();
}

namespace {
// The sequence that can take `other`, or null.
Sequence* Receiver(Tween* self, Tween* other) {
  if (!self || !self->isSequence() || !other || other == self || other->nested()) return nullptr;
  return static_cast<Sequence*>(self);
}
bool IsAncestor(const Tween* maybe, const Sequence* of);
}  // namespace

bool TweenRef::Append(const TweenRef& other) {
  Tween* o = other.get();
  Sequence* s = Receiver(get(), o);
  // Nesting an ancestor would make a loop of parents. All checks come before Nest, so a refused
  // call changes neither tween.
  if (!s || IsAncestor(o, s)) return false;
  manager()->Nest(o);
  o->parent_ = s;
  return s->Add(o, s->length_);
}

bool TweenRef::Join(const TweenRef& other) {
  Tween* o = other.get();
  Sequence* s = Receiver(get(), o);
  if (!s || IsAncestor(o, s)) return false;
  manager()->Nest(o);
  o->parent_ = s;
  return s->Add(o, s->last_insert_);
}

bool TweenRef::Insert(float at, const TweenRef& other) {
  Tween* o = other.get();
  Sequence* s = Receiver(get(), o);
  if (!s || IsAncestor(o, s)) return false;
  manager()->Nest(o);
  o->parent_ = s;
  return s->Add(o, at > 0 ? at : 0);
}

bool TweenRef::AppendInterval(float seconds) {
  Tween* t = get();
  if (!t || !t->isSequence()) return false;
  auto* s = static_cast<Sequence*>(t);
  // last_insert_ stays put, so a Join after an interval still starts with the last tween added,
  // not after the pause.
  s->length_ += seconds > 0 ? seconds : 0;
  s->duration_ = s->length_;
  return true;
}

bool TweenRef::AppendCallback(Callback fn) {
  Tween* t = get();
  if (!t || !t->isSequence()) return false;
  auto* s = static_cast<Sequence*>(t);
  s->items_.push_back(Sequence::Item{s->length_, nullptr, std::move(fn), false});
  return true;
}

namespace {
bool IsAncestor(const Tween* maybe, const Sequence* of) {
  for (const Tween* p = of; p; p = p->parent()) if (p == maybe) return true;
  return false;
}
}  // namespace

// ---- Manager ----

Manager::Manager() : cell_(std::make_shared<Manager*>(this)) {}

// Handles share the cell and read null from now on. This runs before the slots are destroyed, so
// handles captured by callbacks are already inert when those callbacks go.
Manager::~Manager() { *cell_ = nullptr; }

TweenRef Manager::RefOf(const Tween* t) const {
  TweenRef r;
  r.cell_ = cell_;
  r.slot_ = t->slot_;
  r.generation_ = slots_[t->slot_].generation;
  return r;
}

TweenRef Manager::Add(std::unique_ptr<Tween> tween, float duration, Object* target) {
  Tween* t = tween.get();
  t->manager_ = this;
  t->duration_ = duration > 0 ? duration : 0;
  t->ease_ = defaults.ease;
  t->update_type_ = defaults.updateType;
  t->independent_ = defaults.timeScaleIndependent;
  t->auto_kill_ = defaults.autoKill;
  t->loop_type_ = defaults.loopType;
  if (target) {
    t->target_ = Ref<Object>(target);
    t->has_target_ = true;
  }
  uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    slot = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  t->slot_ = slot;
  slots_[slot].tween = std::move(tween);
  ++alive_;
  t->in_active_ = true;
  (busy_ ? added_ : active_).push_back(slot);
  return RefOf(t);
}

TweenRef Manager::NewSequence() {
  TweenRef r = Add(std::unique_ptr<Tween>(new Sequence()), 0);
  r.get()->ease_ = Ease::Linear;  // a sequence keeps its elements' timing unless told otherwise
  return r;
}

// A killed tween is hidden from handles at once, even while it waits in the graveyard. The
// generation check rejects handles to an earlier user of the slot.
Tween* Manager::Resolve(uint32_t slot, uint32_t generation) const {
  if (slot >= slots_.size() || slots_[slot].generation != generation) return nullptr;
  Tween* t = slots_[slot].tween.get();
  return t && !t->killed_ ? t : nullptr;
}

void Manager::Nest(Tween* child) {
  stale_ = true;
  child->elapsed_ = 0;
  child->completed_loops_ = 0;
  child->complete_ = false;
  if (child->loops_ < 0) child->loops_ = 1;  // a sequence has an end
}

void Manager::Update(UpdateType phase, float dt, float unscaledDt) {
  if (!released_.empty() || stale_) Compact();
  Busy busy(this);
  // Tweens created by callbacks go to added_, so the count holds for the whole pass. The slot is
  // looked up afresh each time because slots_ may grow.
  const size_t n = active_.size();
  for (size_t i = 0; i < n; ++i) {
    Tween* t = slots_[active_[i]].tween.get();
    if (!t || t->killed_ || t->parent_ || t->update_type_ != phase) continue;
    // Comes before the playing check so that paused and completed tweens are also killed once
    // their target is gone.
    if (t->TargetGone()) {
      Kill(t, false);
      continue;
    }
    if (!t->playing_ || t->complete_) continue;
    if (t->play_event_pending_) {
      t->play_event_pending_ = false;
      t->Fire(Event::Play);
      if (t->killed_) continue;
    }
    t->Goto(t->elapsed_ + (t->independent_ ? unscaledDt : dt));
  }
}

void Manager::Kill(Tween* t, bool fireEvent) {
  if (t->killed_) return;
  Busy busy(this);
  // Set before the children and the Kill event, so a callback that kills the same tween again
  // returns at once.
  t->killed_ = true;
  if (t->isSequence())
    for (auto& it : static_cast<Sequence*>(t)->items_)
      if (it.tween) Kill(it.tween, false);
  if (fireEvent) t->Fire(Event::Kill);
  graveyard_.push_back(t);
}

void Manager::KillAll() {
  Busy busy(this);
  // No Kill events fire here, so no callback can grow slots_ during the loop. Nested tweens go
  // with their sequence.
  for (auto& s : slots_)
    if (s.tween && !s.tween->killed_ && !s.tween->parent_) Kill(s.tween.get(), false);
}

void Manager::Flush() {
  if (!graveyard_.empty()) {
    ++busy_;  // destructors of callbacks may release script handles; nothing may free meanwhile
    std::vector<Tween*> dead;
    // Kills made by the destructors below land in the emptied graveyard_ instead of changing the
    // list being walked.
    dead.swap(graveyard_);
    for (Tween* t : dead) {
      Slot& s = slots_[t->slot_];
      ++s.generation;
      // Reused only after the active list dropped its entry (Compact).
      released_.push_back(t->slot_);
      --alive_;
      s.tween.reset();
    }
    dead.clear();
    if (graveyard_.empty()) graveyard_.swap(dead);  // keep the capacity
    --busy_;
  }
  // New tweens must be listed right away, while released slots can wait for the next Update unless
  // many pile up: with 1000 active entries, more than 564.
  if (!added_.empty() || released_.size() > active_.size() / 2 + 64) Compact();
}

void Manager::Compact() {
  stale_ = false;
  auto gone = [this](uint32_t slot) {
    Tween* t = slots_[slot].tween.get();
    if (t && !t->killed_ && !t->parent_) return false;
    if (t) t->in_active_ = false;
    return true;
  };
  // Old entries must leave active_ before their slots become free. A slot reused too early would
  // be listed twice, and its new tween would advance twice per update.
  active_.erase(std::remove_if(active_.begin(), active_.end(), gone), active_.end());
  for (uint32_t slot : added_)
    if (!gone(slot)) active_.push_back(slot);
  added_.clear();
  free_.insert(free_.end(), released_.begin(), released_.end());
  released_.clear();
}

// Both lists may still hold killed or nested tweens, so each entry is checked. Paused and
// completed tweens count until they are killed.
int Manager::activeCount() const {
  int n = 0;
  for (uint32_t slot : active_) {
    const Tween* t = slots_[slot].tween.get();
    if (t && !t->killed_ && !t->parent_) ++n;
  }
  for (uint32_t slot : added_) {
    const Tween* t = slots_[slot].tween.get();
    if (t && !t->killed_ && !t->parent_) ++n;
  }
  return n;
}

}  // namespace engine::tween
