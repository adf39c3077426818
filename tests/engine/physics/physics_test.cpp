// Collision-only physics: trigger enter/stay/exit in the fixed step, the layer matrix, ray
// casts, and listeners that switch colliders off or destroy objects while being told.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/core/transform.h"
#include "engine/physics/physics.h"

namespace engine::physics {
namespace {

struct Recorder : Behaviour, TriggerListener {
  std::vector<std::string>* log = nullptr;
  std::function<void(Collider&)> onEnter;
  void Note(const char* what, Collider& other) { log->push_back(sceneObject()->name() + " " + what + " " + other.sceneObject()->name()); }
  void OnTriggerEnter(Collider& other) override {
    Note("enter", other);
    if (onEnter) onEnter(other);
  }
  void OnTriggerStay(Collider& other) override { Note("stay", other); }
  void OnTriggerExit(Collider& other) override { Note("exit", other); }
};

struct Physics : ::testing::Test {
  TestRuntime rt{0.02};
  std::vector<std::string> log;

  Collider* Make(const std::string& name, Vector3 at, ShapeKind shape, bool trigger, bool listen = true) {
    auto* o = SceneObject::Create(name);
    o->transform()->set_position(at);
    auto* c = o->AddComponent<Collider>();
    c->shape = shape;
    c->isTrigger = trigger;
    c->ShapeChanged();
    if (listen) o->AddComponent<Recorder>()->log = &log;
    return c;
  }
  void Simulate() { PhysicsWorld::Get().Simulate(); }
};

TEST_F(Physics, TriggerEnterStayExit) {
  Make("bullet", {0, 0, 0}, ShapeKind::Sphere, true);
  Collider* box = Make("box", {5, 0, 0}, ShapeKind::Box, false);
  Simulate();
  EXPECT_TRUE(log.empty());
  box->transform()->set_position({0.8f, 0, 0});
  Simulate();
  Simulate();
  box->transform()->set_position({5, 0, 0});
  Simulate();
  Simulate();
  EXPECT_EQ(log, (std::vector<std::string>{"bullet enter box", "box enter bullet", "bullet stay box", "box stay bullet",
                                           "bullet exit box", "box exit bullet"}));
  // Two solid colliders touching report nothing.
  log.clear();
  Make("solid", {5.5f, 0, 0}, ShapeKind::Capsule, false);
  Simulate();
  EXPECT_TRUE(log.empty());
}

TEST_F(Physics, FixedStepRunsTheCollisionPass) {
  Make("bullet", {0, 0, 0}, ShapeKind::Sphere, true);
  Make("fish", {0.5f, 0, 0}, ShapeKind::Box, false);
  EXPECT_TRUE(rt.StepUntil([&] { return !log.empty(); }, 5));
}

TEST_F(Physics, LayerMatrixAndSwitchingOff) {
  Collider* a = Make("a", {0, 0, 0}, ShapeKind::Sphere, true);
  Collider* b = Make("b", {0.2f, 0, 0}, ShapeKind::Sphere, false);
  b->sceneObject()->set_layer(8);
  PhysicsWorld::Get().IgnoreLayerCollision(0, 8);
  EXPECT_TRUE(PhysicsWorld::Get().GetIgnoreLayerCollision(8, 0));
  Simulate();
  EXPECT_TRUE(log.empty());
  PhysicsWorld::Get().IgnoreLayerCollision(8, 0, false);
  Simulate();
  ASSERT_EQ(log.size(), 2u);
  // A collider switched off ends its pairs.
  b->set_enabled(false);
  Simulate();
  EXPECT_EQ(log.back(), "b exit a");
  EXPECT_EQ(PhysicsWorld::Get().touchingPairs(), 0);
  (void)a;
}

TEST_F(Physics, ListenerMayDestroyWhileTold) {
  Collider* bullet = Make("bullet", {0, 0, 0}, ShapeKind::Sphere, true);
  Make("f1", {0.3f, 0, 0}, ShapeKind::Box, false, false);
  Make("f2", {-0.3f, 0, 0}, ShapeKind::Box, false, false);
  bullet->sceneObject()->GetComponent<Recorder>()->onEnter = [&](Collider& other) {
    Object::DestroyImmediate(other.sceneObject());
    Object::DestroyImmediate(bullet->sceneObject());
  };
  Simulate();
  EXPECT_EQ(log.size(), 1u);
  Simulate();
  EXPECT_EQ(PhysicsWorld::Get().touchingPairs(), 0);
}

TEST_F(Physics, Raycasts) {
  Make("near", {0, 0, 5}, ShapeKind::Box, false, false);
  Make("trigger", {0, 0, 2}, ShapeKind::Sphere, true, false);
  Collider* far = Make("far", {0, 0, 9}, ShapeKind::Box, false, false);
  far->sceneObject()->set_layer(3);
  auto& w = PhysicsWorld::Get();
  struct Case {
    Vector3 origin, dir;
    float max;
    uint32_t mask;
    bool triggers;
    const char* expect;  // null: no hit
    float distance;
  };
  const std::vector<Case> cases = {
      {{0, 0, 0}, {0, 0, 1}, 100, ~0u, true, "trigger", 1.5f},
      {{0, 0, 0}, {0, 0, 3}, 100, ~0u, false, "near", 4.5f},
      {{0, 0, 0}, {0, 0, 1}, 4, ~0u, false, nullptr, 0},
      {{0, 0, 6}, {0, 0, 1}, 100, ~0u, true, "far", 2.5f},
      {{0, 0, 6}, {0, 0, 1}, 100, ~(1u << 3), true, nullptr, 0},
      {{0, 0, 0}, {0, 0, 0}, 100, ~0u, true, nullptr, 0},
      {{0, 0, 0}, {0, 1, 0}, 100, ~0u, true, nullptr, 0},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    auto hit = w.Raycast(c.origin, c.dir, c.max, c.mask, c.triggers);
    if (!c.expect) {
      EXPECT_FALSE(hit.has_value()) << i;
      continue;
    }
    ASSERT_TRUE(hit.has_value()) << i;
    EXPECT_EQ(hit->collider->sceneObject()->name(), c.expect) << i;
    EXPECT_NEAR(hit->distance, c.distance, 1e-3) << i;
  }
}

}  // namespace
}  // namespace engine::physics
