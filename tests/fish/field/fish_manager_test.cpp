// The fish manager on the headless scene, in 3D and 2D: pools, fish-out from room records, the
// line spawner's catch-up, fish swimming to their road's end and back to their pools, boss
// events, the wave-change rush, the registry's bookkeeping and bad input.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <variant>

#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/core/transform.h"
#include "engine/pool/spawn_pool.h"
#include "engine/render/renderer.h"
#include "fish/field/draw_line.h"
#include "fish/field/fish_manager.h"
#include "fish/field/fish_model.h"
#include "fish/field/fish_movers.h"
#include "fish/num_util.h"
#include "tests/fish/field/manager_fixture.h"
#include "tests/fish/log_capture.h"

namespace fish {
namespace {

using engine::SceneObject;
using test::Id;
using test::LogCapture;
using test::LogLevel;
using test::Manager;
using test::Record;
using test::ShortRoad;

using Variants = ::testing::Types<Fish3D, Fish2D>;
// Every TYPED_TEST below is compiled and run once for Fish3D and once for Fish2D, so an
// expectation must hold for both unless it branches on TypeParam::is3D. The fixture is a dependent
// base class, which is why its members are reached through this->.
TYPED_TEST_SUITE(Manager, Variants);

// Pools are looked up by the transform of the object they copy. For types c and e that is the
// baked clone, while f, g and the line spawner are looked up by their own template, so the same
// lookup on the wrong object would miss the pool.
TYPED_TEST(Manager, WakeRegistersPoolsAndBakesClones) {
  auto* m = this->mgr;
  EXPECT_EQ(FishManagerT<TypeParam>::Instance.get(), m);
  ASSERT_EQ(m->bakedClones('c').size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    SceneObject* clone = m->bakedClones('c')[i].get();
    EXPECT_EQ(clone->name(), m->fishTemplate_c[i]->name());
    EXPECT_FALSE(clone->activeSelf());
    EXPECT_EQ(this->pool->GetPrefabPool(clone->transform())->settings().limitAmount, 200);
  }
  EXPECT_EQ(this->pool->GetPrefabPool(m->bakedClones('e')[0]->transform())->settings().limitAmount, 30);
  EXPECT_EQ(this->pool->GetPrefabPool(m->fishTemplate_f[0]->transform())->settings().limitAmount, 20);
  EXPECT_EQ(this->pool->GetPrefabPool(m->fishTemplate_g[0]->transform())->settings().limitAmount, 3);
  EXPECT_EQ(this->pool->GetPrefabPool(m->FishLine->transform())->settings().limitAmount, 300);
  // A road id in FishData without points would leave its fish nothing to swim along.
  for (const auto& item : m->FishData) EXPECT_NE(this->model->fishlineMgr->getfishPoint(item.id), nullptr);
}

TYPED_TEST(Manager, DepthHoldersAndSeparation) {
  auto* m = this->mgr;
  using Fish = FishOf<TypeParam>;
  // A fish already under holder 0 is not copied into the other holders.
  auto* stray = SceneObject::Create("stray");
  // The fish is put under the holder before the other holders are made, so the childCount check
  // below can tell a copy of the bare holder from a copy that drags its children along.
  stray->AddComponent<Fish>();
  stray->transform()->SetParent(m->fishHolder.get(), false);
  auto* fish = stray->template GetComponent<Fish>();
  m->SeparateTheFishSingle(fish, false);  // before the holders exist: a warning, nothing moves
  EXPECT_EQ(fish->FishHolderIndex, 0);
  m->CreatesFishHolders();
  for (int i = 0; i < 21; ++i) {
    ASSERT_NE(m->depthHolder(i), nullptr);
    // The depths run from -4000 for holder 0 through 0 for holder 10 to 4000 for holder 20. Holder
    // 20 lies outside the modulo-20 cycle tested below.
    EXPECT_FLOAT_EQ(m->depthHolder(i)->transform()->localPosition().z, -4000.0f + 400.0f * float(i));
    if (i > 0) {
      EXPECT_EQ(m->depthHolder(i)->transform()->childCount(), 0);
    }
  }
  // 0 → 2 → ... → 18 → 0; Far stays put; a negative index set by a script still lands in range.
  for (int step = 1; step <= 10; ++step) {
    m->SeparateTheFishSingle(fish, false);
    EXPECT_EQ(fish->FishHolderIndex, (2 * step) % 20);
    EXPECT_EQ(stray->transform()->parent(), m->depthHolder(fish->FishHolderIndex)->transform());
  }
  m->SeparateTheFishSingle(fish, true);
  EXPECT_EQ(fish->FishHolderIndex, 0);
  fish->FishHolderIndex = -7;
  m->SeparateTheFishSingle(fish, false);
  // The step is taken first and then brought into range: -7 + 2 = -5, and -5 + 20 = 15. A plain %
  // would leave -5, which is no holder index.
  EXPECT_EQ(fish->FishHolderIndex, 15);
  fish->FishHolderIndex = 2147483647;
  m->SeparateTheFishSingle(fish, false);
  // 2147483647 % 20 is 7, and two further is 9. Adding 2 in 32 bits first would overflow, so this
  // value pins down that the sum is made without wrapping.
  EXPECT_EQ(fish->FishHolderIndex, 9);
}

// Room entry, catch-up, the whole road, boss events, every fish and line back in its pool.
TYPED_TEST(Manager, RoomEntryRunsEveryFishToItsRoadEnd) {
  auto* m = this->mgr;
  // A record gives type and index, start time, interval, road and fish ids. The c fish are due at
  // 1000 + 500 * k, so fish 4 is due at 2500 and fish 5 at 3000, on either side of the room time
  // 2600.
  this->model->roomFishs = {Record("e_0", 2600, 0, 501, {10}), Record("c_0", 1000, 500, 502, {1, 2, 3, 4, 5}),
                            Record("f_0", 2000, 0, 503, {20})};
  m->initRoomFish();
  EXPECT_FLOAT_EQ(this->model->roomTime(), 2600);
  // 1000, 1500, 2000 and 2500 are past 2600; the e fish (2600 itself) and fish 5 (3000) are not.
  EXPECT_EQ(m->CurFishNum, 5);
  for (int32_t id : {1, 2, 3, 4, 20}) EXPECT_NE(m->getFishByFishId(id), nullptr) << id;
  EXPECT_EQ(m->getFishByFishId(5), nullptr);
  // All three spawners are still listed, even the f one whose only fish is already out: catching
  // up does not itself take a finished spawner off the list.
  EXPECT_EQ(m->FishLinelist.size(), 3u);
  this->rt.Step();
  EXPECT_NE(m->getFishByFishId(10), nullptr);
  for (int frame = 0; frame < 600; ++frame) {
    this->rt.Step();
    // Checked on each frame, and fatal, so a bad value is reported at the frame where it first
    // appears and not after 600 frames of spreading.
    ASSERT_TRUE(this->RegistryFinite()) << "frame " << frame;
  }
  EXPECT_TRUE(m->FishList.empty());
  EXPECT_EQ(m->CurFishNum, 0);
  EXPECT_TRUE(m->FishLinelist.empty());
  EXPECT_EQ(this->LiveFish(), 0);
  EXPECT_EQ(this->LiveLines(), 0);
  // 3D reports the fish itself (its type shown here), 2D the type text with the template index.
  const std::string f = TypeParam::is3D ? "f" : "f0", e = TypeParam::is3D ? "e" : "e0";
  // Creation order follows the catch-up: the f fish, due at 2000, is made inside initRoomFish, the
  // e fish only in the first step after it.
  EXPECT_EQ(this->events, (std::vector<std::string>{"FishBossCreate f0", "FishBossCreate e0", "FishBossOut " + f,
                                                    "FishBossOut " + e}));
}

TYPED_TEST(Manager, BossRemovalDelayIn3DOnly) {
  auto* m = this->mgr;
  this->model->set_roomTime(0);
  m->MakerFishs(0, "e", 0, {Id(7)}, 1, 0, {501, this->model->fishlineMgr->getfishPoint(501)});
  this->rt.Step();
  auto* fish = m->getFishByFishId(7)->template GetComponent<FishOf<TypeParam>>();
  // The clone's own hit box, switched on at creation.
  ASSERT_EQ(fish->AllBox.size(), 1u);
  EXPECT_TRUE(fish->AllBox[0]->enabled());
  EXPECT_TRUE(fish->AllBox[0]->transform()->IsChildOf(fish->transform()));
  // The count is compared with a saved value, because the second removal further down must leave
  // it at the same before - 1.
  const int before = m->CurFishNum;
  m->removeFish(fish);
  EXPECT_EQ(m->CurFishNum, before - 1);
  EXPECT_TRUE(fish->IsDie);
  EXPECT_EQ(fish->fishType, "");
  ASSERT_EQ(fish->AllBox.size(), 1u);
  EXPECT_FALSE(fish->AllBox[0]->enabled());
  // The delay exists in 3D only. In 2D the block is compiled out, so the inactive check after it
  // must hold right after removeFish, with no frame in between.
  if constexpr (TypeParam::is3D) {
    EXPECT_TRUE(fish->sceneObject()->activeSelf());  // still shown for 1.5 s
    EXPECT_TRUE(this->rt.StepUntil([&] { return !fish->sceneObject()->activeSelf(); }, 200));
  }
  EXPECT_FALSE(fish->sceneObject()->activeSelf());
  EXPECT_FLOAT_EQ(fish->transform()->localPosition().x, 5000);
  EXPECT_EQ(this->LiveFish(), 0);
  // Removed twice: one line, nothing counted twice, no slot lost.
  LogCapture log;
  m->removeFish(fish);
  EXPECT_EQ(m->CurFishNum, before - 1);
  ASSERT_EQ(log.lines.size(), 1u);
  // The id in the message is 0 and not 7, because the first removal has already reset the fish for
  // its pool.
  EXPECT_EQ(log.lines[0].second, "销毁失败!!!!!!!!鱼ID是：0");
  EXPECT_EQ(this->LiveFish(), 0);
  EXPECT_THROW(m->removeFish(nullptr), std::invalid_argument);
}

// The wave change: every fish rushes out along the rest of its road, every line goes at once.
TYPED_TEST(Manager, WaveChangeEmptiesTheFieldByTheRush) {
  auto* m = this->mgr;
  const int32_t longRoad = m->FishData.at(0).id;
  auto points = this->model->fishlineMgr->getfishPoint(longRoad);
  this->model->set_roomTime(0);
  std::vector<fishIdInfo> ids;
  for (int i = 0; i < 20; ++i) ids.push_back(Id(100 + i));
  // One fish every 100 ms from time 0, so the spawner still has fish to release while the early
  // ones swim.
  m->MakerFishs(0, "c", 1, ids, 1, 100, {longRoad, points});
  // Puts an entry in the killed-before-creation list, so that the empty check after the rush
  // proves it was cleared.
  m->addListPlayerGetNoFish(119);
  this->rt.Step(60);
  ASSERT_GT(m->CurFishNum, 10);
  const float changedAt = this->model->roomTime();
  m->FishFastMoveOut();
  // No frame is stepped between FishFastMoveOut and these checks: spawners, their pooled objects
  // and the killed list must be gone when the call returns. Only the fish need further frames.
  EXPECT_TRUE(m->FishLinelist.empty());
  EXPECT_TRUE(m->playerGetNoFish.empty());
  EXPECT_EQ(this->LiveLines(), 0);
  ASSERT_TRUE(this->rt.StepUntil([&] { return m->FishList.empty(); }, 2000));
  // The road lasts many seconds more at its own pace; the rush takes a fraction of it.
  EXPECT_LT(this->model->roomTime() - changedAt, 4000);
  EXPECT_EQ(m->CurFishNum, 0);
  EXPECT_EQ(this->LiveFish(), 0);
}

TYPED_TEST(Manager, BadFishOutGivesOneLineAndNoLostSlot) {
  auto* m = this->mgr;
  auto road = FishRoadRef{501, this->model->fishlineMgr->getfishPoint(501)};
  this->model->set_roomTime(10000);
  struct Case {
    std::string type;
    int32_t index;
    std::vector<int32_t> ids;
    LogLevel level;
    std::string line;
  };
  // Type c has two templates, so index 2 is the first one past the end and -1 the first one before
  // the start. The g case is a known type with an empty id list: it logs its information line and
  // still must leave no fish or spawner behind.
  const std::vector<Case> cases = {
      {"A", 0, {1}, LogLevel::Error, "游戏发生错误,未知鱼类型: A"},
      {"i", 0, {1}, LogLevel::Error, "游戏发生错误,未知鱼类型: i"},
      {"", 0, {1}, LogLevel::Error, "游戏发生错误,未知鱼类型: "},
      {"c", 2, {1}, LogLevel::Warning, "鱼线有问题：这个鱼下标2在c类型中不存在"},
      {"c", -1, {1}, LogLevel::Warning, "鱼线有问题：这个鱼下标-1在c类型中不存在"},
      {"g", 0, {}, LogLevel::Info, "喷火龙开始进行初始化,fishId_Lish:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type + std::to_string(c.index));
    // A new capture for each case keeps the count of lines separate. With two frames stepped,
    // exactly one line also means the complaint is not repeated on every frame.
    LogCapture log;
    std::vector<fishIdInfo> ids;
    for (int32_t id : c.ids) ids.push_back(Id(id));
    m->MakerFishs(0, c.type, c.index, ids, 1, 0, road, true);
    this->rt.Step(2);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].first, c.level);
    EXPECT_EQ(log.lines[0].second, c.line);
    EXPECT_TRUE(m->FishLinelist.empty());
    EXPECT_EQ(this->LiveLines(), 0);
    EXPECT_EQ(this->LiveFish(), 0);
    EXPECT_TRUE(m->FishList.empty());
  }
}

TYPED_TEST(Manager, SpawnerChecksSkipFishInOrder) {
  auto* m = this->mgr;
  this->model->set_roomTime(0);
  // Dead on arrival, killed before creation, and an id already swimming.
  m->addListPlayerGetNoFish(32);
  // Adding the same id twice must store it once; a second copy would survive the skip below and
  // leave the list non-empty.
  m->addListPlayerGetNoFish(32);
  EXPECT_EQ(m->playerGetNoFish, std::vector<int32_t>{32});
  // Fish 33 is put in the water by another spawner on another road, so the clash below is found in
  // the manager's registry and not within one spawner's id list.
  m->MakerFishs(0, "c", 0, {Id(33)}, 1, 0, {501, this->model->fishlineMgr->getfishPoint(501)});
  this->rt.Step();
  LogCapture log;
  // Id(31, 0) has no blood left, 32 is on the killed list, 33 is already swimming, and 34 passes
  // all three checks. A skipped fish must not stop the ones after it.
  m->MakerFishs(0, "c", 0, {Id(31, 0), Id(32), Id(33), Id(34)}, 1, 0,
                {502, this->model->fishlineMgr->getfishPoint(502)});
  this->rt.Step(6);
  // The entry for 32 is used up when its fish is skipped, so the same id can be released again
  // later.
  EXPECT_TRUE(m->playerGetNoFish.empty());
  std::vector<std::string> info;
  for (auto& [l, s] : log.lines) info.push_back(s);
  EXPECT_EQ(info, (std::vector<std::string>{"这条鱼已经死掉了：31", "这条鱼已经被玩家打死了，就不生成出来了：32",
                                            "有相同的鱼ID在鱼列表里面ID是：33不创建该条鱼"}));
  // Fish 33 from the first spawner and 34 from the second.
  EXPECT_EQ(m->CurFishNum, 2);
  EXPECT_NE(m->getFishByFishId(34), nullptr);
  EXPECT_EQ(this->LiveLines(), 0);
}

TYPED_TEST(Manager, LocalFishOutFromTheLineEntry) {
  auto* m = this->mgr;
  // The texts of the entry are parsed into the spawner: "c1" becomes type c with template 1, "2"
  // seconds a delay of 2000 ms, "5" the number of fish, and the last "10" seconds an offset from
  // the room time, 60000 + 10000 = 70000.
  this->model->fishlineMgr->InitFishLine(7, ShortRoad(0), "c1", "2", "5", "1", "1", "1", "10");
  this->model->set_roomTime(60000);
  m->MakerFishsFormLuaLocal(7);
  ASSERT_EQ(m->FishLinelist.size(), 1u);
  auto* spawn = m->FishLinelist[0]->template GetComponent<CreateFishT<TypeParam>>();
  EXPECT_FLOAT_EQ(spawn->fishTime, 70000);
  EXPECT_FLOAT_EQ(spawn->delayTime, 2000);
  EXPECT_EQ(spawn->blood, 999);
  EXPECT_EQ(spawn->templateIndex, 1);
  EXPECT_EQ(spawn->fishType, "c");
  ASSERT_EQ(spawn->fishIdInfo.size(), 5u);
  // Local ids are road id * 300 + k, so road 7 gives 2100 to 2104.
  for (int k = 0; k < 5; ++k) EXPECT_EQ(spawn->fishIdInfo[size_t(k)].fishid(), 2100 + k);
  // Ids of a very large road wrap instead of overflowing.
  this->model->fishlineMgr->InitFishLine(2147483647, ShortRoad(0), "e0", "1", "2", "1", "1", "1", "0");
  // Here the type text is passed by the caller; the first call left it out and the entry's own
  // text was used.
  m->MakerFishsFormLuaLocal(2147483647, "e0");
  auto* big = m->FishLinelist.back()->template GetComponent<CreateFishT<TypeParam>>();
  // 2147483647 * 300 + 1 is 150 * 2^32 - 299, so its low 32 bits read as a signed number give
  // -299. The product is made in 64 bits and cut through uint32_t, since overflow in signed 32-bit
  // arithmetic is undefined.
  EXPECT_EQ(big->fishIdInfo[1].fishid(), int32_t(uint32_t(int64_t{2147483647} * 300 + 1)));
  m->ClearAllFishLine();
  EXPECT_EQ(this->LiveLines(), 0);
}

TEST(NumUtil, IsNumber) {
  // The accepted form is an optional minus, then digits with at most one dot, which needs a digit
  // after it but none before. A lone "-" also counts as a number, so a true result does not
  // promise that the text can be converted.
  const std::vector<std::pair<const char*, bool>> cases = {
      {"12", true},     {"-3", true},   {"0.5", true}, {".5", true}, {"-.5", true}, {"-", true}, {"007", true},
      {"1.2.3", false}, {"1-2-3", false}, {"1e5", false}, {"+1", false}, {"5.", false}, {"", false}};
  for (auto [text, expected] : cases) EXPECT_EQ(NumUtil::IsNumber(text), expected) << text;
}

TEST(Registry, InsertionOrderReusesTheLastFreedSlot) {
  OrderedRegistry<int> r;
  for (int id : {1, 2, 3, 4}) EXPECT_TRUE(r.Add(id, id * 10));
  // A duplicate id is refused and the stored value stays 20; Add does not overwrite.
  EXPECT_FALSE(r.Add(2, 99));
  EXPECT_EQ(*r.Find(2), 20);
  r.Remove(2);
  r.Remove(3);
  r.Add(5, 50);  // takes 3's slot
  r.Add(6, 60);  // takes 2's slot
  std::vector<int> order;
  r.ForEach([&](int32_t id, int) { order.push_back(id); });
  // ForEach walks the slots, not the order of the calls. After both removals the slots are 1,
  // free, free, 4; the last freed is used first, so 5 lands in the third and 6 in the second.
  EXPECT_EQ(order, (std::vector<int>{1, 6, 5, 4}));
  EXPECT_FALSE(r.Remove(2));
}

}  // namespace
}  // namespace fish

