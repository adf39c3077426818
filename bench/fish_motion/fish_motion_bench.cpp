// Fish motion cost: the road stepper and road clock of N fish per frame, beside a bare loop that
// interpolates the same polylines; and decoding plus sampling a room's road table, beside strtod
// over the same numbers. After the benchmarks a summary prints ns per fish, the ratios, the
// growth from 1,000 to 10,000 fish, allocations per steady frame and the largest count that
// fits 2 ms per frame; then the same fish as scene objects with their components, beside the
// engine-free core, with the ratio and the growth beside their targets.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/core/transform.h"
#include "fish/field/fish_attr_base.h"
#include "fish/field/fish_model.h"
#include "fish/field/fish_movers.h"
#include "fish/line_table.h"
#include "fish/road_clock_core.h"
#include "fish/road_polyline.h"
#include "fish/road_stepper_core.h"

namespace {
// Times fish moving along shared roads in three forms: the bare cores (Field), a plain
// interpolation (BareField) and scene objects with components (SceneField). All three take their
// roads from GetRoads, which builds them once, and each advances by one Frame call at a time.
// Allocations are found by reading this process-wide counter before and after a run of frames, so
// work placed between the two reads is counted too. The registered benchmarks run first; Summary
// then builds fresh fields and measures again with its own timer.
std::atomic<long> g_allocs{0};
}

