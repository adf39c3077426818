#include "fish/road_stepper_core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fish/fish_math.h"
#include "tests/fish/road_builder.h"

namespace fish {
namespace {
using test::P;

// A straight polyline along +x: one curve of `count` samples lasting `ms`.
SharedPolyline Straight(int count, float ms) {
  auto l = std::make_shared<RoadPolyline>();
  for (int i = 0; i < count; ++i) l->samples.emplace_back(float(i), 0.0f, 0.0f);
  l->curveTimes = {ms};
  l->curveCounts = {count};
  return l;
}

// The catch-up road: spans 1000/1000/0 ms, one curve of 20 samples of 100 ms.
SharedPoints CatchUpRoad(int c0, int c1) { return test::Road({{{}, 1000, c0}, {{}, 1000, c1}, {{}, 0, 0}}); }

TEST(RoadStepper, CatchUpTable) {
  struct C {
    int c0, c1;
    float roomTime, start;
    int expect;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (C c : {C{10, 10, 1500, 0, 15},    // sample reached since the start
              C{5, 15, 500, 0, 1},       // 5 − nearest(5) = 0 → at least 1
              C{10, 10, 1250, 0, 12},    // 10 − nearest(−2.5) = 10 + 2
              C{10, 10, 1350, 0, 14},    // 10 − nearest(−3.5) = 10 + 4
              C{10, 10, 11500, 10000, 15},
              C{10, 10, 999, 1000, 1},   // before the start: no catch-up
              C{10, 10, nan, 0, 1},      // a clock set to NaN
              C{10, 10, 1e30f, 0, 20}})  // far beyond the road: past the end, not beyond int range
  {
    SCOPED_TRACE(std::to_string(c.roomTime));
    RoadStepperCore s;
    s.initRoad(Straight(20, 2000), CatchUpRoad(c.c0, c.c1));
    int point = -2;
    s.CatchUp(c.roomTime, c.start, point);
    EXPECT_EQ(s.m_point_index, c.expect);
  }
}

TEST(RoadStepper, FramesBuySamplesAndCarryTheRest) {
  RoadStepperCore s;
  s.initRoad(Straight(100, 2000), CatchUpRoad(10, 10));  // 20 ms per sample
  StepperFrame f;
  f.startTime = 1e9f;  // no catch-up
  f.deltaTime = 0.05f;
  auto r = s.Step(f);
  EXPECT_TRUE(r.placed);
  EXPECT_EQ(r.position.x, 1.0f);
  EXPECT_EQ(s.m_point_index, 3);
  EXPECT_FLOAT_EQ(s.m_timer, 10.0f);
  f.position = r.position;
  r = s.Step(f);
  EXPECT_EQ(r.position.x, 3.0f);
  EXPECT_EQ(s.m_point_index, 6);
  EXPECT_NEAR(s.m_timer, 0.0f, 1e-3);

  RoadStepperCore t;
  t.initRoad(Straight(100, 3000), CatchUpRoad(10, 10));  // 30 ms per sample
  f.deltaTime = 0.02f;
  EXPECT_FALSE(t.Step(f).placed);
  EXPECT_TRUE(t.Step(f).placed);
  EXPECT_EQ(t.m_point_index, 2);
  EXPECT_NEAR(t.m_timer, 10.0f, 1e-3);
}

TEST(RoadStepper, RushAdvancesTwentyOnlyWhenTimeIsDue) {
  RoadStepperCore s;
  s.initRoad(Straight(100, 3000), CatchUpRoad(10, 10));
  s.isChangeWave = true;
  StepperFrame f;
  f.startTime = 1e9f;
  f.deltaTime = 0.02f;
  EXPECT_FALSE(s.Step(f).placed);
  EXPECT_TRUE(s.Step(f).placed);
  EXPECT_EQ(s.m_point_index, 21);
}

TEST(RoadStepper, RemovalComesWithThePlacementBeforeTheEnd) {
  RoadStepperCore s;
  s.initRoad(Straight(50, 1000), CatchUpRoad(10, 10));  // 20 ms per sample
  s.m_point_index = 46;
  StepperFrame f;
  f.startTime = 1e9f;
  f.deltaTime = 0.041f;  // two samples
  auto r = s.Step(f);
  EXPECT_FALSE(r.removeRequested);
  EXPECT_EQ(s.m_point_index, 48);
  r = s.Step(f);
  EXPECT_TRUE(r.removeRequested);
  EXPECT_EQ(r.position.x, 48.0f);
  EXPECT_EQ(s.m_point_index, 50);
  // Past the end the stepper only keeps time.
  EXPECT_FALSE(s.Step(f).placed);
}

TEST(RoadStepper, HeadingRules) {
  struct C {
    bool turned, skip, onLast;
    bool rotated;
  };
  for (C c : {C{false, false, false, true}, C{false, false, true, false}, C{true, false, true, true},
              C{true, true, false, false}, C{false, true, false, false}}) {
    SCOPED_TRACE(std::to_string(c.turned) + std::to_string(c.skip) + std::to_string(c.onLast));
    RoadStepperCore s;
    s.initRoad(Straight(50, 1000), CatchUpRoad(10, 10));
    s.isTurn = c.turned;
    s.m_point_index = c.onLast ? 49 : 10;
    // Put the time account just short of a step so that a long frame can reach the last sample.
    StepperFrame f;
    f.startTime = 1e9f;
    f.deltaTime = 0.03f;
    f.skipHeading = c.skip;
    f.position = {0, 0, -5};
    if (c.onLast) {
      // Index 49 is below 50 samples, so the step still runs and places on the last sample.
      auto r = s.Step(f);
      EXPECT_TRUE(r.placed);
      EXPECT_EQ(r.rotated, c.rotated);
      continue;
    }
    auto r = s.Step(f);
    EXPECT_EQ(r.rotated, c.rotated);
    if (r.rotated) {
      EXPECT_TRUE(IsFinite(r.rotation));
    }
  }
}

TEST(RoadStepper, TurnsAFractionOfTheWayEachFrame) {
  RoadStepperCore s;
  auto l = std::make_shared<RoadPolyline>(*Straight(50, 1000));
  s.initRoad(l, CatchUpRoad(10, 10));
  StepperFrame f;
  f.startTime = 1e9f;
  f.deltaTime = 1.0f / 45;
  f.position = {1, 0, 0};  // sample 1 lies straight ahead along +x... from x = 1 it is zero length
  f.rotation = glm::quat(1, 0, 0, 0);
  s.m_timer = 20;
  auto r = s.Step(f);
  EXPECT_TRUE(r.placed);
  EXPECT_FALSE(r.rotated);  // zero-length heading keeps the rotation
  f.position = {0, 0, 0};
  auto r2 = s.Step(f);
  ASSERT_TRUE(r2.rotated);
  // Target: forward along +x is a quarter turn about y; 3/45 of the way there.
  float angle = 2.0f * std::acos(std::clamp(r2.rotation.w, -1.0f, 1.0f));
  EXPECT_NEAR(angle, float(M_PI / 2) * 3.0f / 45.0f, 1e-3);
}

TEST(RoadStepper, DegenerateRoadsNeverGiveNaN) {
  // Zero-duration curves, repeated points and vertical headings.
  auto l = std::make_shared<RoadPolyline>();
  for (int i = 0; i < 10; ++i) l->samples.emplace_back(0.0f, float(i / 3), 0.0f);
  l->curveTimes = {0, 0, 100};
  l->curveCounts = {3, 3, 4};
  RoadStepperCore s;
  s.initRoad(l, CatchUpRoad(10, 10));
  StepperFrame f;
  f.startTime = 1e9f;
  f.deltaTime = 1.0f / 45;
  bool removed = false;
  for (int i = 0; i < 100 && !removed; ++i) {
    auto r = s.Step(f);
    if (r.placed) f.position = r.position;
    if (r.rotated) f.rotation = r.rotation;
    EXPECT_TRUE(IsFinite(f.position));
    EXPECT_TRUE(IsFinite(f.rotation));
    removed = r.removeRequested;
  }
  EXPECT_TRUE(removed);
}

TEST(RoadStepper, ResetLeavesTheSharedRoadToOtherFish) {
  auto line = Straight(20, 400);
  auto pts = CatchUpRoad(10, 10);
  RoadStepperCore a, b;
  a.initRoad(line, pts);
  b.initRoad(line, pts);
  a.isTurn = a.isChangeWave = true;
  a.m_point_index = 9;
  a.ReSetLineMove();
  EXPECT_EQ(a.line(), nullptr);
  EXPECT_FALSE(a.move || a.m_bInitRoad || a.isTurn || a.isChangeWave);
  EXPECT_TRUE(a.isFirstIn);
  EXPECT_EQ(a.m_point_index, 1);
  EXPECT_EQ(b.line()->samples.size(), 20u);
  EXPECT_EQ(b.points()->size(), 3u);
}

TEST(FishMath, LookRotationConventions) {
  glm::quat q;
  ASSERT_TRUE(LookRotation({0, 0, 1}, q));
  EXPECT_NEAR(q.w, 1.0f, 1e-6);
  ASSERT_TRUE(LookRotation({1, 0, 0}, q));
  glm::vec3 fwd = q * glm::vec3(0, 0, 1);
  EXPECT_NEAR(fwd.x, 1.0f, 1e-6);
  glm::vec3 up = q * glm::vec3(0, 1, 0);
  EXPECT_NEAR(up.y, 1.0f, 1e-6);
  EXPECT_FALSE(LookRotation({0, 0, 0}, q));
  for (float y : {1.0f, -1.0f}) {
    ASSERT_TRUE(LookRotation({0, y, 0}, q));
    EXPECT_TRUE(IsFinite(q));
    EXPECT_NEAR((q * glm::vec3(0, 0, 1)).y, y, 1e-6);
  }
}

}  // namespace
}  // namespace fish
