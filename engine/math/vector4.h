/*
 * Provides a 4D float vector with the same value-style operators as the smaller vectors. Lerp and
 * equality are composed from those operators and Dot.
 */
#pragma once

#include <cmath>
#include <string>

#include "engine/math/vector3.h"

namespace engine {

struct Vector4 {
  float x = 0, y = 0, z = 0, w = 0;
  constexpr Vector4() = default;
  constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  // Implicit, and w becomes 0 unless given, so a caller that needs another w must pass it.
  constexpr Vector4(Vector3 v, float w_ = 0) : x(v.x), y(v.y), z(v.z), w(w_) {}
  constexpr explicit operator Vector3() const { return {x, y, z}; }

  // No range check: any index outside 0 to 2 selects w.
  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
  float magnitude() const { return std::sqrt(x * x + y * y + z * z + w * w); }
  static float Dot(Vector4 a, Vector4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  static Vector4 Lerp(Vector4 a, Vector4 b, float t) {
    t = Mathf::Clamp01(t);
    return a + (b - a) * t;
  }
  friend constexpr Vector4 operator+(Vector4 a, Vector4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
  friend constexpr Vector4 operator-(Vector4 a, Vector4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
  friend constexpr Vector4 operator*(Vector4 a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
  friend bool operator==(Vector4 a, Vector4 b) {
    Vector4 d = a - b;
    // The squared length of the difference: a gap of 1e-6 in one component gives 1e-12 and counts
    // as equal, while 1e-4 gives 1e-8 and does not.
    return Dot(d, d) < 1e-10f;
  }
  std::string ToString() const;
};

}  // namespace engine
