// Trigger pairs: n trigger spheres and n solid boxes heaped in one place, so each sphere touches
// every box (n² pairs), stepped on the physics world (which decides a trigger pair with a yes/no
// test and reports it) beside the anchor, the same shapes in a bare Bullet world whose default
// dispatcher finds contacts for each pair. Leaving: one collider switched off and on in a world
// that holds n² pairs of others, beside a world with none, and beside Bullet's own pair cache.

#include <btBulletDynamicsCommon.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/best_of_reporter.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/io/log.h"
#include "engine/physics/physics.h"

namespace {

using engine::SceneObject;
using engine::Vector3;
using engine::physics::Collider;
using engine::physics::PhysicsWorld;
using engine::physics::ShapeKind;

constexpr int kSpheres = 8, kBoxes = 9;  // layers; spheres do not pair with spheres

// Spread over a cube of 0.4 with a fixed pattern: every sphere (radius 0.5) meets every box
// (edges 1) and no two sit in the same place.
Vector3 Spot(int i) {
  auto f = [](int k, int m) { return 0.4f * float((k * m) % 97) / 97.0f - 0.2f; };
  return {f(i, 31), f(i, 57), f(i, 83)};
}

Collider* Make(ShapeKind shape, Vector3 at, bool trigger, int layer) {
  auto* o = SceneObject::Create(trigger ? "trigger" : "box");
  o->set_layer(layer);
  o->transform()->set_position(at);
  auto* c = o->AddComponent<Collider>();
  c->shape = shape;
  c->isTrigger = trigger;
  c->ShapeChanged();
  return c;
}

// Builds the heap on a runtime of its own: n spheres, n boxes.
struct Heap {
  engine::Runtime rt;
  explicit Heap(int n) {
    engine::Log::SetStderrEnabled(false);
    PhysicsWorld::Get().IgnoreLayerCollision(kSpheres, kSpheres);
    for (int i = 0; i < n; ++i) {
      Make(ShapeKind::Sphere, Spot(i), true, kSpheres);
      Make(ShapeKind::Box, Spot(i + n), false, kBoxes);
    }
  }
  ~Heap() { engine::Log::SetStderrEnabled(true); }
};

void BM_TriggerPairs(benchmark::State& state) {
  const int n = int(state.range(0));
  Heap heap(n);
  PhysicsWorld& w = PhysicsWorld::Get();
  w.Simulate();
  for (auto _ : state) w.Simulate();
  state.counters["pairs"] = w.touchingPairs();
}
BENCHMARK(BM_TriggerPairs)->Arg(105)->Arg(332)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

// A bare Bullet collision world with the same shapes and filters.
struct BareHeap {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &config};
  btSphereShape sphere{0.5f};
  btBoxShape box{btVector3(0.5f, 0.5f, 0.5f)};
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  btCollisionObject* Add(btCollisionShape* shape, Vector3 at, bool trigger, int group, int mask) {
    auto o = std::make_unique<btCollisionObject>();
    o->setCollisionShape(shape);
    o->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y, at.z)));
    o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | (trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
    world.addCollisionObject(o.get(), group, mask);
    objects.push_back(std::move(o));
    return objects.back().get();
  }
  explicit BareHeap(int n) {
    for (int i = 0; i < n; ++i) {
      Add(&sphere, Spot(i), true, 1 << kSpheres, 1 << kBoxes);
      Add(&box, Spot(i + n), false, 1 << kBoxes, 1 << kSpheres);
    }
  }
  ~BareHeap() {
    for (auto& o : objects) world.removeCollisionObject(o.get());
  }
  int Touching() {
    int touching = 0;
    for (int i = 0, m = dispatcher.getNumManifolds(); i < m; ++i) {
      btPersistentManifold* p = dispatcher.getManifoldByIndexInternal(i);
      for (int j = 0; j < p->getNumContacts(); ++j)
        if (p->getContactPoint(j).getDistance() <= 0) {
          ++touching;
          break;
        }
    }
    return touching;
  }
};

void BM_TriggerPairsBulletDefault(benchmark::State& state) {
  const int n = int(state.range(0));
  BareHeap heap(n);
  heap.world.performDiscreteCollisionDetection();
  for (auto _ : state) heap.world.performDiscreteCollisionDetection();
  state.counters["pairs"] = heap.Touching();
}
BENCHMARK(BM_TriggerPairsBulletDefault)->Arg(105)->Arg(332)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(2);

// One trigger off to the side, with a box of its own, switched off and on; the heap's pairs are
// made first and stay.
void BM_LeaveAndJoin(benchmark::State& state) {
  const int n = int(state.range(0));
  Heap heap(n);
  Collider* lone = Make(ShapeKind::Sphere, {50, 0, 0}, true, kSpheres);
  Make(ShapeKind::Box, {50.5f, 0, 0}, false, kBoxes);
  PhysicsWorld& w = PhysicsWorld::Get();
  w.Simulate();
  for (auto _ : state) {
    lone->set_enabled(false);
    lone->set_enabled(true);
  }
  state.counters["pairs"] = w.touchingPairs();
}
BENCHMARK(BM_LeaveAndJoin)->Arg(0)->Arg(332)->Unit(benchmark::kMicrosecond)->Repetitions(3);

void BM_LeaveAndJoinBulletDefault(benchmark::State& state) {
  const int n = int(state.range(0));
  BareHeap heap(n);
  btCollisionObject* lone = heap.Add(&heap.sphere, {50, 0, 0}, true, 1 << kSpheres, 1 << kBoxes);
  heap.Add(&heap.box, {50.5f, 0, 0}, false, 1 << kBoxes, 1 << kSpheres);
  heap.world.performDiscreteCollisionDetection();
  for (auto _ : state) {
    heap.world.removeCollisionObject(lone);
    heap.world.addCollisionObject(lone, 1 << kSpheres, 1 << kBoxes);
  }
  state.counters["pairs"] = heap.broadphase.getOverlappingPairCache()->getNumOverlappingPairs();
}
BENCHMARK(BM_LeaveAndJoinBulletDefault)->Arg(332)->Unit(benchmark::kMicrosecond)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fhbench::BestOfReporter reporter("pairs");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto& s = reporter.seconds;
  std::printf("\nsummary\n");
  for (const char* n : {"105", "332"}) {
    const std::string ours = std::string("BM_TriggerPairs/") + n, bare = std::string("BM_TriggerPairsBulletDefault/") + n;
    if (s[ours] > 0 && s[bare] > 0)
      std::printf("%.0f trigger pairs a step: %.2f ms, Bullet's contact search %.1f ms: ratio %.3f\n",
                  reporter.counter[ours], s[ours] * 1e3, s[bare] * 1e3, s[ours] / s[bare]);
  }
  const double alone = s["BM_LeaveAndJoin/0"], crowded = s["BM_LeaveAndJoin/332"],
               bullet = s["BM_LeaveAndJoinBulletDefault/332"];
  if (alone > 0 && crowded > 0)
    std::printf("a collider leaving and joining: %.2f us beside %.0f pairs, %.2f us alone: ratio %.2f (target about 1)\n",
                crowded * 1e6, reporter.counter["BM_LeaveAndJoin/332"], alone * 1e6, crowded / alone);
  if (bullet > 0) std::printf("the same in Bullet's own pair cache beside the pairs: %.1f us\n", bullet * 1e6);
  return 0;
}
