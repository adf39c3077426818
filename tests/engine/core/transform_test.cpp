/*
 * Checks how transforms combine along a parent chain: world values, reparenting, lookups by path
 * or index, cycle refusal, movement, and the enable callbacks that follow a change of parent. The
 * fixture builds a two-level chain with an offset, a quarter turn and a scale on the parent, so a
 * mistake in the order of these steps shows up in the child's world position.
 */
#include <gtest/gtest.h>

#include "engine/core/test_runtime.h"
#include "tests/engine/core/recorder.h"

namespace engine {
namespace {

void ExpectNear(Vector3 a, Vector3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f) << a.ToString() << " vs " << b.ToString();
  EXPECT_NEAR(a.y, b.y, 1e-4f) << a.ToString() << " vs " << b.ToString();
  EXPECT_NEAR(a.z, b.z, 1e-4f) << a.ToString() << " vs " << b.ToString();
}

class TransformTest : public ::testing::Test {
 protected:
  // Members are constructed before this body runs, so the runtime already exists when the scene
  // objects are created. The child's local position is set after attaching, and so is measured in
  // the parent's frame.
  TransformTest() {
    parent = SceneObject::Create("P")->transform();
    child = SceneObject::Create("C")->transform();
    parent->set_localPosition({10, 0, 0});
    parent->set_localEulerAngles({0, 90, 0});
    parent->set_localScale({2, 2, 2});
    child->SetParent(parent, false);
    child->set_localPosition({0, 0, 1});
  }
  TestRuntime rt;
  Transform *parent, *child;
};

TEST_F(TransformTest, WorldValuesFollowTheParentChain) {
  // The local (0, 0, 1) is scaled to (0, 0, 2), turned by 90 degrees about y to (2, 0, 0), then
  // moved by the parent's 10 to x = 12.
  ExpectNear(child->position(), {12, 0, 0});
  ExpectNear(child->eulerAngles(), {0, 90, 0});
  ExpectNear(child->lossyScale(), {2, 2, 2});
  ExpectNear(child->forward(), Vector3::right());
  ExpectNear(parent->InverseTransformPoint(child->position()), {0, 0, 1});
  child->set_position({10, 0, 0});
  ExpectNear(child->localPosition(), {0, 0, 0});
  child->set_rotation(Quaternion::identity());
  // An unturned child under a parent turned by 90 needs a local turn of -90, which reads back as
  // 270.
  ExpectNear(child->localEulerAngles(), {0, 270, 0});
}

TEST_F(TransformTest, SetParentKeepsWorldOrLocal) {
  child->SetParent(nullptr, true);
  ExpectNear(child->position(), {12, 0, 0});
  ExpectNear(child->localScale(), {2, 2, 2});
  child->SetParent(parent, true);
  ExpectNear(child->localPosition(), {0, 0, 1});
  ExpectNear(child->localScale(), {1, 1, 1});
  // With false the local values stay and the world position changes, so the local (0, 0, 1)
  // becomes the world position.
  child->SetParent(nullptr, false);
  ExpectNear(child->position(), {0, 0, 1});
}

TEST_F(TransformTest, HierarchyQueries) {
  Transform* a = SceneObject::Create("a")->transform();
  Transform* b = SceneObject::Create("b")->transform();
  a->SetParent(child);
  b->SetParent(child);
  // Paths start below the transform searched, so "P" is not part of them, whereas GetPath includes
  // the root's name.
  EXPECT_EQ(parent->Find("C/b"), b);
  EXPECT_EQ(parent->Find("C"), child);
  EXPECT_EQ(parent->Find("C/x"), nullptr);
  EXPECT_EQ(parent->Find(""), nullptr);
  EXPECT_EQ(b->GetPath(), "P/C/b");
  EXPECT_EQ(b->root(), parent);
  EXPECT_TRUE(b->IsChildOf(parent));
  EXPECT_FALSE(parent->IsChildOf(b));
  EXPECT_EQ(child->GetChild(1), b);
  EXPECT_EQ(child->GetChild(2), nullptr);
  b->SetAsFirstSibling();
  EXPECT_EQ(child->GetChild(0), b);
  EXPECT_EQ(a->GetSiblingIndex(), 1);
  // A negative index is clamped to the first place.
  a->SetSiblingIndex(-5);
  EXPECT_EQ(a->GetSiblingIndex(), 0);
  // Inactive children are found by path too.
  b->sceneObject()->SetActive(false);
  EXPECT_EQ(parent->Find("C/b"), b);
  child->DetachChildren();
  EXPECT_EQ(child->childCount(), 0);
  EXPECT_EQ(a->parent(), nullptr);
}

TEST_F(TransformTest, CyclesAreRefused) {
  parent->SetParent(child);
  EXPECT_EQ(parent->parent(), nullptr);
  child->SetParent(child);
  EXPECT_EQ(child->parent(), parent);
  EXPECT_EQ(rt.log().Count(LogLevel::Error), 2u);
}

TEST_F(TransformTest, MovesAndTurns) {
  Transform* t = SceneObject::Create("t")->transform();
  t->Translate({0, 0, 1});
  t->Rotate({0, 90, 0});
  t->Translate({0, 0, 1});  // along its own forward, now right
  ExpectNear(t->position(), {1, 0, 1});
  t->Translate({0, 1, 0}, Transform::Space::World);
  ExpectNear(t->position(), {1, 1, 1});
  t->LookAt({1, 1, 5});
  ExpectNear(t->forward(), Vector3::forward());
  // The offset from the pivot is (1, 0, 0); a quarter turn about up makes it (0, 0, -1), giving
  // (0, 1, 0).
  t->RotateAround({0, 1, 1}, Vector3::up(), 90);
  ExpectNear(t->position(), {0, 1, 0});
}

TEST_F(TransformTest, ReparentingUnderInactiveParentDisables) {
  static testing::Journal j;  // outlives the fixture's runtime
  child->sceneObject()->AddComponent<testing::Recorder>(&j, "c", false);
  Transform* off = SceneObject::Create("Off")->transform();
  off->sceneObject()->SetActive(false);
  // Drops the events from adding the component, so the next Take holds just what the reparenting
  // caused.
  j.Take();
  child->SetParent(off);
  EXPECT_EQ(j.Take(), "c.OnDisable");
  child->SetParent(parent);
  EXPECT_EQ(j.Take(), "c.OnEnable");
}

}  // namespace
}  // namespace engine
