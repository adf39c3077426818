// N effects kept playing through the effect player, each root with an animator (a looping
// state with one event) and a looping particle system, stepped a frame at a time; beside a bare
// loop that advances the same clocks and tests the same event times without the scene.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/pool/alloc_count.h"
#include "engine/anim/animator.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/io/log.h"
#include "engine/render/particle_system.h"
#include "presentation/effects/animator_manager.h"
#include "bench/common/best_of_reporter.h"
#include "bench/effects/roulette_bench.h"

namespace {

// Measures what a scene full of looping effects costs per frame against a loop that does only
// their arithmetic. MakeEffect serves as the manager's template loader, BM_EffectsFrame steps the
// runtime over what was built, and BM_BareFrame repeats the timing work on plain structs with this
// same step. main then looks both up by name in the reporter, so renaming a benchmark or changing
// its arguments means changing the keys there too.
constexpr double kDt = 1.0 / 60;

engine::SceneObject* MakeEffect(const std::string& path) {
  auto* root = engine::SceneObject::Create(path);
  auto* a = root->AddComponent<engine::Animator>();
  a->states.push_back({"idle", 0.75f, true, {{0.5f, "OnHalf"}}});
  auto* c = engine::SceneObject::Create("particles");
  c->transform()->SetParent(root->transform(), false);
  auto* p = c->AddComponent<engine::ParticleSystem>();
  p->loop = true;
  return root;
}

void BM_EffectsFrame(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // Stderr logging is off while the scene lives; the inner block destroys the manager and the
  // runtime before it is switched on again.
  engine::Log::SetStderrEnabled(false);
  {
    engine::Runtime rt;
    rt.SetFixedFrameTime(kDt);
    presentation::AnimatorManager m;
    m.loadTemplate = MakeEffect;
    for (int i = 0; i < n; ++i) m.PlayEffectKeepAlive("fx" + std::to_string(i), {}, {}, true, i % 10);
    // At 1/60 s, 120 frames are 2 s, so the 0.75 s state has looped twice and start-up allocations
    // fall before the count is taken.
    rt.StepFrames(120);  // past the first wrap of every clock
    const uint64_t before = bench::AllocationCount();
    for (auto _ : state) rt.Step();
    state.counters["allocs_per_frame"] =
        static_cast<double>(bench::AllocationCount() - before) / static_cast<double>(state.iterations());
  }
  engine::Log::SetStderrEnabled(true);
}
BENCHMARK(BM_EffectsFrame)->Arg(100)->Arg(1000)->Repetitions(5)->ReportAggregatesOnly(false);

// The same clocks and event tests as plain data.
struct BareEffect {
  float normalized = 0, length = 0.75f, eventAt = 0.5f, particleTime = 0;
  int events = 0;
};

void BM_BareFrame(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<BareEffect> fx(static_cast<size_t>(n));
  const float dt = static_cast<float>(kDt);
  for (auto _ : state) {
    for (BareEffect& e : fx) {
      const float before = e.normalized;
      e.normalized += dt / e.length;
      // normalized is not wrapped, so its floor is the number of finished loops: at 2.3 the event
      // of the current loop lies at 2.5.
      const float t = std::floor(before) + e.eventAt;
      // The interval is open at before and closed at the new value, so an event exactly on a frame
      // boundary counts once. t + 1 is the event of the next loop: with eventAt 0.01, a step from
      // 0.99 to 1.012 misses 0.01 but catches 1.01.
      if ((t > before && t <= e.normalized) || (t + 1 > before && t + 1 <= e.normalized)) ++e.events;
      e.particleTime += dt;
    }
    benchmark::DoNotOptimize(fx.data());
  }
}
BENCHMARK(BM_BareFrame)->Arg(100)->Arg(1000)->Repetitions(5)->ReportAggregatesOnly(false);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fhbench::BestOfReporter reporter("allocs_per_frame");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto& s = reporter.seconds;
  std::printf("\nsummary\n");
  const double e1k = s["BM_EffectsFrame/1000"], b1k = s["BM_BareFrame/1000"], e100 = s["BM_EffectsFrame/100"];
  if (e1k > 0 && b1k > 0)
    std::printf("1,000 effects per frame %.0f us, bare clocks %.1f us: ratio %.0f\n", e1k * 1e6, b1k * 1e6, e1k / b1k);
  // 1.00 means linear growth: 50 us at 100 effects and 600 us at 1,000 give 600 / (10 * 50) =
  // 1.20.
  if (e1k > 0 && e100 > 0)
    std::printf("growth 100 -> 1,000 against linear: %.2f (target <= 1.5)%s\n", e1k / (10 * e100),
                e1k / (10 * e100) <= 1.5 ? "" : "  MISSED");
  const double a = reporter.counter["BM_EffectsFrame/1000"];
  std::printf("allocations per steady frame: %.3f (target 0)%s\n", a, a == 0 ? "" : "  MISSED");
  fhbench::PrintRouletteSummary(reporter);
  return 0;
}
