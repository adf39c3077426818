/*
 * Builds 4x4 transforms and projections, combines and inverts them, and applies them to points and
 * directions. Vectors are columns, so in a product the right-hand matrix acts first and
 * translation sits in the last column. The determinant and the inverse share one set of 2x2
 * minors, so their ordering must stay consistent across MinorsOf, determinant and inverse. Each
 * operation returns a new value and leaves its operands unchanged.
 */
#include "engine/math/matrix4x4.h"

#include <cmath>
#include <cstdio>

namespace engine {

Matrix4x4 Matrix4x4::identity() {
  Matrix4x4 r;
  for (int i = 0; i < 4; ++i) r.m[i][i] = 1;
  return r;
}

Matrix4x4 Matrix4x4::Translate(Vector3 t) {
  Matrix4x4 r = identity();
  r.m[0][3] = t.x;
  r.m[1][3] = t.y;
  r.m[2][3] = t.z;
  return r;
}

Matrix4x4 Matrix4x4::Rotate(Quaternion q) {
  // The entries below are a pure rotation only for a unit quaternion; any other length would add
  // scale or skew. For a quarter turn about z, m[0][0] becomes 0 and m[1][0] becomes 1, so the x
  // axis lands on y.
  q = q.normalized();
  float x = q.x, y = q.y, z = q.z, w = q.w;
  Matrix4x4 r = identity();
  r.m[0][0] = 1 - 2 * (y * y + z * z);
  r.m[0][1] = 2 * (x * y - w * z);
  r.m[0][2] = 2 * (x * z + w * y);
  r.m[1][0] = 2 * (x * y + w * z);
  r.m[1][1] = 1 - 2 * (x * x + z * z);
  r.m[1][2] = 2 * (y * z - w * x);
  r.m[2][0] = 2 * (x * z - w * y);
  r.m[2][1] = 2 * (y * z + w * x);
  r.m[2][2] = 1 - 2 * (x * x + y * y);
  return r;
}

Matrix4x4 Matrix4x4::Scale(Vector3 s) {
  Matrix4x4 r;
  r.m[0][0] = s.x;
  r.m[1][1] = s.y;
  r.m[2][2] = s.z;
  r.m[3][3] = 1;
  return r;
}

// Gives the same result as Translate * Rotate * Scale without the full products. Scaling the
// columns of the rotation means scale acts first: with scale (2, 1, 1), a quarter turn about z and
// translation (5, 0, 0), the point (1, 0, 0) goes to (2, 0, 0), (0, 2, 0) and then (5, 2, 0).
Matrix4x4 Matrix4x4::TRS(Vector3 t, Quaternion q, Vector3 s) {
  Matrix4x4 r = Rotate(q);
  for (int row = 0; row < 3; ++row) {
    r.m[row][0] *= s.x;
    r.m[row][1] *= s.y;
    r.m[row][2] *= s.z;
  }
  r.m[0][3] = t.x;
  r.m[1][3] = t.y;
  r.m[2][3] = t.z;
  return r;
}

Matrix4x4 Matrix4x4::Perspective(float fov, float aspect, float n, float f) {
  Matrix4x4 r;
  // The angle is the full vertical field of view, so half of it enters the tangent; 90 degrees
  // gives c = 1. Only the x scale is divided by the aspect ratio.
  float c = 1.0f / std::tan(fov * Mathf::Deg2Rad * 0.5f);
  r.m[0][0] = c / aspect;
  r.m[1][1] = c;
  r.m[2][2] = -(f + n) / (f - n);
  r.m[2][3] = -2 * f * n / (f - n);
  // This makes w equal to -z, so points in view have negative z. After the divide, depth runs from
  // -1 at the near plane to 1 at the far plane: with n = 1 and f = 3, z = -1 gives -1/1 and z = -3
  // gives 3/3.
  r.m[3][2] = -1;
  return r;
}

// Maps each range linearly onto -1..1: left 0 and right 10 give 0.2x - 1. As in Perspective, z =
// -n lands on -1 and z = -f on 1, but w stays 1.
Matrix4x4 Matrix4x4::Ortho(float l, float rt, float b, float t, float n, float f) {
  Matrix4x4 r = identity();
  r.m[0][0] = 2 / (rt - l);
  r.m[1][1] = 2 / (t - b);
  r.m[2][2] = -2 / (f - n);
  r.m[0][3] = -(rt + l) / (rt - l);
  r.m[1][3] = -(t + b) / (t - b);
  r.m[2][3] = -(f + n) / (f - n);
  return r;
}

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
  Matrix4x4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}

