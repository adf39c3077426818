// The fish field's effect components at 45 frames per second: the spin rate in both axis modes,
// the timed self-destruction, the speech bubble's show-pop-destroy timeline at z -5, and the
// sorting order given once to the renderers below an object; the models' text colour and path
// tweens.

#include "fish/field/fish_effects.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/core/lua/core_lua.h"
#include "engine/core/transform.h"
#include "engine/lua/bind.h"
#include "engine/lua/vm.h"
#include "engine/ui/text.h"
#include "fish/field/fish_model.h"
#include "fish/field/fish_model_lua.h"
#include "fish/field/fish_tweens.h"

namespace fish {
namespace {

using engine::SceneObject;
// Time moves only in whole frames of this length, about 22.2 ms, so an event can be seen no finer
// than that. The timing checks below add one or two frames to their tolerance for this reason.
constexpr double kFrame = 1.0 / 45.0;

// Each test gets a fresh runtime with its own clock, and Now() reads that simulated clock, so a
// slow machine cannot change a measured time.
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
    // The 30 degree tilt about x moves both the forward and the up axis away from the world axes.
    // Without it, a turn about a world axis would pass this test too.
    o->transform()->set_eulerAngles({30, 0, 0});  // the turn is about the object's own axes
    const engine::Quaternion start = o->transform()->rotation();
    const engine::Vector3 ownAxis = o->transform()->TransformDirection(c.axis);
    auto* r = o->AddComponent<EF_AutoRotate>();
    r->FeichuanAni = c.up;
    rt.Step();
    // One frame turns 10 / 45 = 0.222 degrees. The 44 frames that follow complete one second, so
    // the second check expects the full 10 degrees.
    EXPECT_NEAR(engine::Quaternion::Angle(start, o->transform()->rotation()), 10.0 / 45.0, 5e-3) << c.up;  // about 0.22
    rt.Step(44);
    EXPECT_NEAR(engine::Quaternion::Angle(start, o->transform()->rotation()), 10.0, 1e-2) << c.up;
    // A turn leaves its own axis where it was, so comparing the axis before and after shows which
    // axis was used; the angles alone could not.
    const engine::Vector3 now = o->transform()->TransformDirection(c.axis);
    EXPECT_NEAR(engine::Vector3::Distance(now, ownAxis), 0, 1e-4) << c.up;
  }
}

TEST_F(FishEffects, DestroySelfAfterItsDelayOrAtOnceByName) {
  auto* o = SceneObject::Create("Fx");
  o->AddComponent<EF_DstroySelf>();
  // The Ref turns false once the object is destroyed, so it can be polled after the raw pointer
  // has become invalid.
  engine::Ref<SceneObject> ref(o);
  const double t0 = Now();
  ASSERT_TRUE(rt.StepUntil([&] { return !ref; }, 200));
  // No delay is set on this component, so the one second measured here is its default.
  EXPECT_NEAR(Now() - t0, 1.0, kFrame + 1e-6);
  auto* n = SceneObject::Create("Fx2");
  // With a delay of 100 seconds the timer cannot fire within the two frames stepped here, so the
  // object can vanish only through the message.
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
  // The four second limit ends the loop even if the bubble is never destroyed; the check on ref
  // after the loop then fails instead of the test hanging.
  while (ref && Now() - t0 < 4) {
    rt.Step();
    // The step may have destroyed the bubble, so ref has to be tested again before o is touched.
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
    // The anchor moves after this frame's checks, so the next frame must already show the new x
    // and y. Its z of -7 must not reach the bubble, which stays at -5.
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
  // Only four frames of the one second show time have passed, so the bubble still exists and can
  // be read. The x of -1 is where the loop above left the anchor.
  rt.Step(3);
  EXPECT_EQ(b->transform()->position().x, -1);
  EXPECT_EQ(b->transform()->position().z, -5);
}

TEST_F(FishEffects, RendererLayerGivesOneOrderToActiveRenderersOnce) {
  auto* root = SceneObject::Create("Model");
  // The model is built while inactive, so the layer component does its work at SetActive(true),
  // when the children and LayerOrder are in place.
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
  // The value 2 differs from both the default 0 and the layer's 5, so an unwanted write of either
  // would show.
  offRenderer->sortingOrder = 2;
  hidden->SetActive(false);
  auto* layer = root->AddComponent<EF_SetMeshRendererLayer>();
  layer->LayerOrder = 5;
  root->SetActive(true);
  EXPECT_EQ(m1->sortingOrder, 5);
  EXPECT_EQ(m2->sortingOrder, 5);
  EXPECT_EQ(sk->sortingOrder, 5);
  EXPECT_EQ(offRenderer->sortingOrder, 2);
  // The two entries are m1 and m2. The renderer on the switched-off child is neither collected nor
  // changed.
  EXPECT_EQ(layer->meshRenderer.size(), 2u);
  EXPECT_EQ(layer->skinnmeshRenderer.size(), 1u);
  // A renderer added after activation keeps order 0 even after a frame, which shows that the
  // search is not repeated.
  auto* later = child("later", root)->AddComponent<engine::MeshRenderer>();
  rt.Step();
  EXPECT_EQ(later->sortingOrder, 0);
}

}  // namespace
}  // namespace fish

