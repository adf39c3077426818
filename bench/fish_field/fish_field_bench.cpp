// The fish field on the headless scene, 3D and 2D: the steady frame of N live fish with every
// fish component (model clock, spawners, steppers, road clocks, fish frame step), beside an
// anchor loop that moves the same transforms by a constant; allocations per steady frame; a room
// entry of 50 lines × 5 fish all due; a wave change until the field is empty; the target
// queries at 1,000 fish; trigger checks of 200 bullets against 1,000 hit boxes. A summary
// prints ns per fish (best of the repetitions), the growth from 1,000 to 5,000 fish, the
// allocations per steady frame and the largest count within 2 ms.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/common/best_of_reporter.h"
#include "bench/pool/alloc_count.h"

#include "engine/anim/animator.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/core/transform.h"
#include "engine/pool/spawn_pool.h"
#include "engine/physics/physics.h"
#include "fish/field/draw_line.h"
#include "fish/field/fish_boxes.h"
#include "fish/field/fish_manager.h"
#include "fish/field/fish_model.h"
#include "fish/field/fish_movers.h"
#include "framework/pool/pool_ctrl.h"

namespace {

using namespace fish;
using engine::SceneObject;

constexpr int kTemplates = 20;  // letter a: 300 per template

// A long road: 200 points, 1 s apart, so fish stay on the field while frames are measured.
std::string LongRoad() {
  std::string s;
  for (int i = 0; i < 200; ++i) {
    if (i) s += '+';
    char buf[160];
    std::snprintf(buf, sizeof buf, "%d,%d,0;1|0,0|1,1|0,0,0;0,0,0|1,1,1;0,0,0||10|%d", (i % 20) * 80 - 800,
                  (i % 7) * 60 - 200, i % 3 == 0);
    s += buf;
  }
  return s;
}

void AddSwimAnimator(SceneObject* o) {
  auto* a = o->AddComponent<engine::Animator>();
  a->states = {{"Swim", 1.2f, true, {}}, {"Dead", 0.8f, false, {}}};
  a->clips = {{"a_Swim", 1.2f}, {"a_Dead", 0.8f}};
}

template <class V>
struct FieldRig {
  engine::TestRuntime rt{1.0 / 45.0};
  FishManagerT<V>* mgr = nullptr;
  FishModelT<V>* model = nullptr;

  FieldRig() {
    auto* poolObj = SceneObject::Create("Pool");
    poolObj->AddComponent<engine::pool::SpawnPool>();
    poolObj->AddComponent<framework::PoolCtrl>();
    auto* mobj = SceneObject::Create("FishManager");
    mobj->SetActive(false);
    mgr = mobj->AddComponent<FishManagerT<V>>();
    mgr->fishGameEvent = [](const engine::lua::ValueList&) {};
    auto* holder = SceneObject::Create("fishHolder");
    mgr->fishHolder = holder->transform();
    mgr->fishLineHolder = SceneObject::Create("fishLineHolder")->transform();
    for (int i = 0; i < kTemplates; ++i) {
      auto* o = SceneObject::Create("a" + std::to_string(i));
      o->SetActive(false);
      // Every fish of a real room carries an animator: on the fish object in 3D, on "Body" and
      // "Shadow" in 2D. Its looping swim state advances every frame.
      if constexpr (V::is3D) {
        AddSwimAnimator(o);
      } else {
        for (const char* child : {"Body", "Shadow"}) {
          auto* c = SceneObject::Create(child);
          c->transform()->SetParent(o->transform(), false);
          AddSwimAnimator(c);
        }
      }
      auto* f = o->AddComponent<FishOf<V>>();
      auto* box = SceneObject::Create("box");
      box->set_tag("Fish");
      box->transform()->SetParent(o->transform(), false);
      auto* c = box->AddComponent<engine::physics::Collider>();
      c->set_enabled(false);
      f->AllBox = {c};
      o->AddComponent<DrawLineMoveT<V>>();
      o->AddComponent<AutoMoveLineTimeT<V>>();
      mgr->fishTemplate_a.push_back(o);
    }
    auto* line = SceneObject::Create("FishLine");
    line->SetActive(false);
    line->AddComponent<DrawLineT<V>>();
    line->AddComponent<CreateFishT<V>>();
    mgr->FishLine = line;
    mobj->SetActive(true);
    model = FishModelT<V>::Instance.get();
    model->fishlineMgr->InitFishLine(900, LongRoad());
    model->set_roomTime(10000);
  }

