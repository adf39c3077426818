/*
 * Plays sequences of tweens with hand-fed time and checks when each element runs, in what order
 * events fire and which elements are refused. A test makes tweens on the fixture's manager, adds
 * them to a sequence and then calls Step; once added, a tween is driven by its sequence. The
 * tweens are linear and run from 0 to 1, so a value read back is the elapsed share of its tween.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tween/tween.h"

namespace engine::tween {
namespace {

struct Fixture {
  Manager m;
  float a = 0, b = 0, c = 0, d = 0;
  TweenRef Linear(float* v, float duration) {
    // The pointer is captured by value because the lambdas outlive this call; the float behind it
    // has to stay in place while the tween can run.
    return m.To<float>([v] { return *v; }, [v](const float& x) { *v = x; }, 1, duration).SetEase(Ease::Linear);
  }
  void Step(float dt, int n = 1) {
    for (int i = 0; i < n; ++i) m.Update(UpdateType::Normal, dt, dt);
  }
};

TEST(Sequence, AppendJoinInsertIntervalCallbackTiming) {
  Fixture f;
  std::vector<float> calls;
  float now = 0;
  TweenRef s = f.m.NewSequence();
  EXPECT_TRUE(s.Append(f.Linear(&f.a, 1)));      // 0..1
  EXPECT_TRUE(s.Join(f.Linear(&f.b, 0.5f)));     // 0..0.5, with a
  EXPECT_TRUE(s.AppendInterval(0.5f));           // 1..1.5 empty
  // now is raised before each Step, so the callback records the time at the end of the step that
  // reached it.
  EXPECT_TRUE(s.AppendCallback([&] { calls.push_back(now); }));  // at 1.5
  EXPECT_TRUE(s.Append(f.Linear(&f.c, 1)));      // 1.5..2.5
  // Insert takes a time from the start of the sequence. It does not lengthen this one, since 0.75
  // lies before 2.5.
  EXPECT_TRUE(s.Insert(0.25f, f.Linear(&f.d, 0.5f)));  // 0.25..0.75
  EXPECT_FLOAT_EQ(s.get()->FullDuration(), 2.5f);
  struct Row {
    float t, a, b, c, d;
  };
  const Row rows[] = {
      {0.25f, 0.25f, 0.5f, 0, 0},  {0.5f, 0.5f, 1, 0, 0.5f}, {1.0f, 1, 1, 0, 1},
      {1.5f, 1, 1, 0, 1},          {2.0f, 1, 1, 0.5f, 1},    {2.5f, 1, 1, 1, 1},
  };
  bool complete = false;
  s.OnComplete([&] { complete = true; });
  for (const Row& r : rows) {
    while (now < r.t - 1e-4f) {
      now += 0.25f;
      f.Step(0.25f);
    }
    SCOPED_TRACE(r.t);
    EXPECT_FLOAT_EQ(f.a, r.a);
    EXPECT_FLOAT_EQ(f.b, r.b);
    EXPECT_FLOAT_EQ(f.c, r.c);
    EXPECT_FLOAT_EQ(f.d, r.d);
  }
  EXPECT_EQ(calls, (std::vector<float>{1.5f}));
  EXPECT_TRUE(complete);
  EXPECT_EQ(f.m.aliveCount(), 0);  // the sequence and everything in it
}

TEST(Sequence, LoopsRestartFromTheBeginningEvenWhenAskedToYoyo) {
  Fixture f;
  int callbacks = 0, steps = 0;
  TweenRef s = f.m.NewSequence();
  s.Append(f.Linear(&f.a, 1));
  s.AppendCallback([&] { ++callbacks; });
  s.SetLoops(3, LoopType::Yoyo).OnStepComplete([&] { ++steps; });
  f.Step(0.5f);
  EXPECT_FLOAT_EQ(f.a, 0.5f);
  // 0.5 + 0.75 = 1.25, which is 0.25 into the second loop. Playing that loop backwards would give
  // 0.75 instead.
  f.Step(0.75f);  // over the loop end: the second loop is at 0.25
  EXPECT_FLOAT_EQ(f.a, 0.25f);
  EXPECT_EQ(callbacks, 1);
  f.Step(0.25f, 8);
  EXPECT_FLOAT_EQ(f.a, 1);
  EXPECT_EQ(callbacks, 3);
  EXPECT_EQ(steps, 3);
}

TEST(Sequence, NestedSequencesAndChildEvents) {
  Fixture f;
  std::vector<std::string> seen;
  TweenRef inner = f.m.NewSequence();
  inner.Append(f.Linear(&f.a, 0.5f).OnComplete([&] { seen.push_back("a done"); }));
  inner.AppendCallback([&] { seen.push_back("inner cb"); });
  TweenRef outer = f.m.NewSequence();
  outer.Append(inner);
  outer.Append(f.Linear(&f.b, 0.5f).OnStart([&] { seen.push_back("b start"); }));
  outer.OnComplete([&] { seen.push_back("outer done"); });
  f.Step(0.25f, 4);
  // The completion of a and the inner callback both fall at 0.5; the element added first reports
  // first.
  EXPECT_EQ(seen, (std::vector<std::string>{"a done", "inner cb", "b start", "outer done"}));
  EXPECT_FLOAT_EQ(f.a, 1);
  EXPECT_FLOAT_EQ(f.b, 1);
}

TEST(Sequence, RefusedElements) {
  Fixture f;
  TweenRef s = f.m.NewSequence();
  TweenRef single = f.Linear(&f.a, 1);
  TweenRef other = f.Linear(&f.b, 1);
  EXPECT_FALSE(single.Append(other));  // a single tween is no sequence
  EXPECT_FALSE(s.Append(s));           // itself
  // The refusal by single left this tween free, so a real sequence can still take it.
  EXPECT_TRUE(s.Append(other));
  TweenRef s2 = f.m.NewSequence();
  EXPECT_FALSE(s2.Append(other));      // already in a sequence
  TweenRef parent = f.m.NewSequence();
  parent.Append(s);
  EXPECT_FALSE(s.Append(parent));      // would contain itself
  TweenRef dead = f.Linear(&f.c, 1);
  dead.Kill();
  EXPECT_FALSE(s2.Append(dead));
  // Controls on a nested tween do nothing; the sequence drives it.
  other.Complete();
  other.Kill();
  EXPECT_TRUE(other.IsActive());
  EXPECT_FLOAT_EQ(f.b, 0);
}

TEST(Sequence, AutoKillOffKeepsTheSequence) {
  Fixture f;
  TweenRef s = f.m.NewSequence().SetAutoKill(false);
  s.Append(f.Linear(&f.a, 0.5f));
  // Finishing would normally kill the sequence and its child, and Restart would have nothing left
  // to run.
  f.Step(1);
  EXPECT_TRUE(s.IsComplete());
  EXPECT_TRUE(s.IsActive());
  s.Restart();
  f.Step(0.25f);
  EXPECT_FLOAT_EQ(f.a, 0.5f);
}

}  // namespace
}  // namespace engine::tween
