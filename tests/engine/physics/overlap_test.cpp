// The yes/no shape test that decides trigger pairs: each pair of shape kinds, placed so that the
// surfaces touch, then moved a little closer and a little apart, including the placements only an
// edge-against-edge axis or the middle of a capsule decides.

#include "engine/physics/overlap.h"

#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace engine::physics {
namespace {

constexpr float kHalfPi = 1.57079633f, kQuarterPi = 0.785398163f;

struct Placed {
  std::shared_ptr<btCollisionShape> shape;
  btTransform at;
};

Placed Box(btVector3 half, btVector3 at, btQuaternion turn = btQuaternion::getIdentity()) {
  return {std::make_shared<btBoxShape>(half), btTransform(turn, at)};
}
Placed Sphere(float r, btVector3 at) { return {std::make_shared<btSphereShape>(r), btTransform(btQuaternion::getIdentity(), at)}; }
// Radius r, segment of length `segment` along local y.
Placed Capsule(float r, float segment, btVector3 at, btQuaternion turn = btQuaternion::getIdentity()) {
  return {std::make_shared<btCapsuleShape>(r, segment), btTransform(turn, at)};
}

TEST(ShapesOverlap, TouchingCountsAndAnyGapSeparates) {
  const btQuaternion aboutZ(btVector3(0, 0, 1), kQuarterPi);
  struct Case {
    const char* name;
    Placed a;
    Placed (*at)(float gap);  // the other shape at a gap (0: the surfaces touch)
    bool exact = true;        // the touching placement is exact in floats
  };
  const std::vector<Case> cases = {
      {"box face to box face", Box({0.5f, 0.5f, 0.5f}, {0, 0, 0}),
       [](float g) { return Box({0.5f, 1, 2}, {1 + g, 0.3f, 0}); }},
      {"turned boxes corner to corner", Box({0.5f, 0.5f, 0.5f}, {0, 0, 0}, btQuaternion(btVector3(0, 0, 1), kQuarterPi)),
       [](float g) {
         return Box({0.5f, 0.5f, 0.5f}, {std::sqrt(2.0f) + g, 0, 0}, btQuaternion(btVector3(0, 0, 1), kQuarterPi));
       },
       false},
      // Only the cross of the two edges' directions (y) separates these.
      {"crossed edges", Box({0.5f, 0.5f, 0.5f}, {0, 0, 0}, aboutZ),
       [](float g) { return Box({0.5f, 0.5f, 0.5f}, {0, std::sqrt(2.0f) + g, 0}, btQuaternion(btVector3(1, 0, 0), kQuarterPi)); },
       false},
      {"sphere to box corner", Box({0.5f, 0.5f, 0.5f}, {0, 0, 0}),
       [](float g) {
         const float t = 0.5f + (0.25f + g) / std::sqrt(3.0f);
         return Sphere(0.25f, {t, t, t});
       },
       false},
      {"sphere to sphere", Sphere(0.5f, {0, 0, 0}), [](float g) { return Sphere(0.25f, {0, 0, 0.75f + g}); }},
      {"capsule cap on a box", Box({0.5f, 0.5f, 0.5f}, {0, 0, 0}),
       [](float g) { return Capsule(0.5f, 1, {0.2f, 1.5f + g, 0}); }},
      // The capsule lies along z beside the box's edge: its middle is nearest.
      {"capsule side along a box edge", Box({0.5f, 0.5f, 0.5f}, {0, 0, 0}),
       [](float g) {
         const float d = 0.5f + (0.25f + g) / std::sqrt(2.0f);
         return Capsule(0.25f, 4, {d, d, 0}, btQuaternion(btVector3(1, 0, 0), kHalfPi));
       },
       false},
      {"capsules crossed", Capsule(0.25f, 2, {0, 0, 0}),
       [](float g) { return Capsule(0.25f, 2, {0, 0, 0.5f + g}, btQuaternion(btVector3(0, 0, 1), kHalfPi)); }},
      {"capsule end to sphere", Capsule(0.25f, 2, {0, 0, 0}), [](float g) { return Sphere(0.5f, {0, 1.75f + g, 0}); }},
  };
  struct Gap {
    float gap;
    bool overlap;
  };
  for (const Case& k : cases) {
    for (Gap g : {Gap{-1e-3f, true}, Gap{0, true}, Gap{1e-3f, false}, Gap{0.5f, false}, Gap{-0.2f, true}}) {
      SCOPED_TRACE(std::string(k.name) + " gap " + std::to_string(g.gap));
      const Placed b = k.at(g.gap);
      const std::optional<bool> ab = ShapesOverlap(*k.a.shape, k.a.at, *b.shape, b.at);
      const std::optional<bool> ba = ShapesOverlap(*b.shape, b.at, *k.a.shape, k.a.at);
      ASSERT_TRUE(ab.has_value());
      ASSERT_TRUE(ba.has_value());
      EXPECT_EQ(*ab, *ba);
      if (k.exact || g.gap != 0) {
        EXPECT_EQ(*ab, g.overlap);
      }
    }
  }
}

TEST(ShapesOverlap, UnknownShapesAreLeftToTheCaller) {
  btCylinderShape cylinder(btVector3(0.5f, 1, 0.5f));
  btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
  const btTransform at = btTransform::getIdentity();
  EXPECT_FALSE(ShapesOverlap(cylinder, at, box, at).has_value());
  EXPECT_FALSE(ShapesOverlap(box, at, cylinder, at).has_value());
}

}  // namespace
}  // namespace engine::physics