  // n fish, all due at once, spread over the templates' lines.
  void Fill(int n, int32_t firstId = 1) {
    auto points = model->fishlineMgr->getfishPoint(900);
    for (int t = 0; t < kTemplates && n > 0; ++t) {
      int k = (n + kTemplates - 1 - t) / (kTemplates - t);
      std::vector<fishIdInfo> ids;
      for (int i = 0; i < k; ++i) {
        fishIdInfo id;
        id.set_fishid(firstId++);
        id.set_fishalive(1);
        ids.push_back(id);
      }
      n -= k;
      mgr->MakerFishs(model->roomTime() - 1000, "a", t, ids, 10, 1, {900, points}, true);
    }
  }
};


template <class V>
void SteadyFrame(benchmark::State& state) {
  FieldRig<V> rig;
  const int n = int(state.range(0));
  rig.Fill(n);
  rig.rt.Step(3);  // lines end, pools settle
  const uint64_t before = bench::AllocationCount();
  rig.rt.Step(10);
  const double allocs = double(bench::AllocationCount() - before) / 10;
  for (auto _ : state) rig.rt.Step();
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["live"] = double(rig.mgr->FishList.size());
  // Frames with fish gone are no steady frames: the road must outlast the run.
  if (int(rig.mgr->FishList.size()) != n) state.SkipWithError("fish reached their road's end while measured");
  state.counters["allocs/frame"] = allocs;
}

// Anchor: the same transforms moved by a constant per frame, no fish logic.
void AnchorFrame(benchmark::State& state) {
  FieldRig<Fish2D> rig;
  const int n = int(state.range(0));
  rig.Fill(n);
  rig.rt.Step(3);
  std::vector<engine::Transform*> ts;
  rig.mgr->FishList.ForEach([&](int32_t, const engine::Ref<FishAttr2D>& f) { ts.push_back(f->transform()); });
  for (auto _ : state) {
    for (auto* t : ts) {
      auto p = t->localPosition();
      p.x += 0.5f;
      t->set_localPosition(p);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

template <class V>
void RoomEntry(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      FieldRig<V> rig;
      auto points = rig.model->fishlineMgr->getfishPoint(900);
      std::vector<onRoomFishOut> recs;
      for (int l = 0; l < 50; ++l) {
        onRoomFishOut r;
        r.set_fishtime(1000);
        r.set_fishtype("a_" + std::to_string(l % kTemplates));
        r.set_delaytime(100);
        r.set_fishblood(1);
        r.mutable_road()->set_roadid(900);
        for (int k = 0; k < 5; ++k) {
          auto* id = r.add_fishidlist();
          id->set_fishid(l * 5 + k + 1);
          id->set_fishalive(1);
        }
        recs.push_back(r);
      }
      recs[0].set_fishtime(5000);  // the room clock: every fish is due
      rig.model->roomFishs = recs;
      state.ResumeTiming();
      rig.mgr->initRoomFish();
      state.PauseTiming();
      state.counters["fish"] = double(rig.mgr->FishList.size());
    }
    state.ResumeTiming();
  }
}

template <class V>
void WaveChange(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      FieldRig<V> rig;
      rig.Fill(1000);
      rig.rt.Step(3);
      state.ResumeTiming();
      rig.mgr->FishFastMoveOut();
      int frames = 0;
      while (!rig.mgr->FishList.empty() && frames < 100000) {
        rig.rt.Step();
        ++frames;
      }
      state.PauseTiming();
      state.counters["frames"] = frames;
    }
    state.ResumeTiming();
  }
}

template <class V>
void Queries(benchmark::State& state) {
  FieldRig<V> rig;
  rig.Fill(1000);
  rig.rt.Step(3);
  for (auto _ : state) {
    benchmark::DoNotOptimize(rig.mgr->getMaxFishAttrsRange());
    benchmark::DoNotOptimize(rig.mgr->getMaxFishAttr());
    benchmark::DoNotOptimize(rig.mgr->getCanTalkFish());
    benchmark::DoNotOptimize(rig.mgr->getListFishInBlood(100, 10));
  }
}

