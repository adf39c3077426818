/*
 * Represents rotations as quaternions and converts them to and from axis-angle, Euler angles and
 * direction pairs. Most of the work assumes unit length, so the builders and interpolators
 * normalise their results. A quaternion and its negation describe the same rotation, which is why
 * several methods take an absolute dot product or flip signs. Degenerate input, such as a zero
 * axis or direction, falls back to a defined rotation instead of dividing by zero.
 */
#include "engine/math/quaternion.h"

#include <cmath>
#include <cstdio>

namespace engine {

namespace {
constexpr float kDeg = Mathf::Deg2Rad;

float WrapDegrees(float a) {
  a = std::fmod(a, 360.0f);
  // fmod keeps the sign of its input, so -30 becomes 330. A tiny negative such as -1e-6 rounds to
  // exactly 360 when added, and the next check brings that back to 0.
  if (a < 0) a += 360.0f;
  if (a >= 360.0f) a -= 360.0f;
  return a;
}
}  // namespace

// The product applies b first and then a, so swapping the operands changes the result.
Quaternion operator*(Quaternion a, Quaternion b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
          a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
          a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// This shortcut holds for unit quaternions only; it does not normalise q.
Vector3 operator*(Quaternion q, Vector3 v) {
  // v' = v + 2w(u x v) + 2u x (u x v)
  Vector3 u(q.x, q.y, q.z);
  Vector3 t = Vector3::Cross(u, v) * 2.0f;
  return v + t * q.w + Vector3::Cross(u, t);
}

// For unit quaternions the threshold treats rotations within about 0.16 degrees of each other as
// equal.
bool operator==(Quaternion a, Quaternion b) { return std::fabs(Quaternion::Dot(a, b)) > 1.0f - 1e-6f; }

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
  Vector3 n = axis.normalized();
  if (n.sqrMagnitude() == 0) return identity();
  // A quaternion stores the half angle: 90 degrees about up gives (0, 0.7071, 0, 0.7071).
  float h = degrees * kDeg * 0.5f;
  float s = std::sin(h);
  return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

Quaternion Quaternion::Euler(float x, float y, float z) {
  // Applied about Z, then X, then Y: q = qy * qx * qz.
  return AngleAxis(y, Vector3::up()) * AngleAxis(x, Vector3::right()) *
         AngleAxis(z, Vector3::forward());
}

Vector3 Quaternion::eulerAngles() const {
  Quaternion q = normalized();
  // Rotation matrix entries needed for the Y*X*Z decomposition.
  float m12 = 2.0f * (q.y * q.z - q.w * q.x);   // -sin(x)
  float sx = -m12;
  // Rounding can push the sine slightly past 1, where asin would return NaN.
  sx = Mathf::Clamp(sx, -1.0f, 1.0f);
  float x, y, z;
  // Within about 0.08 degrees of straight up or down, cos(x) is close to zero and the entries
  // below carry too little precision to separate y from z.
  if (std::fabs(sx) < 0.999999f) {
    x = std::asin(sx);
    float m02 = 2.0f * (q.x * q.z + q.w * q.y);   // cos(x) sin(y)
    float m22 = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);  // cos(x) cos(y)
    float m10 = 2.0f * (q.x * q.y + q.w * q.z);   // cos(x) sin(z)
    float m11 = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);  // cos(x) cos(z)
    // x lies between -90 and 90 degrees, so the common factor cos(x) is positive and cancels
    // inside atan2.
    y = std::atan2(m02, m22);
    z = std::atan2(m10, m11);
  } else {
    // Gimbal lock: fold all turn about the vertical into y.
    x = sx > 0 ? Mathf::PI / 2 : -Mathf::PI / 2;
    // With z fixed at 0, these two entries are -sin(y) and cos(y) whatever the sign of x.
    float m20 = 2.0f * (q.x * q.z - q.w * q.y);
    float m00 = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
    y = std::atan2(-m20, m00);
    z = 0;
  }
  return {WrapDegrees(x * Mathf::Rad2Deg), WrapDegrees(y * Mathf::Rad2Deg),
          WrapDegrees(z * Mathf::Rad2Deg)};
}

Quaternion Quaternion::Normalize(Quaternion q) {
  float m = std::sqrt(Dot(q, q));
  if (m < 1e-10f) return identity();
  return {q.x / m, q.y / m, q.z / m, q.w / m};
}

Quaternion Quaternion::Inverse(Quaternion q) {
  float n = Dot(q, q);
  // The squared length is compared here, so this is the same cutoff as the 1e-10 in Normalize.
  if (n < 1e-20f) return identity();
  return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
  float d = std::fabs(Dot(a.normalized(), b.normalized()));
  // Nearly equal rotations give exactly 0, which RotateTowards tests before dividing by the angle.
  if (d > 1.0f - 1e-6f) return 0.0f;
  return std::acos(std::fmin(d, 1.0f)) * 2.0f * Mathf::Rad2Deg;
}

