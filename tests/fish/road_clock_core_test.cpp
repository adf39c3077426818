/*
 * Checks how the clock maps room time to a road segment, an interpolated scale and a removal
 * request. StartMove hands over the points, then Tick derives its answer from the current time and
 * the start time; reSetAutoMoveLine drops the road again.
 */
#include "fish/road_clock_core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/fish/road_builder.h"

namespace fish {
namespace {
using test::P;

TEST(RoadClock, SegmentsByRoomTime) {
  RoadClockCore c;
  c.StartMove(test::Road({{{}, 1000, 0, 1}, {{}, 2000, 0, 3}, {{}, 500}}));
  struct C {
    float now;
    bool started, removed;
    int point;
    float tm1, tm2;
  };
  // Spans 1000, 2000 and 500 from a start at 10000 give half-open segments: 11000 already belongs
  // to point 1. Removal is requested at 13000, when the last point becomes current, not at 13500
  // when its span ends.
  for (C k : {C{9999, false, false, -1, 0, 0}, C{10000, true, false, 0, 10000, 11000},
              C{10999, true, false, 0, 10000, 11000}, C{11000, true, false, 1, 11000, 13000},
              C{13000, true, true, 2, 13000, 13500}, C{20000, true, true, -1, 0, 0}}) {
    SCOPED_TRACE(k.now);
    auto t = c.Tick(k.now, 10000);
    EXPECT_EQ(t.started, k.started);
    EXPECT_EQ(t.removeRequested, k.removed);
    if (!k.started) continue;
    EXPECT_EQ(t.point_index, k.point);
    if (k.point >= 0) {
      EXPECT_EQ(t.tm_1, k.tm1);
      EXPECT_EQ(t.tm_2, k.tm2);
    }
  }
}

TEST(RoadClock, ScaleMovesTowardsTheNextPoint) {
  RoadClockCore c;
  c.StartMove(test::Road({{{}, 1000, 0, 1}, {{}, 2000, 0, 3}, {{}, 500}}));
  struct C {
    float now, scale;
  };
  // Scale is linear within a segment: 10750 is three quarters from 1 to 3, so 2.5. At 12000 the
  // clock is halfway from 3 back to the last point's default of 1, so 2.
  for (C k : {C{10000, 1}, C{10500, 2}, C{10750, 2.5f}, C{11000, 3}, C{12000, 2}}) {
    SCOPED_TRACE(k.now);
    auto t = c.Tick(k.now, 10000);
    ASSERT_TRUE(t.scaled);
    EXPECT_FLOAT_EQ(t.scale.x, k.scale);
    EXPECT_FLOAT_EQ(t.scale.z, k.scale);
  }
}

TEST(RoadClock, EmptyZeroAndBrokenClocksEndTheRoad) {
  RoadClockCore empty;
  empty.StartMove(std::make_shared<FishPointList>());
  EXPECT_FALSE(empty.Tick(-1, 0).started);
  EXPECT_TRUE(empty.Tick(0, 0).removeRequested);

  // A zero span is never the current segment.
  RoadClockCore zero;
  zero.StartMove(test::Road({{{}, 0}, {{}, 100}, {{}, 0}}));
  // A half-open segment of length zero contains no time, so time 0 already belongs to point 1.
  EXPECT_EQ(zero.Tick(0, 0).point_index, 1);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float now : {nan, std::numeric_limits<float>::infinity(), 3e38f}) {
    RoadClockCore c;
    c.StartMove(test::Road({{{}, 1000}, {{}, 1000}, {{}, 1000}}));
    auto t = c.Tick(now, 0);
    EXPECT_TRUE(t.removeRequested);
    EXPECT_FALSE(t.scaled);
  }
}

TEST(RoadClock, ExtremeScalesAndSpansStayFinite) {
  RoadClockCore c;
  // The spans add up to 6e38 and the scales differ by 6e38, both beyond the float range, so plain
  // float arithmetic would reach infinity.
  c.StartMove(test::Road({{{}, 3e38f, 0, -3e38f}, {{}, 3e38f, 0, 3e38f}, {{}, 1}}));
  for (float now : {0.0f, 1e38f, 3.1e38f}) {
    auto t = c.Tick(now, 0);
    if (!t.scaled) continue;
    EXPECT_TRUE(std::isfinite(t.scale.x));
  }
}

TEST(RoadClock, ResetKeepsTheBossFlag) {
  RoadClockCore c;
  c.StartMove(test::Road({{{}, 1000}, {{}, 1000}}));
  c.Tick(500, 0);
  c.isBossSkill = true;
  // Reset drops the road and its position but leaves this flag to whoever set it.
  c.reSetAutoMoveLine();
  EXPECT_TRUE(c.isBossSkill);
  EXPECT_FALSE(c.move);
  EXPECT_EQ(c.point_index, -1);
  EXPECT_EQ(c.points(), nullptr);
}

}  // namespace
}  // namespace fish