// Replaces the global operator new, so library and engine allocations through it are counted as
// well. A request for 0 bytes becomes 1, because malloc(0) may return null while new must return a
// valid pointer.
void* operator new(std::size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Memory comes from malloc above, so both forms of delete have to hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr float kDt = 1.0f / 45.0f;
constexpr int kRoads = 64;
constexpr int kRoadPoints = 21;

// A road string of `points` points across the field, 1 s per point, 10 samples per point.
std::string RoadText(std::mt19937& rng, int points) {
  std::uniform_real_distribution<float> d(-800.0f, 800.0f);
  std::string s;
  char buf[256];
  for (int i = 0; i < points; ++i) {
    if (i) s += '+';
    // Points are joined by '+', and the three scale values grow by 0.01 a point, from 1.00 at the
    // first to 1.20 at the last of 21.
    std::snprintf(buf, sizeof buf, "%.3f,%.3f,%.3f;1|0,0|1,1.25|0,0,0;0,0,0|%.2f,%.2f,%.2f;0,0,0||10|%d",
                  double(d(rng)), double(d(rng)), double(d(rng)), 1.0 + i * 0.01, 1.0 + i * 0.01,
                  1.0 + i * 0.01, i % 3 == 0);
    s += buf;
  }
  return s;
}

// Parallel arrays: index i is the same road as text, decoded points and sampled polyline.
struct Roads {
  std::vector<std::string> texts;
  std::vector<fish::SharedPoints> points;
  std::vector<fish::SharedPolyline> lines;
};

const Roads& GetRoads() {
  // A function-local static, so the roads are built on the first call and shared by reference
  // afterwards. The fixed seed gives each field in a run, and repeated runs of one build, the same
  // roads.
  static Roads r = [] {
    Roads out;
    std::mt19937 rng(7);
    // The table dies when this lambda returns, so the handles stored in out must keep the points
    // alive on their own.
    fish::FishOutLine table;
    for (int i = 0; i < kRoads; ++i) {
      out.texts.push_back(RoadText(rng, kRoadPoints));
      table.InitFishLine(i, out.texts.back());
      out.points.push_back(table.getfishPoint(i));
      int count = 50;
      out.lines.push_back(fish::SampleRoad(*out.points.back(), false, count));
    }
    return out;
  }();
  return r;
}

struct Fish {
  fish::RoadStepperCore stepper;
  fish::RoadClockCore clock;
  float startTime = 0;
  // 5000 on each axis lies outside the ±800 range of the roads; it holds until the stepper first
  // reports a placed position.
  glm::vec3 pos{5000};
  glm::quat rot{1, 0, 0, 0};
  glm::vec3 scale{1};
  int road = 0;
};

// N fish spread over the roads and over their road times, like a room in full swing.
struct Field {
  std::vector<Fish> fish;
  float roomTime = 0;
  long removed = 0;

  explicit Field(int n) : fish(size_t(n)) {
    const Roads& r = GetRoads();
    // In milliseconds, and large enough that start times reaching back up to 19,000 ms stay
    // positive.
    roomTime = 100000;
    for (int i = 0; i < n; ++i) {
      Fish& f = fish[size_t(i)];
      f.road = i % kRoads;
      // The multiplier scatters neighbours over the road time: fish 0, 1, 2 and 3 started 0,
      // 7,919, 15,838 and 4,757 ms ago.
      f.startTime = roomTime - float((i * 7919) % 19000);
      Spawn(f, r);
    }
  }
  // Puts a fish back at the start of its road. The resets come first because initRoad and
  // StartMove set up the new run on top of them; startTime is left to the caller.
  void Spawn(Fish& f, const Roads& r) {
    f.stepper.ReSetLineMove();
    f.clock.reSetAutoMoveLine();
    f.stepper.initRoad(r.lines[size_t(f.road)], r.points[size_t(f.road)]);
    f.clock.StartMove(r.points[size_t(f.road)]);
  }
  // Steps each fish through the stepper, then the road clock. A fish that reaches its end is
  // respawned in the same frame, so the field keeps its size and the cost per fish stays
  // comparable.
  void Frame() {
    const Roads& r = GetRoads();
    roomTime += kDt * 1000.0f;
    // One input struct serves all fish: the two times are common to the frame, while start time,
    // position and rotation must be overwritten for each fish.
    fish::StepperFrame sf;
    sf.deltaTime = kDt;
    sf.roomTime = roomTime;
    for (Fish& f : fish) {
      sf.startTime = f.startTime;
      sf.position = f.pos;
      sf.rotation = f.rot;
      auto s = f.stepper.Step(sf);
      // Outputs count only when their flag is set; otherwise the fish keeps its last pose, which
      // goes back in as input on the next frame.
      if (s.placed) f.pos = s.position;
      if (s.rotated) f.rot = s.rotation;
      bool end = s.removeRequested;
      // When the stepper has already asked for removal the clock is not ticked, so one road end is
      // counted once.
      if (!end && f.clock.move) {
        auto t = f.clock.Tick(roomTime, f.startTime);
        // A negative index means there is no point to read. The turn flag is written after this
        // frame's Step, so the stepper sees it on the next frame; values other than 0 and 1 leave
        // it as it was.
        if (t.point_index >= 0) {
          int turn = (*f.clock.points())[size_t(t.point_index)].isturn();
          if (turn == 1) f.stepper.isTurn = true;
          if (turn == 0) f.stepper.isTurn = false;
        }
        if (t.scaled) f.scale = t.scale;
        end = t.removeRequested;
      }
      if (end) {
        ++removed;
        f.startTime = roomTime;
        Spawn(f, r);
      }
    }
  }
};

// The baseline: each fish interpolates its polyline by elapsed time, nothing else.
struct BareField {
  std::vector<float> t;
  std::vector<int> road;
  std::vector<glm::vec3> pos;
  explicit BareField(int n) : t(size_t(n)), road(size_t(n)), pos(size_t(n)) {
    for (int i = 0; i < n; ++i) {
      road[size_t(i)] = i % kRoads;
      t[size_t(i)] = float((i * 7919) % 19000);
    }
  }
  void Frame() {
    const Roads& r = GetRoads();
    for (size_t i = 0; i < t.size(); ++i) {
      const fish::RoadPolyline& l = *r.lines[size_t(road[i])];
      t[i] += kDt * 1000.0f;
      // Treats samples as evenly spaced in time, using the first curve alone. At 100 ms a sample,
      // t = 250 gives u = 2.5, so k = 2 and f = 0.5: halfway between samples 2 and 3.
      float perSample = l.curveTimes[0] / float(l.curveCounts[0]);
      float u = t[i] / perSample;
      size_t k = size_t(u);
      // Wraps before k + 1 would run past the last sample. k and u must be cleared along with t,
      // since both are still used below in this frame.
      if (k + 1 >= l.samples.size()) {
        t[i] = 0;
        k = 0;
        u = 0;
      }
      float f = u - float(k);
      pos[i] = l.samples[k] + (l.samples[k + 1] - l.samples[k]) * f;
    }
    // Nothing else reads the positions, so without this the compiler could drop the loop's work.
    benchmark::DoNotOptimize(pos.data());
  }
};

void BM_FishMotion(benchmark::State& state) {
  Field field(int(state.range(0)));
  // 45 frames are one second of road time, run before the baseline so that first-use allocations
  // are not charged to the steady frames.
  for (int i = 0; i < 45; ++i) field.Frame();
  long before = g_allocs.load();
  long frames = 0;
  for (auto _ : state) {
    field.Frame();
    ++frames;
  }
  state.counters["allocs_per_frame"] = double(g_allocs.load() - before) / double(std::max(1L, frames));
  // The rate is fish updates per second, and the inversion turns it into seconds per update: 1,000
  // frames of 1,000 fish in 0.05 s give 5e-8, shown as 50n.
  state.counters["ns_per_fish"] =
      benchmark::Counter(double(state.iterations()) * double(state.range(0)),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FishMotion)->Arg(100)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN);

void BM_BareInterpolation(benchmark::State& state) {
  BareField field(int(state.range(0)));
  for (auto _ : state) field.Frame();
  state.counters["ns_per_fish"] =
      benchmark::Counter(double(state.iterations()) * double(state.range(0)),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BareInterpolation)->Arg(100)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN);

// The same field as scene objects: every fish carries the stepper and road clock components and
// the room clock runs in the model, so the frame loop's own cost shows beside the cores'.
struct SceneField {
  // Declared first, so the runtime exists before the constructor creates objects and is still
  // alive while the destructor body runs.
  engine::TestRuntime rt{double(kDt)};
  fish::FishModel* model = nullptr;
  std::vector<engine::SceneObject*> fish;
  long removed = 0;

  explicit SceneField(int n) {
    const Roads& r = GetRoads();
    model = engine::SceneObject::Create("FishManager")->AddComponent<fish::FishModel>();
    model->set_roomTime(100000);
    // The hook is static and captures this, so only one SceneField may live at a time: a second
    // would take over the first one's road ends. As in Field, an ended fish restarts at once on
    // its own road.
    fish::FishRoadEnd<fish::Fish3D>::removeFish = [this](fish::FishAttrBase& f) {
      ++removed;
      f.fishTime = model->roomTime();
      Spawn(f.sceneObject(), f.fishLineIndex % kRoads);
    };
    auto* holder = engine::SceneObject::Create("FishHolder");
    for (int i = 0; i < n; ++i) {
      auto* o = engine::SceneObject::Create("fish");
      o->transform()->SetParent(holder->transform(), false);
      auto* a = o->AddComponent<fish::FishAttrBase>();
      a->fishLineIndex = i;
      a->fishTime = model->roomTime() - float((i * 7919) % 19000);
      o->AddComponent<fish::DrawLine_move>();
      o->AddComponent<fish::EF_AutoMoveLine_Time>();
      // Must follow both AddComponent calls, because Spawn fetches the stepper and clock from the
      // object and uses them unchecked.
      Spawn(o, i % kRoads);
      fish.push_back(o);
    }
    (void)r;
  }
  // Clears the static hook so that it does not keep a pointer to a destroyed field.
  ~SceneField() { fish::FishRoadEnd<fish::Fish3D>::removeFish = nullptr; }
  void Spawn(engine::SceneObject* o, int road) {
    const Roads& r = GetRoads();
    auto* s = o->GetComponent<fish::DrawLine_move>();
    auto* c = o->GetComponent<fish::EF_AutoMoveLine_Time>();
    s->ReSetLineMove();
    c->reSetAutoMoveLine();
    s->initRoad(r.lines[size_t(road)], r.points[size_t(road)]);
    c->StartMove(r.points[size_t(road)]);
  }
  void Frame() { rt.Step(); }
};

void BM_FishSceneFrame(benchmark::State& state) {
  SceneField field(int(state.range(0)));
  for (int i = 0; i < 45; ++i) field.Frame();
  long before = g_allocs.load();
  long frames = 0;
  for (auto _ : state) {
    field.Frame();
    ++frames;
  }
  state.counters["allocs_per_frame"] = double(g_allocs.load() - before) / double(std::max(1L, frames));
  state.counters["ns_per_fish"] =
      benchmark::Counter(double(state.iterations()) * double(state.range(0)),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FishSceneFrame)->Arg(100)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN);

// Decoding and sampling the room's whole road table.
void LoadTable() {
  const Roads& r = GetRoads();
  // A fresh table on each call, so every pass decodes all the texts again.
  fish::FishOutLine table;
  for (int i = 0; i < kRoads; ++i) {
    table.InitFishLine(i, r.texts[size_t(i)]);
    int count = 50;
    benchmark::DoNotOptimize(fish::SampleRoad(*table.getfishPoint(i), false, count));
  }
}

// The baseline: strtod over every number of the same texts.
void StrtodTable() {
  const Roads& r = GetRoads();
  double sum = 0;
  for (const std::string& s : r.texts) {
    const char* p = s.c_str();
    while (*p) {
      if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '.') {
        char* end;
        sum += std::strtod(p, &end);
        // strtod leaves end at p when no number starts there, as with a lone '-'; stepping one
        // character on keeps the loop from hanging.
        p = end > p ? end : p + 1;
      } else {
        ++p;
      }
    }
  }
  benchmark::DoNotOptimize(sum);
}

