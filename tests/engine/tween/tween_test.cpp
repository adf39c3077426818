/*
 * Drives single tweens through their whole life and checks values, events and handles. A tween
 * reads its start through a getter, writes through a setter and advances only when the manager is
 * updated, by hand through the fixture or by the runtime's frame loop. A TweenRef is a handle that
 * may outlive its tween or even the manager; its calls then do nothing. By default a tween is
 * killed when it completes, so tests that go on using one turn auto-kill off first.
 */
#include "engine/tween/tween.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"

namespace engine::tween {
namespace {

// A float property and a manager stepped by hand.
struct Fixture {
  Manager m;
  float value = 0;
  // Both lambdas capture this, so the fixture must not be copied or moved while its tweens can
  // still run.
  TweenRef To(float end, float duration) {
    return m.To<float>([this] { return value; }, [this](const float& v) { value = v; }, end, duration);
  }
  void Step(float dt, int n = 1) {
    for (int i = 0; i < n; ++i) m.Update(UpdateType::Normal, dt, dt);
  }
};

TEST(Tween, LoopTypesTable) {
  struct Case {
    LoopType type;
    // At 1.25 the second loop is a quarter done: Restart gives 2.5, Yoyo runs back to 10 - 2.5 =
    // 7.5, and Incremental continues from 10 to 12.5. At 2.25 Yoyo runs forwards again, and
    // Incremental stands at 20 + 2.5.
    float at125, at225, end;
  };
  const Case cases[] = {
      {LoopType::Restart, 2.5f, 2.5f, 10},
      {LoopType::Yoyo, 7.5f, 2.5f, 10},
      {LoopType::Incremental, 12.5f, 22.5f, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    Fixture f;
    int steps = 0, completes = 0;
    f.To(10, 1).SetEase(Ease::Linear).SetLoops(3, c.type).OnStepComplete([&] { ++steps; }).OnComplete([&] {
      ++completes;
    });
    f.Step(0.25f, 5);
    EXPECT_FLOAT_EQ(f.value, c.at125);
    f.Step(0.25f, 4);
    EXPECT_FLOAT_EQ(f.value, c.at225);
    EXPECT_EQ(steps, 2);
    // These steps reach 4.75, well past the end at 3, to show that no further loop or completion
    // event fires.
    f.Step(0.25f, 10);
    EXPECT_FLOAT_EQ(f.value, c.end);
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(f.m.aliveCount(), 0);  // killed on completion
  }
}

TEST(Tween, LoopCountsZeroIsOneAndNegativeIsEndless) {
  Fixture f;
  int steps = 0;
  bool done = false;
  f.To(1, 1).SetLoops(0).OnComplete([&] { done = true; });
  f.Step(1.0f);
  EXPECT_TRUE(done);
  TweenRef endless = f.To(1, 0.5f).SetLoops(-5, LoopType::Yoyo).OnStepComplete([&] { ++steps; });
  // Each step is exactly one loop long, so 40 steps must give 40 loop events.
  f.Step(0.5f, 40);
  EXPECT_EQ(steps, 40);
  EXPECT_TRUE(endless.IsPlaying());
  endless.Complete();  // an endless tween has no end to jump to
  EXPECT_FALSE(endless.IsComplete());
}

TEST(Tween, EventsFireInOrder) {
  Fixture f;
  std::vector<std::string> seen;
  // Returns a callback that keeps only the pointer to the text, which is fine for string literals
  // because they live as long as the program.
  auto log = [&](const char* what) { return [&seen, what] { seen.push_back(what); }; };
  TweenRef t = f.To(1, 0.5f);
  t.SetDelay(0.5f).SetLoops(2).OnStart(log("start")).OnPlay(log("play")).OnUpdate(log("update"))
      .OnStepComplete(log("step")).OnComplete(log("complete")).OnKill(log("kill")).OnPause(log("pause"))
      .OnRewind(log("rewind"));
  f.Step(0.25f);  // in the delay
  EXPECT_EQ(seen, (std::vector<std::string>{"play"}));
  f.Step(0.25f);  // delay over: starts at 0
  f.Step(0.5f);   // first loop ends
  // Pausing reports at once, and the step after it must add nothing, not even an update. Play then
  // reports a second time, since it resumes a paused tween.
  t.Pause();
  f.Step(0.5f);   // paused: nothing
  t.Play();
  f.Step(0.5f);   // second loop ends: completes and is killed
  EXPECT_EQ(seen, (std::vector<std::string>{"play", "start", "update", "update", "step", "pause", "play", "update",
                                            "step", "complete", "kill"}));
  EXPECT_FALSE(t.IsActive());
}

TEST(Tween, StartValueIsReadWhenTheTweenStartsAndFromRunsBack) {
  Fixture f;
  f.value = 1;
  f.To(5, 1).SetEase(Ease::Linear).SetDelay(0.5f);
  f.value = 3;  // changed before the start: the tween starts from here
  f.Step(0.5f);
  // Halfway from 3 to 5 is 4. Had the start been read at creation, when the value was 1, this
  // would be 3.
  f.Step(0.5f);
  EXPECT_FLOAT_EQ(f.value, 4);

  Fixture g;
  g.value = 2;
  g.To(10, 1).SetEase(Ease::Linear).From();
  // From swaps the ends, so the tween runs from 10 to 2, and a quarter of the way is 10 - 8 * 0.25
  // = 8.
  g.Step(0.25f);
  EXPECT_FLOAT_EQ(g.value, 8);
  g.Step(0.75f);
  EXPECT_FLOAT_EQ(g.value, 2);
}

TEST(Tween, ControlsAndInertHandles) {
  Fixture f;
  TweenRef t = f.To(10, 1).SetEase(Ease::Linear).SetDelay(1).SetAutoKill(false);
  // The step covers the delay of 1 and carries the remaining 0.5 into the tween, which gives half
  // of 10.
  f.Step(1.5f);
  EXPECT_FLOAT_EQ(f.value, 5);
  t.Complete();
  EXPECT_FLOAT_EQ(f.value, 10);
  EXPECT_TRUE(t.IsComplete());
  EXPECT_FALSE(t.IsPlaying());
  t.Rewind();  // to the start, delay included
  EXPECT_FLOAT_EQ(f.value, 0);
  EXPECT_FALSE(t.IsPlaying());
  t.Restart();
  f.Step(0.5f);
  EXPECT_FLOAT_EQ(f.value, 0);  // still in the delay
  f.Step(1.0f);
  EXPECT_FLOAT_EQ(f.value, 5);
  int kills = 0;
  t.OnKill([&] { ++kills; });
  // Passing true completes before killing, so the value jumps from 5 to 10 and the kill event
  // still fires once.
  t.Kill(true);  // completed first
  EXPECT_FLOAT_EQ(f.value, 10);
  EXPECT_EQ(kills, 1);
  // Every operation on the dead handle is a no-op.
  t.Play();
  t.Kill();
  t.Restart();
  t.SetEase(Ease::InBack).SetLoops(3).OnComplete([] { FAIL(); });
  EXPECT_FALSE(t.IsPlaying());
  EXPECT_FALSE(t.IsComplete());
  EXPECT_EQ(kills, 1);
  // A new tween reusing the slot is not reachable through the old handle.
  TweenRef u = f.To(1, 1);
  EXPECT_FALSE(t.IsActive());
  EXPECT_TRUE(u.IsActive());
}

TEST(Tween, HandleOutlivesItsManager) {
  TweenRef t;
  {
    Manager m;
    // This local is declared after the manager and so is destroyed before it. Tearing down the
    // manager must therefore not call the getter or setter.
    float v = 0;
    t = m.To<float>([&] { return v; }, [&](const float& x) { v = x; }, 1, 1);
  }
  EXPECT_FALSE(t.IsActive());
  t.Play();
  t.Kill(true);
}

TEST(Tween, ZeroDurationCompletesOnTheNextUpdate) {
  Fixture f;
  bool done = false;
  f.To(7, 0).OnComplete([&] { done = true; });
  EXPECT_FALSE(done);
  f.Step(1.0f / 60);
  EXPECT_TRUE(done);
  EXPECT_FLOAT_EQ(f.value, 7);
}

TEST(Tween, IntegerTweenRoundsToNearest) {
  Fixture f;
  std::vector<int> passed;
  int last = 0;
  // The setter runs on every update, so only changes are recorded. The list then shows that the
  // values come in order, with none skipped or repeated.
  f.m.To<int>([] { return 0; }, [&](const int& v) { if (v != last) passed.push_back(last = v); }, 3, 1.0f)
      .SetEase(Ease::Linear);
  // 60 steps of a rounded 1/60 might fall just short of 1 second, so one more makes sure of the
  // end.
  f.Step(1.0f / 60, 61);
  EXPECT_EQ(passed, (std::vector<int>{1, 2, 3}));
}

TEST(Tween, DefaultsApplyToLaterTweensOnly) {
  Fixture f;
  EXPECT_EQ(f.m.defaults.ease, Ease::OutQuad);
  TweenRef before = f.To(1, 1);
  f.m.defaults.updateType = UpdateType::Late;
  f.m.defaults.timeScaleIndependent = true;
  float late = 0;
  TweenRef after = f.m.To<float>([&] { return late; }, [&](const float& v) { late = v; }, 1, 1).SetEase(Ease::Linear);
  EXPECT_EQ(before.get()->ease(), Ease::OutQuad);
  // The second argument is scaled time and the third unscaled. The first tween takes 0.5, and
  // out-quad gives 1 - 0.5 * 0.5 = 0.75; the late one will take 0.25 in its own phase.
  f.m.Update(UpdateType::Normal, 0.5f, 0.25f);
  EXPECT_FLOAT_EQ(f.value, 0.75f);  // out-quad at 0.5
  EXPECT_FLOAT_EQ(late, 0);         // a late tween waits for the late phase
  f.m.Update(UpdateType::Late, 0.5f, 0.25f);
  EXPECT_FLOAT_EQ(late, 0.25f);     // unscaled time
}

TEST(Tween, FailingCallbackDoesNotStopTheOthers) {
  TestRuntime rt;
  Fixture f;
  float other = 0;
  f.To(1, 1).OnUpdate([] { throw std::runtime_error("boom"); });
  f.m.To<float>([&] { return other; }, [&](const float& v) { other = v; }, 1, 1).SetEase(Ease::Linear);
  f.Step(0.5f);
  // The value has moved although the callback threw, and the second tween must still get its turn
  // in the same update.
  EXPECT_GT(f.value, 0);
  EXPECT_FLOAT_EQ(other, 0.5f);
  EXPECT_TRUE(rt.log().Contains("tween callback failed: boom"));
}

TEST(Tween, DestroyedTargetKillsSilently) {
  TestRuntime rt;
  Fixture f;
  SceneObject* o = SceneObject::Create("target");
  bool called = false;
  // The last argument ties the tween to the object. Once that is destroyed, neither the setter nor
  // the kill and complete callbacks may run.
  TweenRef t = f.m.To<float>([] { return 0.0f; }, [&](const float&) { called = true; }, 1, 1, o);
  t.OnKill([&] { called = true; }).OnComplete([&] { called = true; });
  Object::DestroyImmediate(o);
  f.Step(0.5f);
  EXPECT_FALSE(called);
  EXPECT_FALSE(t.IsActive());
}

TEST(Tween, CallbackMayKillAndCreateTweens) {
  Fixture f;
  TweenRef second;
  TweenRef first = f.To(1, 0.5f);
  // The lambda goes on using its captures after killing its own tween, so the callback has to stay
  // alive until it returns. The manager also has to cope with tweens being added and removed
  // during an update.
  first.OnUpdate([&] {
    first.Kill();
    second = f.To(2, 1).SetEase(Ease::Linear);
  });
  f.Step(0.25f);
  EXPECT_FALSE(first.IsActive());
  EXPECT_TRUE(second.IsActive());
  EXPECT_FLOAT_EQ(f.value, 0.75f);  // the new tween advances first on the next update
  f.Step(0.5f);
  // The new tween read 0.75 as its start, so half of its run gives 0.75 + 1.25 * 0.5 = 1.375.
  EXPECT_FLOAT_EQ(f.value, 0.75f + (2 - 0.75f) * 0.5f);
}

TEST(Tween, RunsInTheFrameLoop) {
  TestRuntime rt(0.25);
  float v = 0;
  Manager::Current().To<float>([&] { return v; }, [&](const float& x) { v = x; }, 1, 1).SetEase(Ease::Linear);
  rt.Step(2);
  EXPECT_FLOAT_EQ(v, 0.5f);
  rt.time().set_timeScale(0);
  // Set before the next tween is created, because defaults do not reach existing tweens: v stays
  // on scaled time and u does not.
  Manager::Current().defaults.timeScaleIndependent = true;
  float u = 0;
  Manager::Current().To<float>([&] { return u; }, [&](const float& x) { u = x; }, 1, 1).SetEase(Ease::Linear);
  rt.Step(2);
  EXPECT_FLOAT_EQ(v, 0.5f);  // scaled time stands still
  EXPECT_FLOAT_EQ(u, 0.5f);
}

}  // namespace
}  // namespace engine::tween
