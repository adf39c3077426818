/*
 * Runs move, scale, rotate and shake tweens on a transform and checks its state, both at the end
 * and on the way. Tests build a fresh runtime, manager and transform, create tweens on the manager
 * and advance them with Step. Relative tweens on one transform have to add up, and destroying the
 * transform has to end its tweens.
 */
#include "engine/tween/transform_tweens.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"

namespace engine::tween {
namespace {

struct Fixture {
  // Members are built in this order, so the runtime exists before the scene object is created, and
  // it is destroyed last.
  TestRuntime rt;
  Manager m;
  Transform* t = SceneObject::Create("t")->transform();
  void Step(float dt, int n = 1) {
    for (int i = 0; i < n; ++i) m.Update(UpdateType::Normal, dt, dt);
  }
};

TEST(TransformTweens, BlendableMovesAddUp) {
  Fixture f;
  // The three moves overlap with different eases and lengths, so each may add only its own change.
  // The totals are 2 + 1 on x and 4 on y; writing absolute positions would let the last writer
  // win.
  MoveBy(f.m, f.t, {2, 0, 0}, 1).SetEase(Ease::InQuad);
  MoveBy(f.m, f.t, {0, 4, 0}, 2).SetEase(Ease::Linear);
  MoveBy(f.m, f.t, {1, 0, 0}, 1, Space::Local).SetEase(Ease::OutBack);
  f.Step(0.1f, 20);
  EXPECT_EQ(f.t->position(), Vector3(3, 4, 0));
  ScaleBy(f.m, f.t, {1, 1, 1}, 1);
  ScaleBy(f.m, f.t, {0.5f, 0, 0}, 0.5f);
  f.Step(0.25f, 4);
  EXPECT_EQ(f.t->localScale(), Vector3(2.5f, 2, 2));
}

TEST(TransformTweens, RotationModes) {
  struct Case {
    RotateMode mode;
    float from, to, halfway;
  };
  const Case cases[] = {
      {RotateMode::Full, 350, 10, 180},      // through 340 degrees backwards
      {RotateMode::Shortest, 350, 10, 0},    // 20 degrees forwards
      {RotateMode::Full, 0, 720, 0},         // two full turns
      {RotateMode::Shortest, 90, 270, 180},  // a half turn ends on (-180, 180]
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    Fixture f;
    f.t->set_eulerAngles({0, c.from, 0});
    RotateTo(f.m, f.t, {0, c.to, 0}, 1, c.mode).SetEase(Ease::Linear);
    f.Step(0.5f);
    // Adding 360 before fmod puts both sides in the same range, so a halfway angle of 360 compares
    // as 0.
    EXPECT_NEAR(std::fmod(f.t->eulerAngles().y + 360.0f, 360.0f), std::fmod(c.halfway + 360.0f, 360.0f), 1e-2f);
  }
  EXPECT_FLOAT_EQ(WrapAngle(180), 180);
  // Of the two equal half turns the positive one is chosen, which is why 90 to 270 passes through
  // 180 and not 0.
  EXPECT_FLOAT_EQ(WrapAngle(-180), 180);
  EXPECT_FLOAT_EQ(WrapAngle(540), 180);
  EXPECT_FLOAT_EQ(WrapAngle(-90), -90);
}

TEST(TransformTweens, ShakesStayWithinStrengthAndReturnToStart) {
  Fixture f;
  f.t->set_localPosition({10, 20, 30});
  ShakeSettings s;
  s.strengthX = 2;
  s.strengthY = 0.5f;
  s.strengthZ = 0;
  s.vibrato = 12;
  s.randomness = 90;
  ShakePosition(f.m, f.t, 1, s);
  float largest = 0;
  // 59 steps stop just short of the end, so the shake is still running at each check; the two
  // steps after the loop pass 1 second despite rounding.
  for (int i = 0; i < 59; ++i) {
    f.Step(1.0f / 60);
    Vector3 off = f.t->localPosition() - Vector3(10, 20, 30);
    EXPECT_LE(std::fabs(off.x), 2 + 1e-4f);
    EXPECT_LE(std::fabs(off.y), 0.5f + 1e-4f);
    EXPECT_NEAR(off.z, 0, 1e-4f);
    largest = std::max(largest, std::fabs(off.x));
  }
  EXPECT_GT(largest, 0.5f);
  f.Step(1.0f / 60, 2);
  EXPECT_EQ(f.t->localPosition(), Vector3(10, 20, 30));

  s.snapping = true;
  s.strengthX = s.strengthY = s.strengthZ = 3;
  ShakePosition(f.m, f.t, 1, s);
  for (int i = 0; i < 30; ++i) {
    f.Step(1.0f / 60);
    Vector3 p = f.t->localPosition();
    EXPECT_EQ(p.x, std::round(p.x));
    EXPECT_EQ(p.y, std::round(p.y));
  }
}

TEST(TransformTweens, DestroyedTransformKillsItsTweenEvenInASequence) {
  Fixture f;
  TweenRef lone = MoveTo(f.m, f.t, {5, 0, 0}, 1);
  TweenRef s = f.m.NewSequence();
  s.Append(ScaleTo(f.m, f.t, {2, 2, 2}, 1));
  f.Step(0.25f);
  Object::DestroyImmediate(f.t->sceneObject());
  f.Step(0.25f, 8);  // nothing may touch the dead transform
  EXPECT_FALSE(lone.IsActive());
  EXPECT_FALSE(s.IsActive());  // the sequence still ran to its end
}

}  // namespace
}  // namespace engine::tween
