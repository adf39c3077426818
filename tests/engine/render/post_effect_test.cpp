/*
 * Runs a camera effect on a runtime with a fixed frame length and checks its lifetime and the
 * values it passes to its material. Each effect counts from its own start and ends by itself,
 * which the tests observe through handles that turn false.
 */
#include <gtest/gtest.h>

#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/render/material_props.h"
#include "engine/render/post_effect.h"

namespace engine {
namespace {

TEST(RipperPostEffect, TwoRipplesEachLiveHalfASecondOfFrameTime) {
  TestRuntime rt(0.05);
  auto* cam = SceneObject::Create("Main Camera");
  cam->AddComponent<Camera>();
  auto* first = cam->AddComponent<RipperPostEffect>();
  first->shader = "Ripple";
  first->startPos = {0.5f, 0.5f, 0, 0};
  rt.Step(4);  // 0.2 s
  auto* second = cam->AddComponent<RipperPostEffect>();
  second->shader = "Ripple";
  Ref<RipperPostEffect> a(first), b(second);
  int frames = 4;
  while (a) {
    rt.Step();
    ++frames;
  }
  EXPECT_EQ(frames, 10);  // 10 frames of 0.05 s
  EXPECT_TRUE(b);
  frames = 0;
  // The second effect was added after frame 4 and has lived 6 frames when the first ends at frame
  // 10, so 4 of its 10 remain.
  while (b) {
    rt.Step();
    ++frames;
  }
  EXPECT_EQ(frames, 4);  // the rest of its own 0.5 s
}

TEST(RipperPostEffect, HandsItsValuesToItsMaterialOnEachRenderedImage) {
  TestRuntime rt(0.1);
  auto* cam = SceneObject::Create("Main Camera");
  cam->AddComponent<Camera>();
  auto* r = cam->AddComponent<RipperPostEffect>();
  r->startPos = {0.25f, 0.75f, 0, 0};
  rt.Step();
  EXPECT_EQ(r->_Material(), nullptr);  // no shader: the image passes unchanged
  EXPECT_EQ(r->imagesDrawn(), 0);
  r->shader = "Ripple";
  rt.Step(2);
  res::Material* m = r->_Material();
  ASSERT_NE(m, nullptr);
  // The frame without a shader drew nothing, so only the two later frames count, although the
  // effect's time already ran during the first.
  EXPECT_EQ(r->imagesDrawn(), 2);
  EXPECT_FLOAT_EQ(render::GetFloat(*m, "_distanceFactor"), 200);
  EXPECT_FLOAT_EQ(render::GetFloat(*m, "_timeFactor"), -30);
  EXPECT_FLOAT_EQ(render::GetFloat(*m, "_totalFactor"), 10);
  EXPECT_FLOAT_EQ(render::GetFloat(*m, "_waveWidth"), 0.04f);
  // Started in frame 1 (time 0), rendered last in frame 3 (time 0.2): 0.2 s * 0.2.
  EXPECT_NEAR(render::GetFloat(*m, "_curWaveDis"), 0.04f, 1e-5);
  EXPECT_FLOAT_EQ(render::GetVector(*m, "_startPos").y, 0.75f);
}

}  // namespace
}  // namespace engine