Quaternion Quaternion::LerpUnclamped(Quaternion a, Quaternion b, float t) {
  // Negating b keeps its rotation but makes the blend take the shorter arc.
  if (Dot(a, b) < 0) b = {-b.x, -b.y, -b.z, -b.w};
  return Normalize({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                    a.w + (b.w - a.w) * t});
}

Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t) {
  return LerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t) {
  a = a.normalized();
  b = b.normalized();
  float d = Dot(a, b);
  if (d < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  // Close together, sin(theta) approaches zero and the weights below become unreliable, while a
  // normalised straight blend is almost the same path.
  if (d > 0.9995f) return LerpUnclamped(a, b, t);
  float theta = std::acos(d);
  float s = std::sin(theta);
  // Halfway across an arc of 60 degrees both weights are sin(30) / sin(60), about 0.577.
  float wa = std::sin((1 - t) * theta) / s;
  float wb = std::sin(t * theta) / s;
  return Normalize({a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb,
                    a.w * wa + b.w * wb});
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
  return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDegrees) {
  float angle = Angle(from, to);
  if (angle == 0.0f) return to;
  // The cap at 1 stops the turn at the goal: 90 degrees apart with a limit of 30 gives t = 1/3. A
  // negative limit extrapolates away from it.
  return SlerpUnclamped(from, to, std::fmin(1.0f, maxDegrees / angle));
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
  Vector3 f = from.normalized(), t = to.normalized();
  if (f.sqrMagnitude() == 0 || t.sqrMagnitude() == 0) return identity();
  float d = Vector3::Dot(f, t);
  if (d >= 1.0f - 1e-6f) return identity();
  if (d <= -1.0f + 1e-6f) {
    // Opposite: half a turn about any axis perpendicular to `from`.
    Vector3 axis = Vector3::Cross(Vector3::right(), f);
    // When `from` lies along the x axis the first cross product vanishes, so the up axis is used
    // instead.
    if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::up(), f);
    return AngleAxis(180.0f, axis);
  }
  Vector3 c = Vector3::Cross(f, t);
  // The cross product has length 2 sin(h) cos(h) and 1 + d is 2 cos(h)^2, with h the half angle,
  // so normalising leaves the wanted quaternion without any trigonometry. From right to up gives
  // (0, 0, 1, 1) before normalising, a quarter turn about z.
  return Normalize({c.x, c.y, c.z, 1.0f + d});
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
  Vector3 f = forward.normalized();
  if (f.sqrMagnitude() == 0) return identity();
  Vector3 r = Vector3::Cross(up, f);
  // If `up` is zero or parallel to the view direction there is no sideways axis, so the shortest
  // turn from forward is used.
  if (r.sqrMagnitude() < 1e-12f) return FromToRotation(Vector3::forward(), f);
  r = r.normalized();
  // Recomputing the up axis means the caller's `up` need not be perpendicular to `forward`.
  Vector3 u = Vector3::Cross(f, r);
  // Columns r, u, f form the rotation matrix.
  float m00 = r.x, m01 = u.x, m02 = f.x;
  float m10 = r.y, m11 = u.y, m12 = f.y;
  float m20 = r.z, m21 = u.z, m22 = f.z;
  float trace = m00 + m11 + m22;
  Quaternion q;
  if (trace > 0) {
    // Here s is four times w. The other branches do the same with x, y or z, choosing a large
    // component so that the divisor stays well away from zero.
    float s = std::sqrt(trace + 1.0f) * 2;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    // Looking along -z with up (0, 1, 0) comes here: the diagonal is -1, 1, -1, so s = 4 and q =
    // (0, 1, 0, 0), a half turn about up.
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return Normalize(q);
}

void Quaternion::ToAngleAxis(float* degrees, Vector3* axis) const {
  Quaternion q = normalized();
  // Choosing the form with w >= 0 keeps the reported angle within 0 to 180 degrees.
  if (q.w < 0) q = {-q.x, -q.y, -q.z, -q.w};
  // This is the sine of the half angle, used to recover a unit axis. When it is almost zero there
  // is no turn to define an axis, so right is reported.
  float s = std::sqrt(std::fmax(0.0f, 1 - q.w * q.w));
  *degrees = 2.0f * std::acos(Mathf::Clamp(q.w, -1.0f, 1.0f)) * Mathf::Rad2Deg;
  *axis = s < 1e-6f ? Vector3::right() : Vector3(q.x / s, q.y / s, q.z / s);
}

std::string Quaternion::ToString() const {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.5f, %.5f, %.5f, %.5f)", x, y, z, w);
  return buf;
}

}  // namespace engine
