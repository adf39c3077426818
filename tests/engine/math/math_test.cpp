/*
 * Checks the math types against results worked out by hand: quaternions, matrices, scalar helpers,
 * colors, rectangles and vectors. Most tests loop over a table of inputs and expected outputs, and
 * SCOPED_TRACE or a message names the failing row. Angles are in degrees and the axes are
 * left-handed, so a positive turn about Y takes forward to right. Rotations have several equal
 * sets of Euler angles, so some tests compare the quaternions or their effect on a vector instead
 * of the angles.
 */
#include <gtest/gtest.h>

#include "engine/math/color.h"
#include "engine/math/mathf.h"
#include "engine/math/matrix4x4.h"
#include "engine/math/quaternion.h"
#include "engine/math/rect.h"

namespace engine {
namespace {

// The tolerance applies to each component separately, and both vectors are printed on failure.
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps) << a.ToString() << " vs " << b.ToString();
  EXPECT_NEAR(a.y, b.y, eps) << a.ToString() << " vs " << b.ToString();
  EXPECT_NEAR(a.z, b.z, eps) << a.ToString() << " vs " << b.ToString();
}

// Angles compared modulo 360.
void ExpectAngles(Vector3 a, Vector3 b, float eps = 1e-2f) {
  for (int i = 0; i < 3; ++i) {
    // DeltaAngle takes the short way round, so 359.999 and 0 differ by 0.001 and not by almost
    // 360.
    float d = std::fabs(Mathf::DeltaAngle(a[i], b[i]));
    EXPECT_LT(d, eps) << a.ToString() << " vs " << b.ToString();
  }
}

TEST(Quaternion, EulerTurnsAxesLeftHanded) {
  // The rows with two angles fix the order. For {90, 0, 90}, Z takes right to up and then X takes
  // up to forward; with X first, right would not move and Z would leave it at up.
  struct Case {
    Vector3 euler, in, out;
  } cases[] = {
      {{0, 90, 0}, Vector3::forward(), Vector3::right()},
      {{0, -90, 0}, Vector3::forward(), Vector3::left()},
      {{0, 180, 0}, Vector3::forward(), Vector3::back()},
      {{90, 0, 0}, Vector3::forward(), Vector3::down()},
      {{-90, 0, 0}, Vector3::forward(), Vector3::up()},
      {{0, 0, 90}, Vector3::right(), Vector3::up()},
      {{0, 0, 90}, Vector3::up(), Vector3::left()},
      // Z first, then X, then Y: roll right onto up, pitch leaves up... then yaw.
      {{90, 90, 0}, Vector3::forward(), Vector3::down()},
      {{0, 90, 90}, Vector3::right(), Vector3::up()},
      {{90, 0, 90}, Vector3::right(), Vector3::forward()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.euler.ToString());
    ExpectNear(Quaternion::Euler(c.euler) * c.in, c.out);
  }
}

// Each angle read back must lie in [0, 360), so -90 returns as 270 and 400 as 40.
TEST(Quaternion, EulerAnglesRoundTripIntoZeroTo360) {
  struct Case {
    Vector3 in, out;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}},
      {{0, 90, 0}, {0, 90, 0}},
      {{0, -90, 0}, {0, 270, 0}},
      {{10, 20, 30}, {10, 20, 30}},
      {{-10, -20, -30}, {350, 340, 330}},
      {{30, 400, 0}, {30, 40, 0}},
      {{45, 135, 270}, {45, 135, 270}},
      {{89, 10, 5}, {89, 10, 5}},
      // Past straight down the same rotation is reported the other way round.
      {{100, 0, 0}, {80, 180, 180}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.ToString());
    Vector3 e = Quaternion::Euler(c.in).eulerAngles();
    ExpectAngles(e, c.out);
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(e[i], 0.0f);
      EXPECT_LT(e[i], 360.0f);
    }
    // Holds even where the angles differ from the input, as with {100, 0, 0} and {80, 180, 180},
    // because both describe the same rotation.
    EXPECT_TRUE(Quaternion::Euler(e) == Quaternion::Euler(c.in));
  }
}

// At a pitch of 90 or -90, yaw and roll turn about the same line, so the original angles cannot be
// recovered. Only the rotation itself is compared.
TEST(Quaternion, GimbalLockStillRoundTrips) {
  for (Vector3 in : {Vector3(90, 30, 20), Vector3(-90, 10, 50)}) {
    Quaternion q = Quaternion::Euler(in);
    EXPECT_TRUE(Quaternion::Euler(q.eulerAngles()) == q) << in.ToString();
  }
}

