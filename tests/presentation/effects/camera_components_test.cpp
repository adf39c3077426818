/*
 * Builds scenes with cameras, runs whole frames and checks what two camera-driven components leave
 * behind: a mirrored camera with its texture, and command buffers attached to the cameras. The
 * mirror tests share one fixture that sets up screen, shaders, main camera and mirror, with flags
 * to leave out one part. Buffers are read back from the camera by event, so a leftover or doubled
 * buffer shows up as a wrong count.
 */
#include <gtest/gtest.h>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/render/camera.h"
#include "engine/render/material_props.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "presentation/effects/camera_components.h"

namespace presentation {
namespace {

using engine::Camera;
using engine::CameraEvent;
using engine::SceneObject;
using engine::Vector3;
namespace render = engine::render;

// A main camera 5 units above a mirror at the origin, pitched down by 30 degrees. The flags drop
// the camera's tag, drop the shader's texture property or turn the blur on. The shader registry is
// global, so the destructor clears it for the next scene.
struct MirrorScene {
  explicit MirrorScene(bool tagged = true, bool property = true, bool blur = false) {
    rt.screen().SetResolution(1920, 1080);
    engine::Shader::Register({"Hidden/KawaseBlur", true, {}});
    engine::Shader::Register({"Mirror", true, property ? std::vector<std::string>{"_ReflectionTex"} : std::vector<std::string>{}});
    auto* c = SceneObject::Create("Main");
    if (tagged) c->set_tag("MainCamera");
    c->transform()->set_position({0, 5, 0});
    c->transform()->set_eulerAngles({30, 0, 0});
    cam = c->AddComponent<Camera>();
    material.shader = "Mirror";
    auto* m = SceneObject::Create("Mirror");
    m->AddComponent<engine::MeshRenderer>()->sharedMaterial = engine::Ref<engine::res::Material>(&material);
    mirror = m->AddComponent<PlanarReflection>();
    mirror->_blurOn = blur;
    mirror->_downsample = 2;
  }
  ~MirrorScene() { engine::Shader::Clear(); }
  engine::TestRuntime rt;
  engine::res::Material material;
  Camera* cam = nullptr;
  PlanarReflection* mirror = nullptr;
};

TEST(PlanarReflection, RendersTheMainCameraMirroredIntoTheMaterial) {
  MirrorScene s;
  s.rt.Step();
  Camera* r = s.mirror->_reflectionCamera.get();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->sceneObject()->name(), "MirrorReflectionMain");
  // A disabled camera is not drawn on its own, so the single render counted below is the one the
  // mirror asks for.
  EXPECT_FALSE(r->enabled());
  EXPECT_EQ(r->renderCount(), 1);
  // The plane y = 0 lifted by the clip offset mirrors (0, 5, 0) to (0, -4.86, 0).
  EXPECT_TRUE(r->transform()->position() == Vector3(0, -4.86f, 0)) << r->transform()->position().ToString();
  // The pitch of 30 degrees is mirrored to -30, which reads back as 330.
  EXPECT_NEAR(r->transform()->eulerAngles().x, 330, 1e-3f);
  ASSERT_NE(r->targetTexture.get(), nullptr);
  // The 1920 x 1080 screen divided by the downsample of 2.
  EXPECT_EQ(r->targetTexture->width, 960);
  EXPECT_EQ(r->targetTexture->height, 540);
  EXPECT_EQ(render::GetTexture(s.material, "_ReflectionTex"), r->targetTexture->name());
  // A reflection reverses the triangle winding. The flag is global, so it has to be false again
  // after the mirrored render, or later cameras would cull the wrong faces.
  EXPECT_FALSE(render::RenderState::invertCulling);
  s.rt.Step();
  EXPECT_EQ(r->renderCount(), 2);  // once per frame of the main camera, the same camera
}

TEST(PlanarReflection, FaultsAndOtherCameras) {
  struct Case {
    bool tagged, property, shader;
    const char* error;
  } cases[] = {{false, true, true, nullptr},
               {true, false, true, "Shader中缺少_ReflectionTex属性"},
               {true, true, false, "缺少Hidden/KawaseBlur Shader"}};
  for (const Case& c : cases) {
    MirrorScene s(c.tagged, c.property);
    // The registry is cleared as a whole, so the mirror's own shader is put back and just the blur
    // shader stays absent. This happens before the first step, and the error is expected even
    // though the blur is off.
    if (!c.shader) {
      engine::Shader::Clear();
      engine::Shader::Register({"Mirror", true, {"_ReflectionTex"}});
    }
    s.rt.Step();
    if (!c.tagged) {
      EXPECT_EQ(s.mirror->_reflectionCamera.get(), nullptr);
    }
    if (c.error) {
      EXPECT_TRUE(s.rt.log().Contains(engine::LogLevel::Error, c.error)) << c.error;
    }
  }
}

TEST(PlanarReflection, BlurBufferOnTheCameraRebuiltAfterAChangeAndRemovedWithTheMirror) {
  MirrorScene s(true, true, true);
  s.rt.Step();
  const auto& buffers = s.cam->GetCommandBuffers(CameraEvent::BeforeForwardOpaque);
  ASSERT_EQ(buffers.size(), 1u);
  EXPECT_EQ(buffers[0]->name, "Blur Reflection Texture");
  EXPECT_EQ(buffers[0]->commands[0].width, 480);  // the 960 x 540 texture halved again
  const size_t passes2 = buffers[0]->commands.size();
  // A frame without a change must keep the one buffer and not add a second.
  s.rt.Step();
  EXPECT_EQ(s.cam->GetCommandBuffers(CameraEvent::BeforeForwardOpaque).size(), 1u);
  s.mirror->_blurIterations = 3;
  s.rt.Step(2);
  ASSERT_EQ(s.cam->GetCommandBuffers(CameraEvent::BeforeForwardOpaque).size(), 1u);
  // One more iteration adds three commands: an offset and two blits. The count of 1 above shows
  // that the old buffer was replaced, not joined by the new one.
  EXPECT_EQ(s.cam->GetCommandBuffers(CameraEvent::BeforeForwardOpaque)[0]->commands.size(), passes2 + 3);
  // With the blur on, the material samples the blurred result instead of the raw reflection
  // texture.
  EXPECT_NE(render::GetTexture(s.material, "_ReflectionTex"), s.mirror->_reflectionCamera->targetTexture->name());
  // Just the component goes; the main camera lives on, so the buffer has to be taken off it.
  engine::Object::Destroy(s.mirror);
  s.rt.Step();
  EXPECT_TRUE(s.cam->GetCommandBuffers(CameraEvent::BeforeForwardOpaque).empty());
}

TEST(CommandBufferBlurRefraction, OneGrabBufferPerCameraUntilEnabledOrDisabled) {
  engine::TestRuntime rt;
  rt.screen().SetResolution(800, 600);
  auto* a = SceneObject::Create("A")->AddComponent<Camera>();
  auto* b = SceneObject::Create("B")->AddComponent<Camera>();
  auto* o = SceneObject::Create("glass");
  o->AddComponent<engine::MeshRenderer>();
  auto* g = o->AddComponent<CommandBufferBlurRefraction>();
  g->m_BlurShader = "Refraction";
  rt.Step(2);
  for (Camera* c : {a, b}) {
    const auto& list = c->GetCommandBuffers(CameraEvent::AfterSkybox);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->name, "Grab screen and blur");
    EXPECT_EQ(list[0]->commands[0].width, 800);
  }
  ASSERT_NE(g->m_Material(), nullptr);
  // Disabling acts at once, without a frame: the buffers leave the cameras and the material is
  // dropped. Enabling needs the next frame to attach them again.
  g->set_enabled(false);
  EXPECT_TRUE(a->GetCommandBuffers(CameraEvent::AfterSkybox).empty());
  EXPECT_EQ(g->m_Material(), nullptr);
  g->set_enabled(true);
  rt.Step();
  EXPECT_EQ(a->GetCommandBuffers(CameraEvent::AfterSkybox).size(), 1u);
  // A camera that does not draw the object's layer gives it no buffer.
  b->cullingMask = 0;
  // The second camera already has a buffer from the earlier frames. Switching off and on removes
  // it, so the next frame decides afresh with the new culling mask.
  g->set_enabled(false);
  g->set_enabled(true);
  rt.Step();
  EXPECT_TRUE(b->GetCommandBuffers(CameraEvent::AfterSkybox).empty());
}

}  // namespace
}  // namespace presentation
