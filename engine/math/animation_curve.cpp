/*
 * Builds keyframe curves and samples them at a given time. Evaluate finds the neighbouring keys by
 * binary search, so every route into keys_ keeps it ordered by time: set_keys sorts, and AddKey
 * inserts at the matching position. The factories only choose keys and tangents, leaving the shape
 * to the Hermite blend in Evaluate.
 */
#include "engine/math/animation_curve.h"

#include <algorithm>
#include <cmath>

#include "engine/math/mathf.h"

namespace engine {

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) { set_keys(std::move(keys)); }

void AnimationCurve::set_keys(std::vector<Keyframe> keys) {
  // The sort is stable, so keys that share a time keep the order they were given in; unlike
  // AddKey, this path does not refuse duplicates.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
  keys_ = std::move(keys);
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
  if (t0 == t1) return AnimationCurve({Keyframe(t0, v0)});
  // Both facing tangents equal the chord slope, which makes the cubic a straight line: (0, 1) to
  // (2, 5) gives slope 2.
  float slope = (v1 - v0) / (t1 - t0);
  return AnimationCurve({Keyframe(t0, v0, 0, slope), Keyframe(t1, v1, slope, 0)});
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float v) {
  return AnimationCurve({Keyframe(t0, v), Keyframe(t1, v)});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
  if (t0 == t1) return AnimationCurve({Keyframe(t0, v0)});
  return AnimationCurve({Keyframe(t0, v0), Keyframe(t1, v1)});
}

int AnimationCurve::AddKey(Keyframe key) {
  // This finds the first key not earlier than the new one, so it is the one place where an equal
  // time can turn up.
  auto it = std::lower_bound(keys_.begin(), keys_.end(), key.time,
                             [](const Keyframe& k, float t) { return k.time < t; });
  if (it != keys_.end() && it->time == key.time) return -1;
  it = keys_.insert(it, key);
  return static_cast<int>(it - keys_.begin());
}

void AnimationCurve::RemoveKey(int index) {
  if (index >= 0 && index < length()) keys_.erase(keys_.begin() + index);
}

float AnimationCurve::Evaluate(float time) const {
  if (keys_.empty()) return 0.0f;
  if (keys_.size() == 1) return keys_[0].value;
  float start = keys_.front().time, end = keys_.back().time;
  float span = end - start;
  // Modes other than Loop and PingPong hold the end value. With keys from 1 to 3, time 3.5 becomes
  // 1.5 under Loop and 2.5 under PingPong.
  auto wrap = [&](WrapMode mode, float t) {
    switch (mode) {
      case WrapMode::Loop: return start + Mathf::Repeat(t - start, span);
      case WrapMode::PingPong: return start + Mathf::PingPong(t - start, span);
      default: return Mathf::Clamp(t, start, end);
    }
  };
  if (time < start) time = wrap(preWrapMode, time);
  else if (time > end) time = wrap(postWrapMode, time);
  // The search looks for a strictly later key, so a time that falls exactly on a key starts the
  // segment there and returns its value.
  auto it = std::upper_bound(keys_.begin(), keys_.end(), time,
                             [](float t, const Keyframe& k) { return t < k.time; });
  if (it == keys_.begin()) return keys_.front().value;
  if (it == keys_.end()) return keys_.back().value;
  const Keyframe& a = *(it - 1);
  const Keyframe& b = *it;
  float dt = b.time - a.time;
  if (dt <= 0) return a.value;
  // An infinite tangent makes a step.
  if (std::isinf(a.outTangent) || std::isinf(b.inTangent)) return a.value;
  float t = (time - a.time) / dt;
  float t2 = t * t, t3 = t2 * t;
  float h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = -2 * t3 + 3 * t2, h11 = t3 - t2;
  // Tangents are slopes per unit of time while t runs from 0 to 1, hence the factor dt.
  return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

}  // namespace engine
