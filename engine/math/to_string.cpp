// Text forms of the small value types: one decimal place for vectors, as the engine prints.
#include <cstdio>

#include "engine/math/color.h"
#include "engine/math/rect.h"
#include "engine/math/vector4.h"

namespace engine {

std::string Vector2::ToString() const {
  char b[64];
  std::snprintf(b, sizeof b, "(%.1f, %.1f)", x, y);
  return b;
}

std::string Vector3::ToString() const {
  char b[96];
  std::snprintf(b, sizeof b, "(%.1f, %.1f, %.1f)", x, y, z);
  return b;
}

std::string Vector4::ToString() const {
  char b[128];
  std::snprintf(b, sizeof b, "(%.1f, %.1f, %.1f, %.1f)", x, y, z, w);
  return b;
}

std::string Color::ToString() const {
  char b[128];
  std::snprintf(b, sizeof b, "RGBA(%.3f, %.3f, %.3f, %.3f)", r, g, this->b, a);
  return b;
}

std::string Rect::ToString() const {
  char b[128];
  std::snprintf(b, sizeof b, "(x:%.2f, y:%.2f, width:%.2f, height:%.2f)", x, y, width, height);
  return b;
}

}  // namespace engine
