/*
 * Describes the animation types to the script registry in two ways. The Register functions declare
 * their enumeration or class as soon as they are called, while the Preload functions hand the
 * registry a dotted name and a lambda that makes the declaration when it is run. Most of the
 * bindings expose members directly; the legacy player's go through small lambdas that look states
 * up by name and decide what a missing one means.
 */
#include "engine/anim/lua/animation_types_lua.h"

#include "engine/anim/animation.h"
#include "engine/anim/animation_types.h"
#include <optional>
#include <stdexcept>

#include "engine/lua/bind.h"

namespace engine::anim_lua {

using engine::lua::Registry;

void RegisterTrackedReferenceLua(Registry& r) { r.Class<TrackedReference>("TrackedReference"); }

void RegisterAnimationBlendModeLua(Registry& r) {
  r.Enum<AnimationBlendMode>("AnimationBlendMode")
      .Value("Blend", AnimationBlendMode::Blend)
      .Value("Additive", AnimationBlendMode::Additive);
}

// The numbers behind the names have gaps (PlayNow is 2, StopAll in PlayMode is 4), so values are
// bound by enumerator and not by position.
void RegisterQueueModeLua(Registry& r) {
  r.Enum<QueueMode>("QueueMode").Value("CompleteOthers", QueueMode::CompleteOthers).Value("PlayNow", QueueMode::PlayNow);
}

void RegisterPlayModeLua(Registry& r) {
  r.Enum<PlayMode>("PlayMode").Value("StopSameLayer", PlayMode::StopSameLayer).Value("StopAll", PlayMode::StopAll);
}

void RegisterAnimatorCullingModeLua(Registry& r) {
  r.Enum<AnimatorCullingMode>("AnimatorCullingMode")
      .Value("AlwaysAnimate", AnimatorCullingMode::AlwaysAnimate)
      .Value("CullUpdateTransforms", AnimatorCullingMode::CullUpdateTransforms)
      .Value("CullCompletely", AnimatorCullingMode::CullCompletely);
}

void PreloadAnimationLua(Registry& r, const std::string& module) {
  // The lambda captures nothing and declares into the registry it is given, so it does not depend
  // on this call's arguments still being alive.
  r.Preload<Animation>(module + ".Animation", [](Registry& r) {
    // CrossFade makes the same Play(name) call as Play and takes no fade time.
    r.Class<Animation>("Animation")
        .Base<Behaviour>()
        .Property("isPlaying", &Animation::isPlaying)
        .Method("Play", [](Animation& a, const std::string& name) { return a.Play(name); })
        .Method("CrossFade", [](Animation& a, const std::string& name) { return a.Play(name); })
        .Method("Stop", &Animation::Stop)
        .Method("IsPlaying", [](const Animation& a, const std::string& name) { return a.IsPlaying(name); })
        // A clip joins (or replaces) the state of that name; a looping wrap mode loops it.
        .Method("AddClip",
                [](Animation& a, AnimationClip* clip, const std::string& name) {
                  // Stops a nil clip here, before its length and wrap mode are read through the
                  // pointer.
                  if (!clip) throw std::invalid_argument("clip is nil");
                  // Starts from the default values, so replacing a state also resets what is not
                  // set below, such as its speed and time.
                  AnimationState s;
                  s.name = name;
                  s.length = clip->length;
                  // PingPong counts as a plain loop; the other wrap modes, Default included, do
                  // not loop.
                  s.loop = clip->wrapMode == WrapMode::Loop || clip->wrapMode == WrapMode::PingPong;
                  // Overwriting in place keeps the list free of a second state with this name:
                  // adding "run" twice leaves one entry, with the later clip's length.
                  if (AnimationState* old = a.GetState(name)) *old = s;
                  else a.states.push_back(s);
                })
        .Method("GetClipCount", [](const Animation& a) { return static_cast<int>(a.states.size()); })
        // The state by name (a copy; nil when there is none) and its speed, which scripts change.
        .Method("GetState", [](Animation& a, const std::string& name) -> std::optional<AnimationState> {
          // Because this is a copy, a script that writes to its fields does not change the player;
          // SetSpeed does that.
          if (AnimationState* s = a.GetState(name)) return *s;
          return std::nullopt;
        })
        .Method("SetSpeed", [](Animation& a, const std::string& name, float speed) {
          // An unknown name is ignored without an error.
          if (AnimationState* s = a.GetState(name)) s->speed = speed;
        });
  });
}

void PreloadAnimationClipLua(Registry& r, const std::string& module) {
  r.Preload<AnimationClip>(module + ".AnimationClip", [](Registry& r) {
    r.Class<AnimationClip>("AnimationClip")
        .Base<Object>()
        .Field("length", &AnimationClip::length, true)
        .Field("frameRate", &AnimationClip::frameRate)
        .Field("wrapMode", &AnimationClip::wrapMode)
        .Field("legacy", &AnimationClip::legacy);
  });
}

void PreloadAnimationStateLua(Registry& r, const std::string& module) {
  r.Preload<AnimationState>(module + ".AnimationState", [](Registry& r) {
    // normalizedTime is worked out on each read and is not wrapped: time 3 in a state of length 2
    // reads 1.5. A length of 0 or less reads 0, which avoids the division.
    r.Class<AnimationState>("AnimationState")
        .Field("name", &AnimationState::name, true)
        .Field("length", &AnimationState::length, true)
        .Field("speed", &AnimationState::speed)
        .Field("time", &AnimationState::time)
        .Field("loop", &AnimationState::loop)
        .Property("normalizedTime", [](const AnimationState& s) { return s.length > 0 ? s.time / s.length : 0.0f; });
  });
}

void PreloadBlendWeightsLua(Registry& r, const std::string& module) {
  r.Preload<BlendWeights>(module + ".BlendWeights", [](Registry& r) {
    r.Enum<BlendWeights>("BlendWeights")
        .Value("OneBone", BlendWeights::OneBone)
        .Value("TwoBones", BlendWeights::TwoBones)
        .Value("FourBones", BlendWeights::FourBones);
  });
}

}  // namespace engine::anim_lua
