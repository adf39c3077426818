/*
 * Checks the frame loop: the order of phases within a frame, the time values each frame sees, and
 * when outside work gets in. TestRuntime advances frames on demand with a chosen frame length, so
 * expected times are exact sums rather than measurements. Hooks and a shared Journal record what
 * ran, and Take() returns the record and clears it. Only one runtime may exist at a time, so each
 * test keeps its own as a local.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/core/test_runtime.h"
#include "tests/engine/core/recorder.h"

namespace engine {
namespace {

using testing::Journal;
using testing::Recorder;

// Within a phase, component callbacks and routines come before the hook, as in "a.Update update".
// The names and phases arrays run in parallel and must keep the same order.
TEST(FrameLoop, PhasesRunInOrderWithHooks) {
  Journal j;
  // One frame equals one fixed step of 0.02 s, so a.Fixed appears exactly once.
  TestRuntime rt(0.02);
  const char* names[] = {"input", "fixed", "update", "routines", "late", "render", "eof", "end"};
  FramePhase phases[] = {FramePhase::Input,      FramePhase::FixedStep,  FramePhase::Update,
                         FramePhase::Routines,   FramePhase::LateUpdate, FramePhase::Render,
                         FramePhase::EndOfFrame, FramePhase::FrameEnd};
  for (int i = 0; i < 8; ++i) rt.AddHook(phases[i], [&j, n = names[i]] { j.Add(n); });
  SceneObject* o = SceneObject::Create("A");
  auto* r = o->AddComponent<Recorder>(&j, "a");
  // n counts the resumes: 0 waits for the next frame, 1 for the end of that frame, and 2 finishes.
  // StartRoutine runs the first part at once, so r.first falls to the Take() below and is missing
  // from the expected text.
  r->StartRoutine([&j, n = 0]() mutable -> std::optional<Wait> {
    j.Add(n == 0 ? "r.first" : n == 1 ? "r.next" : "r.eof");
    ++n;
    if (n == 1) return Wait::NextFrame();
    if (n == 2) return Wait::EndOfFrame();
    return std::nullopt;
  });
  // Destruction is put off to the end of the frame, between the EndOfFrame and FrameEnd hooks. The
  // object still gets a full frame, and onDestroy can still be set after this call.
  Object::Destroy(o);
  r->onDestroy = [&] { j.Add("destroyed"); };
  j.Take();
  rt.Step();
  EXPECT_EQ(j.Take(),
            "input a.Start a.Fixed fixed a.Update update r.next routines a.Late late render r.eof eof "
            "a.OnDisable a.OnDestroy destroyed end");
}

TEST(FrameLoop, HookRemovedStopsRunning) {
  TestRuntime rt;
  int n = 0;
  int id = rt.AddHook(FramePhase::Update, [&] { ++n; });
  rt.Step(2);
  rt.RemoveHook(id);
  rt.Step(2);
  EXPECT_EQ(n, 2);
}

// Steps are the scaled time divided by 0.02. Ten frames of 0.05 s make 0.5 s and so 25 steps, with
// the half step left over in one frame carried into the next. At half speed ten 0.02 s frames make
// 0.1 s, or 5 steps, and a scale of 0 gives none.
TEST(FrameLoop, FixedStepsFollowAccumulatedTime) {
  struct Case {
    double frame;
    float timeScale;
    int frames, steps;
  } cases[] = {
      {0.02, 1, 10, 10},
      {0.05, 1, 10, 25},
      {0.01, 1, 10, 5},
      {0.02, 0.5f, 10, 5},
      {0.02, 0, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    TestRuntime rt(c.frame);
    rt.time().set_timeScale(c.timeScale);
    int steps = 0;
    rt.AddHook(FramePhase::FixedStep, [&] {
      ++steps;
      EXPECT_TRUE(rt.time().inFixedTimeStep());
      // Inside a fixed step deltaTime is the step length, whatever the frame length or time scale.
      EXPECT_FLOAT_EQ(rt.time().deltaTime(), 0.02f);
    });
    rt.Step(c.frames);
    EXPECT_EQ(steps, c.steps);
  }
}

TEST(FrameLoop, TimeValues) {
  TestRuntime rt(0.1);
  EXPECT_EQ(rt.time().frameCount(), 0);
  rt.time().set_timeScale(0.5f);
  // Three frames of 0.1 s at half speed add 0.15 s of scaled time and 0.3 s of unscaled time.
  rt.Step(3);
  EXPECT_EQ(rt.time().frameCount(), 3);
  EXPECT_FLOAT_EQ(rt.time().deltaTime(), 0.05f);
  EXPECT_FLOAT_EQ(rt.time().unscaledDeltaTime(), 0.1f);
  EXPECT_NEAR(rt.time().time(), 0.15f, 1e-6f);
  EXPECT_NEAR(rt.time().unscaledTime(), 0.3f, 1e-6f);
  EXPECT_NEAR(rt.time().realtimeSinceStartup(), 0.3f, 1e-6f);
  // A long stall is cut to the maximum for scaled time only.
  rt.time().set_timeScale(1);
  rt.StepTime(2.0);
  EXPECT_NEAR(rt.time().deltaTime(), 1.0f / 3.0f, 1e-6f);
  EXPECT_FLOAT_EQ(rt.time().unscaledDeltaTime(), 2.0f);
}

TEST(FrameLoop, RealTimeModeReadsTheClock) {
  TestRuntime rt;
  // Without a fixed frame length, each frame lasts as long as the clock says has passed.
  rt.SetFixedFrameTime(std::nullopt);
  double now = 100;
  // The clock's reading of 100 becomes the starting point, so the first frame measures 0.25 s.
  rt.SetClock([&] { return now; });
  now += 0.25;
  rt.Step();
  EXPECT_FLOAT_EQ(rt.time().deltaTime(), 0.25f);
  now += 0.5;
  rt.Step();
  EXPECT_NEAR(rt.time().realtimeSinceStartup(), 0.75f, 1e-6f);
  now += 0.1;  // read live, between frames too
  EXPECT_NEAR(rt.time().realtimeSinceStartup(), 0.85f, 1e-6f);
  rt.SetTargetFrameRate(0);  // unthrottled
  EXPECT_EQ(rt.Run({.frames = 3}), 3);
}

TEST(FrameLoop, RunStopsAtLimitsOrQuit) {
  TestRuntime rt(0.1);
  EXPECT_EQ(rt.Run({.frames = 5}), 5);
  // The seconds limit is compared with the time since startup, not since this call, so five more
  // frames of 0.1 s reach 1.0.
  EXPECT_EQ(rt.Run({.seconds = 1.0}), 5);  // 0.5 s already ran
  int frames = 0;
  rt.AddHook(FramePhase::Update, [&] {
    if (++frames == 3) rt.Quit();
  });
  // The frame that calls Quit is still counted: the third update asks for it and Run returns 3.
  EXPECT_EQ(rt.Run({.frames = 100}), 3);
  EXPECT_TRUE(rt.quitRequested());
}

TEST(FrameLoop, PostsFromOtherThreadsRunAtTheNextInputPhase) {
  TestRuntime rt;
  std::vector<int> seen;
  std::thread t([&] {
    // The thread only queues the closures. They run inside Step on the test's thread, so seen is
    // never touched from two threads.
    for (int i = 0; i < 100; ++i) rt.Post([&seen, i] { seen.push_back(i); });
  });
  t.join();
  EXPECT_TRUE(seen.empty());
  rt.Step();
  ASSERT_EQ(seen.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], i);
}

TEST(FrameLoop, PlatformMessagesReachNamedObjects) {
  Journal j;
  TestRuntime rt;
  SceneObject::Create("GameManager")->AddComponent<Recorder>(&j, "gm", false);
  j.Take();
  rt.PostMessage("GameManager", "Ping", "payload");
  // No object has this name, so the message is dropped with one warning and leaves nothing in the
  // journal.
  rt.PostMessage("Nobody", "Ping", "x");
  rt.Step();
  EXPECT_EQ(j.Take(), "gm.Ping:'payload' gm.Start");  // messages come before the frame's starts
  EXPECT_EQ(rt.log().Count(LogLevel::Warning), 1u);
}

TEST(FrameLoop, OnlyOneRuntimeAtATime) {
  TestRuntime rt;
  EXPECT_EQ(Runtime::Current(), &rt);
  // The second runtime must fail in its constructor while rt is alive.
  EXPECT_THROW(Runtime second, std::logic_error);
}

}  // namespace
}  // namespace engine
