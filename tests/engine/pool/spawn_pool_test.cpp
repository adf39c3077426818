// The pool component on the frame-stepping fixture: limits, reuse, despawn forms and their
// refusals, delays and culling counted in frames, and a long random run checked against a model.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "engine/core/scene_manager.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/pool/spawn_pool.h"

namespace engine::pool {
namespace {

// A component with state, copied into every instance.
class Counter : public Behaviour {
 public:
  int value = 0;
  // A new Counter starts at 0, so the template's value reaches an instance through this
  // assignment. Without it a spawned copy would not show the 7 that the reuse test expects.
  std::unique_ptr<Component> Clone() const override {
    auto c = std::make_unique<Counter>();
    c->value = value;
    return c;
  }
};

class SpawnPoolTest : public ::testing::Test {
 protected:
  // The body runs after the members are constructed, so the runtime is already there when the
  // first scene object is made. The position, scale and counter value set here are what the reuse
  // test later compares instances with.
  SpawnPoolTest() {
    SceneObject* t = SceneObject::Create("Fish");
    t->AddComponent<Counter>()->value = 7;
    t->transform()->set_localPosition({1, 2, 3});
    t->transform()->set_localScale({2, 2, 2});
    t->SetActive(false);  // templates are kept inactive
    tpl = t->transform();
    pool = SceneObject::Create("Pool")->AddComponent<SpawnPool>();
  }
  PrefabSettings Limited(int limit) {
    PrefabSettings s;
    s.limitInstances = true;
    s.limitAmount = limit;
    return s;
  }
  // A failing ASSERT_TRUE returns from this helper alone; the calling test records the failure and
  // runs on.
  void Make(PrefabSettings s) { ASSERT_TRUE(pool->CreatePrefabPool({Ref<Transform>(tpl), s})); }
  // Counts the warnings that contain the text since the fixture started or the log was last
  // cleared. Errors are left out, so a test that expects one has to look for it separately.
  int Warnings(const std::string& part) {
    int n = 0;
    for (const auto& l : rt.log().records())
      if (l.level == LogLevel::Warning && l.message.find(part) != std::string::npos) ++n;
    return n;
  }

