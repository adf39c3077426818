/*
 * Holds colours either as four floats or as four bytes, with implicit conversions between the two.
 * Arithmetic and blending are done on the float form, which is not limited to 0..1; clamping
 * happens on the way to bytes.
 */
#pragma once

#include <cstdint>
#include <string>

#include "engine/math/mathf.h"
#include "engine/math/vector4.h"

namespace engine {

struct Color {
  float r = 0, g = 0, b = 0, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}

  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color red() { return {1, 0, 0, 1}; }
  static constexpr Color green() { return {0, 1, 0, 1}; }
  static constexpr Color blue() { return {0, 0, 1, 1}; }
  // The green and blue parts are 235/255 and 4/255, so they convert to the bytes 235 and 4.
  static constexpr Color yellow() { return {1, 0.92156863f, 0.015686275f, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
  static constexpr Color gray() { return {0.5f, 0.5f, 0.5f, 1}; }

  static Color Lerp(Color x, Color y, float t) {
    t = Mathf::Clamp01(t);
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
  }
  friend constexpr Color operator*(Color x, Color y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }
  friend constexpr Color operator*(Color x, float s) { return {x.r * s, x.g * s, x.b * s, x.a * s}; }
  friend constexpr Color operator+(Color x, Color y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
  // Comparison is handed to Vector4, so any tolerance it applies holds for colours too.
  friend bool operator==(Color x, Color y) {
    return Vector4(x.r, x.g, x.b, x.a) == Vector4(y.r, y.g, y.b, y.a);
  }
  std::string ToString() const;
};

// 8-bit colour.
struct Color32 {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  constexpr Color32() = default;
  constexpr Color32(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_) : r(r_), g(g_), b(b_), a(a_) {}
  Color32(Color c)
      : r(To8(c.r)), g(To8(c.g)), b(To8(c.b)), a(To8(c.a)) {}
  // Dividing by 255 maps 255 to exactly 1, and To8 turns the result back into the same byte.
  operator Color() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
  friend bool operator==(Color32, Color32) = default;

 private:
  // Clamping comes first because casting an out-of-range float to a byte is undefined. Adding 0.5
  // makes the truncating cast round: 0.5 gives 127.5 + 0.5 = 128.
  static uint8_t To8(float f) { return static_cast<uint8_t>(Mathf::Clamp01(f) * 255.0f + 0.5f); }
};

}  // namespace engine
