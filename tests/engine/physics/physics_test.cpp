// Collision-only physics: trigger enter/stay/exit in the fixed step, the layer matrix, ray
// casts, listeners that switch colliders off or destroy objects while being told, changes made
// after a collider joined, and a crowd of solid colliders in one place.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
  std::string tag;  // told apart from other recorders on the same object
  std::function<void(Collider&)> onEnter;
  void Note(const char* what, Collider& other) {
    log->push_back(sceneObject()->name() + (tag.empty() ? "" : "/" + tag) + " " + what + " " + other.sceneObject()->name());
  }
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

// A trigger pair is decided the same way every step: surfaces that just touch stay touching
// (one enter, then stays), a hair apart never meet, a hair into each other stay in.
TEST_F(Physics, TriggersAtAGapOfZeroDoNotFlip) {
  struct Shapes {
    ShapeKind trigger, other;
  };
  const std::vector<Shapes> pairs = {{ShapeKind::Box, ShapeKind::Box},
                                     {ShapeKind::Sphere, ShapeKind::Box},
                                     {ShapeKind::Capsule, ShapeKind::Box},
                                     {ShapeKind::Sphere, ShapeKind::Capsule}};
  constexpr int kSteps = 10;
  int n = 0;
  for (const Shapes& k : pairs) {
    for (float gap : {-1e-4f, 0.0f, 1e-4f}) {
      SCOPED_TRACE("shapes " + std::to_string(int(k.trigger)) + "/" + std::to_string(int(k.other)) + " gap " +
                   std::to_string(gap));
      log.clear();
      // Each pair far from the others; unit boxes, spheres and capsules of radius 0.5 side by side.
      const float y = 10.0f * float(++n);
      Collider* a = Make("a", {0, y, 0}, k.trigger, true);
      Collider* b = Make("b", {1 + gap, y, 0}, k.other, false);
      for (int i = 0; i < kSteps; ++i) Simulate();
      std::vector<std::string> expect;
      if (gap <= 0) {
        expect = {"a enter b", "b enter a"};
        for (int i = 1; i < kSteps; ++i) expect.insert(expect.end(), {"a stay b", "b stay a"});
      }
      EXPECT_EQ(log, expect);
      Object::DestroyImmediate(a->sceneObject());
      Object::DestroyImmediate(b->sceneObject());
      Simulate();
    }
  }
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

// A listener told of an enter may step the world again, or destroy or add a listener on the
// same object: the report it interrupts still reaches the rest of its listeners, each once.
TEST_F(Physics, ReportsMadeWhileToldKeepTheirListeners) {
  struct Case {
    const char* name;
    std::function<void(SceneObject& bullet)> act;  // run by the first listener, once
    std::vector<std::string> expect;              // the first step's reports, then the second's
  };
  const std::vector<Case> cases = {
      {"steps the world again", [this](SceneObject&) { Simulate(); },
       {"bullet/first enter box", "bullet/first stay box", "bullet/second stay box", "box stay bullet",
        "bullet/second enter box", "box enter bullet", "--", "bullet/first stay box", "bullet/second stay box",
        "box stay bullet"}},
      {"destroys the next listener",
       [](SceneObject& b) { Object::DestroyImmediate(b.GetComponents<Recorder>()[1]); },
       {"bullet/first enter box", "box enter bullet", "--", "bullet/first stay box", "box stay bullet"}},
      {"adds a listener",
       [this](SceneObject& b) {
         auto* r = b.AddComponent<Recorder>();
         r->log = &log;
         r->tag = "third";
       },
       {"bullet/first enter box", "bullet/second enter box", "box enter bullet", "--", "bullet/first stay box",
        "bullet/second stay box", "bullet/third stay box", "box stay bullet"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    log.clear();
    Collider* bullet = Make("bullet", {0, 0, 0}, ShapeKind::Sphere, true, false);
    Make("box", {0.5f, 0, 0}, ShapeKind::Box, false);
    for (const char* tag : {"first", "second"}) {
      auto* r = bullet->sceneObject()->AddComponent<Recorder>();
      r->log = &log;
      r->tag = tag;
    }
    SceneObject& b = *bullet->sceneObject();
    b.GetComponents<Recorder>()[0]->onEnter = [&](Collider&) {
      b.GetComponents<Recorder>()[0]->onEnter = nullptr;
      k.act(b);
    };
    Simulate();
    log.push_back("--");
    Simulate();
    EXPECT_EQ(log, k.expect);
    Object::DestroyImmediate(&b);
    if (SceneObject* box = SceneObject::FindIncludingInactive("box")) Object::DestroyImmediate(box);
    Simulate();
  }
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

// What changes after a collider joined is seen at the next step: a parent moved or scaled, the
// shape resized, the collider switched off, moved and on again, a solid collider turned trigger.
TEST_F(Physics, ChangesAfterJoiningAreSeen) {
  struct Case {
    const char* name;
    std::function<void(Collider& box, Transform& parent)> change;
  };
  const std::vector<Case> cases = {
      {"parent moved", [](Collider&, Transform& p) { p.set_position({0.8f, 0, 0}); }},
      {"parent scaled", [](Collider&, Transform& p) { p.set_localScale({3, 3, 3}); }},
      {"shape resized",
       [](Collider& c, Transform&) {
         c.size = {3, 1, 1};
         c.ShapeChanged();
       }},
      {"off, moved, on",
       [this](Collider& c, Transform& p) {
         c.set_enabled(false);
         Simulate();
         p.set_position({0.8f, 0, 0});
         c.set_enabled(true);
       }},
      {"turned trigger",
       [](Collider& c, Transform& p) {
         p.set_position({0.8f, 0, 0});
         c.isTrigger = true;
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    log.clear();
    // A sphere of radius 0.5 at the origin; the box (edges 1) on a child 1.5 away, its near
    // face at 1.0. The sphere is solid where the box turns trigger, so the pair needs the change.
    const bool boxTurns = std::string(k.name) == "turned trigger";
    Collider* ball = Make("ball", {0, 0, 0}, ShapeKind::Sphere, !boxTurns);
    auto* parent = SceneObject::Create("parent");
    parent->transform()->set_position({1.5f, 0, 0});
    Collider* box = Make("box", {1.5f, 0, 0}, ShapeKind::Box, false);
    box->transform()->SetParent(parent->transform(), true);
    Simulate();
    ASSERT_TRUE(log.empty());
    k.change(*box, *parent->transform());
    Simulate();
    EXPECT_NE(std::find(log.begin(), log.end(), "ball enter box"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "box enter ball"), log.end());
    Object::DestroyImmediate(ball->sceneObject());
    Object::DestroyImmediate(parent);
    Simulate();
    EXPECT_EQ(PhysicsWorld::Get().touchingPairs(), 0);
  }
}

// A collider sits where its transform's matrix puts its centre, through rotated, moved and
// unevenly scaled parents: a ray straight down onto that point meets the sphere at its top.
TEST_F(Physics, PlacedThroughItsParents) {
  struct Case {
    Vector3 rootAt, rootTurn, parentAt, parentScale, center;
  };
  const std::vector<Case> cases = {
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}},
      {{3, 1, -2}, {0, 90, 0}, {1, 0, 0}, {1, 1, 1}, {0.5f, 0, 0}},
      {{-4, 0, 5}, {30, 45, 0}, {0, 2, 1}, {2, 1, 0.5f}, {1, 0, 1}},
      {{10, -3, 0}, {0, 0, 170}, {2, 0, 0}, {0.5f, 3, 1}, {0, 1, 0}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& k = cases[i];
    auto* root = SceneObject::Create("root");
    root->transform()->set_position(k.rootAt);
    root->transform()->set_eulerAngles(k.rootTurn);
    auto* parent = SceneObject::Create("parent");
    parent->transform()->SetParent(root->transform(), false);
    parent->transform()->set_localPosition(k.parentAt);
    parent->transform()->set_localScale(k.parentScale);
    Collider* ball = Make("ball" + std::to_string(i), {0, 0, 0}, ShapeKind::Sphere, false, false);
    ball->transform()->SetParent(parent->transform(), false);
    ball->transform()->set_localPosition({0.25f, 0, 0});
    ball->center = k.center;
    ball->ShapeChanged();
    const Vector3 at = ball->transform()->TransformPoint(k.center);
    const Vector3 s = ball->transform()->lossyScale();
    const float radius = 0.5f * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
    auto hit = PhysicsWorld::Get().Raycast(at + Vector3{0, 20, 0}, {0, -1, 0});
    ASSERT_TRUE(hit.has_value()) << i;
    EXPECT_EQ(hit->collider, ball) << i;
    EXPECT_NEAR(hit->distance, 20 - radius, 1e-3) << i;
    Object::DestroyImmediate(root);
  }
}

// A shoal of solid boxes in one place: a trigger entering it touches every one, boxes switched
// off or destroyed in any order end their own pairs only, and a ray into it hits the nearest.
TEST_F(Physics, CrowdOfSolidColliders) {
  constexpr int kCrowd = 300;
  std::vector<Collider*> crowd;
  for (int i = 0; i < kCrowd; ++i)
    crowd.push_back(Make("f" + std::to_string(i), {10, 0, 0.001f * float(i)}, ShapeKind::Box, false, false));
  Collider* bullet = Make("bullet", {0, 0, 0}, ShapeKind::Sphere, true);
  Simulate();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(PhysicsWorld::Get().colliderCount(), kCrowd + 1);
  bullet->transform()->set_position({10, 0, 0});
  Simulate();
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("bullet enter f", 0) == 0; }),
            kCrowd);
  // Every third switched off, every third destroyed, from the middle out.
  log.clear();
  int gone = 0;
  for (int j = 0; j < kCrowd; ++j) {
    const int i = (kCrowd / 2 + (j % 2 ? j / 2 + 1 : -(j / 2))) % kCrowd;
    if (i % 3 == 1) crowd[size_t(i)]->set_enabled(false), ++gone;
    else if (i % 3 == 2) Object::DestroyImmediate(crowd[size_t(i)]->sceneObject()), ++gone;
  }
  Simulate();
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("bullet stay f", 0) == 0; }),
            kCrowd - gone);
  EXPECT_EQ(PhysicsWorld::Get().touchingPairs(), kCrowd - gone);
  EXPECT_EQ(PhysicsWorld::Get().colliderCount(), kCrowd - gone + 1);
  auto hit = PhysicsWorld::Get().Raycast({10, 0, -5}, {0, 0, 1}, 100, ~0u, false);
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->collider->sceneObject()->name(), "f0");
  EXPECT_NEAR(hit->distance, 4.5f, 1e-3);
  bullet->transform()->set_position({0, 0, 0});
  log.clear();
  Simulate();
  EXPECT_EQ(log.size(), size_t(kCrowd - gone));
  EXPECT_EQ(PhysicsWorld::Get().touchingPairs(), 0);
}

}  // namespace
}  // namespace engine::physics
