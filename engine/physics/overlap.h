#pragma once
// A yes/no overlap test for the convex shapes colliders are made of (boxes, spheres, capsules
// along their local y), exact up to float rounding and without any contact search: what a
// trigger needs, where a penetration depth would be wasted work. Touching counts as
// overlapping, so two shapes whose surfaces meet are decided the same way every time.

#include <optional>

class btCollisionShape;
class btTransform;

namespace engine::physics {

// Whether the two shapes placed by their transforms share a point; nullopt for a shape kind
// this test does not know (the caller then asks the general collision code).
std::optional<bool> ShapesOverlap(const btCollisionShape& a, const btTransform& at, const btCollisionShape& b,
                                  const btTransform& bt);

}  // namespace engine::physics
