/*
 * Builds tweens for the members of a Transform and hands them to a Manager, which owns and
 * advances them. Absolute moves, turns and scales write start plus eased change on each step, so
 * they replace whatever the member held. The blended ones add just the difference since their last
 * step, so several can run on one member. Shakes play back a list of random offsets drawn once at
 * startup. The transform getters and setters hold a Ref, look it up on each call, and do nothing
 * or yield a zero vector when it is empty.
 */
#include "engine/tween/transform_tweens.h"

#include <cmath>
#include <random>
#include <vector>

#include "engine/math/mathf.h"

namespace engine::tween {

namespace {

struct EulerTraits {
  static Vector3 Lerp(const Vector3& start, const Vector3& change, float eased, int increments) {
    // For incremental loops increments is the loop number, otherwise 0, so each such loop goes on
    // where the last one ended: start 10, change 90, eased 0.5 in loop 2 gives 10 + 90 * 2.5 =
    // 235.
    return start + change * (eased + static_cast<float>(increments));
  }
  static Vector3 Change(const Vector3& a, const Vector3& b) { return b - a; }
};

// Replaces Change and inherits Lerp. From 350 to 10 the raw change of -340 wraps to 20, so the
// tween writes 350 up to 370: it ends facing the same way as 10, not on the number 10.
struct ShortestEulerTraits : EulerTraits {
  static Vector3 Change(const Vector3& a, const Vector3& b) {
    return {WrapAngle(b.x - a.x), WrapAngle(b.y - a.y), WrapAngle(b.z - a.z)};
  }
};

// Transform members through a weak handle: nothing happens once the object is gone.
template <class Get, class Set>
TweenRef TransformValue(Manager& m, Transform* t, Vector3 to, float duration, Get get, Set set) {
  Ref<Transform> ref(t);
  return m.To<Vector3>([ref, get]() { Transform* x = ref.get(); return x ? get(x) : Vector3(); },
                       [ref, set](const Vector3& v) { if (Transform* x = ref.get()) set(x, v); }, to, duration,
                       t);
}

// Needs no getter: BlendTween remembers how much it has added so far, passes on only the
// difference, and takes the total back out on a reset.
template <class Add>
TweenRef TransformBlend(Manager& m, Transform* t, Vector3 by, float duration, Add add) {
  Ref<Transform> ref(t);
  return m.Blend<Vector3>([ref, add](const Vector3& d) { if (Transform* x = ref.get()) add(x, d); }, by, duration,
                          t);
}

class ShakeTween : public Tween {
 public:
  ShakeTween(std::function<Vector3()> get, std::function<void(const Vector3&)> set, const ShakeSettings& s)
      : get_(std::move(get)), set_(std::move(set)), s_(s) {}