TEST(Quaternion, LookRotation) {
  // In the last row up has to land on right. A roll of 90 takes up to left, so the opposite turn
  // is needed, -90, which is reported as 270.
  struct Case {
    Vector3 forward, up, euler;
  } cases[] = {
      {Vector3::forward(), Vector3::up(), {0, 0, 0}},
      {Vector3::right(), Vector3::up(), {0, 90, 0}},
      {Vector3::back(), Vector3::up(), {0, 180, 0}},
      {Vector3::left(), Vector3::up(), {0, 270, 0}},
      {Vector3::down(), Vector3::forward(), {90, 0, 0}},
      {{1, 0, 1}, Vector3::up(), {0, 45, 0}},
      {Vector3::forward(), Vector3::right(), {0, 0, 270}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.forward.ToString());
    Quaternion q = Quaternion::LookRotation(c.forward, c.up);
    ExpectAngles(q.eulerAngles(), c.euler);
    // {1, 0, 1} is not a unit vector, hence the normalizing before the comparison.
    ExpectNear(q * Vector3::forward(), c.forward.normalized());
  }
  // Degenerate inputs: zero forward is identity; forward along up still faces forward.
  EXPECT_TRUE(Quaternion::LookRotation(Vector3::zero()) == Quaternion::identity());
  // With forward parallel to up the roll is undetermined, so only the facing direction is checked.
  ExpectNear(Quaternion::LookRotation(Vector3::up()) * Vector3::forward(), Vector3::up());
}

TEST(Quaternion, SlerpLerpAngleAndInverse) {
  Quaternion a = Quaternion::identity(), b = Quaternion::Euler(0, 90, 0);
  ExpectAngles(Quaternion::Slerp(a, b, 0.5f).eulerAngles(), {0, 45, 0});
  ExpectAngles(Quaternion::Slerp(a, b, 2.0f).eulerAngles(), {0, 90, 0});  // clamped
  ExpectAngles(Quaternion::SlerpUnclamped(a, b, 2.0f).eulerAngles(), {0, 180, 0});
  // Lerp and Slerp agree at the midpoint by symmetry; at other fractions they may differ.
  ExpectAngles(Quaternion::Lerp(a, b, 0.5f).eulerAngles(), {0, 45, 0});
  // The short way round: 350 to 10 passes 0.
  ExpectAngles(Quaternion::Slerp(Quaternion::Euler(0, 350, 0), Quaternion::Euler(0, 10, 0), 0.5f).eulerAngles(),
               {0, 0, 0});
  EXPECT_NEAR(Quaternion::Angle(a, b), 90.0f, 1e-3f);
  EXPECT_NEAR(Quaternion::Angle(b, b), 0.0f, 1e-3f);
  ExpectNear(Quaternion::Inverse(b) * (b * Vector3(1, 2, 3)), {1, 2, 3});
  // The last argument is the largest step in degrees, so 30 of the 90 are covered.
  ExpectAngles(Quaternion::RotateTowards(a, b, 30).eulerAngles(), {0, 30, 0});
}

TEST(Quaternion, AngleAxisAndFromTo) {
  ExpectNear(Quaternion::AngleAxis(90, Vector3::up()) * Vector3::forward(), Vector3::right());
  // For opposite vectors the cross product is zero and any perpendicular axis will do, so the test
  // checks where from ends up and not which axis was used.
  struct Case {
    Vector3 from, to;
  } cases[] = {{Vector3::forward(), Vector3::right()},
               {Vector3::up(), {1, 1, 0}},
               {Vector3::right(), Vector3::left()},  // opposite
               {Vector3::up(), Vector3::up()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from.ToString() + c.to.ToString());
    ExpectNear(Quaternion::FromToRotation(c.from, c.to) * c.from, c.to.normalized());
  }
  float deg;
  Vector3 axis;
  Quaternion::AngleAxis(60, Vector3::right()).ToAngleAxis(&deg, &axis);
  EXPECT_NEAR(deg, 60, 1e-3f);
  ExpectNear(axis, Vector3::right());
}

// Forward is scaled to (0, 0, 2), turned to (2, 0, 0) and then moved by (1, 2, 3) to (3, 2, 3).
// MultiplyVector leaves out the move.
TEST(Matrix4x4, TrsInverseAndPoints) {
  Matrix4x4 m = Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(0, 90, 0), {2, 2, 2});
  ExpectNear(m.MultiplyPoint3x4(Vector3::forward()), {3, 2, 3});
  ExpectNear(m.MultiplyVector(Vector3::forward()), {2, 0, 0});
  ExpectNear(m.inverse().MultiplyPoint3x4({3, 2, 3}), Vector3::forward());
  EXPECT_TRUE(m * m.inverse() == Matrix4x4::identity());
  // A rotation does not change volume, so the determinant is the product of the scales, 2 * 2 * 2.
  EXPECT_NEAR(m.determinant(), 8.0f, 1e-4f);
  EXPECT_TRUE(Matrix4x4::zero().inverse() == Matrix4x4::zero());  // singular: zero, no NaN
}

