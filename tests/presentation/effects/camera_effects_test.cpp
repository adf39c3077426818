/*
 * Checks the pure building blocks of the camera effects without a scene: the reflection matrix is
 * applied to points, and the two blur builders are compared with the commands they should record.
 * Order matters in those lists, since each blit reads what an earlier one wrote.
 */
#include <gtest/gtest.h>

#include "engine/math/vector3.h"
#include "presentation/effects/camera_effects.h"

namespace presentation {
namespace {

using engine::RenderCommand;
using K = engine::RenderCommand::Kind;

// Multiplies with w = 1, so the fourth column acts as the translation. The bottom row is not used
// here, which is why the test checks m[3][3] separately.
engine::Vector3 Apply(const engine::Matrix4x4& m, engine::Vector3 p) {
  const float v[4] = {p.x, p.y, p.z, 1};
  float o[3] = {0, 0, 0};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) o[r] += m.m[r][c] * v[c];
  return {o[0], o[1], o[2]};
}

// A plane is its normal and an offset d, and a point moves by twice its signed distance. For y = 3
// and d = -1 the distance is 2, so y becomes 3 - 4 = -1.
TEST(CameraEffects, ReflectionMatrixMirrorsAboutThePlane) {
  struct Case {
    engine::Vector4 plane;
    engine::Vector3 in, out;
  } cases[] = {
      {{0, 1, 0, 0}, {1, 2, 3}, {1, -2, 3}},
      {{0, 1, 0, -1}, {1, 3, 3}, {1, -1, 3}},  // the plane y = 1
      {{1, 0, 0, 0.5f}, {1, 0, 0}, {-2, 0, 0}},  // the plane x = -0.5
  };
  for (const Case& c : cases) {
    const engine::Vector3 got = Apply(CalculateReflectionMatrix(c.plane), c.in);
    EXPECT_FLOAT_EQ(got.x, c.out.x);
    EXPECT_FLOAT_EQ(got.y, c.out.y);
    EXPECT_FLOAT_EQ(got.z, c.out.z);
  }
  EXPECT_EQ(CalculateReflectionMatrix({0, 1, 0, 0}).m[3][3], 1);
}

TEST(CameraEffects, ReflectionBlurCommandList) {
  auto b = BuildReflectionBlur(1925, 1080, 2, 2, 1);
  EXPECT_EQ(b->name, "Blur Reflection Texture");
  // 1925 / 2 = 962.5 rounds to the even 962.
  const std::vector<RenderCommand> want = {
      {K::GetTemporaryRT, "_Temp1", "", 962, 540, {}},
      {K::GetTemporaryRT, "_Temp2", "", 962, 540, {}},
      {K::Blit, "source", "_Temp1", 0, 0, {0}},
      {K::SetGlobalFloat, "_Offset", "", 0, 0, {1}},
      {K::Blit, "_Temp1", "_Temp2", 0, 0, {1}},
      {K::Blit, "_Temp2", "_Temp1", 0, 0, {1}},
      {K::SetGlobalFloat, "_Offset", "", 0, 0, {1.5f}},
      {K::Blit, "_Temp1", "_Temp2", 0, 0, {1}},
      {K::Blit, "_Temp2", "_Temp1", 0, 0, {1}},
      {K::Blit, "_Temp1", "dest", 0, 0, {0}},
      {K::ReleaseTemporaryRT, "_Temp1", "", 0, 0, {}},
      {K::ReleaseTemporaryRT, "_Temp2", "", 0, 0, {}},
  };
  // Each of the two iterations goes from _Temp1 to _Temp2 and back, so the result always ends in
  // _Temp1, the one copied to dest. The offset grows from 1 to 1.5 between them.
  EXPECT_EQ(b->commands, want);
  EXPECT_THROW(BuildReflectionBlur(100, 100, 0, 2, 1), std::invalid_argument);
}

TEST(CameraEffects, GrabBlurCommandList) {
  auto b = BuildGrabBlur(1000, 500, 1000, 500);
  EXPECT_EQ(b->name, "Grab screen and blur");
  ASSERT_EQ(b->commands.size(), 15u);
  EXPECT_EQ(b->commands[3], (RenderCommand{K::GetTemporaryRT, "_Temp2", "", 500, 250, {}}));
  // Offsets are in units of the screen size: 2 / 1000 = 0.002 across here, and 4 / 500 = 0.008
  // down in the later pass.
  EXPECT_EQ(b->commands[6], (RenderCommand{K::SetGlobalVector, "offsets", "", 0, 0, {0.002f, 0, 0, 0}}));
  EXPECT_EQ(b->commands[12], (RenderCommand{K::SetGlobalVector, "offsets", "", 0, 0, {0, 0.008f, 0, 0}}));
  EXPECT_EQ(b->commands.back(), (RenderCommand{K::SetGlobalTexture, "_GrabBlurTexture", "_Temp1", 0, 0, {}}));
  EXPECT_THROW(BuildGrabBlur(10, 10, 0, 10), std::invalid_argument);
}

}  // namespace
}  // namespace presentation
