// 10,000 running tweens of mixed kinds, eases and sequences per frame, beside a bare loop doing
// the same easing and writes; growth from 1,000 to 10,000; allocations per steady frame;
// creating and killing 10,000 tweens.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/pool/alloc_count.h"
#include "engine/math/color.h"
#include "engine/math/vector3.h"
#include "engine/tween/ease.h"
#include "engine/tween/tween.h"
#include "bench/common/best_of_reporter.h"

namespace {

using engine::Color;
using engine::Vector3;
namespace tw = engine::tween;

constexpr float kDt = 1.0f / 60;

// Five kinds in turn: float, 3-vector, colour, blendable 3-vector, a sequence of two floats.
struct Values {
  // Twice n, since a sequence drives two floats: with n = 1,000, element 4 writes f[4] and
  // f[1004].
  std::vector<float> f;
  std::vector<Vector3> v;
  std::vector<Color> c;
  explicit Values(int n) : f(2 * n), v(n), c(n) {}
};

// Cycles through the enum values 1 to 35: i = 34 gives 35 and i = 35 starts again at 1.
tw::Ease EaseOf(int i) { return static_cast<tw::Ease>(1 + i % 35); }
// Seven durations from 0.5 s to 2.3 s in steps of 0.3 s, so the tweens do not all turn round in
// the same frame.
float DurationOf(int i) { return 0.5f + static_cast<float>(i % 7) * 0.3f; }

// Fills m with n endless tweens, the kind chosen by i % 5. The closures hold x by reference and
// index into it on each call, so x must stay in place while m updates.
void Build(tw::Manager& m, Values& x, int n) {
  for (int i = 0; i < n; ++i) {
    const float d = DurationOf(i);
    tw::TweenRef t;
    switch (i % 5) {
      case 0: t = m.To<float>([&x, i] { return x.f[i]; }, [&x, i](const float& v) { x.f[i] = v; }, 10, d); break;
      case 1: t = m.To<Vector3>([&x, i] { return x.v[i]; }, [&x, i](const Vector3& v) { x.v[i] = v; }, {1, 2, 3}, d); break;
      case 2: t = m.To<Color>([&x, i] { return x.c[i]; }, [&x, i](const Color& v) { x.c[i] = v; }, {1, 0.5f, 0, 1}, d); break;
      // This setter receives a change and adds it, where the other kinds receive the whole value
      // and overwrite.
      case 3: t = m.Blend<Vector3>([&x, i](const Vector3& dv) { x.v[i] += dv; }, {1, 1, 0}, d); break;
      default: {
        // Two tweens of d / 2 one after the other, so a sequence lasts d like the other kinds.
        // Each half has its own ease, and the sequence gets a third one below.
        t = m.NewSequence();
        t.Append(m.To<float>([&x, i] { return x.f[i]; }, [&x, i](const float& v) { x.f[i] = v; }, 5, d * 0.5f)
                     .SetEase(EaseOf(i + 1)));
        t.Append(m.To<float>([&x, n, i] { return x.f[n + i]; }, [&x, n, i](const float& v) { x.f[n + i] = v; }, 5,
                             d * 0.5f)
                     .SetEase(EaseOf(i + 2)));
        break;
      }
    }
    // Looping without end keeps the number of running tweens at n, however many iterations the
    // library chooses to run.
    t.SetEase(EaseOf(i)).SetLoops(-1, tw::LoopType::Yoyo);
  }
}

void BM_TweenFrame(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  tw::Manager m;
  Values x(n);
  Build(m, x, n);
  // A few frames run before the allocation count is read, so that one-time work of the first
  // updates does not show up in the steady figure.
  for (int i = 0; i < 3; ++i) m.Update(tw::UpdateType::Normal, kDt, kDt);
  const uint64_t before = bench::AllocationCount();
  for (auto _ : state) {
    m.Update(tw::UpdateType::Normal, kDt, kDt);
    benchmark::DoNotOptimize(x.f.data());
  }
  // The average over all timed frames. The counter's name must match the string main hands to the
  // reporter, or the summary cannot find it.
  state.counters["allocs_per_frame"] =
      static_cast<double>(bench::AllocationCount() - before) / static_cast<double>(state.iterations());
}
// Five repetitions, each reported on its own and not just as mean and deviation, so the reporter
// in main sees the single runs.
BENCHMARK(BM_TweenFrame)->Arg(1000)->Arg(10000)->Repetitions(5)->ReportAggregatesOnly(false);

// The same eases and writes without the library: time, loop, ease, value.
void BM_BareFrame(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Values x(n);
  std::vector<float> elapsed(n, 0.0f), elapsed2(n, 0.0f);
  std::vector<Vector3> applied(n);
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      const float d = DurationOf(i);
      float& e = elapsed[i];
      e += kDt;
      // One subtraction is enough because a frame of 1/60 s is shorter than the shortest duration,
      // 0.5 s. The time restarts from the beginning here and does not run backwards.
      if (e >= d) e -= d;
      const float k = tw::Evaluate(EaseOf(i), e / d);
      switch (i % 5) {
        case 0: x.f[i] = 10 * k; break;
        case 1: x.v[i] = Vector3(1, 2, 3) * k; break;
        case 2: x.c[i] = Color(1, 0.5f, 0, 1) * k; break;
        case 3: {
          // Adds just the difference from what was applied last time, as a blendable tween must to
          // leave other changes to the value alone. When the time wraps, the difference turns
          // negative and takes the value back.
          const Vector3 now = Vector3(1, 1, 0) * k;
          x.v[i] += now - applied[i];
          applied[i] = now;
          break;
        }
        default: {
          // The two halves of the sequence worked out by hand. For i = 14, d is 0.5 and half is
          // 0.25, so at e2 = 0.3 the second float is eased at (0.3 - 0.25) / 0.25 = 0.2.
          const float half = d * 0.5f;
          float& e2 = elapsed2[i];
          e2 += kDt;
          if (e2 >= d) e2 -= d;
          if (e2 < half) x.f[i] = 5 * tw::Evaluate(EaseOf(i + 1), e2 / half);
          else x.f[n + i] = 5 * tw::Evaluate(EaseOf(i + 2), (e2 - half) / half);
          break;
        }
      }
    }
    benchmark::DoNotOptimize(x.f.data());
  }
}
BENCHMARK(BM_BareFrame)->Arg(1000)->Arg(10000)->Repetitions(5)->ReportAggregatesOnly(false);