Vector4 operator*(const Matrix4x4& a, Vector4 v) {
  Vector4 r;
  for (int i = 0; i < 4; ++i)
    r[i] = a.m[i][0] * v.x + a.m[i][1] * v.y + a.m[i][2] * v.z + a.m[i][3] * v.w;
  return r;
}

// The tolerance is absolute. From 128 upwards neighbouring floats are more than 1e-5 apart, so
// entries of that size must match exactly.
bool operator==(const Matrix4x4& a, const Matrix4x4& b) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (std::fabs(a.m[i][j] - b.m[i][j]) > 1e-5f) return false;
  return true;
}

Matrix4x4 Matrix4x4::transpose() const {
  Matrix4x4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = m[j][i];
  return r;
}

namespace {

// The 2x2 minors of the top two rows (s) and of the bottom two rows (c) that both the
// determinant and the inverse are built from.
struct Minors {
  // Each group takes the column pairs in the order 01, 02, 03, 12, 13, 23. The determinant
  // multiplies every s by the c of the two remaining columns, such as s0 (01) with c5 (23). The
  // fields are filled and unpacked by position, so they can't be reordered on their own.
  float s0, s1, s2, s3, s4, s5, c0, c1, c2, c3, c4, c5;
  float determinant() const { return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0; }
};

Minors MinorsOf(const float (&a)[4][4]) {
  return {a[0][0] * a[1][1] - a[1][0] * a[0][1], a[0][0] * a[1][2] - a[1][0] * a[0][2],
          a[0][0] * a[1][3] - a[1][0] * a[0][3], a[0][1] * a[1][2] - a[1][1] * a[0][2],
          a[0][1] * a[1][3] - a[1][1] * a[0][3], a[0][2] * a[1][3] - a[1][2] * a[0][3],
          a[2][0] * a[3][1] - a[3][0] * a[2][1], a[2][0] * a[3][2] - a[3][0] * a[2][2],
          a[2][0] * a[3][3] - a[3][0] * a[2][3], a[2][1] * a[3][2] - a[3][1] * a[2][2],
          a[2][1] * a[3][3] - a[3][1] * a[2][3], a[2][2] * a[3][3] - a[3][2] * a[2][3]};
}

}  // namespace

float Matrix4x4::determinant() const { return MinorsOf(m).determinant(); }

Matrix4x4 Matrix4x4::inverse() const {
  // Cofactor expansion; a singular matrix gives the zero matrix.
  const auto& a = m;
  const Minors k = MinorsOf(m);
  const auto [s0, s1, s2, s3, s4, s5, c0, c1, c2, c3, c4, c5] = k;
  const float det = k.determinant();
  Matrix4x4 r;
  // The cutoff is absolute, so a regular but tiny transform counts as singular too: a uniform
  // scale of 1e-11 has a determinant near 1e-33.
  if (std::fabs(det) < 1e-30f) return r;
  float inv = 1.0f / det;
  // Entry [i][j] is the cofactor of input [j][i] over the determinant. The first two columns of
  // the result combine a top row with the bottom minors c, and the last two combine a bottom row
  // with the top minors s. For Scale(2, 4, 5) this entry is 4 * 5 / 40 = 0.5.
  r.m[0][0] = (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * inv;
  r.m[0][1] = (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * inv;
  r.m[0][2] = (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * inv;
  r.m[0][3] = (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * inv;
  r.m[1][0] = (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * inv;
  r.m[1][1] = (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * inv;
  r.m[1][2] = (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * inv;
  r.m[1][3] = (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * inv;
  r.m[2][0] = (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * inv;
  r.m[2][1] = (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * inv;
  r.m[2][2] = (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * inv;
  r.m[2][3] = (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * inv;
  r.m[3][0] = (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * inv;
  r.m[3][1] = (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * inv;
  r.m[3][2] = (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * inv;
  r.m[3][3] = (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * inv;
  return r;
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
  Vector4 v = *this * Vector4(p, 1);
  // With w near zero the point has no finite projection, so its coordinates are returned
  // undivided.
  if (std::fabs(v.w) < 1e-30f) return Vector3(v);
  return {v.x / v.w, v.y / v.w, v.z / v.w};
}

// Ignores the bottom row and saves the divide, so it agrees with MultiplyPoint only when that row
// is (0, 0, 0, 1); a projection needs the other method.
Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
  return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
          m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
          m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
}

Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
  return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
          m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
          m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

std::string Matrix4x4::ToString() const {
  std::string s;
  char buf[80];
  for (int i = 0; i < 4; ++i) {
    std::snprintf(buf, sizeof buf, "%.5f\t%.5f\t%.5f\t%.5f\n", m[i][0], m[i][1], m[i][2], m[i][3]);
    s += buf;
  }
  return s;
}

}  // namespace engine
