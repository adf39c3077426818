/*
 * Declares a 4x4 float matrix held by value, with builders for transforms and projections and
 * methods that apply them. Builders are combined with operator*, where the right operand acts
 * first. Which Multiply method to call depends on whether the input is a position or a direction,
 * and on whether the matrix projects.
 */
#pragma once
// Column-vector convention: p' = M * p; m[row][col].

#include <string>

#include "engine/math/quaternion.h"
#include "engine/math/vector4.h"

namespace engine {

struct Matrix4x4 {
  // A default-constructed matrix is all zeros, not the identity, so builders set their own
  // diagonal.
  float m[4][4] = {{0}};

  static Matrix4x4 identity();
  static Matrix4x4 zero() { return {}; }
  static Matrix4x4 Translate(Vector3 t);
  static Matrix4x4 Rotate(Quaternion q);
  static Matrix4x4 Scale(Vector3 s);
  static Matrix4x4 TRS(Vector3 t, Quaternion r, Vector3 s);
  // Left-handed perspective (fov in degrees) and orthographic projections.
  static Matrix4x4 Perspective(float fov, float aspect, float zNear, float zFar);
  static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);

  float operator()(int row, int col) const { return m[row][col]; }
  // Gives write access to the stored element; neither index is checked, so both must be in 0..3.
  float& operator()(int row, int col) { return m[row][col]; }
  Matrix4x4 inverse() const;
  Matrix4x4 transpose() const;
  float determinant() const;
  // For a matrix from TRS, column 3 holds the translation and columns 0 to 2 the scaled axes.
  Vector4 GetColumn(int i) const { return {m[0][i], m[1][i], m[2][i], m[3][i]}; }
  Vector4 GetRow(int i) const { return {m[i][0], m[i][1], m[i][2], m[i][3]}; }
  Vector3 MultiplyPoint(Vector3 p) const;      // with the projective divide
  Vector3 MultiplyPoint3x4(Vector3 p) const;   // affine only
  Vector3 MultiplyVector(Vector3 v) const;     // no translation

  friend Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
  friend Vector4 operator*(const Matrix4x4& a, Vector4 v);
  friend bool operator==(const Matrix4x4& a, const Matrix4x4& b);
  std::string ToString() const;
};

}  // namespace engine
