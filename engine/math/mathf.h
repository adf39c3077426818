/*
 * Provides stateless scalar maths for clamping, interpolation, wrapping, angles and smoothing. The
 * angle helpers rest on DeltaAngle, which rests on Repeat, so a change to Repeat reaches them and
 * PingPong alike. SmoothDamp is the one function that keeps state between calls, and that state
 * lives in the caller's velocity variable.
 */
#pragma once
// Scalar helpers with the engine's usual semantics (float, degrees where angles appear).

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

struct Mathf {
  static constexpr float PI = 3.14159265358979f;
  static constexpr float Deg2Rad = PI / 180.0f;
  static constexpr float Rad2Deg = 180.0f / PI;
  // This is the smallest positive denormal float, not the gap between 1 and the next float.
  static constexpr float Epsilon = std::numeric_limits<float>::denorm_min();
  static constexpr float Infinity = std::numeric_limits<float>::infinity();

  static float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
  static int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
  static float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
  static float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
  static float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
  // A reversed range works as well: from 10 to 0, the value 2.5 gives 0.75. An empty range gives 0
  // instead of dividing by zero.
  static float InverseLerp(float a, float b, float v) {
    return a != b ? Clamp01((v - a) / (b - a)) : 0.0f;
  }
  // Returning the target itself once it is within reach prevents overshoot and jitter. A negative
  // maxDelta moves away from the target.
  static float MoveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
  }
  // Relative tolerance with a small absolute floor, as the engine compares floats.
  static bool Approximately(float a, float b) {
    // The comparison is strict, so the floor is what lets 0 equal 0.
    return std::fabs(b - a) <
           std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), Epsilon * 8.0f);
  }
  // t wrapped into [0, length).
  static float Repeat(float t, float length) {
    // Using floor makes negative input wrap upwards: -1 with length 3 gives 2. The clamp catches
    // rounding that lands just outside the range.
    return Clamp(t - std::floor(t / length) * length, 0.0f, length);
  }
  // Folds a period of twice the length into a rise and a fall: 4 with length 3 gives 3 - |4 - 3| =
  // 2.
  static float PingPong(float t, float length) {
    t = Repeat(t, length * 2.0f);
    return length - std::fabs(t - length);
  }
  // Shortest signed difference of two angles in degrees, in (-180, 180].
  static float DeltaAngle(float current, float target) {
    // From 10 to 350 the wrapped difference is 340, which becomes -20, the shorter way round.
    float d = Repeat(target - current, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    return d;
  }
  // The result is not wrapped: halfway from 350 to 10 is 360.
  static float LerpAngle(float a, float b, float t) {
    return a + DeltaAngle(a, b) * Clamp01(t);
  }
  static float MoveTowardsAngle(float current, float target, float maxDelta) {
    float d = DeltaAngle(current, target);
    // Within reach, the target is returned as given, so 350 towards 10 with a step of 30 yields 10
    // and not 370.
    if (-maxDelta < d && d < maxDelta) return target;
    return MoveTowards(current, current + d, maxDelta);
  }
  static float SmoothStep(float from, float to, float t) {
    t = Clamp01(t);
    t = -2.0f * t * t * t + 3.0f * t * t;
    return to * t + from * (1.0f - t);
  }
  // Critically damped spring towards `target`; `velocity` carries state between calls.
  static float SmoothDamp(float current, float target, float& velocity, float smoothTime,
                          float deltaTime, float maxSpeed = Infinity);
  static float Sign(float f) { return f >= 0.0f ? 1.0f : -1.0f; }
  // Under the default rounding mode ties go to the even number: 2.5 gives 2 and 3.5 gives 4.
  static int RoundToInt(float f) { return static_cast<int>(std::nearbyint(f)); }
  static int FloorToInt(float f) { return static_cast<int>(std::floor(f)); }
  static int CeilToInt(float f) { return static_cast<int>(std::ceil(f)); }
};

inline float Mathf::SmoothDamp(float current, float target, float& velocity, float smoothTime,
                               float deltaTime, float maxSpeed) {
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * deltaTime;
  // A rational approximation of e^-x that avoids calling the exponential; at x = 1 it gives about
  // 0.3683 against 0.3679.
  float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float original = target;
  float maxChange = maxSpeed * smoothTime;
  // Limiting the distance to maxSpeed * smoothTime caps the speed. The working target is then
  // moved to match, which is why the caller's target was saved first.
  change = Clamp(change, -maxChange, maxChange);
  target = current - change;
  float temp = (velocity + omega * change) * deltaTime;
  velocity = (velocity - omega * temp) * exp;
  float out = target + (change + temp) * exp;
  // Never overshoot the original target.
  if ((original - current > 0.0f) == (out > original)) {
    out = original;
    velocity = (out - original) / deltaTime;
  }
  return out;
}

}  // namespace engine
