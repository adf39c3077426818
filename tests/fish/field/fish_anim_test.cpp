// The fish's animation requests on the animator as data, the legacy clip player and the hit
// hop: flags set for the clip's length, the boss effects, the one-frame waits, the 2D body and
// shadow, and requests that find nothing to animate.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "engine/core/lua/core_lua.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/core/transform.h"
#include "engine/lua/bind.h"
#include "engine/lua/vm.h"
#include "fish/field/fish_attr.h"
#include "fish/field/fish_lua.h"
#include "fish/field/fish_manager.h"

namespace fish {
namespace {

using engine::SceneObject;
constexpr double kFrame = 1.0 / 45.0;

engine::AnimatorState State(const char* name, float length, bool loop = false) {
  engine::AnimatorState s;
  s.name = name;
  s.length = length;
  s.loop = loop;
  return s;
}

engine::AnimationState Clip(const char* name, float length, bool loop = false) {
  engine::AnimationState s;
  s.name = name;
  s.length = length;
  s.loop = loop;
  return s;
}

SceneObject* Child(SceneObject* parent, const char* name) {
  auto* c = SceneObject::Create(name);
  c->transform()->SetParent(parent->transform(), false);
  return c;
}

struct FishAnim : ::testing::Test {
  engine::TestRuntime rt{kFrame};