void BM_RoadTableLoad(benchmark::State& state) {
  for (auto _ : state) LoadTable();
}
BENCHMARK(BM_RoadTableLoad)->Unit(benchmark::kMicrosecond);

void BM_RoadTableStrtod(benchmark::State& state) {
  for (auto _ : state) StrtodTable();
}
BENCHMARK(BM_RoadTableStrtod)->Unit(benchmark::kMicrosecond);

// Returns the fastest of reps calls, in nanoseconds, since interference from other work mostly
// adds time. With reps = 1 it is a plain timer for one call, which is how Summary collects samples
// for its medians.
template <class F>
double BestNs(F&& f, int reps) {
  double best = 1e300;
  for (int i = 0; i < reps; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, double(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count()));
  }
  return best;
}

// Gives the time of a whole frame, not of one fish, so callers divide by n. Building the field and
// warming it up stay outside the timing.
double FrameNs(int n, bool bare) {
  if (bare) {
    BareField f(n);
    return BestNs([&] { f.Frame(); }, 60);
  }
  Field f(n);
  for (int i = 0; i < 45; ++i) f.Frame();
  return BestNs([&] { f.Frame(); }, 60);
}

void Summary() {
  std::printf("\nfish motion summary (best of 60 frames, dt 1/45 s, %d roads of %d points)\n", kRoads, kRoadPoints);
  std::printf("%8s %14s %14s %8s\n", "fish", "ns/fish", "bare ns/fish", "ratio");
  double per1k = 0, per10k = 0;
  for (int n : {100, 1000, 10000}) {
    double ours = FrameNs(n, false) / n, bare = FrameNs(n, true) / n;
    if (n == 1000) per1k = ours;
    if (n == 10000) per10k = ours;
    std::printf("%8d %14.1f %14.1f %8.2f\n", n, ours, bare, ours / bare);
  }
  std::printf("growth: ns/fish at 10000 / at 1000 = %.2f (limit 1.5)\n", per10k / per1k);

  Field steady(1000);
  for (int i = 0; i < 45; ++i) steady.Frame();
  long before = g_allocs.load();
  // 450 frames are 10 s of road time, long enough for road ends and respawns to fall inside the
  // counted stretch.
  for (int i = 0; i < 450; ++i) steady.Frame();
  std::printf("allocations per steady frame (1000 fish, 450 frames, %ld road ends): %.3f\n", steady.removed,
              double(g_allocs.load() - before) / 450.0);

  int lo = 100, hi = 1000000;
  // Bisects between lo, taken to fit the budget, and hi, taken to exceed it, until the gap is
  // about 2% of lo: at lo = 40,000 it stops once the gap is 800 or less. Each probe builds and
  // warms a new field.
  while (hi - lo > lo / 50) {
    int mid = lo + (hi - lo) / 2;
    if (FrameNs(mid, false) <= 2e6)
      lo = mid;
    else
      hi = mid;
  }
  std::printf("largest fish count within 2 ms per frame: about %d\n", lo);

  // The scene beside the engine-free core, in turns of 15 frames each so that load from other work
  // on the machine falls on both alike while each runs as the frame's main work; medians over the
  // frames.
  std::printf("on the scene (components, frame loop included) beside the engine-free core,\n"
              "in turns of 15 frames, median of 150 frames each:\n%8s %14s %14s %8s\n",
              "fish", "scene ns/fish", "core ns/fish", "ratio");
  double scene1k = 0, scene10k = 0, worst = 0;
  for (int n : {100, 1000, 10000}) {
    SceneField sf(n);
    Field core(n);
    for (int i = 0; i < 45; ++i) {
      sf.Frame();
      core.Frame();
    }
    std::vector<double> a, b;
    for (int turn = 0; turn < 10; ++turn) {
      for (int i = 0; i < 15; ++i) a.push_back(BestNs([&] { sf.Frame(); }, 1));
      for (int i = 0; i < 15; ++i) b.push_back(BestNs([&] { core.Frame(); }, 1));
    }
    // Puts the upper median of the 150 samples at index 75; the other elements stay only partly
    // ordered, so no other index is meaningful.
    std::nth_element(a.begin(), a.begin() + 75, a.end());
    std::nth_element(b.begin(), b.begin() + 75, b.end());
    const double ns = a[75] / n, core_ns = b[75] / n;
    if (n == 1000) scene1k = ns;
    if (n == 10000) scene10k = ns;
    worst = std::max(worst, ns / core_ns);
    std::printf("%8d %14.1f %14.1f %8.2f\n", n, ns, core_ns, ns / core_ns);
  }
  std::printf("scene ns/fish over the core's: at most %.2f (target <= 4)\n", worst);
  std::printf("scene growth: ns/fish at 10000 / at 1000 = %.2f (target <= 1.5)\n", scene10k / scene1k);
  {
    // The fields of the loop above are gone by now, which leaves the static removal hook free for
    // this one.
    SceneField sf(1000);
    for (int i = 0; i < 45; ++i) sf.Frame();
    long b = g_allocs.load();
    for (int i = 0; i < 450; ++i) sf.Frame();
    std::printf("scene allocations per steady frame (1000 fish, %ld road ends): %.3f\n", sf.removed,
                double(g_allocs.load() - b) / 450.0);
  }

  double load = BestNs(LoadTable, 20), strtod = BestNs(StrtodTable, 20);
  std::printf("road table (%d roads): decode+sample %.3f ms, strtod over the same numbers %.3f ms, ratio %.2f "
              "(limit 5 ms)\n",
              kRoads, load / 1e6, strtod / 1e6, load / strtod);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Runs after the library has shut down and does its own timing, so a benchmark filter on the
  // command line does not shorten it.
  Summary();
  return 0;
}