namespace fish {
namespace {

// Fish registered by hand, placed and flagged, for the target queries.
template <class V>
struct Queries : test::Manager<V> {
  using Fish = FishOf<V>;
  // Sets the fields directly and registers through addFish, with no spawner, road or pool
  // involved, so a query sees exactly these values. No frame is stepped, so the fish stay where
  // they are put.
  Fish* Add(int32_t id, const char* type, float blood, float x, float y, bool canTarget = true, bool dead = false) {
    auto* o = engine::SceneObject::Create("q" + std::to_string(id));
    auto* f = o->AddComponent<Fish>();
    f->fishId = id;
    f->fishType = type;
    f->fishBlood = blood;
    f->CanTarget = canTarget;
    f->IsDie = dead;
    o->transform()->set_localPosition({x, y, 0});
    this->mgr->addFish(f);
    return f;
  }
  static std::vector<int32_t> Ids(const std::shared_ptr<FishListT<Fish>>& l) {
    std::vector<int32_t> out;
    // A null list and an empty one both come out as an empty vector, so callers that care about
    // the difference must test the pointer themselves.
    if (l)
      for (auto& f : l->items) out.push_back(f->fishId);
    return out;
  }
};

TYPED_TEST_SUITE(Queries, test::Variants);

// The lock area is half open: x from -960 up to but not including 960, and y likewise from -540 to
// 540. The fish sit on or next to these edges, and each one left out has more blood than the
// winner, so a missing filter would change the answer.
TYPED_TEST(Queries, LockAreaBloodOrderAndFlags) {
  auto* m = this->mgr;
  EXPECT_EQ(m->getMaxFishAttr(), nullptr);
  EXPECT_EQ(m->getListFishInBlood(100, 0), nullptr);  // empty registry: null, never an empty list
  this->Add(1, "a", 50, -960, 0);          // on the lower edge: inside
  this->Add(2, "c", 80, 960, 0);           // on the upper edge: outside
  this->Add(3, "c", 70, 0, -540);
  this->Add(4, "e", 90, 0, 0, false);      // not targetable
  this->Add(5, "d", 95, 10, 10, true, true);  // dead
  this->Add(6, "b", 60, 0, 539);
  EXPECT_EQ(m->getMaxFishAttr()->fishId, 3);
  // Fish 3, 6 and 1 have 70, 60 and 50 blood, highest first. Fish 2, 4 and 5 are dropped for
  // place, flag and death.
  EXPECT_EQ(this->Ids(m->getMaxFishAttrsRange()), (std::vector<int32_t>{3, 6, 1}));
  EXPECT_EQ(m->getCanTalkFish()->fishId, 3);
  struct Case {
    int32_t blood, count;
    std::vector<int32_t> ids;
    bool null;
  };
  // The first number caps the blood, the second is how many fish are wanted. Fish 4 appears
  // although it is not targetable, while dead fish 5 and outside fish 2 do not. Too few matches
  // give null and not a short list: under 65 only 6 and 1 qualify, so asking for 3 fails. Asking
  // for 0 gives a real empty list, but a negative count gives null.
  const std::vector<Case> cases = {
      {100, 3, {4, 3, 6}, false}, {65, 2, {6, 1}, false}, {65, 3, {}, true},
      {100, 0, {}, false},        {100, -1, {}, true},    {10, 1, {}, true},
  };
  for (const auto& c : cases) {
    auto l = m->getListFishInBlood(c.blood, c.count);
    // The pointer is checked apart from the ids, because Ids would make the null and the empty
    // result look the same.
    EXPECT_EQ(l == nullptr, c.null) << c.blood << "," << c.count;
    EXPECT_EQ(this->Ids(l), c.ids) << c.blood << "," << c.count;
  }
}

}  // namespace
}  // namespace fish