void TriggerChecks(benchmark::State& state) {
  FieldRig<Fish2D> rig;
  rig.Fill(1000);
  rig.rt.Step(3);
  int hits = 0;
  for (int i = 0; i < 200; ++i) {
    auto* b = SceneObject::Create("bullet");
    b->transform()->set_position({float(i % 20) * 80 - 800, float(i / 20) * 60 - 300, 0});
    auto* c = b->AddComponent<engine::physics::Collider>();
    c->isTrigger = true;
    c->shape = engine::physics::ShapeKind::Sphere;
    c->radius = 20;
    c->ShapeChanged();
    b->AddComponent<BulletTrigger>()->TriggerCallback = [&hits](int, SceneObject*) { ++hits; };
  }
  auto& world = engine::physics::PhysicsWorld::Get();
  for (auto _ : state) world.Simulate();
  state.counters["colliders"] = world.colliderCount();
  state.counters["enters"] = hits;
}

BENCHMARK(AnchorFrame)->Arg(100)->Arg(1000)->Arg(5000)->Repetitions(3)->Unit(benchmark::kMicrosecond);
// The road lasts about 8,800 frames: a fast small field gets a fixed count within it. The
// machine is shared: the summary takes the best of three.
BENCHMARK(SteadyFrame<Fish3D>)->Arg(100)->Iterations(4000)->Repetitions(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(SteadyFrame<Fish3D>)->Arg(1000)->Arg(5000)->Repetitions(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(SteadyFrame<Fish2D>)->Arg(100)->Iterations(4000)->Repetitions(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(SteadyFrame<Fish2D>)->Arg(1000)->Arg(5000)->Repetitions(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(RoomEntry<Fish3D>)->Unit(benchmark::kMicrosecond)->Iterations(5);
BENCHMARK(RoomEntry<Fish2D>)->Unit(benchmark::kMicrosecond)->Iterations(5);
BENCHMARK(WaveChange<Fish3D>)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(WaveChange<Fish2D>)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Queries<Fish3D>)->Unit(benchmark::kMicrosecond);
BENCHMARK(Queries<Fish2D>)->Unit(benchmark::kMicrosecond);
BENCHMARK(TriggerChecks)->Unit(benchmark::kMicrosecond);

// Frame time N × ns(N), taken as linear between the measured counts (and beyond the last one at
// its cost per fish): the count where it reaches 2 ms.
int Within2ms(const std::map<int, double>& m) {
  constexpr double kBudget = 2e6;
  double n0 = 0, t0 = 0;
  for (const auto& [n, ns] : m) {
    const double t = n * ns;
    if (t > kBudget) return int(n0 + (kBudget - t0) * (n - n0) / (t - t0));
    n0 = n;
    t0 = t;
  }
  return int(kBudget / m.rbegin()->second);
}

// ns per fish of the steady frames and their anchor, from the best repetitions.
void PrintSummary(const fhbench::BestOfReporter& r) {
  std::map<std::string, std::map<int, double>> ns;  // variant → fish count → ns per fish
  for (const auto& [name, seconds] : r.seconds) {
    const bool anchor = name.rfind("AnchorFrame/", 0) == 0;
    if (!anchor && name.rfind("SteadyFrame", 0) != 0) continue;
    const int n = std::atoi(name.c_str() + name.rfind('/') + 1);
    const std::string variant = anchor ? "anchor" : name.find("Fish3D") != std::string::npos ? "3D" : "2D";
    ns[variant][n] = seconds * 1e9 / double(n);
  }
  std::printf("\nsteady frame, ns per fish, best of the repetitions (anchor: the same transforms moved, no fish logic)\n");
  for (const auto& [variant, m] : ns) {
    std::printf("  %-6s", variant.c_str());
    for (const auto& [n, v] : m) std::printf("  N=%d: %.1f", n, v);
    if (m.count(1000) && m.count(5000)) std::printf("  growth 5000/1000: %.2f (target <= 1.5)", m.at(5000) / m.at(1000));
    if (variant != "anchor") {
      std::printf("  largest N within 2 ms: ~%d", Within2ms(m));
      if (ns.count("anchor") && ns.at("anchor").count(1000) && m.count(1000))
        std::printf("  vs anchor at 1000: %.0fx", m.at(1000) / ns.at("anchor").at(1000));
    }
    std::printf("\n");
  }
  for (const auto& [name, allocs] : r.counter)
    if (name.rfind("SteadyFrame", 0) == 0)
      std::printf("  allocations per steady frame %s: %g (target 0)\n", name.c_str(), allocs);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  fhbench::BestOfReporter reporter("allocs/frame");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter);
  benchmark::Shutdown();
  return 0;
}
