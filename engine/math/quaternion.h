#pragma once
// Rotations in the engine's conventions: left-handed, Y up, Z forward; Euler angles in degrees
// applied Z, then X, then Y (so Euler(0, 90, 0) turns forward into right); eulerAngles gives
// each angle in [0, 360).

#include <string>

#include "engine/math/vector3.h"

namespace engine {

struct Quaternion {
  float x = 0, y = 0, z = 0, w = 1;
  constexpr Quaternion() = default;
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  static constexpr Quaternion identity() { return {0, 0, 0, 1}; }

  static Quaternion Euler(float x, float y, float z);
  static Quaternion Euler(Vector3 e) { return Euler(e.x, e.y, e.z); }
  static Quaternion AngleAxis(float degrees, Vector3 axis);
  // Rotation whose forward is `forward` and whose up is as close to `up` as possible. A zero
  // forward gives identity; a forward parallel to `up` turns about the shortest arc instead.
  static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::up());
  static Quaternion FromToRotation(Vector3 from, Vector3 to);
  static Quaternion Inverse(Quaternion q);
  static Quaternion Normalize(Quaternion q);
  static float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  // Angle in degrees between two rotations.
  static float Angle(Quaternion a, Quaternion b);
  static Quaternion Slerp(Quaternion a, Quaternion b, float t);
  static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t);
  static Quaternion Lerp(Quaternion a, Quaternion b, float t);
  static Quaternion LerpUnclamped(Quaternion a, Quaternion b, float t);
  static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegrees);

  Vector3 eulerAngles() const;
  void set_eulerAngles(Vector3 e) { *this = Euler(e); }
  Quaternion normalized() const { return Normalize(*this); }
  void ToAngleAxis(float* degrees, Vector3* axis) const;

  friend Quaternion operator*(Quaternion a, Quaternion b);
  friend Vector3 operator*(Quaternion q, Vector3 v);
  // Same rotation (q and -q count as equal).
  friend bool operator==(Quaternion a, Quaternion b);
  std::string ToString() const;
};

}  // namespace engine
