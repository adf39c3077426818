/*
 * Checks components that write to materials, particles and lightmap settings, mostly by setting
 * their fields, stepping the runtime and reading the target back. The cases differ in where the
 * writes land: on a renderer's own material copy, on a material shared by its users, in a particle
 * system's live particles, or in the global lightmap list. Materials and textures are locals of
 * the tests, handed to the components by reference.
 */
#include <gtest/gtest.h>

#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/render/material_props.h"
#include "engine/ui/graphic.h"
#include "presentation/effects/surface_effects.h"

namespace presentation {
namespace {

using engine::SceneObject;
using engine::Vector3;
using engine::Vector4;
namespace render = engine::render;

// The curve is read at the game time in seconds, not at a share of the life, and the expected
// alpha is half its value. The linear curve from 0 to 1 over 2 s gives 0.5 at 1 s, hence 0.25.
// Counting from the object's start at 0.1 s would give 0.225, outside the tolerance.
TEST(BaseMaterial, TintFollowsTheCurveOfGameTimeAndTheObjectEndsAfterItsLife) {
  struct Case {
    engine::AnimationCurve curve;
    float alphaAt1s;
  } cases[] = {{engine::AnimationCurve::Constant(0, 2, 1), 0.5f}, {engine::AnimationCurve::Linear(0, 0, 2, 1), 0.25f}};
  for (const Case& c : cases) {
    engine::TestRuntime rt(0.1);
    engine::res::Material shared;
    auto* o = SceneObject::Create("fx");
    o->AddComponent<engine::MeshRenderer>()->sharedMaterial = engine::Ref<engine::res::Material>(&shared);
    auto* b = o->AddComponent<BaseMaterial>();
    b->alphaCurve = c.curve;
    b->life = 1.5f;
    b->UVSpeed = {1, 0};
    engine::Ref<SceneObject> ref(o);
    rt.Step(10);  // game time 1 s
    engine::res::Material* m = o->GetComponent<engine::MeshRenderer>()->material();
    EXPECT_NEAR(render::GetVector(*m, "_TintColor").w, c.alphaAt1s, 1e-4f);
    EXPECT_NEAR(render::GetVector(*m, "_MainTex_ST").z, 1.0f, 1e-4f);  // scrolled 1 unit per second
    EXPECT_FALSE(render::HasProperty(shared, "_TintColor"));           // the renderer's own copy
    // Frame 14 is at 1.4 s, before the end. The object started at 0.1 s, so its 1.5 s are over at
    // 1.6 s, in frame 16.
    rt.Step(4);
    EXPECT_TRUE(ref);
    rt.Step(2);
    EXPECT_FALSE(ref);  // 1.5 s after its start
  }
}

// Rates are the sprite's rectangle (x, y, width, height) divided by the texture size: 128 / 256 =
// 0.5 and 64 / 256 = 0.25 for the size, 64 / 256 = 0.25 and 32 / 256 = 0.125 for the offset.
// Without a sprite the whole texture counts, giving 1, 1, 0, 0.
TEST(SetFlowTexMaterial, RatesFromTheSpriteAndPropertiesOnTheSharedMaterial) {
  struct Case {
    bool sprite;
    const char* line;
  } cases[] = {{true, " widthRate0.5, heightRate0.25， xOffsetRate0.25， yOffsetRate0.125"},
               {false, " widthRate1, heightRate1， xOffsetRate0， yOffsetRate0"}};
  for (const Case& c : cases) {
    engine::TestRuntime rt;
    engine::res::Material shared;
    engine::res::Texture2D tex;
    tex.width = tex.height = 256;
    engine::res::Sprite sprite;
    sprite.texture = engine::Ref<engine::res::Texture2D>(&tex);
    float rect[4] = {64, 32, 128, 64};
    std::copy(rect, rect + 4, sprite.rect);
    auto* o = SceneObject::Create("img");
    auto* image = o->AddComponent<engine::ui::Image>();
    image->set_material(&shared);
    if (c.sprite) image->set_sprite(&sprite);
    o->AddComponent<SetFlowTexMaterial>();
    rt.Step();
    EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Info, c.line)) << c.line;
    EXPECT_EQ(render::GetFloat(shared, "_WidthRate"), c.sprite ? 0.5f : 1.0f);
    EXPECT_EQ(render::GetFloat(shared, "_MoveSpeed"), 2.0f);
    EXPECT_EQ(render::GetFloat(shared, "_ClipSoftX"), 10.0f);
    EXPECT_EQ(render::GetVector(shared, "_Tiling"), Vector4(1, 1, 0, 0));
  }
}

