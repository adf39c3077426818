#include "fish/fish_math.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

namespace fish {

bool IsFinite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool IsFinite(const glm::quat& q) {
  return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

bool LookRotation(const glm::vec3& dir, glm::quat& out) {
  // Double precision so that huge or tiny coordinates still normalise.
  glm::dvec3 d(dir);
  double len = glm::length(d);
  if (!(len > 1e-12) || !std::isfinite(len)) return false;
  glm::dvec3 f = d / len;
  glm::dvec3 up(0, 1, 0);
  glm::dvec3 r = glm::cross(up, f);
  double rl = glm::length(r);
  if (rl < 1e-9) {
    // Straight up or down: the up axis the fish has when pitched there from +z.
    up = glm::dvec3(0, 0, f.y > 0 ? -1 : 1);
    r = glm::cross(up, f);
    rl = glm::length(r);
  }
  r /= rl;
  glm::dvec3 u = glm::cross(f, r);
  glm::dmat3 m(r, u, f);
  out = glm::quat(glm::normalize(glm::quat_cast(m)));
  return true;
}

glm::quat Slerp(const glm::quat& from, const glm::quat& to, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  if (!(t > 0.0f)) return from;
  glm::quat r = glm::slerp(from, to, t);
  return IsFinite(r) ? r : to;
}

}  // namespace fish
