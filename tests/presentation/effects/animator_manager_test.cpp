// The effect and animator player driven from Lua over fixed 0.1 s frames, with templates built
// in the test.
#include <gtest/gtest.h>

#include <string>

#include "engine/anim/animator.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/lua/vm.h"
#include "engine/render/particle_system.h"
#include "engine/ui/canvas.h"
#include "exports/lua_binder.h"
#include "framework/startup/main_root.h"
#include "presentation/effects/animator_manager.h"
#include "presentation/sorting.h"

namespace presentation {
namespace {

using engine::SceneObject;

class Effects : public ::testing::Test {
 protected:
  Effects() {
    exports::Install();
    engine::lua::GetExportHook()(vm);
    SceneObject::Create("Main")->AddComponent<framework::Main>();
    m.loadTemplate = [this](const std::string& path) { return Build(path); };
    AnimatorManager::set_inst(&m);
    vm.DoString(
        "done, started = 0, 0\n"
        "function onStart(o) started = started + 1; startActive = o.activeSelf end\n"
        "function onDone(o) done = done + 1; doneName = o.name end\n"
        "function boom(o) error('bad script') end");
  }
  ~Effects() override { AnimatorManager::set_inst(nullptr); }

  SceneObject* Build(const std::string& path) {
    if (path == "missing") return nullptr;
    auto* root = SceneObject::Create(path);
    auto particles = [&](bool loop, float life) {
      auto* c = SceneObject::Create("p");
      c->transform()->SetParent(root->transform(), false);
      auto* p = c->AddComponent<engine::ParticleSystem>();
      p->loop = loop;
      p->duration = life;
      p->startLifetime = 0;
      p->Play();
    };
    if (path == "loop") particles(true, 1);
    if (path == "once") particles(false, 0.55f);
    if (path == "anim") {
      auto* a = root->AddComponent<engine::Animator>();
      a->states.push_back({"show", 1.0f, false, {{1.0f, "OnComplete"}}});
      root->AddComponent<AnimatorComplete>();
    }
    if (path == "plain") root->AddComponent<engine::Animator>();  // no states
    ++built;
    return root;
  }
  int Num(const char* global) {
    auto v = vm.GetGlobal(global);
    if (auto* i = std::get_if<int64_t>(&v.v)) return static_cast<int>(*i);
    return static_cast<int>(std::get<double>(v.v));
  }
  // Frames stepped until `done` reaches `n`, or -1.
  int FramesUntilDone(int n, int limit = 100) {
    for (int f = 1; f <= limit; ++f) {
      rt.Step();
      if (Num("done") >= n) return f;
    }
    return -1;
  }

  engine::TestRuntime rt{0.1};
  engine::lua::LuaVm vm;
  AnimatorManager m;
  int built = 0;
};

TEST_F(Effects, CompletionTimingByTemplate) {
  struct Case {
    const char* path;
    float timeScale;
    int frames;  // after the play; -1: never within 100 frames
  } cases[] = {
      {"empty", 1, 3},   // all stopped on an empty list: the third frame
      {"once", 1, 7},    // stops at 0.6 s of its own play; tested every second frame
      {"loop", 1, 31},   // 3 s after the root was activated in frame 1
      {"loop", 0, -1},   // scaled time stands still
      {"empty", 0, 3},   // frame counting does not depend on time
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " at time scale " + std::to_string(c.timeScale));
    vm.DoString("done = 0");
    rt.time().set_timeScale(c.timeScale);
    vm.DoString(std::string("root = AnimatorManager.inst:PlayEffect('") + c.path + "', onStart, onDone, 4.7)");
    EXPECT_EQ(Num("started") > 0, true);
    EXPECT_EQ(std::get<bool>(vm.GetGlobal("startActive").v), false);  // still hidden when started
    engine::Ref<SceneObject> root(m.GetEffect(c.path));  // a completed effect's root is destroyed
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetComponent<UIDepth>()->canvasOrder, 5);
    EXPECT_EQ(FramesUntilDone(1), c.frames);
    EXPECT_EQ(m.IsEffectActive(c.path), c.frames < 0);
    if (c.frames > 0) {
      rt.Step();
      EXPECT_TRUE(!root || root->IsDestroyed());
    } else {
      m.playingEffects.clear();
      rt.time().set_timeScale(1);
    }
  }
}

