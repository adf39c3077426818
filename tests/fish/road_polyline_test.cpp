/*
 * Checks how SampleRoad turns control points into quadratic Bézier samples, with a duration and a
 * sample count per curve. Points are taken as overlapping triples, so neighbouring curves share an
 * end point. The count argument receives the last curve's sample count and stays untouched when
 * there is no curve or the call throws.
 */
#include "fish/road_polyline.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/fish/road_builder.h"

namespace fish {
namespace {
using test::P;
using test::Road;

TEST(RoadPolyline, ShortRoadsGiveEmptyListsAndKeepTheCount) {
  // A curve needs three control points; with fewer, the caller's 50 must survive.
  for (size_t n = 0; n < 3; ++n) {
    auto pts = std::make_shared<FishPointList>(n, test::Make({}));
    int count = 50;
    auto line = SampleRoad(*pts, false, count);
    EXPECT_TRUE(line->samples.empty());
    EXPECT_TRUE(line->curveTimes.empty());
    EXPECT_TRUE(line->curveCounts.empty());
    EXPECT_EQ(count, 50);
  }
}

TEST(RoadPolyline, ThreePointsWithoutCountsGiveOneHundredSamples) {
  auto pts = Road({{{0, 0, 0}, 1500}, {{100, 100, 0}, 500}, {{200, 0, 0}, 9}});
  int count = 50;
  auto line = SampleRoad(*pts, false, count);
  ASSERT_EQ(line->samples.size(), 100u);
  EXPECT_EQ(count, 100);
  EXPECT_EQ(line->curveCounts, std::vector<int>{100});
  // A curve lasts as long as its first two points' spans, 1500 + 500; the third point's 9 is not
  // part of it.
  EXPECT_EQ(line->curveTimes, std::vector<float>{2000});
  EXPECT_EQ(line->samples[0], glm::vec3(0, 0, 0));
  // t = 0.99: x = 2·0.99·0.01·100 + 0.99²·200 = 198, y = 2·0.99·0.01·100 = 1.98
  EXPECT_NEAR(line->samples[99].x, 198.0f, 1e-3);
  EXPECT_NEAR(line->samples[99].y, 1.98f, 1e-3);
}

TEST(RoadPolyline, CurvesShareEndPointsAndSkipAnUnpairedLastPoint) {
  auto five = Road({{{0, 0, 0}, 1, 10}, {{10, 10, 0}, 1, 30}, {{20, 0, 0}, 1, 5}, {{30, 10, 0}, 1, 5}, {{40, 0, 0}}});
  int count = 0;
  auto line = SampleRoad(*five, false, count);
  // Points 0 to 2 give 10 + 30 samples and points 2 to 4 give 5 + 5. The count on the shared point
  // 2 goes to the second curve.
  EXPECT_EQ(line->curveCounts, (std::vector<int>{40, 10}));
  ASSERT_EQ(line->samples.size(), 50u);
  // Sample 40 opens the second curve exactly at the shared point; the first curve stops one step
  // short, so the point is not doubled.
  EXPECT_EQ(line->samples[40], glm::vec3(20, 0, 0));
  EXPECT_EQ(count, 10);

  auto four = Road({{{0, 0, 0}, 1, 2}, {{10, 0, 0}, 1, 2}, {{20, 0, 0}}, {{999, 999, 999}}});
  line = SampleRoad(*four, false, count);
  EXPECT_EQ(line->curveCounts, std::vector<int>{4});
  // With 4 samples t ends at 0.75, where x is 15. Reaching 20 or more would mean that the end
  // point or the unpaired fourth point was used.
  for (auto& s : line->samples) EXPECT_LT(s.x, 20.0f);
}

TEST(RoadPolyline, FlatRoadsTakePointZeroDepth) {
  auto pts = Road({{{0, 0, 10}, 1, 5}, {{10, 10, 20}, 1, 5}, {{20, 0, 30}}});
  int count = 0;
  auto flat = SampleRoad(*pts, true, count);
  auto deep = SampleRoad(*pts, false, count);
  for (auto& s : flat->samples) EXPECT_EQ(s.z, 10.0f);
  EXPECT_GT(deep->samples.back().z, 10.0f);
  // The last of 10 samples has t = 0.9, so its depth is 0.1 + 3.6 + 24.3 = 28, short of the end
  // point's 30.
  EXPECT_LT(deep->samples.back().z, 30.0f);
}

TEST(RoadPolyline, NegativeAndHugeCountsAreDefined) {
  auto neg = Road({{{0, 0, 0}, 1, -2}, {{1, 1, 1}, 1, -3}, {{2, 2, 2}}});
  int count = 0;
  auto line = SampleRoad(*neg, false, count);
  // A negative sum is kept in the list as it is and yields no samples; the default of 100 belongs
  // to a sum of zero.
  EXPECT_EQ(line->curveCounts, std::vector<int>{-5});
  EXPECT_TRUE(line->samples.empty());
  // Counts whose sum leaves the int range saturate instead of wrapping.
  auto wrap = Road({{{0, 0, 0}, 1, INT32_MIN}, {{1, 1, 1}, 1, -1}, {{2, 2, 2}}});
  line = SampleRoad(*wrap, false, count);
  EXPECT_EQ(line->curveCounts, std::vector<int>{INT32_MIN});
  // A count that would exhaust memory is refused with a clear error.
  auto huge = Road({{{0, 0, 0}, 1, INT32_MAX}, {{1, 1, 1}, 1, 1}, {{2, 2, 2}}});
  count = 7;
  EXPECT_THROW(SampleRoad(*huge, false, count), std::length_error);
  EXPECT_EQ(count, 7);
}

TEST(RoadPolyline, ExtremeCoordinatesStayFinite) {
  // The Bézier weights add up to 1, so results stay within the input range, but doubling 3e38 on
  // the way would overflow a float.
  auto pts = Road({{{3e38f, -3e38f, 3e38f}, 1, 4}, {{-3e38f, 3e38f, -3e38f}, 1, 0}, {{3e38f, 3e38f, 3e38f}}});
  int count = 0;
  auto line = SampleRoad(*pts, false, count);
  ASSERT_EQ(line->samples.size(), 4u);
  for (auto& s : line->samples) EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z));
}

TEST(RoadPolyline, ResamplingLeavesHandedOutListsAlone) {
  auto a = Road({{{0, 0, 0}, 1, 2}, {{10, 0, 0}, 1, 2}, {{20, 0, 0}}});
  auto b = Road({{{5, 5, 5}, 1, 1}, {{6, 6, 6}, 1, 1}, {{7, 7, 7}}});
  int count = 0;
  // Each call returns its own list, so a fish holding the first one keeps its four samples while
  // another road is sampled.
  SharedPolyline held = SampleRoad(*a, false, count);
  SharedPolyline next = SampleRoad(*b, false, count);
  EXPECT_EQ(held->samples.size(), 4u);
  EXPECT_EQ(held->samples[0], glm::vec3(0, 0, 0));
  EXPECT_EQ(next->samples.size(), 2u);
}

}  // namespace
}  // namespace fish
