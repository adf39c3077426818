// The fish field on the headless scene: the room clock, the line loaders, and fish placed on a
// road by the room clock that swim to its end and are ended, in 3D and in 2D.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/core/transform.h"
#include "fish/field/draw_line.h"
#include "fish/field/fish_attr_base.h"
#include "fish/field/fish_model.h"
#include "fish/field/fish_movers.h"
#include "fish/fish_math.h"
#include "framework/core/platform_facts.h"
#include "tests/fish/log_capture.h"
#include "tests/temp_dir.h"

namespace fish {
namespace {

namespace fs = std::filesystem;

// Without the environment variable the data is looked up relative to the working directory, so the
// tests must then be started from the source root.
std::string SourceDir() {
  const char* d = std::getenv("FH_SOURCE_DIR");
  return d ? d : ".";
}

// A file that cannot be opened gives an empty string here, not an error, so the caller sees only
// missing content.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The JSON is read and parsed on the first call and then shared by the later tests of the process.
// It is handed out as const; a test that wants other lines edits its fixture's copy.
const std::vector<FishDataItem>& BuiltInLines() {
  static const std::vector<FishDataItem> items =
      ParseFishData(ReadAll(SourceDir() + "/fish/data/builtin_fish_lines.json"));
  return items;
}

// isfinite rejects NaN as well as both infinities, so one bad component is enough to fail the
// whole value.
bool Finite(engine::Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(engine::Quaternion q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// The fixture runs each typed test once for Fish3D and once for Fish2D. The model's hooks and the
// road-end callback are static members per variant, so they outlive a single test and have to be
// set and cleared around each one.
template <class V>
struct Field : ::testing::Test {
  engine::TestRuntime rt{1.0 / 45.0};
  // This is a copy, so a test can clear or refill it without changing the shared table.
  std::vector<FishDataItem> lines = BuiltInLines();
  FishModelT<V>* model = nullptr;
  int ended = 0;

  void SetUp() override {
    FishModelT<V>::hooks = {};
    // The hook must be in place before the model component is added, because the model starts
    // loading its lines as soon as it is added. It returns a pointer into the fixture, so later
    // edits of lines are seen by the next model created.
    FishModelT<V>::hooks.builtInLines = [this] { return &lines; };
    // The movers report a finished road through this callback. It counts the calls, so a test can
    // tell one ending from several, and it needs both movers on the fish because it uses them
    // without a null check.
    FishRoadEnd<V>::removeFish = [this](FishAttrBase& f) {
      ++ended;
      // What the manager's removal does to the movers.
      auto* s = f.GetComponent<DrawLineMoveT<V>>();
      auto* c = f.GetComponent<AutoMoveLineTimeT<V>>();
      // Both movers are reset while the object is still active, then switched off, and the object
      // itself is deactivated last.
      s->ReSetLineMove();
      c->reSetAutoMoveLine();
      s->set_enabled(false);
      c->set_enabled(false);
      f.sceneObject()->SetActive(false);
    };
    model = engine::SceneObject::Create("FishManager")->AddComponent<FishModelT<V>>();
  }
  void TearDown() override {
    // The callbacks capture this fixture by pointer. Left in the static members, they would point
    // at a destroyed fixture when the next test runs.
    FishRoadEnd<V>::removeFish = nullptr;
    FishModelT<V>::hooks = {};
  }

  // A line object samples the road; a fish of it starts at `fishTime` + index × delay.
  engine::SceneObject* Spawn(int32_t roadId, float fishTime, int index, float delay) {
    auto* lineObj = engine::SceneObject::Create("FishLine");
    auto* draw = lineObj->AddComponent<DrawLineT<V>>();
    // Init() samples the road from fishPoints, so the points have to be assigned first. The
    // samples are read further down for the start rotation and for the stepper.
    draw->fishPoints = model->fishlineMgr->getfishPoint(roadId);
    draw->Init();
    auto* holder = engine::SceneObject::Create("FishHolder");
    auto* fishObj = engine::SceneObject::Create("fish");
    fishObj->transform()->SetParent(holder->transform(), false);
    auto* attr = fishObj->AddComponent<FishAttrBase>();
    // These three values give the fish's start on the room clock. For example, fishTime 1000 with
    // index 2 and delay 500 starts at 2000 ms.
    attr->fishTime = fishTime;
    attr->fishLineIndex = index;
    attr->delayTime = delay;
    auto* stepper = fishObj->AddComponent<DrawLineMoveT<V>>();
    auto* clock = fishObj->AddComponent<AutoMoveLineTimeT<V>>();
    clock->StartMove(draw->fishPoints);
    // The fish is parked at a point far from its road, so a test can tell that a mover has placed
    // it by seeing x differ from 5000.
    fishObj->transform()->set_localPosition({5000, 5000, 5000});
    const auto& s = draw->line_pointList();
    glm::quat q;
    // A direction needs two samples. q is uninitialised until LookRotation fills it, so it is used
    // only when that call returns true.
    if (s.size() > 1 && LookRotation(s[1] - s[0], q))
      fishObj->transform()->set_localRotation(engine::Quaternion(q.x, q.y, q.z, q.w));
    // The stepper receives the sampled line and the points it came from, so the two must belong to
    // the same road.
    stepper->initRoad(draw->line(), draw->fishPoints);
    return fishObj;
  }
};

using Variants = ::testing::Types<Fish3D, Fish2D>;
TYPED_TEST_SUITE(Field, Variants);

TYPED_TEST(Field, WakeLoadsTheBuiltInLines) {
  EXPECT_EQ(FishModelT<TypeParam>::Instance.get(), this->model);
  for (const auto& item : this->lines) EXPECT_NE(this->model->fishlineMgr->getfishPoint(item.id), nullptr);
}

TYPED_TEST(Field, RoomClockAdvancesByFrameTime) {
  this->model->set_roomTime(5000);
  // Frame time is given in seconds while the room clock counts milliseconds, so 0.02 adds 20.
  this->rt.StepTime(0.02);
  EXPECT_FLOAT_EQ(this->model->roomTime(), 5020);
  this->rt.StepTime(0.02);
  EXPECT_FLOAT_EQ(this->model->roomTime(), 5040);
  // A NaN stored in the clock would spread into every later time sum. The setter throws before it
  // writes, and the last check finds 5040 unchanged.
  EXPECT_THROW(this->model->set_roomTime(NAN), std::invalid_argument);
  EXPECT_THROW(this->model->set_roomTime(INFINITY), std::invalid_argument);
  EXPECT_FLOAT_EQ(this->model->roomTime(), 5040);
}

TYPED_TEST(Field, FishSwimsToTheRoadEndAndIsEnded) {
  // Fish 2 of a line that started at 1000 ms with 500 ms between fish: it starts at 2000 and the
  // room clock is already at 3000, so its first frame catches up a second of road.
  this->model->set_roomTime(3000);
  auto* fishObj = this->Spawn(1001, 1000, 2, 500);
  auto* t = fishObj->transform();
  // The 2D variant ignores the z of later points, so its fish must keep the z of the road's first
  // point all the way.
  float z0 = (*this->model->fishlineMgr->getfishPoint(1001))[0].positioninfo().position().z();
  int frames = 0;
  bool moved = false;
  // 2000 frames are about 44 seconds, well beyond the road's length, so a fish that never ends
  // fails the count below instead of looping forever.
  while (this->ended == 0 && frames < 2000) {
    this->rt.Step();
    ++frames;
    ASSERT_TRUE(Finite(t->localPosition())) << "frame " << frames;
    ASSERT_TRUE(Finite(t->localRotation())) << "frame " << frames;
    ASSERT_TRUE(Finite(t->localScale())) << "frame " << frames;
    if (t->localPosition().x != 5000) moved = true;
    if constexpr (!TypeParam::is3D) {
      // The z check has to wait until the fish has left its parking place, where z is 5000, and it
      // stops once the removal has reset the movers.
      if (this->ended == 0 && moved) {
        EXPECT_EQ(t->localPosition().z, z0);
      }
    }
  }
  EXPECT_TRUE(moved);
  EXPECT_EQ(this->ended, 1);
  // The road's points 0 to 3 last 16 s from the start at 2000 ms.
  EXPECT_GE(this->model->roomTime(), 17000 - 1000.0f / 45 * 2);
  EXPECT_LE(this->model->roomTime(), 18000 + 1000.0f / 45);
  // Removal leaves both movers reset and switched off.
  auto* stepper = fishObj->template GetComponent<DrawLineMoveT<TypeParam>>();
  EXPECT_FALSE(stepper->move);
  EXPECT_EQ(stepper->line(), nullptr);
  // A road's end must be reported once. Ten further frames would expose a mover that still runs
  // after the removal.
  this->rt.Step(10);
  EXPECT_EQ(this->ended, 1);
}

TYPED_TEST(Field, DegenerateRoadEndsWithoutNaN) {
  // Repeated points, a zero-duration curve and a vertical leg.
  std::string p = "0,0,0;0|0,0|1,1|0,0,0;0,0,0|1,1,1;0,0,0||5";
  // The first three points share the origin, so the steps between them have no direction, and the
  // first two also last no time. The last legs go straight up to y 300 and 600, where a look
  // rotation built with an upward reference has no sideways direction to work from.
  std::string road = p + "+" + p + "+0,0,0;0.5|0,0|1,1|0,0,0;0,0,0|1,1,1;0,0,0||5+0,300,0;0.5|0,0|1,1|0,0,0;0,0,0|2,2,2;0,0,0||5+0,600,0;0|0,0|1,1|0,0,0;0,0,0|1,1,1;0,0,0";
  this->model->fishlineMgr->InitFishLine(77, road);
  auto* fishObj = this->Spawn(77, 0, 0, 0);
  auto* t = fishObj->transform();
  // The timed part of the road is 0.5 + 0.5 = 1 second, and 200 frames give more than four, so a
  // fish that gets stuck is noticed.
  for (int i = 0; i < 200 && this->ended == 0; ++i) {
    this->rt.Step();
    ASSERT_TRUE(Finite(t->localPosition()));
    ASSERT_TRUE(Finite(t->localRotation()));
    ASSERT_TRUE(Finite(t->localScale()));
  }
  EXPECT_EQ(this->ended, 1);
}

TYPED_TEST(Field, ReloadKeepsSwimmingFishOnTheirRoad) {
  auto* fishObj = this->Spawn(1007, 0, 0, 0);
  // Holding the list here lets the test read its use count after the table that supplied it has
  // been replaced.
  auto held = this->model->fishlineMgr->getfishPoint(1007);
  this->model->fishlineMgr = std::make_shared<FishOutLine>();  // what a file load does first
  this->rt.Step(30);
  // One of the owners is held itself. A count above one means that something besides this test,
  // such as the fish's movers, still shares the points after the reload.
  EXPECT_EQ(held.use_count() > 1, true);
  EXPECT_NE(fishObj->transform()->localPosition().x, 5000);
}

// The file loader reads the line table from the package content folder.
template <class V>
struct FileLoad : Field<V> {
  fs::path dir;
  void SetUp() override {
    // The base set-up creates the model first. The platform facts can follow because the file is
    // read only when a test starts LoadFishOutLine.
    Field<V>::SetUp();
    dir = fhtest::MakeUniqueTempDir("fish_field");
    // The profile's two folder arguments both name this test's own temporary folder, so the loader
    // finds only what Write() has put there.
    framework::PlatformFacts::SetCurrent(*framework::PlatformFacts::ForProfile("android", dir.string(), dir.string()));
  }
  void TearDown() override {
    fs::remove_all(dir);
    Field<V>::TearDown();
  }
  void Write(int records) {
    std::string p = "0,0,0;1|0,0|1,1|0,0,0;0,0,0|1,1,1;0,0,0";
    std::string x = "<RECORDS>";
    for (int i = 0; i < records; ++i)
      x += "<RECORD><id>" + std::to_string(i + 1) + "</id><road>" + p + "+" + p + "+" + p +
           "</road><fishType>c</fishType><fishIndex>12</fishIndex><delayTime>1</delayTime><fishCount>3</fishCount>"
           "<roomId>1</roomId><waveId>2</waveId><callNum>0</callNum><fishTime>0</fishTime></RECORD>";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before a loader opens it.
    std::ofstream(dir / "t_fish_out_line.xml") << x << "</RECORDS>";
  }
};
TYPED_TEST_SUITE(FileLoad, Variants);

TYPED_TEST(FileLoad, ReplacesTheTableAndLoadsInBatches) {
  this->Write(60);
  // Keeping the old table alive also keeps its address taken, so the pointer comparison below
  // cannot be fooled by a new table placed at the same address.
  auto before = this->model->fishlineMgr;
  // The routine runs up to its first pause inside this call. That is why the table is already
  // replaced and empty before any frame is stepped.
  this->model->StartRoutine(this->model->LoadFishOutLine());
  EXPECT_NE(this->model->fishlineMgr, before);
  EXPECT_EQ(this->model->fishlineMgr->getfishPoint(1001), nullptr);  // emptied at once
  EXPECT_TRUE(this->rt.StepUntil([&] { return this->model->fishlineMgr->fishline().size() == 60; }, 100));
  EXPECT_TRUE(this->rt.log().Contains("[鱼线配置加载完毕]"));
  auto entry = this->model->fishlineMgr->getfishType(1);
  // Only variants that keep wave data store the fish type, joined from fishType and fishIndex: "c"
  // and "12" become "c12". The others have no entry to return.
  if constexpr (TypeParam::fileLinesWithWaves) {
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->fishType, "c12");
  } else {
    EXPECT_EQ(entry, nullptr);
  }
}

TYPED_TEST(FileLoad, FetchErrorLeavesAnEmptyTable) {
  // No table file has been written, so the fetch fails. The built-in lines are dropped all the
  // same: a failed load leaves the table empty and does not bring the earlier one back.
  this->model->StartRoutine(this->model->LoadFishOutLine());
  this->rt.Step(3);
  EXPECT_TRUE(this->model->fishlineMgr->fishline().empty());
  EXPECT_TRUE(this->rt.log().Contains("[预加载鱼线配置错误]："));
}

}  // namespace
}  // namespace fish

namespace fish {
namespace {

// A fish that records what the movers ask of its animation.
struct RecordingFish : FishAttrBase {
  // Both lists keep the order of the calls, and repeats are kept too, so the tests can check how
  // often a mover acted as well as what it asked for.
  std::vector<float> speeds;
  std::vector<std::string> played;
  void SetAnimationSpeed(float s) override { speeds.push_back(s); }
  void PlayFishAnimation(const std::string& n) override { played.push_back(n); }
};

// The fixture has no built-in lines and no removal callback. Its tests set the clock into the
// middle of a segment and do not go past the last one, so the road's end is not reached.
template <class V>
struct Segments : ::testing::Test {
  engine::TestRuntime rt{1.0 / 45.0};
  FishModelT<V>* model = nullptr;
  void SetUp() override {
    FishModelT<V>::hooks = {};
    FishRoadEnd<V>::removeFish = nullptr;
    model = engine::SceneObject::Create("FishManager")->AddComponent<FishModelT<V>>();
  }
  void TearDown() override { FishModelT<V>::hooks = {}; }

