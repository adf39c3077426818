// Object pool costs, each beside its anchor in the same run:
// - spawn + despawn of a pooled object (a transform and three components) beside instantiating
//   and destroying the same object; target: pooled at most 0.2x, and no allocation per pair
//   once warm (counted with a replaced operator new);
// - a frame with 10,000 live pooled objects (and with 1,000 of them waiting for a delayed
//   despawn) beside the same frame with the same objects and no pool.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/io/log.h"
#include "engine/pool/spawn_pool.h"

#include "bench/pool/alloc_count.h"
#include "bench/common/best_of_reporter.h"

namespace {

using engine::SceneObject;
using engine::Transform;

template <int N>
class Part : public engine::Component {
 public:
  float value = N;
  std::unique_ptr<engine::Component> Clone() const override {
    auto c = std::make_unique<Part>();
    c->value = value;
    return c;
  }
};

struct World {
  World() {
    engine::Log::SetStderrEnabled(false);
    rt.SetFixedFrameTime(1.0 / 60.0);
    SceneObject* t = SceneObject::Create("Fish");
    t->AddComponent<Part<1>>();
    t->AddComponent<Part<2>>();
    t->AddComponent<Part<3>>();
    t->SetActive(false);
    tpl = t->transform();
  }
  engine::pool::SpawnPool* MakePool(int limit) {
    auto* pool = SceneObject::Create("Pool")->AddComponent<engine::pool::SpawnPool>();
    engine::pool::PrefabSettings s;
    s.limitInstances = true;
    s.limitAmount = limit;
    s.cullDespawned = true;
    s.cullAbove = limit;
    s.cullDelay = 1;
    s.cullMaxPerPass = 5;
    pool->CreatePrefabPool({engine::Ref<Transform>(tpl), s});
    return pool;
  }
  engine::Runtime rt;
  Transform* tpl = nullptr;
};

constexpr int kFrameEvery = 256;  // both loops step a frame this often, so destroyed memory is freed

void BM_InstantiateDestroy(benchmark::State& state) {
  World w;
  int i = 0;
  for (auto _ : state) {
    SceneObject* o = SceneObject::Instantiate(w.tpl->sceneObject());
    o->SetActive(true);
    engine::Object::DestroyImmediate(o);
    if (++i % kFrameEvery == 0) w.rt.Step();
  }
}
BENCHMARK(BM_InstantiateDestroy);

void BM_SpawnDespawn(benchmark::State& state) {
  World w;
  engine::pool::SpawnPool* pool = w.MakePool(100);
  for (int k = 0; k < 4; ++k) pool->Despawn(pool->Spawn(w.tpl));  // warm
  w.rt.Step();
  uint64_t allocations = 0;
  int i = 0;
  for (auto _ : state) {
    const uint64_t before = bench::AllocationCount();
    Transform* t = pool->Spawn(w.tpl);
    pool->Despawn(t);
    allocations += bench::AllocationCount() - before;
    if (++i % kFrameEvery == 0) w.rt.Step();
  }
  state.counters["allocs_per_pair"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SpawnDespawn);

constexpr int kLive = 10000;

// range(0): 0 = the objects without a pool; 1 = pooled; 2 = pooled, 1,000 waiting for a delayed despawn.
void BM_FrameWithLiveObjects(benchmark::State& state) {
  World w;
  const int mode = static_cast<int>(state.range(0));
  if (mode == 0) {
    for (int k = 0; k < kLive; ++k) SceneObject::Instantiate(w.tpl->sceneObject())->SetActive(true);
  } else {
    engine::pool::SpawnPool* pool = w.MakePool(kLive);
    for (int k = 0; k < kLive; ++k) {
      Transform* t = pool->Spawn(w.tpl);
      if (mode == 2 && k % 10 == 0) pool->Despawn(t, 1e9f);
    }
  }
  w.rt.Step();
  for (auto _ : state) w.rt.Step();
}
BENCHMARK(BM_FrameWithLiveObjects)->Arg(0)->Arg(1)->Arg(2);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fhbench::BestOfReporter reporter("allocs_per_pair");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto& s = reporter.seconds;
  std::printf("\nsummary\n");
  if (s["BM_InstantiateDestroy"] > 0 && s["BM_SpawnDespawn"] > 0) {
    const double ratio = s["BM_SpawnDespawn"] / s["BM_InstantiateDestroy"];
    std::printf("spawn+despawn %.0f ns, instantiate+destroy %.0f ns: ratio %.3f (target <= 0.2)%s\n",
                s["BM_SpawnDespawn"] * 1e9, s["BM_InstantiateDestroy"] * 1e9, ratio, ratio <= 0.2 ? "" : "  MISSED");
    const double a = reporter.counter["BM_SpawnDespawn"];
    std::printf("allocations per spawn+despawn once warm: %.3f (target 0)%s\n", a, a == 0 ? "" : "  MISSED");
  }
  const double base = s["BM_FrameWithLiveObjects/0"];
  for (const char* mode : {"1", "2"}) {
    const double t = s[std::string("BM_FrameWithLiveObjects/") + mode];
    if (base <= 0 || t <= 0) continue;
    std::printf("frame with %d live objects, %s: %.1f us, without a pool %.1f us: bookkeeping %.2f us per frame "
                "(ratio %.3f)\n",
                kLive, mode[0] == '1' ? "pooled" : "pooled, 1,000 delayed despawns waiting", t * 1e6, base * 1e6,
                (t - base) * 1e6, t / base);
  }
  return 0;
}
