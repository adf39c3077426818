/*
 * Provides a 2D float vector passed by value, with the arithmetic, interpolation and angle helpers
 * built on its operators. The helpers return new values, and near-zero lengths are handled before
 * a division, so normalizing or measuring an angle with a zero vector gives zero.
 */
#pragma once

#include <cmath>
#include <string>

#include "engine/math/mathf.h"

namespace engine {

struct Vector2 {
  float x = 0, y = 0;
  constexpr Vector2() = default;
  constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

  static constexpr Vector2 zero() { return {0, 0}; }
  static constexpr Vector2 one() { return {1, 1}; }
  static constexpr Vector2 up() { return {0, 1}; }
  static constexpr Vector2 right() { return {1, 0}; }

  float magnitude() const { return std::sqrt(x * x + y * y); }
  float sqrMagnitude() const { return x * x + y * y; }
  Vector2 normalized() const {
    float m = magnitude();
    // Lengths of 1e-5 or less give zero, because dividing by them would blow up rounding noise or
    // divide by zero.
    return m > 1e-5f ? Vector2(x / m, y / m) : zero();
  }
  static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
  static float Distance(Vector2 a, Vector2 b) { return (a - b).magnitude(); }
  static Vector2 Lerp(Vector2 a, Vector2 b, float t) {
    t = Mathf::Clamp01(t);
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
  }
  static Vector2 MoveTowards(Vector2 cur, Vector2 target, float maxDelta) {
    Vector2 d = target - cur;
    float m = d.magnitude();
    // Landing exactly on the target avoids overshoot. The zero test matters when maxDelta is
    // negative, where the division below would otherwise be by zero. From (0, 0) to (3, 4) with
    // maxDelta 2, m is 5 and the result is (1.2, 1.6).
    if (m <= maxDelta || m == 0.0f) return target;
    return cur + d * (maxDelta / m);
  }
  // Unsigned angle in degrees.
  static float Angle(Vector2 a, Vector2 b) {
    float den = std::sqrt(a.sqrMagnitude() * b.sqrMagnitude());
    if (den < 1e-15f) return 0.0f;
    // Rounding can push the quotient slightly past 1, where acos returns NaN, hence the clamp.
    return std::acos(Mathf::Clamp(Dot(a, b) / den, -1.0f, 1.0f)) * Mathf::Rad2Deg;
  }

  friend constexpr Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
  friend constexpr Vector2 operator-(Vector2 a) { return {-a.x, -a.y}; }
  friend constexpr Vector2 operator*(Vector2 a, float s) { return {a.x * s, a.y * s}; }
  friend constexpr Vector2 operator*(float s, Vector2 a) { return {a.x * s, a.y * s}; }
  friend constexpr Vector2 operator/(Vector2 a, float s) { return {a.x / s, a.y / s}; }
  Vector2& operator+=(Vector2 o) { return *this = *this + o; }
  Vector2& operator-=(Vector2 o) { return *this = *this - o; }
  // Equality within the engine's tolerance (squared distance below 1e-10).
  friend bool operator==(Vector2 a, Vector2 b) { return (a - b).sqrMagnitude() < 1e-10f; }
  std::string ToString() const;
};

}  // namespace engine
