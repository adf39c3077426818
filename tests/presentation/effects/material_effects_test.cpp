/*
 * Runs a flip-book component and a material switcher on mesh renderers and reads the results from
 * the materials. The flip-book tests follow its frame counter through stepped time, while the
 * switcher acts directly on the call.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/render/material_props.h"
#include "engine/render/renderer.h"
#include "presentation/effects/material_effects.h"

namespace presentation {
namespace {

using engine::SceneObject;

TEST(FlipBook, PlaysFromTheSecondRowAndEndsAfterOnePass) {
  struct Case {
    bool once;
    std::vector<int> frames;
    bool endsHidden;
  } cases[] = {{true, {2, 3, 0, 1}, true}, {false, {2, 3, 0, 1, 2, 3, 0, 1}, false}};
  for (const Case& c : cases) {
    engine::TestRuntime rt(0.1);
    engine::res::Material shared;
    auto* o = SceneObject::Create("trail");
    auto* r = o->AddComponent<engine::MeshRenderer>();
    r->sharedMaterial = engine::Ref<engine::res::Material>(&shared);
    // The object is inactive while the component is added and configured, so it is first enabled
    // with these settings and not with its defaults.
    o->SetActive(false);
    auto* f = o->AddComponent<AnimateTiledTextureOnTrail>();
    f->_playOnce = c.once;
    f->_disableUponCompletion = true;
    f->_enableEvents = true;
    o->SetActive(true);
    int ended = 0;
    f->RegisterCallback([&] { ++ended; });
    std::vector<int> seen;
    f->Play();
    // _index runs one ahead of the frame on show, so 3 means that frame 2 is visible.
    seen.push_back(f->_index - 1);
    for (int i = 0; i < 20 && seen.size() < c.frames.size(); ++i) {
      const int before = f->_index;
      rt.Step();
      if (f->_index != before && f->_isPlaying) seen.push_back(f->_index - 1);
    }
    EXPECT_EQ(seen, c.frames);
    // Gives the last frame time to run out. One pass then reports its end once and hides the
    // renderer; the looping case does neither, although the same flags are set.
    rt.Step(3);
    EXPECT_EQ(ended, c.once ? 1 : 0);
    EXPECT_EQ(!r->enabled, c.endsHidden);
    const engine::Vector4 st = engine::render::GetVector(shared, "_MainTex_ST");
    EXPECT_FLOAT_EQ(st.x, 0.5f);
    // Removed at once, because this runtime takes no further step and the renderer still refers to
    // the local material.
    engine::Object::DestroyImmediate(o);
  }
}

TEST(FlipBook, FrameOffsetsAndAZeroRateHoldsTheFrame) {
  engine::TestRuntime rt(0.1);
  auto* o = SceneObject::Create("trail");
  o->AddComponent<engine::MeshRenderer>();
  auto* f = o->AddComponent<AnimateTiledTextureOnTrail>();
  struct Case {
    int i;
    float x, y;
  } cases[] = {{0, 0, 0}, {1, 0.5f, 0}, {2, 0, 0.5f}, {3, 0.5f, 0.5f}};
  // Two columns and two rows give steps of 0.5: frame 3 is column 1, row 1, hence (0.5, 0.5).
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(f->FrameOffset(c.i).x, c.x) << c.i;
    EXPECT_FLOAT_EQ(f->FrameOffset(c.i).y, c.y) << c.i;
  }
  f->_framesPerSecond = 0;
  f->Play();
  rt.Step(5);
  EXPECT_EQ(f->_index, 3);  // shown frame 2 and holds
  f->_framesPerSecond = 10;
  // Two frames of 0.1 s at 10 per second are too few to go round the four-frame cycle and land on
  // 3 again.
  rt.Step(2);
  EXPECT_NE(f->_index, 3);  // moving again
}

TEST(ChangeMaterials, CopiesPropertiesOnlyForAnIndexInTheList) {
  engine::TestRuntime rt;
  engine::res::Material a;
  a.shader = "other";
  engine::render::SetFloat(a, "_Glow", 3);
  auto* o = SceneObject::Create("fish");
  auto* r = o->AddComponent<engine::MeshRenderer>();
  auto* c = o->AddComponent<ChangeMaterials>();
  c->Materials = {engine::Ref<engine::res::Material>(&a)};
  // Index 1 is one past the single entry and -1 lies below the list; both must leave the
  // renderer's material as it was.
  for (int bad : {1, -1}) {
    c->SetMaterial(bad);
    EXPECT_FALSE(engine::render::HasProperty(*r->material(), "_Glow")) << bad;
  }
  c->SetMaterial(0);
  EXPECT_FLOAT_EQ(engine::render::GetFloat(*r->material(), "_Glow"), 3);
  // Properties are copied over, but the renderer's material keeps its own shader.
  EXPECT_NE(r->material()->shader, "other");
}

}  // namespace
}  // namespace presentation
