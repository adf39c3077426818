/*
 * Maps linear progress from 0 to 1 onto eased progress. Evaluate pins both ends and picks a
 * formula, with helpers for the bounce, flash and elastic families. Many of the InOut curves join
 * a squeezed in curve and out curve at the midpoint.
 */
#include "engine/tween/ease.h"

#include <cmath>

namespace engine::tween {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kHalfPi = kPi / 2;
constexpr float kBack = 1.70158f;
// Flashes per run of the flash eases.
constexpr float kFlashes = 3;

float OutBounce(float t) {
  // Four parabolas of equal steepness, with low points at 0, 0.75, 0.9375 and 0.984375. Each
  // reaches 1 where the next begins: at t = 1/2.75 the first gives 7.5625 / 7.5625 = 1.
  if (t < 1 / 2.75f) return 7.5625f * t * t;
  if (t < 2 / 2.75f) { t -= 1.5f / 2.75f; return 7.5625f * t * t + 0.75f; }
  if (t < 2.5f / 2.75f) { t -= 2.25f / 2.75f; return 7.5625f * t * t + 0.9375f; }
  t -= 2.625f / 2.75f;
  return 7.5625f * t * t + 0.984375f;
}
float InBounce(float t) { return 1 - OutBounce(1 - t); }

// Rises by 1/kFlashes per flash, each flash a quick rise and fall around the steady climb.
float FlashWave(float t) {
  // At t = 0.5, s is 1.5, so one flash is done and the second is at its peak: (1 + 1) / 3 = 2/3.
  // InFlash scales that by t to 1/3.
  const float s = t * kFlashes;
  const float k = std::floor(s);
  const float f = s - k;
  const float pulse = f < 0.5f ? 2 * f : 2 - 2 * f;
  return (k + pulse) / kFlashes;
}
float InFlash(float t) { return t * FlashWave(t); }
float OutFlash(float t) { return 1 - InFlash(1 - t); }

float Elastic(float t, float period, bool in) {
  // A quarter period of shift puts the sine at -1 at the fixed end, so the in curve reaches
  // exactly 1 at t = 1 and the out curve starts at 0.
  const float s = period / 4;
  if (in) {
    const float u = t - 1;
    return -(std::pow(2.0f, 10 * u) * std::sin((u - s) * (2 * kPi) / period));
  }
  return std::pow(2.0f, -10 * t) * std::sin((t - s) * (2 * kPi) / period) + 1;
}

}  // namespace

float Evaluate(Ease ease, float t) {
  // The formulas rely on this clamp: InExpo would give about 0.001 at 0, and the circular eases
  // would take roots of negative numbers outside the range.
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  switch (ease) {
    case Ease::Unset:
    case Ease::Linear: return t;
    case Ease::InSine: return 1 - std::cos(t * kHalfPi);
    case Ease::OutSine: return std::sin(t * kHalfPi);
    case Ease::InOutSine: return -0.5f * (std::cos(kPi * t) - 1);
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return -t * (t - 2);
    // The halves meet at 0.5 and mirror each other: 0.25 gives 0.125 and 0.75 gives 0.875.
    case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: { const float u = t - 1; return u * u * u + 1; }
    case Ease::InOutCubic: return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
    case Ease::InQuart: return t * t * t * t;
    case Ease::OutQuart: return 1 - std::pow(1 - t, 4.0f);
    case Ease::InOutQuart: return t < 0.5f ? 8 * t * t * t * t : 1 - std::pow(-2 * t + 2, 4.0f) / 2;
    case Ease::InQuint: return t * t * t * t * t;
    case Ease::OutQuint: return 1 - std::pow(1 - t, 5.0f);
    case Ease::InOutQuint: return t < 0.5f ? 16 * t * t * t * t * t : 1 - std::pow(-2 * t + 2, 5.0f) / 2;
    case Ease::InExpo: return std::pow(2.0f, 10 * (t - 1));
    case Ease::OutExpo: return 1 - std::pow(2.0f, -10 * t);
    case Ease::InOutExpo:
      return t < 0.5f ? 0.5f * std::pow(2.0f, 10 * (2 * t - 1)) : 0.5f * (2 - std::pow(2.0f, -10 * (2 * t - 1)));
    case Ease::InCirc: return 1 - std::sqrt(1 - t * t);
    case Ease::OutCirc: return std::sqrt(1 - (t - 1) * (t - 1));
    case Ease::InOutCirc:
      return t < 0.5f ? 0.5f * (1 - std::sqrt(1 - 4 * t * t)) : 0.5f * (std::sqrt(1 - (2 * t - 2) * (2 * t - 2)) + 1);
    case Ease::InElastic: return Elastic(t, 0.3f, true);
    case Ease::OutElastic: return Elastic(t, 0.3f, false);
    case Ease::InOutElastic:
      return t < 0.5f ? 0.5f * Elastic(2 * t, 0.45f, true) : 0.5f * Elastic(2 * t - 1, 0.45f, false) + 0.5f;
    // Dips below zero first: t = 0.5 gives about -0.088. Callers must accept results outside 0 to
    // 1 from the back and elastic eases.
    case Ease::InBack: return t * t * ((kBack + 1) * t - kBack);
    case Ease::OutBack: { const float u = t - 1; return u * u * ((kBack + 1) * u + kBack) + 1; }
    case Ease::InOutBack: {
      // Each half is scaled by 0.5, which would halve the overshoot, so the constant is raised to
      // about 2.59. At t = 0.25 the result is about -0.1.
      const float s = kBack * 1.525f;
      const float u = 2 * t;
      if (u < 1) return 0.5f * (u * u * ((s + 1) * u - s));
      const float v = u - 2;
      return 0.5f * (v * v * ((s + 1) * v + s) + 2);
    }
    case Ease::InBounce: return InBounce(t);
    case Ease::OutBounce: return OutBounce(t);
    case Ease::InOutBounce: return t < 0.5f ? InBounce(2 * t) * 0.5f : OutBounce(2 * t - 1) * 0.5f + 0.5f;
    case Ease::Flash: return FlashWave(t);
    case Ease::InFlash: return InFlash(t);
    case Ease::OutFlash: return OutFlash(t);
    case Ease::InOutFlash: return t < 0.5f ? InFlash(2 * t) * 0.5f : OutFlash(2 * t - 1) * 0.5f + 0.5f;
  }
  // Reached for a value that no case names, which then acts as linear.
  return t;
}

std::optional<Ease> EaseFromCode(int code) {
  // Both bounds are valid codes. Checking before the cast keeps numbers outside them from becoming
  // an Ease.
  if (code < kFirstEaseCode || code > kLastEaseCode) return std::nullopt;
  return static_cast<Ease>(code);
}

}  // namespace engine::tween
