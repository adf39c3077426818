/*
 * Provides the 3D float vector that the 4D vector builds on, with componentwise arithmetic and
 * geometric helpers. The static helpers take copies and return results; SmoothDamp is the
 * exception, since it also updates the caller's velocity. Helpers that divide by a length test for
 * tiny values first and fall back to zero, the target or the input.
 */
#pragma once
// Left-handed, Y up, Z forward.

#include <cmath>
#include <string>

#include "engine/math/mathf.h"
#include "engine/math/vector2.h"

namespace engine {

struct Vector3 {
  float x = 0, y = 0, z = 0;
  constexpr Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
  // Implicit, so a Vector2 can be passed where a Vector3 is expected, with z 0. The way back is
  // explicit because it drops z.
  constexpr Vector3(Vector2 v) : x(v.x), y(v.y), z(0) {}
  constexpr explicit operator Vector2() const { return {x, y}; }

  static constexpr Vector3 zero() { return {0, 0, 0}; }
  static constexpr Vector3 one() { return {1, 1, 1}; }
  static constexpr Vector3 up() { return {0, 1, 0}; }
  static constexpr Vector3 down() { return {0, -1, 0}; }
  static constexpr Vector3 right() { return {1, 0, 0}; }
  static constexpr Vector3 left() { return {-1, 0, 0}; }
  static constexpr Vector3 forward() { return {0, 0, 1}; }
  static constexpr Vector3 back() { return {0, 0, -1}; }

  // No range check: any index other than 0 or 1 reads z.
  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }

  float magnitude() const { return std::sqrt(x * x + y * y + z * z); }
  float sqrMagnitude() const { return x * x + y * y + z * z; }
  Vector3 normalized() const {
    float m = magnitude();
    return m > 1e-5f ? Vector3(x / m, y / m, z / m) : zero();
  }
  void Normalize() { *this = normalized(); }

  static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  static Vector3 Cross(Vector3 a, Vector3 b) {
    // The order of the arguments sets the sign: right cross up gives (0, 0, 1), up cross right
    // gives (0, 0, -1).
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static float Distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }
  // Clamping keeps the result between a and b; LerpUnclamped extends the line for t outside 0 to
  // 1.
  static Vector3 Lerp(Vector3 a, Vector3 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
  static Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
  }
  static Vector3 MoveTowards(Vector3 cur, Vector3 target, float maxDelta) {
    Vector3 d = target - cur;
    float m = d.magnitude();
    if (m <= maxDelta || m == 0.0f) return target;
    return cur + d * (maxDelta / m);
  }
  static Vector3 Project(Vector3 v, Vector3 n) {
    float s = Dot(n, n);
    // Dividing by the squared length means n need not be a unit vector. For v (2, 3, 0) and n (0,
    // 2, 0), 6 / 4 scales n to (0, 3, 0).
    return s < 1e-15f ? zero() : n * (Dot(v, n) / s);
  }
  // A near-zero n projects to zero, so v comes back unchanged.
  static Vector3 ProjectOnPlane(Vector3 v, Vector3 n) { return v - Project(v, n); }
  // n must have unit length, since nothing here divides by its length. With d (1, -1, 0) and n (0,
  // 1, 0) the result is (1, 1, 0).
  static Vector3 Reflect(Vector3 d, Vector3 n) { return d - n * (2.0f * Dot(n, d)); }
  static Vector3 Min(Vector3 a, Vector3 b) {
    return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)};
  }
  static Vector3 Max(Vector3 a, Vector3 b) {
    return {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)};
  }
  // Unsigned angle in degrees.
  static float Angle(Vector3 a, Vector3 b) {
    float den = std::sqrt(a.sqrMagnitude() * b.sqrMagnitude());
    // A near-zero product of lengths has no usable direction, so the angle is reported as 0.
    if (den < 1e-15f) return 0.0f;
    return std::acos(Mathf::Clamp(Dot(a, b) / den, -1.0f, 1.0f)) * Mathf::Rad2Deg;
  }
  // Angle from `a` to `b`, signed by the turn around `axis`.
  static float SignedAngle(Vector3 a, Vector3 b, Vector3 axis) {
    float u = Angle(a, b);
    // From right to up around forward gives 90, and swapping the two gives -90. When the dot
    // product is 0, as for parallel vectors, the angle stays positive.
    return Dot(axis, Cross(a, b)) < 0 ? -u : u;
  }
  static Vector3 ClampMagnitude(Vector3 v, float max) {
    float m = v.magnitude();
    return m > max ? v * (max / m) : v;
  }
  // The caller must keep velocity between calls, as each axis reads and updates its own component.
  // maxSpeed is applied to each axis separately, not to the length of the whole vector.
  static Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& velocity, float smoothTime,
                            float deltaTime, float maxSpeed = Mathf::Infinity) {
    Vector3 out;
    for (int i = 0; i < 3; ++i)
      out[i] = Mathf::SmoothDamp(current[i], target[i], velocity[i], smoothTime, deltaTime, maxSpeed);
    return out;
  }

  friend constexpr Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend constexpr Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend constexpr Vector3 operator-(Vector3 a) { return {-a.x, -a.y, -a.z}; }
  friend constexpr Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend constexpr Vector3 operator*(float s, Vector3 a) { return {a.x * s, a.y * s, a.z * s}; }
  friend constexpr Vector3 operator/(Vector3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
  Vector3& operator+=(Vector3 o) { return *this = *this + o; }
  Vector3& operator-=(Vector3 o) { return *this = *this - o; }
  Vector3& operator*=(float s) { return *this = *this * s; }
  // Equality within the engine's tolerance (squared distance below 1e-10).
  friend bool operator==(Vector3 a, Vector3 b) { return (a - b).sqrMagnitude() < 1e-10f; }
  std::string ToString() const;
};

}  // namespace engine