  TestRuntime rt;
  // Neither pointer owns its object. The scene object behind it can end before the fixture does,
  // as in the test that loads another scene.
  Transform* tpl = nullptr;
  SpawnPool* pool = nullptr;
};

TEST_F(SpawnPoolTest, LimitRefusesThenReusesTheDespawnedInstance) {
  Make(Limited(2));
  Transform* a = pool->Spawn(tpl);
  Transform* b = pool->Spawn(tpl);
  ASSERT_TRUE(a && b && a != b);
  // With two live instances and a limit of 2 the third request gives null. Despawning one makes no
  // room for a new instance, but the idle one is handed out again, so the total stays at 2.
  EXPECT_EQ(pool->Spawn(tpl), nullptr);
  EXPECT_EQ(Warnings("at its limit of 2"), 1);
  EXPECT_TRUE(pool->Despawn(a));
  EXPECT_FALSE(a->sceneObject()->activeSelf());
  EXPECT_EQ(pool->Spawn(tpl), a);
  EXPECT_EQ(pool->GetPrefabPool(tpl)->totalCount(), 2);
}

TEST_F(SpawnPoolTest, ASecondPoolForATemplateKeepsTheFirst) {
  Make(Limited(1));
  PrefabSettings other = Limited(5);
  // The refusal must leave no trace: the limit stays 1 rather than 5, and the options list does
  // not grow by a second entry for the same template.
  EXPECT_FALSE(pool->CreatePrefabPool({Ref<Transform>(tpl), other}));
  EXPECT_EQ(pool->GetPrefabPool(tpl)->settings().limitAmount, 1);
  EXPECT_EQ(pool->perPrefabPoolOptions.size(), 1u);
  EXPECT_EQ(Warnings("already has a pool"), 1);
}

TEST_F(SpawnPoolTest, ReuseComesBackActiveUnderThePoolAtTheTemplatePlacement) {
  Make(PrefabSettings{});
  Transform* a = pool->Spawn(tpl);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->sceneObject()->activeInHierarchy());
  EXPECT_EQ(a->parent(), pool->transform());
  EXPECT_EQ(a->GetComponent<Counter>()->value, 7);
  // Parent, position, scale and counter are all changed while the instance is live, so the checks
  // after the next spawn show which of them the pool restores.
  SceneObject* holder = SceneObject::Create("Holder");
  a->SetParent(holder->transform(), false);
  a->set_localPosition({9, 9, 9});
  a->set_localScale({5, 5, 5});
  a->GetComponent<Counter>()->value = 42;
  ASSERT_TRUE(pool->Despawn(a));
  // The return under the pool happens in the despawn itself and is checked before the next spawn
  // could do it.
  EXPECT_EQ(a->parent(), pool->transform());
  ASSERT_EQ(pool->Spawn(tpl), a);
  EXPECT_TRUE(a->sceneObject()->activeInHierarchy());
  EXPECT_EQ(a->localPosition(), Vector3(1, 2, 3));
  EXPECT_EQ(a->localScale(), Vector3(2, 2, 2));
  // Component state is the components' own to reset.
  EXPECT_EQ(a->GetComponent<Counter>()->value, 42);
}

TEST_F(SpawnPoolTest, RefusedDespawnsWarnAndChangeNothing) {
  Make(PrefabSettings{});
  Transform* a = pool->Spawn(tpl);
  // The instance is idle before the table runs, which makes the first two cases a repeated
  // despawn.
  ASSERT_TRUE(pool->Despawn(a));
  Transform* stranger = SceneObject::Create("Stranger")->transform();
  struct Case {
    const char* what;
    Transform* instance;
    float delay;
    const char* line;
  };
  const Case cases[] = {
      {"twice", a, 0, "is already despawned"},
      {"twice, delayed", a, 0.5f, "is already despawned"},
      {"not pooled", stranger, 0, "is not an instance of this pool"},
      {"not pooled, delayed", stranger, 0.5f, "is not an instance of this pool"},
      {"the template", tpl, 0, "is not an instance of this pool"},
      {"null", nullptr, 0, "null is not an instance of this pool"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing the log for each case lets the count of exactly one warning belong to that case
    // alone.
    rt.log().Clear();
    EXPECT_FALSE(pool->Despawn(c.instance, c.delay));
    EXPECT_EQ(Warnings(c.line), 1);
    EXPECT_EQ(pool->GetPrefabPool(tpl)->idleCount(), 1);
    EXPECT_EQ(pool->GetPrefabPool(tpl)->liveCount(), 0);
    EXPECT_EQ(pool->pendingDespawns(), 0);
  }
  EXPECT_TRUE(stranger->sceneObject()->activeSelf());
  // If a refused despawn had put the instance on the idle list again, both of these spawns would
  // return it.
  EXPECT_EQ(pool->Spawn(tpl), a);
  EXPECT_NE(pool->Spawn(tpl), a);  // handed out once only
}

TEST_F(SpawnPoolTest, SpawningWithoutAPoolIsNull) {
  // No test pool was made here, so the template is unknown to the component. Both this and a null
  // template give null rather than a throw.
  EXPECT_EQ(pool->Spawn(tpl), nullptr);
  EXPECT_EQ(pool->Spawn(nullptr), nullptr);
  EXPECT_TRUE(rt.log().Contains(LogLevel::Error, "has no pool"));
}

TEST_F(SpawnPoolTest, DelayedDespawnKeepsTheInstanceLiveUntilItsTimeIsUp) {
  Make(PrefabSettings{});
  Transform* a = pool->Spawn(tpl);
  rt.Step();
  ASSERT_TRUE(pool->Despawn(a, 0.5f));  // 30 frames of 1/60 s
  // After 29 frames, about 0.483 s, the delay has not run out and the instance must still be live
  // and active. The next frame completes the 0.5 s.
  rt.Step(29);
  EXPECT_TRUE(pool->IsSpawned(a));
  EXPECT_TRUE(a->sceneObject()->activeSelf());
  rt.Step();
  EXPECT_FALSE(pool->IsSpawned(a));
  EXPECT_FALSE(a->sceneObject()->activeSelf());
  EXPECT_EQ(pool->pendingDespawns(), 0);
}

TEST_F(SpawnPoolTest, DelayedDespawnsReplaceAndCancel) {
  Make(PrefabSettings{});
  Transform* a = pool->Spawn(tpl);
  Transform* b = pool->Spawn(tpl);
  Transform* c = pool->Spawn(tpl);
  SceneObject* park = SceneObject::Create("Park");
  rt.Step();
  ASSERT_TRUE(pool->Despawn(a, 1.0f));
  ASSERT_TRUE(pool->Despawn(a, 0.25f));  // the later request wins
  ASSERT_TRUE(pool->Despawn(b, 0.25f));
  ASSERT_TRUE(pool->Despawn(b));  // at once; the pending one is dropped
  ASSERT_TRUE(pool->Despawn(c, 0.25f, park->transform(), {5000, 5000, 5000}));
  c->sceneObject()->SetActive(false);  // still comes back: nothing is lost to its pool
  // Two requests are left: the replaced one for a counts once, the one for b went with its
  // immediate despawn, and c still waits although it was made inactive by hand.
  EXPECT_EQ(pool->pendingDespawns(), 2);
  // 0.25 s is 15 frames of 1/60 s. By then a must be back, although its first request asked for a
  // full second.
  rt.Step(15);
  EXPECT_FALSE(pool->IsSpawned(a));
  EXPECT_FALSE(pool->IsSpawned(c));
  EXPECT_EQ(c->parent(), park->transform());
  EXPECT_EQ(c->localPosition(), Vector3(5000, 5000, 5000));
  EXPECT_EQ(pool->GetPrefabPool(tpl)->idleCount(), 3);
  // Had the dropped request for b still come due, it would have met an idle instance and logged
  // this warning.
  EXPECT_EQ(Warnings("already despawned"), 0);
}

TEST_F(SpawnPoolTest, ParkedDespawnGoesUnderTheGivenParent) {
  Make(PrefabSettings{});
  Transform* a = pool->Spawn(tpl);
  ASSERT_TRUE(pool->Despawn(a, pool->transform(), {5000, 5000, 5000}));
  EXPECT_EQ(a->parent(), pool->transform());
  // The given position wins over the template's (1, 2, 3) while the instance is idle; a later
  // spawn is where the template placement matters.
  EXPECT_EQ(a->localPosition(), Vector3(5000, 5000, 5000));
  EXPECT_FALSE(a->sceneObject()->activeSelf());
}

TEST_F(SpawnPoolTest, CullingDestroysIdleInstancesPassByPass) {
  // The totals go from 5 to 3 after 60 frames and from 3 to 1 after 120, because each pass removes
  // at most two and stops at one instance.
  PrefabSettings s;
  s.cullDespawned = true;
  s.cullAbove = 1;
  s.cullDelay = 1;
  s.cullMaxPerPass = 2;
  Make(s);
  std::vector<Transform*> all;
  for (int i = 0; i < 5; ++i) all.push_back(pool->Spawn(tpl));
  for (Transform* t : all) pool->Despawn(t);
  // A handle rather than a raw pointer, since this instance is destroyed by the first pass and
  // only the handle can be asked about it afterwards.
  Ref<Transform> oldest(all.front());
  const PrefabPool* p = pool->GetPrefabPool(tpl);
  EXPECT_EQ(p->totalCount(), 5);
  rt.Step(59);
  EXPECT_EQ(p->totalCount(), 5);
  rt.Step();  // one second: the first pass
  EXPECT_EQ(p->totalCount(), 3);
  rt.Step(60);
  EXPECT_EQ(p->totalCount(), 1);
  // Two more seconds of frames show that culling does not go below the threshold.
  rt.Step(120);
  EXPECT_EQ(p->totalCount(), 1);
  // The instances idle the longest went first; the newest one is kept.
  EXPECT_EQ(pool->Spawn(tpl), all.back());
  EXPECT_EQ(oldest.get(), nullptr);
}

TEST_F(SpawnPoolTest, PreloadMakesIdleInstancesWithinTheLimit) {
  PrefabSettings s = Limited(3);
  // Five are asked for but the limit is three, so the limit cuts the preload short.
  s.preloadAmount = 5;
  Make(s);
  const PrefabPool* p = pool->GetPrefabPool(tpl);
  EXPECT_EQ(p->idleCount(), 3);
  for (const Transform* c : pool->transform()->children()) EXPECT_FALSE(c->sceneObject()->activeSelf());
}

TEST_F(SpawnPoolTest, InstancesDestroyedElsewhereAreDroppedAndFreeTheirPlace) {
  Make(Limited(2));
  Transform* a = pool->Spawn(tpl);
  Transform* b = pool->Spawn(tpl);
  // One instance is destroyed while live and the other while idle, so both kinds of bookkeeping
  // have to let go of a vanished object.
  pool->Despawn(b);
  Object::Destroy(a->sceneObject());
  Object::Destroy(b->sceneObject());
  rt.Step();
  Transform* c = pool->Spawn(tpl);
  Transform* d = pool->Spawn(tpl);
  EXPECT_TRUE(c && d && c != d);
  EXPECT_EQ(pool->GetPrefabPool(tpl)->totalCount(), 2);
  // Exactly two places were freed: the two new instances fill the limit and a third is refused.
  EXPECT_EQ(pool->Spawn(tpl), nullptr);
}

TEST_F(SpawnPoolTest, ThePoolEndsWithItsScene) {
  rt.scenes().RegisterScene("Next", nullptr);
  Make(Limited(3));
  Transform* a = pool->Spawn(tpl);
  Transform* idle = pool->Spawn(tpl);
  pool->Despawn(idle);
  // This leaves one instance idle and one live with a despawn pending when the scene changes.
  pool->Despawn(a, 0.5f);
  Ref<SpawnPool> ref(pool);
  Ref<Transform> liveRef(a), idleRef(idle);
  ASSERT_TRUE(rt.scenes().LoadScene("Next"));
  // The pending 0.5 s is 30 frames, so a despawn left over from the ended pool would come due
  // within these 40.
  rt.Step(40);
  EXPECT_EQ(ref.get(), nullptr);
  EXPECT_EQ(liveRef.get(), nullptr);
  EXPECT_EQ(idleRef.get(), nullptr);
}

// Random spawns, despawns (at once, delayed, refused) and frames against a model of which
// instances are live, idle or waiting; after every step the pool must agree.
TEST_F(SpawnPoolTest, RandomRunMatchesAModel) {
  constexpr int kLimit = 12;
  Make(Limited(kLimit));
  // The fixed seed gives the same stream of random numbers on each run.
  std::mt19937 rng(12345);
  // Each known instance is in exactly one of the two sets. One that waits for a delayed despawn
  // still counts as live, so the keys of the map below are a subset of live.
  std::set<Transform*> live, idle;
  std::map<Transform*, int> waiting;  // live instance -> frames left
  Transform* stranger = SceneObject::Create("Stranger")->transform();
  // The set must not be empty, or the upper bound size() - 1 would wrap around. The sets are
  // ordered by address, so the same index can mean another instance in another run.
  auto pick = [&](const std::set<Transform*>& s) {
    auto it = s.begin();
    std::advance(it, std::uniform_int_distribution<size_t>(0, s.size() - 1)(rng));
    return *it;
  };
  for (int step = 0; step < 100000; ++step) {
    // Four values in ten spawn, two despawn at once, one with a delay, one tries a refused despawn
    // and two run a frame. With nothing live, the values 4 to 6 do nothing.
    const int op = std::uniform_int_distribution<int>(0, 9)(rng);
    if (op <= 3) {
      Transform* t = pool->Spawn(tpl);
      if (live.size() + idle.size() < kLimit || !idle.empty()) {
        ASSERT_NE(t, nullptr) << step;
        ASSERT_EQ(live.count(t), 0u) << "handed out twice at step " << step;
        // Erasing exactly one entry proves that the instance came from the idle set and was not
        // newly made.
        if (!idle.empty()) {
          ASSERT_EQ(idle.erase(t), 1u) << "an idle instance is reused first, step " << step;
        }
        live.insert(t);
      } else {
        ASSERT_EQ(t, nullptr) << step;
      }
    } else if (op <= 5 && !live.empty()) {
      Transform* t = pick(live);
      ASSERT_TRUE(pool->Despawn(t));
      live.erase(t);
      // An immediate despawn also drops a pending one; left in the map, it would later be counted
      // down for an idle instance.
      waiting.erase(t);
      idle.insert(t);
    } else if (op == 6 && !live.empty()) {
      Transform* t = pick(live);
      const int frames = std::uniform_int_distribution<int>(1, 5)(rng);
      // Half a frame is taken off so that rounding cannot move the result to a neighbouring frame.
      // For 3 frames the delay is 2.5/60 s, past the end of the second frame and before the end of
      // the third.
      ASSERT_TRUE(pool->Despawn(t, (frames - 0.5f) / 60.0f));
      waiting[t] = frames;
    } else if (op == 7) {
      // The condition groups as (empty or odd) before the choice, so pick is not called on an
      // empty idle set.
      Transform* t = idle.empty() || rng() % 2 ? stranger : pick(idle);
      ASSERT_FALSE(pool->Despawn(t, (rng() % 2) * 0.1f));
    } else if (op >= 8) {
      rt.Step();
      // The model counts down once per frame, as the pool should. At zero the instance moves from
      // live to idle, and erase supplies the next iterator because the current one becomes
      // invalid.
      for (auto it = waiting.begin(); it != waiting.end();) {
        if (--it->second == 0) {
          live.erase(it->first);
          idle.insert(it->first);
          it = waiting.erase(it);
        } else {
          ++it;
        }
      }
    }
    const PrefabPool* p = pool->GetPrefabPool(tpl);
    ASSERT_EQ(p->liveCount(), static_cast<int>(live.size())) << step;
    ASSERT_EQ(p->idleCount(), static_cast<int>(idle.size())) << step;
    ASSERT_EQ(pool->pendingDespawns(), static_cast<int>(waiting.size())) << step;
  }
  // The counts agreed at each step; this last pass also checks identity and active state, instance
  // by instance.
  for (Transform* t : live) EXPECT_TRUE(pool->IsSpawned(t) && t->sceneObject()->activeSelf());
  for (Transform* t : idle) EXPECT_TRUE(!pool->IsSpawned(t) && !t->sceneObject()->activeSelf());
}

}  // namespace
}  // namespace engine::pool