// The new velocity is position x unit axis times strength, plus the old velocity's part along the
// axis. In the second case the axis (0, 0, 3) is normalised, so position 2 and strength 2 give -4
// in y; the 2 along z stays and the 5 along x is dropped.
TEST(Vortex, SwirlsLiveParticlesAboutItsAxis) {
  struct Case {
    float strength;
    Vector3 direction, position, velocity;
    bool useCurve;
    Vector3 after;
  } cases[] = {
      {1, {0, 0, 1}, {1, 0, 0}, {0, 0, 2}, false, {0, -1, 2}},
      {2, {0, 0, 3}, {2, 0, 0}, {5, 0, 2}, false, {0, -4, 2}},  // the radial part goes
      {2, {0, 0, 1}, {2, 0, 0}, {0, 0, 0}, true, {0, -2, 0}},   // curve 0.5 at half its life
      {0, {0, 0, 1}, {1, 0, 0}, {3, 0, 0}, false, {3, 0, 0}},   // strength 0: untouched
      {1, {0, 0, 1}, {0, 0, 0}, {0, 0, 0}, false, {0, 0, 0}},   // at the origin: untouched, no NaN
      {1, {0, 0, 0}, {1, 0, 0}, {3, 0, 0}, false, {3, 0, 0}},   // no axis: untouched
  };
  for (const Case& c : cases) {
    // The tiny frame keeps the particle from moving or ageing noticeably, so the results can be
    // compared with the starting position.
    engine::TestRuntime rt(0.001);
    auto* o = SceneObject::Create("ps");
    auto* ps = o->AddComponent<engine::ParticleSystem>();
    // 5 s left of 10 puts the particle at half its life, where the linear curve gives 0.5.
    ps->Emit({c.position, c.velocity, 5, 10});
    auto* v = o->AddComponent<Vortex>();
    v->strength = c.strength;
    v->direction = c.direction;
    v->useCurve = c.useCurve;
    v->vortexOverLifetime = engine::AnimationCurve::Linear(0, 0, 1, 1);
    rt.Step();
    std::vector<engine::Particle> out(1);
    ASSERT_EQ(ps->GetParticles(out), 1);
    EXPECT_LT((out[0].velocity - c.after).magnitude(), 2e-2f) << out[0].velocity.ToString();
  }
  // Nothing happens while the system does not play.
  engine::TestRuntime rt;
  auto* o = SceneObject::Create("ps");
  auto* ps = o->AddComponent<engine::ParticleSystem>();
  // The particle is emitted after the stop, so there is a live one that the component could have
  // changed.
  ps->Stop();
  ps->Emit({{1, 0, 0}, {0, 0, 0}, 5, 5});
  o->AddComponent<Vortex>();
  rt.Step();
  std::vector<engine::Particle> out(1);
  ps->GetParticles(out);
  EXPECT_TRUE(out[0].velocity == Vector3());
}

TEST(TemplateLightmapData, AppendsItsLightmapsAndShiftsTheIndices) {
  engine::TestRuntime rt;
  engine::res::Texture2D scene0, scene1, own0, own1, probeTex;
  auto& list = render::LightmapSettings::lightmaps();
  list = {{engine::Ref<engine::res::Texture>(&scene0)}, {engine::Ref<engine::res::Texture>(&scene1)}};
  auto* o = SceneObject::Create("tpl");
  auto* r = o->AddComponent<engine::MeshRenderer>();
  auto* probe1 = SceneObject::Create("p1")->AddComponent<render::ReflectionProbe>();
  auto* probe2 = SceneObject::Create("p2")->AddComponent<render::ReflectionProbe>();
  auto* t = o->AddComponent<TemplateLightmapData>();
  // The second entry has no renderer and must be passed over without disturbing the first.
  t->m_RendererInfo = {{engine::Ref<engine::Renderer>(r), 1, {0.5f, 0.5f, 0, 0.5f}}, {{}, 0, {}}};
  t->m_Lightmaps = {engine::Ref<engine::res::Texture>(&own0), engine::Ref<engine::res::Texture>(&own1)};
  // One texture for two probes: the second keeps what it had.
  t->m_RPComponent = {engine::Ref<render::ReflectionProbe>(probe1), engine::Ref<render::ReflectionProbe>(probe2)};
  t->m_RPmaps = {engine::Ref<engine::res::Texture>(&probeTex)};
  rt.Step();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[3].lightmapColor.get(), &own1);
  // The scene already had two lightmaps, so the template's index 1 becomes 2 + 1 = 3.
  EXPECT_EQ(r->lightmapIndex, 3);
  EXPECT_EQ(r->lightmapScaleOffset, Vector4(0.5f, 0.5f, 0, 0.5f));
  EXPECT_EQ(probe1->bakedTexture.get(), &probeTex);
  EXPECT_EQ(probe2->bakedTexture.get(), nullptr);
  // The list is global and its entries refer to textures local to this test, so it is emptied
  // before they go.
  list.clear();
}

}  // namespace
}  // namespace presentation