namespace fish {
namespace {

TEST_F(FishEffects, TextColourTweensToItsTargetInTime) {
  auto* o = SceneObject::Create("Label");
  auto* text = o->AddComponent<engine::ui::Text>();
  text->set_color({1, 1, 1, 1});
  TweenTextColor(text, {1, 0, 0, 0.5f}, 0.5f);
  const double t0 = Now();
  // Green runs from 1 to 0 and equals 0 exactly only at the end of the tween, so it marks the
  // finish.
  ASSERT_TRUE(rt.StepUntil([&] { return text->color().g == 0; }, 100));
  EXPECT_NEAR(Now() - t0, 0.5, kFrame + 1e-6);
  EXPECT_EQ(text->color().a, 0.5f);
  EXPECT_THROW(TweenTextColor(nullptr, {}, 1), std::invalid_argument);
}

TEST_F(FishEffects, PathMovesThroughItsPointAtAnEvenPaceAndCallsBack) {
  engine::lua::LuaVm vm;
  {
    engine::lua::Registry r(&vm);
    engine::core_lua::RegisterObjectLua(r);
    engine::core_lua::RegisterComponentLua(r);
    engine::core_lua::RegisterBehaviourLua(r);
    engine::core_lua::RegisterTransformLua(r);
    engine::core_lua::RegisterSceneObjectLua(r);
    RegisterFishModelLua(r);
  }
  auto* modelObj = SceneObject::Create("Model");
  modelObj->SetActive(false);
  auto* model = modelObj->AddComponent<FishModel2D>();
  auto* o = SceneObject::Create("Coin");
  o->transform()->set_position({0, 0, 7});
  vm.SetGlobal("model", engine::lua::Value(model));
  vm.SetGlobal("coin", engine::lua::Value(o->transform()));
  // The callback counts its calls instead of setting a flag, so a second call would make the test
  // for done == 1 false.
  ASSERT_NO_THROW(vm.DoString("done = 0 model:TweenPath(coin, 10, 0, 20, 0, 1, function() done = done + 1 end)"));
  // Straight through (10, 0, 0) to (20, 0, 0): even speed along x, z drawn to the path's plane.
  rt.Step();
  float last = o->transform()->position().x;
  auto calledOnce = [&] { return *vm.DoString("return done == 1")[0].get_if<bool>(); };
  for (int i = 0; i < 50 && !calledOnce(); ++i) {
    rt.Step();
    const float x = o->transform()->position().x;
    // The coin may not move backwards along x; the small margin only absorbs float rounding.
    EXPECT_GE(x, last - 1e-4f);
    last = x;
  }
  EXPECT_TRUE(calledOnce());
  EXPECT_NEAR(o->transform()->position().x, 20, 1e-4f);
  EXPECT_NEAR(o->transform()->position().z, 0, 1e-4f);
  // Half way in time is half way along the path (linear ease).
  o->transform()->set_position({0, 0, 0});
  TweenPathMove(o->transform(), 0, 10, 0, 20, 0.9f, nullptr);
  rt.StepSeconds(0.45);
  // The whole path is 20 units in 0.9 s, or about 0.49 units a frame, so a tolerance of 0.5 allows
  // roughly one frame of timing error.
  EXPECT_NEAR(o->transform()->position().y, 10, 0.5f);
  rt.StepSeconds(0.5);
  EXPECT_NEAR(o->transform()->position().y, 20, 1e-4f);
  // No transform, no callback: defined.
  EXPECT_THROW(vm.DoString("model:TweenPath(nil, 1, 1, 2, 2, 1, nil)"), engine::lua::LuaError);
  // A duration of zero is accepted, and two frames later the coin stands at the end point with x =
  // 2.
  EXPECT_NO_THROW(vm.DoString("model:TweenPath(coin, 1, 1, 2, 2, 0, nil)"));
  rt.Step(2);
  EXPECT_NEAR(o->transform()->position().x, 2, 1e-4f);
}

}  // namespace
}  // namespace fish
