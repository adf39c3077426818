#pragma once
// Tweens of a transform's position, rotation and scale, and shakes. The transform is the weak
// target: destroying its object kills the tween silently.

#include "engine/core/transform.h"
#include "engine/tween/tween.h"

namespace engine::tween {

enum class Space { World, Local };
// Full: through the whole difference of the Euler angles, beyond 360 degrees too. Shortest:
// each axis' difference wrapped to (-180, 180].
enum class RotateMode { Full, Shortest };

TweenRef MoveTo(Manager& m, Transform* t, Vector3 to, float duration, Space space = Space::World);
// Blendable: the offsets of move-by tweens running on one transform add up.
TweenRef MoveBy(Manager& m, Transform* t, Vector3 by, float duration, Space space = Space::World);
TweenRef RotateTo(Manager& m, Transform* t, Vector3 euler, float duration, RotateMode mode,
                  Space space = Space::World);
// Blendable, full difference.
TweenRef RotateBy(Manager& m, Transform* t, Vector3 euler, float duration);
TweenRef ScaleTo(Manager& m, Transform* t, Vector3 to, float duration);
// Blendable, added.
TweenRef ScaleBy(Manager& m, Transform* t, Vector3 by, float duration);

TweenRef ShakePosition(Manager& m, Transform* t, float duration, const ShakeSettings& s);
TweenRef ShakeScale(Manager& m, Transform* t, float duration, const ShakeSettings& s);
TweenRef ShakeRotation(Manager& m, Transform* t, float duration, const ShakeSettings& s);

// A shake of any 3-vector property, returning to its start value at the end.
TweenRef Shake(Manager& m, std::function<Vector3()> get, std::function<void(const Vector3&)> set, float duration,
               const ShakeSettings& s, Object* target = nullptr);

// (-180, 180].
float WrapAngle(float degrees);

}  // namespace engine::tween
