// Bodies that move in the collider world: falling and resting, contacts with their normals as
// each side sees them, bounciness, exact free flight, kinematic bodies, and bodies switched off.

#include "engine/physics/rigidbody.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/core/transform.h"
#include "engine/physics/physics.h"

namespace engine::physics {
namespace {

// Writes down what one object is told as lines such as "enter ground", or "trigger gate" for a
// trigger, so a test can check the order of events, the other object's name and the points
// reported.
struct Contacts : Behaviour, CollisionListener, TriggerListener {
  std::vector<std::string> log;
  // Copies of the points, so they can be read after the callback has returned. An exit doesn't
  // touch either of them.
  std::vector<ContactPoint> last, atEnter;
  std::function<void()> onEnter;  // run once, after the enter is noted
  void Note(const char* what, const Collision& c) {
    log.push_back(std::string(what) + " " + c.collider->sceneObject()->name());
    // Exits carry no points, so this keeps those of the latest enter or stay.
    if (!c.contacts.empty()) last.assign(c.contacts.begin(), c.contacts.end());
  }
  void OnCollisionEnter(const Collision& c) override {
    Note("enter", c);
    atEnter.assign(c.contacts.begin(), c.contacts.end());
    // The function is taken out before it is called: it may step the world, and an enter reported
    // during that call must not run it again.
    if (onEnter) std::exchange(onEnter, nullptr)();
  }
  void OnCollisionStay(const Collision& c) override { Note("stay", c); }
  void OnCollisionExit(const Collision& c) override {
    EXPECT_TRUE(c.contacts.empty());
    Note("exit", c);
  }
  void OnTriggerEnter(Collider& other) override { log.push_back("trigger " + other.sceneObject()->name()); }
  // Each kind once, in order: "enter stay" for enter followed by many stays.
  std::string Kinds() const {
    std::string out;
    for (const std::string& l : log) {
      std::string k = l.substr(0, l.find(' '));
      // Compares the tail of the text so far with the new kind, so a run collapses but a return
      // shows: enter, stay, stay, exit, enter gives "enter stay exit enter".
      if (out.size() < k.size() || out.compare(out.size() - k.size(), k.size(), k) != 0) out += (out.empty() ? "" : " ") + k;
    }
    return out;
  }
};

// A world of its own: one runtime, its physics world and the objects made in it.
struct Scene {
  // Must stay declared before the world: members are built in this order, and the world's
  // initializer uses the runtime.
  TestRuntime rt;
  PhysicsWorld& world;
  // The comma sets the fixed step first and then yields the world, so the step length is in place
  // before a test can simulate.
  explicit Scene(double dt = 0.02) : rt(dt), world((rt.time().set_fixedDeltaTime(float(dt)), PhysicsWorld::Get())) {}

