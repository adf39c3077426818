#pragma once
// The animation enumerations scripts name, the clip asset of the legacy clip player
// (engine/anim/animation.h) and the base of records an engine object hands out.

#include "engine/core/object.h"
#include "engine/math/animation_curve.h"

namespace engine {

class TrackedReference {
 public:
  virtual ~TrackedReference() = default;
};

enum class AnimationBlendMode { Blend = 0, Additive = 1 };
enum class QueueMode { CompleteOthers = 0, PlayNow = 2 };
enum class PlayMode { StopSameLayer = 0, StopAll = 4 };
enum class AnimatorCullingMode { AlwaysAnimate = 0, CullUpdateTransforms = 1, CullCompletely = 2 };
enum class BlendWeights { OneBone = 1, TwoBones = 2, FourBones = 4 };

// A clip as data: its length and how it wraps; the player takes a state from it.
class AnimationClip final : public Object {
 public:
  float length = 1;  // seconds
  float frameRate = 30;
  WrapMode wrapMode = WrapMode::Default;
  bool legacy = true;
};

}  // namespace engine
