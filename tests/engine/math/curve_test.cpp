/*
 * Checks that animation curves interpolate between keys, extend past their ends according to the
 * wrap mode, and keep their keys sorted by time. Expected values are worked out by hand and
 * compared within a small tolerance where arithmetic is involved.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/animation_curve.h"

namespace engine {
namespace {

TEST(AnimationCurve, LinearEaseAndConstant) {
  AnimationCurve lin = AnimationCurve::Linear(0, 0, 2, 10);
  // Flat tangents at both ends give 3t² - 2t³, so t = 0.25 yields 0.1875 - 0.03125 = 0.15625.
  AnimationCurve ease = AnimationCurve::EaseInOut(0, 0, 1, 1);
  struct Case {
    const AnimationCurve* c;
    float t, want;
  } cases[] = {
      {&lin, 0, 0},    {&lin, 1, 5},       {&lin, 2, 10},  {&lin, 0.5f, 2.5f},
      {&lin, -1, 0},   {&lin, 5, 10},  // clamped outside
      {&ease, 0.5f, 0.5f}, {&ease, 0.25f, 0.15625f},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.c->Evaluate(c.t), c.want, 1e-4f) << c.t;
  EXPECT_NEAR(AnimationCurve::Constant(0, 1, 3).Evaluate(0.7f), 3, 1e-6f);
  EXPECT_EQ(AnimationCurve().Evaluate(1), 0);
  EXPECT_EQ(AnimationCurve({Keyframe(1, 4)}).Evaluate(9), 4);
}

TEST(AnimationCurve, WrapModes) {
  AnimationCurve c = AnimationCurve::Linear(0, 0, 1, 1);
  c.postWrapMode = WrapMode::Loop;
  c.preWrapMode = WrapMode::PingPong;
  EXPECT_NEAR(c.Evaluate(1.25f), 0.25f, 1e-4f);
  EXPECT_NEAR(c.Evaluate(3.5f), 0.5f, 1e-4f);
  EXPECT_NEAR(c.Evaluate(-0.25f), 0.25f, 1e-4f);
  // PingPong mirrors: 1.25 before the start is one full pass plus 0.25 back from the far end, so
  // 0.75.
  EXPECT_NEAR(c.Evaluate(-1.25f), 0.75f, 1e-4f);
}

TEST(AnimationCurve, KeysStaySortedAndUnique) {
  AnimationCurve c;
  // AddKey returns the index where the key landed, or -1 if that time is already taken.
  EXPECT_EQ(c.AddKey(1, 10), 0);
  EXPECT_EQ(c.AddKey(0, 0), 0);
  EXPECT_EQ(c.AddKey(0.5f, 5), 1);
  EXPECT_EQ(c.AddKey(0.5f, 7), -1);
  ASSERT_EQ(c.length(), 3);
  EXPECT_EQ(c.keys()[2].time, 1);
  c.RemoveKey(1);
  c.RemoveKey(7);  // out of range: ignored
  EXPECT_EQ(c.length(), 2);
  // Flat tangents give an ease between keys; an infinite tangent makes a step.
  EXPECT_NEAR(c.Evaluate(0.5f), 5, 1e-4f);
  AnimationCurve step({Keyframe(0, 1, 0, HUGE_VALF), Keyframe(1, 2, HUGE_VALF, 0)});
  EXPECT_EQ(step.Evaluate(0.9f), 1);
  EXPECT_EQ(step.Evaluate(1), 2);
}

}  // namespace
}  // namespace engine