  // The shape kind is left at the collider's default, which these tests need to be a box. The tilt
  // is in degrees, and without a Rigidbody the box stands still.
  Collider* Box(const std::string& name, Vector3 at, Vector3 size, float zTilt = 0, float bounciness = 0) {
    auto* o = SceneObject::Create(name);
    o->transform()->set_position(at);
    o->transform()->set_eulerAngles({0, 0, zTilt});
    auto* c = o->AddComponent<Collider>();
    c->size = size;
    c->material.bounciness = bounciness;
    c->ShapeChanged();
    return c;
  }
  // The body joins before the collider here; the lift test adds them the other way round, so both
  // orders are exercised.
  Rigidbody* Ball(Vector3 at, float bounciness = 0, float radius = 0.1f) {
    auto* o = SceneObject::Create("ball");
    o->transform()->set_position(at);
    auto* r = o->AddComponent<Rigidbody>();
    auto* c = o->AddComponent<Collider>();
    c->shape = ShapeKind::Sphere;
    c->radius = radius;
    c->material.bounciness = bounciness;
    c->ShapeChanged();
    return r;
  }
  static float Y(Component* c) { return c->transform()->position().y; }
  // Steps the world directly instead of through the runtime, which gives an exact number of steps.
  void Steps(int n) {
    for (int i = 0; i < n; ++i) world.Simulate();
  }
};

// Gives a test one fresh Scene at the default step. Tests that loop over cases build a Scene per
// case instead, so nothing carries over between them.
struct Dynamics : ::testing::Test, Scene {};

TEST_F(Dynamics, ADroppedBallLandsRestsAndLeavesWithEnterStayExitOnBothSides) {
  Collider* ground = Box("ground", {0, -0.5f, 0}, {4, 1, 4});
  Rigidbody* ball = Ball({0, 1, 0});
  auto* onBall = ball->sceneObject()->AddComponent<Contacts>();
  auto* onGround = ground->sceneObject()->AddComponent<Contacts>();
  ASSERT_EQ(ball->collider(), ball->GetComponent<Collider>());
  EXPECT_EQ(ball->collider()->attachedRigidbody(), ball);
  EXPECT_EQ(ground->attachedRigidbody(), nullptr);

  ASSERT_TRUE(rt.StepUntil([&] { return !onBall->log.empty(); }, 100));
  EXPECT_EQ(onBall->log.front(), "enter ground");
  EXPECT_EQ(onGround->log.front(), "enter ball");
  Steps(100);
  // The ground's top is at -0.5 + 0.5 = 0, so a ball of radius 0.1 rests with its centre at 0.1.
  EXPECT_NEAR(Y(ball), 0.1f, 0.01f);
  EXPECT_NEAR(ball->velocity().y, 0, 0.05f);
  // No second enter and no exit: a resting contact must not flicker during the hundred steps.
  EXPECT_EQ(onBall->Kinds(), "enter stay");
  EXPECT_EQ(onGround->Kinds(), "enter stay");
  ASSERT_FALSE(onBall->last.empty());
  EXPECT_NEAR(onBall->last[0].point.y, 0, 0.01f);
  EXPECT_GT(onBall->last[0].normal.y, 0.99f);
  // The same contact seen from the other side: the normal points toward the listener's own object,
  // so the ground sees it reversed.
  EXPECT_LT(onGround->last[0].normal.y, -0.99f);

  // Moving the transform moves the body: lifted away, the contact ends.
  ball->useGravity = false;
  // With gravity off and no speed left, the ball has to stay at 3 through the later steps.
  ball->set_velocity({0, 0, 0});
  ball->transform()->set_position({0, 3, 0});
  Steps(1);
  EXPECT_NEAR(Y(ball), 3, 1e-4f);
  EXPECT_EQ(onBall->log.back(), "exit ground");
  EXPECT_EQ(onGround->log.back(), "exit ball");
  Steps(10);
  EXPECT_NEAR(Y(ball), 3, 1e-4f);
}

TEST(DynamicsCases, ContactNormalsPointFromTheSurfaceTowardTheBall) {
  struct Case {
    const char* what;
    Vector3 boxAt, boxSize;
    float tilt;
    Vector3 ballVelocity;
    bool gravity;
    Vector3 normal;
  };
  // Tilting the floor by 30 degrees about z turns its up direction into (-sin 30, cos 30, 0),
  // about (-0.5, 0.87, 0).
  const float s = std::sin(30 * 3.14159265f / 180), c = std::cos(30 * 3.14159265f / 180);
  for (const Case& k : {Case{"floor", {0, -0.5f, 0}, {4, 1, 4}, 0, {0, 0, 0}, true, {0, 1, 0}},
                        Case{"slope", {0, -0.5f, 0}, {4, 1, 4}, 30, {0, 0, 0}, true, {-s, c, 0}},
                        Case{"wall", {1.5f, 1, 0}, {1, 4, 4}, 0, {3, 0, 0}, false, {-1, 0, 0}},
                        Case{"ceiling", {0, 2.5f, 0}, {4, 1, 4}, 0, {0, 4, 0}, false, {0, -1, 0}}}) {
    SCOPED_TRACE(k.what);
    Scene w;
    w.Box(k.what, k.boxAt, k.boxSize, k.tilt);
    Rigidbody* ball = w.Ball({0, 1, 0});
    ball->useGravity = k.gravity;
    ball->set_velocity(k.ballVelocity);
    auto* seen = ball->sceneObject()->AddComponent<Contacts>();
    // Stops at the first step that reports points, so the normal is that of the first touch. The
    // cap turns a miss into a failed assertion instead of an endless loop.
    for (int i = 0; i < 200 && seen->last.empty(); ++i) w.Steps(1);
    ASSERT_FALSE(seen->last.empty());
    const Vector3 n = seen->last[0].normal;
    EXPECT_NEAR(n.x, k.normal.x, 0.02f);
    EXPECT_NEAR(n.y, k.normal.y, 0.02f);
    EXPECT_NEAR(n.z, k.normal.z, 0.02f);
  }
}

// A listener told of a contact steps the world again (its own report lands in between): the
// next listener on the ball is still told of the same enter with the same points.
TEST_F(Dynamics, AContactReportMadeWhileToldLeavesTheOuterOneWhole) {
  Box("ground", {0, -0.5f, 0}, {4, 1, 4});
  Rigidbody* ball = Ball({0, 0.3f, 0});
  auto* first = ball->sceneObject()->AddComponent<Contacts>();
  auto* second = ball->sceneObject()->AddComponent<Contacts>();
  // Runs three whole steps inside the first listener's enter, before the second has been told of
  // it.
  first->onEnter = [this] { Steps(3); };
  ASSERT_TRUE(rt.StepUntil([&] { return !second->atEnter.empty(); }, 100));
  EXPECT_EQ(first->Kinds(), "enter stay");
  // Counts enters instead of comparing kinds, since stays from the inner steps may reach this
  // listener before its enter.
  EXPECT_EQ(std::count(second->log.begin(), second->log.end(), "enter ground"), 1);
  ASSERT_FALSE(first->atEnter.empty());
  ASSERT_EQ(second->atEnter.size(), first->atEnter.size());
  for (size_t i = 0; i < first->atEnter.size(); ++i) {
    // Compared exactly: the outer report must still hold its own points, not ones recomputed by
    // the inner steps.
    EXPECT_EQ(second->atEnter[i].point, first->atEnter[i].point) << i;
    EXPECT_EQ(second->atEnter[i].normal, first->atEnter[i].normal) << i;
  }
}

TEST(DynamicsCases, BouncinessIsTheMeanOfBothMaterials) {
  struct Case {
    float ball, ground, share;  // share of the impact speed given back
  };
  // The uneven pair tells the mean (0.35) from the larger value (0.7) and the product (0); the
  // even pair tells it from the product (0.64).
  for (Case k : {Case{0, 0, 0}, Case{0.7f, 0, 0.35f}, Case{0.8f, 0.8f, 0.8f}}) {
    SCOPED_TRACE(k.ball);
    Scene w;
    w.Box("ground", {0, -0.5f, 0}, {4, 1, 4}, 0, k.ground);
    Rigidbody* ball = w.Ball({0, 1.2f, 0}, k.ball);
    float impact = 0, rebound = 0;
    for (int i = 0; i < 60; ++i) {
      w.Steps(1);
      float v = ball->velocity().y;
      // Impact is the fastest fall before the first bounce; once a rebound is seen, later falls no
      // longer change it.
      if (rebound == 0 && v < 0) impact = std::min(impact, v);
      if (impact < 0) rebound = std::max(rebound, v);
    }
    // For an impact of -4 and a share of 0.35 this expects 1.4, give or take 0.45.
    EXPECT_NEAR(rebound, -impact * k.share, -impact * 0.1f + 0.05f);
  }
}

TEST(DynamicsCases, FreeFlightRisesExactlyVSquaredOverTwoGAtAnyStep) {
  for (double dt : {0.02, 1.0 / 30, 0.005}) {
    SCOPED_TRACE(dt);
    Scene w(dt);
    Rigidbody* ball = w.Ball({0, 0, 0});
    const float g = -w.world.gravity().y;
    // Launched at sqrt(2gh) with h = 0.21, so the peak should be h whatever the step.
    ball->set_velocity({1, std::sqrt(2 * g * 0.21f), 0});
    float peak = 0, t = 0;
    for (int i = 0; i < 200 && ball->velocity().y > -1; ++i) {
      w.Steps(1);
      t += float(dt);
      peak = std::max(peak, Scene::Y(ball));
    }
    // Tight enough to catch plain semi-implicit Euler, which falls short by about v * dt / 2: with
    // g near 9.81 and a step of 1/30, that is 0.034 against 0.0042 allowed.
    EXPECT_NEAR(peak, 0.21f, 0.21f * 0.02f);
    // The sideways speed is 1, so the distance equals the elapsed time unless something slows the
    // ball.
    EXPECT_NEAR(ball->transform()->position().x, t, 1e-3f);
  }
  // Without gravity the path is straight.
  Scene w;
  Rigidbody* drifting = w.Ball({0, 5, 0});
  drifting->useGravity = false;
  drifting->set_velocity({0, 1, 0});
  // Fifty steps of 0.02 at speed 1 cover one unit, from 5 to 6.
  w.Steps(50);
  EXPECT_NEAR(Scene::Y(drifting), 6, 1e-3f);
}

TEST_F(Dynamics, AKinematicBodyFollowsItsTransformAndCarriesWhatRestsOnIt) {
  Collider* lift = Box("lift", {0, -0.5f, 0}, {4, 1, 4});
  auto* lb = lift->sceneObject()->AddComponent<Rigidbody>();
  lb->isKinematic = true;
  Rigidbody* ball = Ball({0, 0.1f, 0});
  Steps(20);
  EXPECT_NEAR(Y(ball), 0.1f, 0.01f);
  for (int i = 1; i <= 50; ++i) {
    // Raised 0.01 a step, half a unit per second. After fifty steps the top is at 0.5, so the
    // carried ball should be at 0.6.
    lift->transform()->set_position({0, -0.5f + 0.01f * float(i), 0});
    world.Simulate();
  }
  EXPECT_NEAR(Y(lift), 0, 1e-5f);  // never moved by gravity or the ball
  EXPECT_NEAR(Y(ball), 0.6f, 0.03f);
}

TEST_F(Dynamics, ABodySwitchedOffOrDestroyedLeavesAStillCollider) {
  Collider* ground = Box("ground", {0, -0.5f, 0}, {4, 1, 4});
  Rigidbody* ball = Ball({0, 1, 0});
  // Kept apart from the body, because the collider is still read after the body is destroyed.
  Collider* ballCollider = ball->collider();
  ball->set_enabled(false);
  EXPECT_EQ(ballCollider->attachedRigidbody(), nullptr);
  Steps(20);
  EXPECT_FLOAT_EQ(Y(ballCollider), 1);
  ball->set_enabled(true);
  Steps(20);
  EXPECT_LT(Y(ballCollider), 1);
  // Destroys the component, not its object, so the collider stays where the fall had brought it.
  Object::DestroyImmediate(ball);
  EXPECT_EQ(ballCollider->attachedRigidbody(), nullptr);
  const float y = Y(ballCollider);
  Steps(20);
  EXPECT_FLOAT_EQ(Y(ballCollider), y);
  // A falling body passes through a trigger, which reports it, and lands on what is solid.
  Rigidbody* other = Ball({1, 3, 0});
  auto* seen = other->sceneObject()->AddComponent<Contacts>();
  // Spans heights 1.4 to 1.6 under the new ball at x = 1, clear of the first ball at x = 0.
  auto* gate = Box("gate", {1, 1.5f, 0}, {1, 0.2f, 1});
  gate->isTrigger = true;
  ASSERT_TRUE(rt.StepUntil([&] { return !seen->log.empty() && seen->log.back() == "enter ground"; }, 200));
  // The gate comes first in the log because the ball meets it on the way down.
  EXPECT_EQ(seen->log.front(), "trigger gate");
  (void)ground;
}

}  // namespace
}  // namespace engine::physics