  // Segments of 1 s each, with the given animation ids and turn flags, then an end point.
  std::pair<RecordingFish*, DrawLineMoveT<V>*> Make(const std::string& type, int index,
                                                  const std::vector<std::pair<int, int>>& segs) {
    std::string road;
    // n segments need n + 1 points, hence the <= in the loop. Point i lies at x = 10 * i and has
    // animation speed i + 1, so segment 3 plays at speed 4; the closing point has duration 0.
    for (size_t i = 0; i <= segs.size(); ++i) {
      int id = i < segs.size() ? segs[i].first : 0, turn = i < segs.size() ? segs[i].second : 0;
      if (i) road += "+";
      road += std::to_string(i * 10) + ",0,0;" + (i < segs.size() ? "1" : "0") + "|0,0|" + std::to_string(id) +
              "," + std::to_string(i + 1) + "|0,0,0;0,0,0|1,1,1;0,0,0||5|" + std::to_string(turn);
    }
    // The table exists only within this call. The clock goes on using the point list afterwards,
    // which works because getfishPoint hands out shared ownership.
    FishOutLine table;
    table.InitFishLine(1, road);
    auto* obj = engine::SceneObject::Create("fish");
    auto* fish = obj->AddComponent<RecordingFish>();
    fish->fishType = type;
    fish->templateIndex = index;
    auto* stepper = obj->AddComponent<DrawLineMoveT<V>>();
    auto* clock = obj->AddComponent<AutoMoveLineTimeT<V>>();
    // Only the clock is started. The stepper gets no sampled line here, so a test that needs it to
    // move must call initRoad itself.
    clock->StartMove(table.getfishPoint(1));
    return {fish, stepper};
  }
  // Runs the room clock into segment `i` (the middle of it) and steps one frame.
  void EnterSegment(int i) {
    // Segments last 1000 ms, so segment 2 is entered at 2500. The frame that follows adds about 22
    // ms and stays well inside the segment.
    model->set_roomTime(float(i) * 1000 + 500);
    rt.Step();
  }
};
TYPED_TEST_SUITE(Segments, Variants);

TYPED_TEST(Segments, BossLaughsOnEnteringLaughingSegments) {
  struct C {
    std::string type;
    int index;
    std::vector<std::string> expect;
  };
  // Three of the four segments carry animation id 2, yet only two laughs are expected, so not
  // every such segment triggers one. Type "g" with index 1 and type "f" stay silent on the same
  // road.
  for (const C& c : {C{"g", 0, {"Laugh", "Laugh"}}, C{"g", 1, {}}, C{"f", 0, {}}}) {
    SCOPED_TRACE(c.type + std::to_string(c.index));
    auto [fish, stepper] = this->Make(c.type, c.index, {{2, 0}, {2, 0}, {1, 0}, {2, 0}});
    for (int i = 0; i < 4; ++i) this->EnterSegment(i);
    if constexpr (TypeParam::is3D) {
      EXPECT_EQ(fish->played, c.expect);
      ASSERT_FALSE(fish->speeds.empty());
      EXPECT_EQ(fish->speeds.back(), 4.0f);  // the speed of the fourth segment's point
    } else {
      EXPECT_TRUE(fish->played.empty());
      EXPECT_TRUE(fish->speeds.empty());  // the 2D clock never touches the animation
    }
    // The finished fish is switched off so that it no longer reacts to the clock while the next
    // case moves it.
    fish->sceneObject()->SetActive(false);
  }
}

TYPED_TEST(Segments, TurnFlagFollowsTheSegments) {
  auto [fish, stepper] = this->Make("a", 0, {{0, 1}, {0, 2}, {0, 0}});
  std::vector<bool> seen;
  for (int i = 0; i < 3; ++i) {
    this->EnterSegment(i);
    seen.push_back(stepper->isTurn);
  }
  // Flags 1 and 2 both count as turning; only 0 clears isTurn again.
  EXPECT_EQ(seen, (std::vector<bool>{true, true, false}));
}

TYPED_TEST(Field, BuiltInLoaderPausesAfterEverySixteenLines) {
  std::string p = "0,0,0;1|0,0|1,1|0,0,0;0,0,0|1,1,1;0,0,0";
  this->lines.clear();
  for (int i = 0; i < 40; ++i) this->lines.push_back({i + 1, p + "+" + p + "+" + p});
  // A second model is created after the lines have been changed, and it reads the new 40 through
  // the hook. Its first batch is loaded inside AddComponent, before any frame.
  auto* m = engine::SceneObject::Create("Other")->template AddComponent<FishModelT<TypeParam>>();
  std::vector<size_t> sizes{m->fishlineMgr->fishline().size()};
  for (int i = 0; i < 3; ++i) {
    this->rt.StepTime(0.02);
    sizes.push_back(m->fishlineMgr->fishline().size());
  }
  // 40 lines come as 16 + 16 + 8. The fourth reading repeats 40, which shows that the loader has
  // stopped.
  EXPECT_EQ(sizes, (std::vector<size_t>{16, 32, 40, 40}));
}

TYPED_TEST(Field, TestLoaderWithoutServerIsInert) {
  FishModelT<TypeParam>::testLineServer.clear();
  this->model->StartLoadTestFishLine();
  this->rt.Step(2);
  // The set-up had loaded the built-in lines, so an empty table shows that this loader replaces
  // the table even when it has no server to ask.
  EXPECT_TRUE(this->model->fishlineMgr->fishline().empty());
  EXPECT_TRUE(this->rt.log().Contains("[加载鱼线配置错误]："));
  EXPECT_FALSE(this->rt.log().Contains("鱼线更新完成"));
}

}  // namespace
}  // namespace fish

namespace fish {
namespace {

TYPED_TEST(Segments, LateFishCatchUpSetsTheAnimationSpeedIn3D) {
  auto [fish, stepper] = this->Make("a", 0, {{0, 0}, {0, 0}, {0, 0}, {0, 0}});
  FishPointList points = *fish->template GetComponent<AutoMoveLineTimeT<TypeParam>>()->points();
  auto shared = std::make_shared<const FishPointList>(points);
  int count = 0;
  // count is filled by the sampler. The samples and the shared points come from the same list, as
  // the stepper needs both to find its place on the road.
  stepper->initRoad(SampleRoad(*shared, TypeParam::flattenZ, count), shared);
  // With the clock switched off, a recorded speed can come only from the stepper's own catch-up.
  fish->template GetComponent<AutoMoveLineTimeT<TypeParam>>()->set_enabled(false);
  this->model->set_roomTime(2500);  // in the span of point 2, whose animation speed is 3
  this->rt.Step();
  EXPECT_GT(stepper->m_point_index, 1);
  if constexpr (TypeParam::is3D) {
    // The catch-up passes several points in one frame but sets the speed once, to that of the
    // point it arrives in.
    ASSERT_EQ(fish->speeds.size(), 1u);
    EXPECT_EQ(fish->speeds[0], 3.0f);
  } else {
    EXPECT_TRUE(fish->speeds.empty());
  }
}

}  // namespace
}  // namespace fish
