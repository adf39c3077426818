// Two simulated hours of a 3D and a 2D field at a fixed frame time: scripted waves, kills, wave
// changes, seeded random hits and bad requests, with the field's invariants checked along the
// way and every fish and line back in its pool at the end.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "tests/fish/field/manager_fixture.h"

namespace fish {
namespace {

template <class V>
struct Soak : test::Manager<V> {
  using Fish = FishOf<V>;
  std::mt19937 rng{20261226};

  // Pool counts within their limits, lines listed once and armed, only live fish registered,
  // no NaN pose.
  void CheckInvariants(int frame) {
    auto* m = this->mgr;
    std::set<const engine::SceneObject*> lines;
    for (auto& l : m->FishLinelist) {
      ASSERT_TRUE(l) << frame;
      ASSERT_TRUE(lines.insert(l.get()).second) << "line listed twice at frame " << frame;
      ASSERT_TRUE(l->template GetComponent<CreateFishT<V>>()->armed()) << frame;
    }
    m->FishList.ForEach([&](int32_t id, const engine::Ref<Fish>& f) {
      ASSERT_TRUE(f) << frame;
      EXPECT_FALSE(f->IsDie) << frame;
      EXPECT_EQ(f->fishId, id) << frame;
      EXPECT_TRUE(f->sceneObject()->activeSelf()) << frame;
      EXPECT_TRUE(test::Finite(f->transform())) << "fish " << id << " frame " << frame;
    });
    auto within = [&](engine::SceneObject* tmpl) {
      auto* p = this->pool->GetPrefabPool(tmpl->transform());
      ASSERT_NE(p, nullptr);
      EXPECT_LE(p->totalCount(), p->settings().limitAmount) << tmpl->name();
    };
    for (char l : {'c', 'e'})
      for (auto& c : m->bakedClones(l)) within(c.get());
    within(m->fishTemplate_f[0].get());
    within(m->fishTemplate_g[0].get());
    within(m->FishLine.get());
  }

  void Run() {
    auto* m = this->mgr;
    auto* model = this->model;
    this->rt.SetFixedFrameTime(0.1);
    const int32_t longRoad = m->FishData.at(0).id;
    const std::vector<int32_t> roads = {501, 502, 503, longRoad};
    const std::vector<std::string> letters = {"c", "c", "e", "f", "g", "h", "x"};
    int32_t nextId = 1;
    const int frames = 2 * 3600 * 10;  // two hours at 0.1 s
    std::vector<std::pair<int32_t, engine::Ref<Fish>>> snap;
    size_t peak = 0;
    for (int frame = 0; frame < frames; ++frame) {
      if (frame % 100 == 0) {  // a wave every 10 s
        for (int line = 0; line < 6; ++line) {
          const std::string& t = letters[rng() % letters.size()];
          std::vector<fishIdInfo> ids;
          int n = int(rng() % 9);
          for (int k = 0; k < n; ++k) ids.push_back(test::Id(rng() % 10 == 0 ? nextId - 1 : nextId++, rng() % 8 != 0));
          int32_t road = roads[rng() % roads.size()];
          int32_t index = int32_t(rng() % 3) - (rng() % 20 == 0 ? 2 : 0);
          m->MakerFishs(model->roomTime() + float(rng() % 3000), t, index, ids, 100, 400,
                        {road, model->fishlineMgr->getfishPoint(road)}, rng() % 2 == 0);
        }
        if (rng() % 5 == 0) m->addListPlayerGetNoFish(nextId + 1);
      }
      if (frame % 6000 == 3000) m->FishFastMoveOut();  // a wave change every 10 min
      if (!m->FishList.empty()) {
        m->FishList.Snapshot(snap);
        auto& [id, f] = snap[rng() % snap.size()];
        switch (rng() % 40) {
          case 0:
            if constexpr (V::is3D) f->Die(0, float(rng() % 3));
            else f->Die(0);
            break;
          case 1:
            m->removeFish(f.get());
            m->removeFish(f.get());  // twice: the second is only a log line
            break;
          case 2: m->SetFishMoveOut(id); break;
          case 3: f->StopSwim(); break;
          case 4: f->RecoverSwim(); break;
          default: f->TakeDamage(true);
        }
      }
      this->rt.Step();
      peak = std::max(peak, m->FishList.size());
      if (frame % 50 == 0) {
        CheckInvariants(frame);
        if (::testing::Test::HasFailure()) return;
      }
    }
    // The field was busy, and the clock ran its two hours.
    EXPECT_GT(peak, 10u);
    EXPECT_GT(model->roomTime(), 7000.0f * 1000);
    ::testing::Test::RecordProperty("peak", int(peak));
    // The last wave change: everything goes home.
    m->FishFastMoveOut();
    // Stopped fish never reach their road's end: let them swim again first.
    m->FishList.Snapshot(snap);
    for (auto& [id, f] : snap) f->RecoverSwim();
    ASSERT_TRUE(this->rt.StepUntil([&] { return m->FishList.empty(); }, 20000));
    // Fish taken out of the registry by SetFishMoveOut or removed while frozen are parked too.
    this->rt.Step(100);
    EXPECT_EQ(this->LiveLines(), 0);
    EXPECT_EQ(this->LiveFish(), 0);
  }
};

using Variants = ::testing::Types<Fish3D, Fish2D>;
TYPED_TEST_SUITE(Soak, Variants);

TYPED_TEST(Soak, TwoHoursOfWavesKillsAndWaveChanges) { this->Run(); }

}  // namespace
}  // namespace fish