TEST(Mathf, Helpers) {
  // Repeat(-1, 3) adds one full length to give 2. PingPong with length 3 has a period of 6, so 4
  // is one step back from 3 and 7 counts as 1. LerpAngle adds half of the 20 degree difference to
  // 350 and returns 360, not wrapped to 0.
  struct Case {
    const char* what;
    float got, want;
  } cases[] = {
      {"Clamp low", Mathf::Clamp(-1.0f, 0.0f, 1.0f), 0},
      {"Clamp high", Mathf::Clamp(2.0f, 0.0f, 1.0f), 1},
      {"Lerp clamps", Mathf::Lerp(0, 10, 1.5f), 10},
      {"LerpUnclamped", Mathf::LerpUnclamped(0, 10, 1.5f), 15},
      {"InverseLerp", Mathf::InverseLerp(10, 20, 15), 0.5f},
      {"MoveTowards", Mathf::MoveTowards(0, 10, 3), 3},
      {"MoveTowards arrives", Mathf::MoveTowards(9, 10, 3), 10},
      {"MoveTowards down", Mathf::MoveTowards(0, -10, 3), -3},
      {"Repeat", Mathf::Repeat(7, 3), 1},
      {"Repeat negative", Mathf::Repeat(-1, 3), 2},
      {"PingPong up", Mathf::PingPong(2, 3), 2},
      {"PingPong back", Mathf::PingPong(4, 3), 2},
      {"PingPong again", Mathf::PingPong(7, 3), 1},
      {"DeltaAngle wraps", Mathf::DeltaAngle(350, 10), 20},
      {"DeltaAngle back", Mathf::DeltaAngle(10, 350), -20},
      {"LerpAngle", Mathf::LerpAngle(350, 10, 0.5f), 360},
      {"SmoothStep mid", Mathf::SmoothStep(0, 1, 0.5f), 0.5f},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.got, c.want, 1e-5f) << c.what;
  EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
  EXPECT_FALSE(Mathf::Approximately(1.0f, 1.001f));
  EXPECT_TRUE(Mathf::Approximately(0.0f, 0.0f));
}

TEST(Mathf, SmoothDampApproachesWithoutOvershoot) {
  // v carries the speed from one call to the next, so the same variable is passed on every step.
  float v = 0, x = 0;
  float prev = x;
  // 200 steps of 1/60 cover about 3.3 seconds, many times the smoothing time of 0.3, so x must
  // have settled by the end.
  for (int i = 0; i < 200; ++i) {
    x = Mathf::SmoothDamp(x, 10, v, 0.3f, 1.0f / 60);
    EXPECT_LE(x, 10.0f + 1e-4f);
    EXPECT_GE(x, prev - 1e-5f);
    prev = x;
  }
  EXPECT_NEAR(x, 10, 0.01f);
  // Max speed caps the step.
  v = 0;
  // A speed limit of 5 over a step of 0.1 allows a move of at most 0.5, however far away the
  // target is.
  float y = Mathf::SmoothDamp(0, 100, v, 0.1f, 0.1f, 5);
  EXPECT_LE(y, 0.5f + 1e-4f);
}

TEST(ValueTypes, ColorRectVectors) {
  // 0.5 * 255 is 127.5, which is expected to round up to 128.
  EXPECT_EQ(Color32(Color(1, 0.5f, 0, 1)), Color32(255, 128, 0, 255));
  EXPECT_TRUE(Color::Lerp(Color::black(), Color::white(), 0.5f) == Color(0.5f, 0.5f, 0.5f, 1));
  Rect r(0, 0, 10, 5);
  EXPECT_TRUE(r.Contains({0, 0}));
  EXPECT_FALSE(r.Contains({10, 5}));  // max edges are outside
  EXPECT_TRUE(r.Overlaps(Rect(9, 4, 5, 5)));
  // Rectangles that only share an edge do not overlap.
  EXPECT_FALSE(r.Overlaps(Rect(10, 0, 5, 5)));
  EXPECT_NEAR(Vector3::Angle(Vector3::forward(), Vector3::right()), 90, 1e-4f);
  // The sign depends on the axis: seen about up, the turn from forward to right is positive.
  EXPECT_NEAR(Vector3::SignedAngle(Vector3::forward(), Vector3::right(), Vector3::up()), 90, 1e-4f);
  // A zero vector has no direction and must stay zero instead of dividing by its length.
  EXPECT_EQ(Vector3(0, 0, 0).normalized(), Vector3::zero());
  EXPECT_EQ(Vector3(1.5f, 2, 3).ToString(), "(1.5, 2.0, 3.0)");
  ExpectNear(Vector3::Cross(Vector3::right(), Vector3::up()), Vector3::forward());
}

}  // namespace
}  // namespace engine
