#pragma once
// Rotation helpers of the movers, with the degenerate inputs that road data can produce
// (repeated points, vertical headings) given defined results instead of NaN.

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace fish {

// Rotation whose forward (+z) axis points along `dir` and whose up axis is as close as possible
// to (0, 1, 0). A direction of (near) zero length gives no rotation (nullopt-like: returns false).
// A direction along the up axis takes the up axis it would have when pitched there from +z.
bool LookRotation(const glm::vec3& dir, glm::quat& out);

// Shortest-path spherical interpolation, t clamped to [0, 1].
glm::quat Slerp(const glm::quat& from, const glm::quat& to, float t);

bool IsFinite(const glm::vec3& v);
bool IsFinite(const glm::quat& q);

}  // namespace fish
