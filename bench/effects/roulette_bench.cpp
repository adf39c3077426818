// One roulette roll on the physics world at the fixed step: a wheel of 37 pockets (floor, frame
// and inner triggers, two blocking pieces each) turning every step, the jump marker, a solid bowl,
// and the ball on its body, stepped through the quick, slow, release and hop phases. Beside it the
// physics world alone: the same shapes and ball in a bare Bullet world, stepping only.

#include "bench/effects/roulette_bench.h"

#include <btBulletDynamicsCommon.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/pool/alloc_count.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/io/log.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "presentation/roulette/z_roulette.h"

namespace {

using engine::SceneObject;
using engine::Vector3;
using engine::physics::Collider;

constexpr double kStep = 0.02;
constexpr int kQuickSteps = 150, kRollSteps = 500;
constexpr float kBall = 0.05f;

SceneObject* Child(SceneObject* parent, const char* name, Vector3 at) {
  auto* o = SceneObject::Create(name);
  o->transform()->SetParent(parent->transform(), false);
  o->transform()->set_localPosition(at);
  return o;
}

Collider* Box(SceneObject* o, Vector3 size, bool trigger) {
  auto* c = o->AddComponent<Collider>();
  c->size = size;
  c->isTrigger = trigger;
  c->ShapeChanged();
  return c;
}

// The wheel and its ball; the ball's roulette is returned.
presentation::ZRoulette* MakeWheel() {
  auto* root = SceneObject::Create("Wheel");
  Box(Child(root, "bowl", {0, -0.05f, 0}), {4, 0.1f, 4}, false);
  auto* table = Child(root, "RotateTable", {});
  auto* example = Child(Child(table, "win_zone_triggers", {}), "num_example", {});
  Box(Child(example, "box", {0, 0.025f, 0.8f}), {0.1f, 0.04f, 0.15f}, true);
  Box(Child(example, "block1", {0.06f, 0.03f, 0.8f}), {0.01f, 0.06f, 0.15f}, false);
  Box(Child(example, "block2", {-0.06f, 0.03f, 0.8f}), {0.01f, 0.06f, 0.15f}, false);
  Box(Child(example, "box_out", {0, 0.05f, 0.8f}), {0.12f, 0.1f, 0.17f}, true);
  Box(Child(example, "box_in", {0, 0.025f, 0.68f}), {0.1f, 0.04f, 0.05f}, true);
  Child(example, "gp", {});
  Box(Child(Child(table, "zero_point_parent", {}), "zero_point", {0, 0.1f, 1.2f}), {0.2f, 0.3f, 0.2f}, true);
  Child(root, "pos_start", {0, 0.1f + kBall, 1.2f});
  auto* ball = Child(root, "Ball", {0, 0.1f + kBall, 1.2f});
  ball->AddComponent<engine::physics::Rigidbody>();
  auto* sphere = ball->AddComponent<Collider>();
  sphere->shape = engine::physics::ShapeKind::Sphere;
  sphere->radius = kBall;
  sphere->ShapeChanged();
  auto* z = ball->AddComponent<presentation::ZRoulette>();
  auto data = std::make_shared<presentation::RotateData>();
  auto preset = std::make_shared<presentation::RotateDataItem>();
  preset->heightLimit = 0.21f;
  preset->distanceCountLimit = 300;
  data->AllDataList.push_back(preset);
  z->rotateData = data;
  // Pockets behind the template's place: it stays as it is and plays no part.
  example->SetActive(false);
  return z;
}

void Roll(engine::Runtime& rt, presentation::ZRoulette& z) {
  z.StartQuickRotateBall(17, 0, 0, 1);
  rt.StepFrames(kQuickSteps);
  z.StartSlowRotateBall();
  rt.StepFrames(kRollSteps - kQuickSteps);
}

void BM_RouletteRoll(benchmark::State& state) {
  engine::Log::SetStderrEnabled(false);
  {
    engine::Runtime rt;
    rt.SetFixedFrameTime(kStep);
    rt.time().set_fixedDeltaTime(float(kStep));
    presentation::ZRoulette* z = MakeWheel();
    rt.StepFrames(2);
    Roll(rt, *z);  // warm: every pair and buffer made once
    for (auto _ : state) Roll(rt, *z);
    // Allocations in the slow phase, the steady part of a roll.
    z->StartQuickRotateBall(17, 0, 0, 1);
    z->StartSlowRotateBall();
    rt.StepFrames(20);
    const uint64_t before = bench::AllocationCount();
    rt.StepFrames(100);
    state.counters["allocs_per_frame"] = static_cast<double>(bench::AllocationCount() - before) / 100.0;
    state.counters["colliders"] = engine::physics::PhysicsWorld::Get().colliderCount();
  }
  engine::Log::SetStderrEnabled(true);
}
BENCHMARK(BM_RouletteRoll)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(false);

// The same shapes in a bare world: static boxes (triggers without contact response), the bowl,
// and the ball resting on it; only the steps.
void BM_BulletWorldAlone(benchmark::State& state) {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  auto add = [&](btVector3 half, btTransform at, bool trigger) {
    shapes.push_back(std::make_unique<btBoxShape>(half));
    auto o = std::make_unique<btCollisionObject>();
    o->setCollisionShape(shapes.back().get());
    o->setWorldTransform(at);
    o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | (trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
    world.addCollisionObject(o.get());
    objects.push_back(std::move(o));
  };
  add({2, 0.05f, 2}, btTransform(btQuaternion::getIdentity(), {0, -0.05f, 0}), false);
  for (int i = 0; i < 37; ++i) {
    btTransform t(btQuaternion(btVector3(0, 1, 0), btScalar(i) * 9.72973f * SIMD_RADS_PER_DEG));
    auto at = [&](float x, float y, float z) { return btTransform(t.getRotation(), t * btVector3(x, y, z)); };
    add({0.05f, 0.02f, 0.075f}, at(0, 0.025f, 0.8f), true);
    add({0.005f, 0.03f, 0.075f}, at(0.06f, 0.03f, 0.8f), false);
    add({0.005f, 0.03f, 0.075f}, at(-0.06f, 0.03f, 0.8f), false);
    add({0.06f, 0.05f, 0.085f}, at(0, 0.05f, 0.8f), true);
    add({0.05f, 0.02f, 0.025f}, at(0, 0.025f, 0.68f), true);
  }
  add({0.1f, 0.15f, 0.1f}, btTransform(btQuaternion::getIdentity(), {0, 0.1f, 1.2f}), true);
  btSphereShape sphere(kBall);
  btVector3 inertia;
  sphere.calculateLocalInertia(1, inertia);
  btRigidBody ball(btRigidBody::btRigidBodyConstructionInfo(1, nullptr, &sphere, inertia));
  ball.setWorldTransform(btTransform(btQuaternion::getIdentity(), {0, 0.3f, 1.2f}));
  ball.setRestitution(0.7f);
  ball.forceActivationState(DISABLE_DEACTIVATION);
  world.addRigidBody(&ball);
  for (int i = 0; i < kRollSteps; ++i) world.stepSimulation(btScalar(kStep), 0, btScalar(kStep));
  for (auto _ : state)
    for (int i = 0; i < kRollSteps; ++i) world.stepSimulation(btScalar(kStep), 0, btScalar(kStep));
  world.removeRigidBody(&ball);
  for (auto& o : objects) world.removeCollisionObject(o.get());
}
BENCHMARK(BM_BulletWorldAlone)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(false);

}  // namespace

namespace fhbench {

void PrintRouletteSummary(const BestOfReporter& reporter) {
  const auto& s = reporter.seconds;
  auto at = [&](const char* name) {
    auto it = s.find(name);
    return it == s.end() ? 0.0 : it->second;
  };
  const double roll = at("BM_RouletteRoll"), bare = at("BM_BulletWorldAlone");
  if (roll > 0 && bare > 0)
    std::printf("roulette roll of %d fixed steps %.2f ms (%.1f us a step), the physics world stepping alone %.2f ms: "
                "ratio %.1f\n",
                kRollSteps, roll * 1e3, roll * 1e6 / kRollSteps, bare * 1e3, roll / bare);
  auto c = reporter.counter.find("BM_RouletteRoll");
  if (c != reporter.counter.end())
    std::printf("roulette allocations per steady frame: %.2f (target 0)%s\n", c->second, c->second == 0 ? "" : "  MISSED");
}

}  // namespace fhbench