 protected:
  // Lays out vibrato + 2 points: zero, the random swings, then zero again, so the shake leaves
  // from and returns to the start value.
  void Startup() override {
    start_ = get_ ? get_() : Vector3();
    // One generator with a fixed seed serves every shake, so a shake's path depends on how many
    // numbers earlier shakes have drawn.
    static std::mt19937 rng(0x5eed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const int n = s_.vibrato < 1 ? 1 : s_.vibrato;
    const float randomness = Mathf::Clamp(s_.randomness, 0.0f, 180.0f);
    points_.assign(1, Vector3());
    float yaw = (unit(rng) + 1) * 180.0f;
    for (int i = 0; i < n; ++i) {
      // Each shake swings to the other side, straying by up to `randomness` degrees.
      if (i > 0) yaw += 180.0f + unit(rng) * randomness;
      // With randomness 0 the pitch stays 0, so z does not move and the swings keep to one line in
      // x and y.
      const float pitch = unit(rng) * randomness * 0.5f;
      // With 10 swings the fade runs from 1.0 down to 0.1. It does not reach 0, which is why the
      // closing zero point is needed.
      const float fade = 1.0f - static_cast<float>(i) / static_cast<float>(n);
      const float cy = std::cos(yaw * Mathf::Deg2Rad), sy = std::sin(yaw * Mathf::Deg2Rad);
      const float cp = std::cos(pitch * Mathf::Deg2Rad), sp = std::sin(pitch * Mathf::Deg2Rad);
      points_.emplace_back(cy * cp * s_.strengthX * fade, sy * cp * s_.strengthY * fade, sp * s_.strengthZ * fade);
    }
    points_.emplace_back();
  }
  // Works from position and not from eased, so the points are passed at an even pace in every
  // loop. A shake of no length goes straight to the last point.
  void ApplyAt(float position, int loop, float eased) override {
    const float d = LoopDuration();
    const float u = d > 0 ? Mathf::Clamp01(position / d) : 1.0f;
    const float segs = static_cast<float>(points_.size() - 1);
    const float f = u * segs;
    size_t i = static_cast<size_t>(f);
    // At the very end f equals the segment count, and points_[i + 1] would lie past the array.
    // With 12 points, f = 11 becomes i = 10 with fraction 1, which is the last point.
    if (i >= points_.size() - 1) i = points_.size() - 2;
    const Vector3 offset = Vector3::LerpUnclamped(points_[i], points_[i + 1], f - static_cast<float>(i));
    Vector3 v = start_ + offset;
    if (s_.snapping) v = {std::round(v.x), std::round(v.y), std::round(v.z)};
    if (set_) set_(v);
  }
  void ResetValues() override {
    if (set_) set_(start_);
  }

 private:
  std::function<Vector3()> get_;
  std::function<void(const Vector3&)> set_;
  ShakeSettings s_;
  Vector3 start_;
  std::vector<Vector3> points_;
};

}  // namespace

// fmod keeps the sign and leaves a value between -360 and 360, so one correction is enough: 540
// gives 180, 190 gives -170, and -180 gives 180.
float WrapAngle(float degrees) {
  float a = std::fmod(degrees, 360.0f);
  if (a > 180.0f) a -= 360.0f;
  if (a <= -180.0f) a += 360.0f;
  return a;
}

TweenRef MoveTo(Manager& m, Transform* t, Vector3 to, float duration, Space space) {
  if (space == Space::Local)
    return TransformValue(m, t, to, duration, [](Transform* x) { return x->localPosition(); },
                          [](Transform* x, const Vector3& v) { x->set_localPosition(v); });
  return TransformValue(m, t, to, duration, [](Transform* x) { return x->position(); },
                        [](Transform* x, const Vector3& v) { x->set_position(v); });
}

TweenRef MoveBy(Manager& m, Transform* t, Vector3 by, float duration, Space space) {
  if (space == Space::Local)
    return TransformBlend(m, t, by, duration,
                          [](Transform* x, const Vector3& d) { x->set_localPosition(x->localPosition() + d); });
  return TransformBlend(m, t, by, duration, [](Transform* x, const Vector3& d) { x->set_position(x->position() + d); });
}

TweenRef RotateTo(Manager& m, Transform* t, Vector3 euler, float duration, RotateMode mode, Space space) {
  Ref<Transform> ref(t);
  auto get = [ref, space]() {
    Transform* x = ref.get();
    if (!x) return Vector3();
    return space == Space::Local ? x->localEulerAngles() : x->eulerAngles();
  };
  auto set = [ref, space](const Vector3& v) {
    Transform* x = ref.get();
    if (!x) return;
    if (space == Space::Local) x->set_localEulerAngles(v);
    else x->set_eulerAngles(v);
  };
  std::unique_ptr<Tween> tw;
  // Manager::To would use the default traits, so the tween is built here with the traits that
  // match the mode and given to Add directly.
  if (mode == RotateMode::Full) tw = std::make_unique<ValueTween<Vector3, EulerTraits>>(get, set, euler);
  else tw = std::make_unique<ValueTween<Vector3, ShortestEulerTraits>>(get, set, euler);
  return m.Add(std::move(tw), duration, t);
}

// Each step turns the Euler difference since the last one into a quaternion and multiplies it on
// the right of the current rotation. The Euler angles are never read back, so a turn of 720
// degrees makes both rounds.
TweenRef RotateBy(Manager& m, Transform* t, Vector3 euler, float duration) {
  return TransformBlend(m, t, euler, duration,
                        [](Transform* x, const Vector3& d) { x->set_rotation(x->rotation() * Quaternion::Euler(d)); });
}

TweenRef ScaleTo(Manager& m, Transform* t, Vector3 to, float duration) {
  return TransformValue(m, t, to, duration, [](Transform* x) { return x->localScale(); },
                        [](Transform* x, const Vector3& v) { x->set_localScale(v); });
}

// The amount is added, not multiplied: by 1 on a scale of 2 ends at 3.
TweenRef ScaleBy(Manager& m, Transform* t, Vector3 by, float duration) {
  return TransformBlend(m, t, by, duration, [](Transform* x, const Vector3& d) { x->set_localScale(x->localScale() + d); });
}

TweenRef Shake(Manager& m, std::function<Vector3()> get, std::function<void(const Vector3&)> set, float duration,
               const ShakeSettings& s, Object* target) {
  return m.Add(std::make_unique<ShakeTween>(std::move(get), std::move(set), s), duration, target);
}

namespace {
template <class Get, class Set>
TweenRef ShakeMember(Manager& m, Transform* t, float duration, const ShakeSettings& s, Get get, Set set) {
  Ref<Transform> ref(t);
  TweenRef r = Shake(m, [ref, get]() { Transform* x = ref.get(); return x ? get(x) : Vector3(); },
                     [ref, set](const Vector3& v) { if (Transform* x = ref.get()) set(x, v); }, duration, s,
                     t);
  return r.SetEase(Ease::Linear);
}
}  // namespace

TweenRef ShakePosition(Manager& m, Transform* t, float duration, const ShakeSettings& s) {
  return ShakeMember(m, t, duration, s, [](Transform* x) { return x->localPosition(); },
                     [](Transform* x, const Vector3& v) { x->set_localPosition(v); });
}

TweenRef ShakeScale(Manager& m, Transform* t, float duration, const ShakeSettings& s) {
  return ShakeMember(m, t, duration, s, [](Transform* x) { return x->localScale(); },
                     [](Transform* x, const Vector3& v) { x->set_localScale(v); });
}

// Strengths are degrees here, added to the local Euler angles read at startup. Each step writes
// start plus offset, so other changes to these angles during the shake are overwritten.
TweenRef ShakeRotation(Manager& m, Transform* t, float duration, const ShakeSettings& s) {
  return ShakeMember(m, t, duration, s, [](Transform* x) { return x->localEulerAngles(); },
                     [](Transform* x, const Vector3& v) { x->set_localEulerAngles(v); });
}

}  // namespace engine::tween
