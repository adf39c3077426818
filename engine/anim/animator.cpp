/*
 * Keeps the playing clock of one animator layer, with named boolean flags beside it. Play picks a
 * state and sets the normalized time; Update moves that time on and sends the messages of the
 * events it passed. The playing state is held as an index and read through Current(), which gives
 * null when the index fits no state.
 */
#include "engine/anim/animator.h"

#include <cmath>
#include <stdexcept>

#include "engine/core/runtime.h"

namespace engine {

bool Animator::HasState(const std::string& name) const {
  for (const AnimatorState& s : states)
    if (s.name == name) return true;
  return false;
}

const AnimatorState* Animator::Current() const {
  if (current_ < 0 || current_ >= static_cast<int>(states.size())) return nullptr;
  return &states[static_cast<size_t>(current_)];
}

void Animator::SetBool(std::string_view name, bool value) {
  for (auto& [n, v] : bools_)
    if (n == name) {
      v = value;
      return;
    }
  bools_.emplace_back(std::string(name), value);
}

bool Animator::GetBool(std::string_view name) const {
  for (const auto& [n, v] : bools_)
    if (n == name) return v;
  return false;
}

std::string_view Animator::currentStateName() const {
  const AnimatorState* s = Current();
  return s ? std::string_view(s->name) : std::string_view();
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
  if (layer != 0) throw std::out_of_range("animator has no layer " + std::to_string(layer));
  const AnimatorState* s = Current();
  if (!s) throw std::out_of_range("animator has no state");
  return {s->name, normalized_, s->length, s->loop};
}

void Animator::Play(const std::string& state, int layer, float normalizedTime) {
  if (layer != 0 && layer != -1) throw std::out_of_range("animator has no layer " + std::to_string(layer));
  if (!state.empty()) {
    int found = -1;
    // The scan runs to the end, so among states of equal name the last one is played.
    for (size_t i = 0; i < states.size(); ++i)
      if (states[i].name == state) found = static_cast<int>(i);
    if (found < 0) throw std::out_of_range("animator has no state \"" + state + "\"");
    current_ = found;
  } else if (!Current()) {
    throw std::out_of_range("animator has no state");
  }
  normalized_ = normalizedTime;
}

void Animator::Update() {
  const AnimatorState* s = Current();
  if (!s) return;
  const float before = normalized_;
  // A 2 second state at speed 1 gains 0.25 in a 0.5 second frame. Without a positive length a
  // whole cycle passes each frame, whatever the speed.
  const float step = s->length > 0 ? Runtime::Get().time().deltaTime() * speed / s->length : 1.0f;
  normalized_ += step;
  if (step <= 0 || s->events.empty()) return;
  // Events whose time lies in (before, now], cycle by cycle for a looping state. The handle is
  // taken only here: most states have no events, and a handle costs each animator each frame.
  Ref<Animator> self(this);
  const float firstCycle = std::floor(before);
  const float lastCycle = s->loop ? std::floor(normalized_) : 0.0f;
  // Going from 0.9 to 1.2 in a loop checks cycles 0 and 1: an event at 0.1 is skipped as 0.1 and
  // sent as 1.1. Without looping only cycle 0 is checked.
  for (float c = s->loop ? firstCycle : 0.0f; c <= lastCycle; c += 1) {
    for (size_t i = 0; i < s->events.size(); ++i) {
      const float t = c + s->events[i].normalizedTime;
      if (t > before && t <= normalized_) {
        // A copy, because the receiver may change or destroy the states during the send.
        const std::string message = s->events[i].message;
        if (sceneObject()) sceneObject()->SendMessage(message, {}, SendMessageOptions::DontRequireReceiver);
        // The handle is tested first, since Current() reads the animator's own members.
        if (!self || Current() != s) return;  // destroyed or replayed by the receiver
      }
    }
  }
}

// The clone gets the flags but not the clock, so it begins at the entry state at time 0.
std::unique_ptr<Component> Animator::Clone() const {
  auto c = std::make_unique<Animator>();
  c->states = states;
  c->clips = clips;
  c->speed = speed;
  c->bools_ = bools_;
  return c;
}

}  // namespace engine
