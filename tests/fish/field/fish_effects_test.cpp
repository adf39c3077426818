// The fish field's effect components at 45 frames per second: the spin rate in both axis modes,
// the timed self-destruction, the speech bubble's show-pop-destroy timeline at z -5, and the
// sorting order given once to the renderers below an object.

#include "fish/field/fish_effects.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/core/transform.h"

namespace fish {
namespace {

using engine::SceneObject;
constexpr double kFrame = 1.0 / 45.0;

struct FishEffects : ::testing::Test {
  engine::TestRuntime rt{kFrame};
  double Now() { return rt.time().timeAsDouble(); }
};

TEST_F(FishEffects, AutoRotateTurnsTenDegreesASecondAboutTheChosenAxis) {
  struct Case {
    bool up;
    engine::Vector3 axis;  // the axis that keeps its direction
  };
  for (const Case& c : {Case{false, engine::Vector3::forward()}, Case{true, engine::Vector3::up()}}) {
    auto* o = SceneObject::Create("Spin");
    o->transform()->set_eulerAngles({30, 0, 0});  // the turn is about the object's own axes
    const engine::Quaternion start = o->transform()->rotation();
    const engine::Vector3 ownAxis = o->transform()->TransformDirection(c.axis);
    auto* r = o->AddComponent<EF_AutoRotate>();
    r->FeichuanAni = c.up;
    rt.Step();
    EXPECT_NEAR(engine::Quaternion::Angle(start, o->transform()->rotation()), 10.0 / 45.0, 5e-3) << c.up;  // about 0.22
    rt.Step(44);
    EXPECT_NEAR(engine::Quaternion::Angle(start, o->transform()->rotation()), 10.0, 1e-2) << c.up;
    const engine::Vector3 now = o->transform()->TransformDirection(c.axis);
    EXPECT_NEAR(engine::Vector3::Distance(now, ownAxis), 0, 1e-4) << c.up;
  }
}

TEST_F(FishEffects, DestroySelfAfterItsDelayOrAtOnceByName) {
  auto* o = SceneObject::Create("Fx");
  o->AddComponent<EF_DstroySelf>();
  engine::Ref<SceneObject> ref(o);
  const double t0 = Now();
  ASSERT_TRUE(rt.StepUntil([&] { return !ref; }, 200));
  EXPECT_NEAR(Now() - t0, 1.0, kFrame + 1e-6);
  auto* n = SceneObject::Create("Fx2");
  n->AddComponent<EF_DstroySelf>()->delay = 100;
  engine::Ref<SceneObject> nref(n);
  rt.Step();
  n->SendMessage("DestroyNow");
  rt.Step();
  EXPECT_FALSE(nref);
}

TEST_F(FishEffects, BubbleShowsThenPopsAndFollowsTheAnchorAtMinusFive) {
  auto* anchor = SceneObject::Create("Anchor");
  anchor->transform()->set_position({3, 4, 99});
  auto* o = SceneObject::Create("Bubble");
  auto* talk = o->AddComponent<EF_FishTalk>();
  talk->fishParent = anchor->transform();
  talk->time = 2;
  engine::Ref<SceneObject> ref(o);
  const double t0 = Now();
  float peak = 1;
  double grownAt = 0;
  while (ref && Now() - t0 < 4) {
    rt.Step();
    if (!ref) break;
    const double t = Now() - t0;
    const float s = o->transform()->localScale().x;
    EXPECT_EQ(o->transform()->position().z, -5);
    if (t < 2 - 1e-6) {
      EXPECT_EQ(s, 1) << t;
      EXPECT_EQ(o->transform()->position().x, anchor->transform()->position().x);
      EXPECT_EQ(o->transform()->position().y, anchor->transform()->position().y);
    }
    if (s > peak) {
      peak = s;
      grownAt = t;
    }
    if (t > 1) anchor->transform()->set_position({-1, 2, -7});
  }
  EXPECT_FALSE(ref);
  EXPECT_NEAR(Now() - t0, 2.6, 2 * kFrame + 1e-6);
  EXPECT_NEAR(peak, 1.2f, 1e-3f);
  EXPECT_NEAR(grownAt, 2.3, 2 * kFrame + 1e-6);
  // The anchor gone: the bubble stays where it last was until it pops.
  auto* b = SceneObject::Create("Bubble2");
  auto* t2 = b->AddComponent<EF_FishTalk>();
  t2->fishParent = anchor->transform();
  t2->time = 1;
  rt.Step();
  engine::Object::Destroy(anchor);
  rt.Step(3);
  EXPECT_EQ(b->transform()->position().x, -1);
  EXPECT_EQ(b->transform()->position().z, -5);
}

TEST_F(FishEffects, RendererLayerGivesOneOrderToActiveRenderersOnce) {
  auto* root = SceneObject::Create("Model");
  root->SetActive(false);
  auto child = [&](const char* name, SceneObject* parent) {
    auto* c = SceneObject::Create(name);
    c->transform()->SetParent(parent->transform(), false);
    return c;
  };
  auto* m1 = root->AddComponent<engine::MeshRenderer>();
  auto* m2 = child("a", root)->AddComponent<engine::MeshRenderer>();
  auto* sk = child("b", child("deep", root))->AddComponent<engine::SkinnedMeshRenderer>();
  auto* hidden = child("off", root);
  auto* offRenderer = hidden->AddComponent<engine::MeshRenderer>();
  offRenderer->sortingOrder = 2;
  hidden->SetActive(false);
  auto* layer = root->AddComponent<EF_SetMeshRendererLayer>();
  layer->LayerOrder = 5;
  root->SetActive(true);
  EXPECT_EQ(m1->sortingOrder, 5);
  EXPECT_EQ(m2->sortingOrder, 5);
  EXPECT_EQ(sk->sortingOrder, 5);
  EXPECT_EQ(offRenderer->sortingOrder, 2);
  EXPECT_EQ(layer->meshRenderer.size(), 2u);
  EXPECT_EQ(layer->skinnmeshRenderer.size(), 1u);
  auto* later = child("later", root)->AddComponent<engine::MeshRenderer>();
  rt.Step();
  EXPECT_EQ(later->sortingOrder, 0);
}

}  // namespace
}  // namespace fish