  // A 3D fish "F" with an animator (or a legacy clip player), its pose child "Fish" with
  // "Fish/mesh", a body and one boss effect.
  FishAttr* Fish3D(bool legacy = false) {
    auto* o = SceneObject::Create("F");
    o->SetActive(false);
    if (legacy) {
      auto* l = o->AddComponent<engine::Animation>();
      l->states = {Clip("F_Swim", 1, true), Clip("F_Laugh", 0.4f), Clip("F_Dead", 0.6f), Clip("F_Attack", 0.3f)};
      l->Play("F_Swim");
    } else {
      auto* a = o->AddComponent<engine::Animator>();
      a->states = {State("Swim", 1, true), State("Laugh", 0.4f), State("Dead", 0.6f)};
      a->clips = {{"F_Laugh", 0.4f}, {"F_Dead", 0.6f}, {"F_Attack", 0.3f}, {"F_Laugh", 9}};
    }
    auto* pose = Child(o, "Fish");
    Child(pose, "mesh");
    auto* body = Child(o, "Body3D");
    body->SetActive(false);
    auto* boss = Child(o, "BossEff");
    boss->SetActive(false);
    auto* f = o->AddComponent<FishAttr>();
    f->ObjName = "F";
    f->fishType = "g";
    f->fishBody = body;
    f->BossEff = {boss, nullptr};
    o->SetActive(true);
    return f;
  }
  // Frames until `done`, in seconds.
  double SecondsUntil(const std::function<bool()>& done) {
    const double t0 = rt.time().timeAsDouble();
    EXPECT_TRUE(rt.StepUntil(done, 1000));
    return rt.time().timeAsDouble() - t0;
  }
};

TEST_F(FishAnim, AnimatorRequestsSetTheirFlagForTheClipLength) {
  struct Case {
    const char* order;
    const char* flag;   // the animator flag the request sets; null: none
    double seconds;     // how long it stays set
    bool bossShown;     // the boss effects show while it runs
  };
  const Case cases[] = {
      {"Laugh", "Laugh", 0.4, true},  // the first clip of that name counts
      {"Dead", "Dead", 0.6, false},
      {"Attack", nullptr, 0, false},  // a hop, no flag
      {"Swim", nullptr, 0, false},
      {"Jump", nullptr, 0, false},    // unknown: swims
  };
  for (const Case& c : cases) {
    FishAttr* f = Fish3D();
    SceneObject* boss = f->BossEff[0].get();
    f->PlayFishAnimation(c.order);
    EXPECT_EQ(boss->activeSelf(), c.bossShown) << c.order;
    if (c.flag) {
      EXPECT_TRUE(f->tAni->GetBool(c.flag)) << c.order;
      const double held = SecondsUntil([&] { return !f->tAni->GetBool(c.flag); });
      EXPECT_GE(held, c.seconds - 1e-6) << c.order;
      EXPECT_LT(held, c.seconds + kFrame + 1e-6) << c.order;
      // The shared mesh gave way to the fish's own body.
      EXPECT_FALSE(f->transform()->Find("Fish/mesh")->sceneObject()->activeSelf()) << c.order;
      EXPECT_TRUE(f->fishBody->activeSelf()) << c.order;
    } else {
      rt.Step(2);
      for (const char* flag : {"Laugh", "Dead", "Attack", "Swim"}) EXPECT_FALSE(f->tAni->GetBool(flag)) << c.order;
      EXPECT_TRUE(f->transform()->Find("Fish/mesh")->sceneObject()->activeSelf()) << c.order;
    }
    EXPECT_FALSE(boss->activeSelf()) << c.order;
    engine::Object::DestroyImmediate(f->sceneObject());
  }
}

TEST_F(FishAnim, WaitsAFrameInDeadAndLaughAndOverlappingRequestsEndOnTheirOwn) {
  FishAttr* f = Fish3D();
  // In the "Dead" state a request waits one frame before it sets its flag.
  f->tAni->Play("Dead");
  f->PlayFishAnimation("Laugh");
  EXPECT_FALSE(f->tAni->GetBool("Laugh"));
  rt.Step();
  EXPECT_TRUE(f->tAni->GetBool("Laugh"));
  // A hit reaction during the laugh ends a frame or two later and hides the effects early,
  // while the laugh's own flag stays until its clip ends.
  f->tAni->Play("Swim");
  f->PlayFishAnimation("Attack");
  rt.Step(2);
  EXPECT_FALSE(f->BossEff[0]->activeSelf());
  EXPECT_TRUE(f->tAni->GetBool("Laugh"));
  // A missing clip: set and cleared again after one frame.
  f->ObjName = "Nobody";
  f->PlayFishAnimation("Dead");
  EXPECT_TRUE(f->tAni->GetBool("Dead"));
  rt.Step();
  EXPECT_FALSE(f->tAni->GetBool("Dead"));
}

TEST_F(FishAnim, HitHopGoesUpThenBackAndDownInTurnMode) {
  // Turn mode is read from the 3D manager; one that never woke is enough.
  auto* mobj = SceneObject::Create("M");
  mobj->SetActive(false);
  auto* mgr = mobj->AddComponent<FishManager>();
  FishManager::Instance = mgr;
  struct Case {
    bool turn;
    bool inLaugh;  // the animator is in "Laugh": the hop starts one frame later
    float height;
  };
  for (const Case& c : {Case{false, false, 50}, Case{true, false, -50}, Case{false, true, 50}}) {
    mgr->FishTurnMdoel = c.turn;
    FishAttr* f = Fish3D();
    engine::Transform* pose = f->transform()->Find("Fish");
    if (c.inLaugh) f->tAni->Play("Laugh");
    f->PlayFishAnimation("Attack");
    float peak = 0;
    double peakAt = 0;
    const double t0 = rt.time().timeAsDouble();
    for (int i = 0; i < 45; ++i) {
      rt.Step();
      const float y = pose->localPosition().y;
      if (std::fabs(y) > std::fabs(peak)) {
        peak = y;
        peakAt = rt.time().timeAsDouble() - t0;
      }
    }
    EXPECT_FLOAT_EQ(peak, c.height);
    const double upAt = 0.3 + (c.inLaugh ? kFrame : 0);
    EXPECT_NEAR(peakAt, upAt, 1.5 * kFrame);
    EXPECT_FLOAT_EQ(pose->localPosition().y, 0);  // back within 0.2 s
    // A second hop during the first kills it and starts from where the child is.
    f->PlayFishAnimation("Attack");
    rt.Step(7);
    const float mid = pose->localPosition().y;
    f->PlayFishAnimation("Attack");
    rt.Step();
    EXPECT_NE(pose->localPosition().y, 0.0f);
    EXPECT_LT(std::fabs(pose->localPosition().y - mid), std::fabs(c.height) / 2);
    rt.StepSeconds(0.6);
    EXPECT_FLOAT_EQ(pose->localPosition().y, 0);
    engine::Object::DestroyImmediate(f->sceneObject());
  }
  FishManager::Instance = nullptr;
  engine::Object::DestroyImmediate(mobj);
}

TEST_F(FishAnim, LegacyClipsPlayTheirLengthAndReturnToSwimming) {
  FishAttr* f = Fish3D(true);
  ASSERT_FALSE(f->tAni);
  ASSERT_TRUE(f->tAnima);
  engine::Animation* l = f->tAnima.get();
  f->PlayFishAnimation("Laugh");
  EXPECT_TRUE(l->IsPlaying("F_Laugh"));
  const double held = SecondsUntil([&] { return l->IsPlaying("F_Swim"); });
  EXPECT_GE(held, 0.4 - 1e-6);
  EXPECT_LT(held, 0.4 + kFrame + 1e-6);
  // "Attack" while laughing plays nothing and is back to swimming two frames later.
  f->PlayFishAnimation("Laugh");
  f->PlayFishAnimation("Attack");
  rt.Step();
  EXPECT_TRUE(l->IsPlaying("F_Laugh"));
  rt.Step();
  EXPECT_TRUE(l->IsPlaying("F_Swim"));
  // Freezing sets every clip's speed, resuming restores it.
  f->StopSwim();
  for (auto& s : l->states) EXPECT_EQ(s.speed, 0) << s.name;
  f->RecoverSwim();
  for (auto& s : l->states) EXPECT_EQ(s.speed, 1) << s.name;
}

TEST_F(FishAnim, NothingToAnimateDeadFishAndPooledFishAreQuiet) {
  // No animator and no clip player: one line when it wakes, requests just end.
  auto* o = SceneObject::Create("Bare");
  auto* f = o->AddComponent<FishAttr>();
  ASSERT_EQ(rt.log().records().size(), 1u);
  EXPECT_EQ(rt.log().records().back().message, "没有获取到Animator，到子对象身上寻找Animation");
  for (const char* order : {"Laugh", "Dead", "Attack", "Swim", ""}) f->PlayFishAnimation(order);
  rt.Step(3);
  EXPECT_EQ(rt.routines().ActiveCount(), 0u);
  // Dead: no new request; the first death's request still runs to its end.
  FishAttr* g = Fish3D();
  g->Die(0, 0);
  EXPECT_TRUE(g->tAni->GetBool("Dead"));
  g->tAni->SetBool("Dead", false);
  g->Die(0, 0);
  g->PlayFishAnimation("Laugh");
  EXPECT_FALSE(g->tAni->GetBool("Dead"));
  EXPECT_FALSE(g->tAni->GetBool("Laugh"));
  // A pooled (inactive) fish runs no routine; deactivating ends the running ones.
  FishAttr* h = Fish3D();
  h->PlayFishAnimation("Laugh");
  h->sceneObject()->SetActive(false);
  EXPECT_EQ(rt.routines().ActiveCount(), 1u);  // g's death
  h->PlayFishAnimation("Dead");
  EXPECT_FALSE(h->tAni->GetBool("Dead"));
}

TEST_F(FishAnim, TwoDimensionalHitHopsBodyAndShadowAndDieSetsBoth) {
  auto* o = SceneObject::Create("F2");
  o->SetActive(false);
  auto* body = Child(o, "Body");
  auto* shadow = Child(o, "Shadow");
  for (auto* c : {body, shadow}) {
    auto* a = c->AddComponent<engine::Animator>();
    a->states = {State("run", 1, true), State("die", 1)};
    a->clips = {{"hit", 0.25f}, {"die", 1.0f}};
  }
  auto* f = o->AddComponent<FishAttr2D>();
  o->SetActive(true);
  ASSERT_TRUE(f->tAni && f->tAni_Shadow);
  f->PlayFishAnimation("hit");
  EXPECT_TRUE(f->tAni->GetBool("hit") && f->tAni_Shadow->GetBool("hit"));
  float peakBody = 0, peakShadow = 0;
  for (int i = 0; i < 30; ++i) {
    rt.Step();
    peakBody = std::max(peakBody, body->transform()->localPosition().y);
    peakShadow = std::max(peakShadow, shadow->transform()->localPosition().y);
    if (rt.time().timeAsDouble() > 0.25 + kFrame) {
      EXPECT_FALSE(f->tAni->GetBool("hit") || f->tAni_Shadow->GetBool("hit"));
    }
  }
  EXPECT_FLOAT_EQ(peakBody, 50);
  EXPECT_FLOAT_EQ(peakShadow, 50);
  EXPECT_FLOAT_EQ(body->transform()->localPosition().y, 0);
  EXPECT_FLOAT_EQ(shadow->transform()->localPosition().y, 0);
  // In the "die" state the next request waits a frame; "run" sets nothing.
  f->tAni->Play("die");
  f->PlayFishAnimation("run");
  f->PlayFishAnimation(std::string());
  rt.Step(3);
  EXPECT_FALSE(f->tAni->GetBool("run"));
  f->tAni->Play("run");
  f->PlayFishAnimation("die");
  EXPECT_TRUE(f->tAni->GetBool("die") && f->tAni_Shadow->GetBool("die"));
  // Without a shadow animator the body still animates; without a body animator nothing does.
  engine::Object::DestroyImmediate(f->tAni_Shadow.get());
  f->PlayFishAnimation("hit");
  EXPECT_TRUE(f->tAni->GetBool("hit"));
  engine::Object::DestroyImmediate(f->tAni.get());
  f->PlayFishAnimation("hit");
  rt.Step();
  f->StopSwim();
  f->RecoverSwim();
}

TEST(FishClipLength, FirstClipOfTheNameOrZero) {
  engine::TestRuntime rt;
  auto* o = SceneObject::Create("A");
  auto* a = o->AddComponent<engine::Animator>();
  EXPECT_EQ(GetClipLength(a, "x"), 0);  // no controller
  a->clips = {{"x", 0.5f}, {"y", 2}, {"x", 3}};
  struct Case {
    const engine::Animator* animator;
    const char* clip;
    float length;
  };
  for (const Case& c : {Case{a, "x", 0.5f}, Case{a, "y", 2}, Case{a, "z", 0}, Case{a, "", 0}, Case{nullptr, "x", 0}})
    EXPECT_EQ(GetClipLength(c.animator, c.clip), c.length) << c.clip;
  // From a script, on the fish classes.
  engine::lua::LuaVm vm;
  engine::lua::Registry r(&vm);
  engine::core_lua::RegisterObjectLua(r);
  engine::core_lua::RegisterComponentLua(r);
  engine::core_lua::RegisterBehaviourLua(r);
  r.Class<engine::Animator>("Animator").Base<engine::Behaviour>();
  RegisterFishLua(r);
  vm.SetGlobal("a", engine::lua::Value(a));
  EXPECT_NO_THROW(vm.DoString(R"(
    assert(FishAttr.GetClipLength(a, "y") == 2)
    assert(FishAttr2D.GetClipLength(nil, "y") == 0)
    assert(FishAttr.GetClipLength(a, nil) == 0)
  )"));
}

}  // namespace
}  // namespace fish
