/*
 * Tracks the playing clip as an index into states, which Play sets and Update advances each frame.
 */
#include "engine/anim/animation.h"

#include "engine/core/runtime.h"

namespace engine {

AnimationState* Animation::GetState(std::string_view name) {
  // With duplicate names the first wins. The pointer is valid only until states is resized.
  for (AnimationState& s : states)
    if (s.name == name) return &s;
  return nullptr;
}

bool Animation::Play(std::string_view name) {
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == name) {
      playing_ = static_cast<int>(i);
      states[i].time = 0;
      return true;
    }
  return false;
}

bool Animation::IsPlaying(std::string_view name) const {
  return playing_ >= 0 && size_t(playing_) < states.size() && states[size_t(playing_)].name == name;
}

void Animation::Update() {
  // states is public and may have shrunk since Play, so a stale index ends playback.
  if (playing_ < 0 || size_t(playing_) >= states.size()) {
    playing_ = -1;
    return;
  }
  AnimationState& s = states[size_t(playing_)];
  s.time += Runtime::Get().time().deltaTime() * s.speed;
  // A looping clip's time is not wrapped and grows past its length.
  if (!s.loop && s.time >= s.length) playing_ = -1;
}

std::unique_ptr<Component> Animation::Clone() const {
  auto c = std::make_unique<Animation>();
  c->states = states;
  c->playing_ = playing_;
  return c;
}

}  // namespace engine