TEST_F(Effects, SecondPlayOfAPathAndPlaysWithoutACallback) {
  vm.DoString("AnimatorManager.inst:PlayEffect('empty', nil, onDone, 0)");
  rt.Step();
  SceneObject* first = m.GetEffect("empty");
  vm.DoString("second = AnimatorManager.inst:PlayEffect('empty', nil, onDone, 0)");
  EXPECT_EQ(m.GetEffect("empty"), first);  // the earlier root stays recorded
  EXPECT_TRUE(m.IsEffectActive(""));
  EXPECT_EQ(FramesUntilDone(1), 2);
  EXPECT_FALSE(m.IsEffectActive("empty"));  // the entry went with the first completion
  EXPECT_EQ(FramesUntilDone(2), 1);         // the second root ends by its own routine

  vm.DoString("AnimatorManager.inst:PlayEffect('loop', nil, nil, 0)");
  rt.Step(40);
  EXPECT_TRUE(m.IsEffectActive("loop"));  // no callback: it stays
  vm.DoString("AnimatorManager.inst:PlayEffectKeepAlive('loop2', nil, onDone, true, 0)");
  EXPECT_TRUE(m.GetEffect("loop2")->activeSelf());  // keeps the template's active state
  EXPECT_FALSE(m.GetEffect("loop2")->GetComponent<engine::ui::CanvasGroup>()->blocksRaycasts);
  rt.Step(40);
  EXPECT_EQ(Num("done"), 2);
  EXPECT_TRUE(m.IsEffectActive("loop2"));
}

TEST_F(Effects, BadInputIsAScriptErrorAndAFailingCallbackStillCleansUp) {
  struct Case {
    const char* code;
    const char* message;
  } cases[] = {
      {"AnimatorManager.inst:PlayEffect('missing', nil, nil, 0)", "effect template \"missing\" could not be loaded"},
      {"AnimatorManager.inst:PlayAnimator('plain', nil, nil)", "animator has no state"},
      {"AnimatorManager.inst:PlayAnimator('empty', nil, nil)", "template \"empty\" has no animator on its root"},
  };
  for (const Case& c : cases) {
    try {
      vm.DoString(c.code);
      ADD_FAILURE() << c.code;
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  EXPECT_TRUE(m.playingEffects.empty());
  vm.DoString("AnimatorManager.inst:PlayEffect('empty', nil, boom, 0)");
  SceneObject* root = m.GetEffect("empty");
  engine::Ref<SceneObject> ref(root);
  rt.Step(4);
  EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Error, "bad script"));
  EXPECT_TRUE(m.playingEffects.empty());
  EXPECT_FALSE(ref);
}

TEST_F(Effects, AnimatorTemplatesAreKeptRestartedAndReportTheirEnd) {
  vm.DoString("root = AnimatorManager.inst:PlayAnimator('anim', onStart, onDone)");
  engine::Animator* a = m.GetAnimator("anim");
  ASSERT_NE(a, nullptr);
  auto* group = a->sceneObject()->GetComponent<engine::ui::CanvasGroup>();
  EXPECT_FLOAT_EQ(group->alpha, 0);
  rt.Step();
  EXPECT_FLOAT_EQ(group->alpha, 1);
  EXPECT_EQ(FramesUntilDone(1), 9);  // the clip's last event, 1 s (10 frames) after the play
  EXPECT_EQ(std::get<std::string>(vm.GetGlobal("doneName").v), "anim");

  // A replay restarts from the beginning with the same instance, hidden for one frame.
  rt.Step(3);
  vm.DoString("AnimatorManager.inst:PlayAnimator_Complete('anim', nil, onDone)");
  EXPECT_EQ(built, 1);
  EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0);
  EXPECT_FLOAT_EQ(group->alpha, 0);
  // Both the polling routine and the earlier completion action fire.
  EXPECT_EQ(FramesUntilDone(3), 10);
  m.StopAnimator("anim");
  EXPECT_FALSE(a->sceneObject()->activeSelf());
  EXPECT_EQ(std::get<bool>(vm.DoString("return AnimatorManager.inst:LoadAnimator('anim') ~= nil").at(0).v), true);
}

TEST_F(Effects, ActiveSelfHidesItsObjectAfterItsDelay) {
  struct Case {
    float delay;
    int frames;
  } cases[] = {{0, 1}, {-1, 1}, {0.3f, 3}};
  for (const Case& c : cases) {
    auto* o = SceneObject::Create("hide");
    auto* h = o->AddComponent<ActiveSelf>();
    h->delay = c.delay;
    int f = 0;
    while (o->activeSelf() && f < 20) {
      rt.Step();
      ++f;
    }
    EXPECT_EQ(f, c.frames) << c.delay;
    EXPECT_EQ(h->Count_down, 0);
    engine::Object::Destroy(o);
  }
}

}  // namespace
}  // namespace presentation