void BM_CreateKill(benchmark::State& state) {
  tw::Manager m;
  std::vector<float> v(10000);
  std::vector<tw::TweenRef> refs(10000);
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i)
      refs[i] = m.To<float>([&v, i] { return v[i]; }, [&v, i](const float& x) { v[i] = x; }, 1, 1);
    for (auto& r : refs) r.Kill();
    // The update belongs to the timed work, so whatever the manager does about killed tweens on
    // its next frame is charged to the iteration that killed them.
    m.Update(tw::UpdateType::Normal, kDt, kDt);
  }
}
BENCHMARK(BM_CreateKill)->Unit(benchmark::kMillisecond);

// Baseline for creation: the same closures into a plain vector of functions.
void BM_CreateKillBare(benchmark::State& state) {
  std::vector<float> v(10000);
  for (auto _ : state) {
    // Built and destroyed inside the loop, so freeing the closures counts here as killing does
    // above. Reserving first keeps regrowth of the vector out of the figure.
    std::vector<std::function<void(const float&)>> fns;
    fns.reserve(10000);
    for (int i = 0; i < 10000; ++i) fns.emplace_back([&v, i](const float& x) { v[i] = x; });
    benchmark::DoNotOptimize(fns.data());
  }
}
BENCHMARK(BM_CreateKillBare)->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fhbench::BestOfReporter reporter("allocs_per_frame");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto& s = reporter.seconds;
  std::printf("\nsummary\n");
  // Operator [] yields 0 for a benchmark that was filtered out, and the checks below then leave
  // its line out.
  const double t10k = s["BM_TweenFrame/10000"], b10k = s["BM_BareFrame/10000"], t1k = s["BM_TweenFrame/1000"];
  if (t10k > 0 && b10k > 0) {
    const double ratio = t10k / b10k;
    std::printf("10,000 tweens per frame %.0f us, bare loop %.0f us: ratio %.2f (target <= 3)%s\n", t10k * 1e6,
                b10k * 1e6, ratio, ratio <= 3 ? "" : "  MISSED");
  }
  if (t10k > 0 && t1k > 0) {
    // 1.0 means the cost per tween stayed the same: 50 us for 1,000 and 600 us for 10,000 give 600
    // / 500 = 1.2.
    const double growth = t10k / (10 * t1k);
    std::printf("growth 1,000 -> 10,000 against linear: %.2f (target <= 1.5)%s\n", growth, growth <= 1.5 ? "" : "  MISSED");
  }
  const double a = reporter.counter["BM_TweenFrame/10000"];
  std::printf("allocations per steady frame: %.3f (target 0)%s\n", a, a == 0 ? "" : "  MISSED");
  if (s["BM_CreateKill"] > 0 && s["BM_CreateKillBare"] > 0)
    std::printf("create and kill 10,000 tweens %.2f ms, the same closures into a vector %.2f ms: ratio %.2f\n",
                s["BM_CreateKill"] * 1e3, s["BM_CreateKillBare"] * 1e3, s["BM_CreateKill"] / s["BM_CreateKillBare"]);
  return 0;
}
