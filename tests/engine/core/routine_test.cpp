/*
 * Checks when routines resume, how they nest and what stops them. Routines come in two forms:
 * coroutines that co_await a Wait, and callables that are called again at each resume and return
 * the next Wait, or nullopt to end. Mark() appends the frame number to a line, so "next@1" means
 * that the step ran in frame 1, and frames last 0.02 s.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/test_runtime.h"
#include "tests/engine/core/recorder.h"

namespace engine {
namespace {

using testing::Journal;
using testing::Recorder;

// The members are public because the coroutines below are free functions that reach the journal
// and the runtime through a RoutineTest pointer.
class RoutineTest : public ::testing::Test {
 public:
  RoutineTest() {
    host = SceneObject::Create("Host");
    b = host->AddComponent<Recorder>(&j, "b", false);
    j.Take();
  }
  // The frame in which the journal got each line.
  void Mark(const std::string& s) { j.Add(s + "@" + std::to_string(rt.time().frameCount())); }

  Journal j;
  TestRuntime rt{0.02};
  SceneObject* host;
  Recorder* b;
};

Routine Waits(RoutineTest* t) {
  t->Mark("start");
  co_await Wait::NextFrame();
  t->Mark("next");
  // 0.1 s is five frames of 0.02 s: asked for in frame 1, it is over in frame 6.
  co_await Wait::Seconds(0.1);
  t->Mark("seconds");
  co_await Wait::EndOfFrame();
  t->Mark("eof");
  // This wait begins inside the end-of-frame phase of frame 6, so it is met at the end of frame 7
  // and not at once.
  co_await Wait::EndOfFrame();
  t->Mark("eof2");
}

TEST_F(RoutineTest, WaitKinds) {
  auto h = b->StartRoutine(Waits(this));
  EXPECT_EQ(j.Take(), "start@0");  // the first step runs at once
  rt.Step(10);
  EXPECT_EQ(j.Take(), "b.Start next@1 seconds@6 eof@6 eof2@7");
  EXPECT_TRUE(h->IsDone());
  EXPECT_FALSE(h->WasStopped());
  EXPECT_EQ(rt.routines().ActiveCount(), 0u);
}

TEST_F(RoutineTest, ScaledAndRealSeconds) {
  rt.time().set_timeScale(0);
  // n lives in the callable and keeps its value between calls, which needs mutable: the first call
  // returns the wait, the second does the work.
  b->StartRoutine([this, n = 0]() mutable -> std::optional<Wait> {
    if (n++ == 0) return Wait::Seconds(0.05);
    Mark("scaled");
    return std::nullopt;
  });
  b->StartRoutine([this, n = 0]() mutable -> std::optional<Wait> {
    if (n++ == 0) return Wait::RealSeconds(0.05);
    Mark("real");
    return std::nullopt;
  });
  rt.Step(10);
  // Real time ignores the zero scale: 0.05 s needs three frames (0.06 s). The scaled wait makes no
  // progress at all.
  EXPECT_EQ(j.Take(), "b.Start real@3");
  rt.time().set_timeScale(1);
  rt.Step(3);
  // Ten frames have passed at scale 0, then three at scale 1 give 0.06 s, so it lands in frame 13.
  EXPECT_EQ(j.Take(), "scaled@13");
}

Routine Child(RoutineTest* t, int frames) {
  t->Mark("child");
  for (int i = 0; i < frames; ++i) co_await Wait::NextFrame();
  t->Mark("child-done");
}

Routine Parent(RoutineTest* t) {
  t->Mark("parent");
  co_await Child(t, 2);
  t->Mark("after-child");
  co_await Child(t, 0);  // finishes at once: no frame lost
  t->Mark("after-quick");
  throw std::runtime_error("late failure");
}

TEST_F(RoutineTest, NestedRoutinesAndFailures) {
  auto h = b->StartRoutine(Parent(this), "parent");
  rt.Step(4);
  // The child's two waits end in frame 2 and the parent goes on in that same frame, through the
  // second child as well.
  EXPECT_EQ(j.Take(), "parent@0 child@0 b.Start child-done@2 after-child@2 child@2 child-done@2 after-quick@2");
  EXPECT_TRUE(h->IsDone());
  EXPECT_TRUE(rt.log().Contains(LogLevel::Error, "late failure"));
}

TEST_F(RoutineTest, WaitForAnotherHandleAndUntil) {
  bool flag = false;
  auto other = b->StartRoutine([n = 0]() mutable -> std::optional<Wait> {
    // Calls in frames 0, 1 and 2 ask for another frame and the one in frame 3 ends the routine.
    // The waiter below resumes in that same frame.
    if (n++ < 3) return Wait::NextFrame();
    return std::nullopt;
  });
  b->StartRoutine([this, other, n = 0]() mutable -> std::optional<Wait> {
    if (n++ == 0) return Wait::For(other);
    Mark("other-done");
    return std::nullopt;
  });
  b->StartRoutine([this, &flag, n = 0]() mutable -> std::optional<Wait> {
    if (n++ == 0) return Wait::Until([&flag] { return flag; });
    Mark("flag");
    return std::nullopt;
  });
  rt.Step(5);
  EXPECT_EQ(j.Take(), "b.Start other-done@3");
  // Set after frame 5, so the condition is first seen true in frame 6.
  flag = true;
  rt.Step();
  EXPECT_EQ(j.Take(), "flag@6");
}

Routine Forever(RoutineTest* t) {
  for (;;) {
    t->Mark("tick");
    co_await Wait::NextFrame();
  }
}

TEST_F(RoutineTest, StopRules) {
  // enabled = false keeps routines running; deactivation and destruction stop them.
  auto h = b->StartRoutine(Forever(this), "loop");
  rt.Step();
  b->set_enabled(false);
  rt.Step();
  EXPECT_EQ(j.Take(), "tick@0 b.Start tick@1 b.OnDisable tick@2");
  b->set_enabled(true);
  host->SetActive(false);
  // Deactivation stops the routine at once, with no step needed.
  EXPECT_TRUE(h->WasStopped());
  host->SetActive(true);
  rt.Step();
  EXPECT_EQ(j.Take(), "b.OnEnable b.OnDisable b.OnEnable");  // not resumed

  auto h2 = b->StartRoutine(Forever(this), "loop");
  auto h3 = b->StartRoutine(Forever(this), "other");
  b->StopRoutine("loop");
  EXPECT_TRUE(h2->IsDone());
  EXPECT_FALSE(h3->IsDone());
  b->StopRoutine(h3);
  EXPECT_TRUE(h3->IsDone());
  auto h4 = b->StartRoutine(Forever(this));
  Object::Destroy(host);
  // Destroy takes effect at the end of the frame, so the routine is checked after a step.
  rt.Step();
  EXPECT_TRUE(h4->WasStopped());
  EXPECT_EQ(rt.routines().ActiveCount(), 0u);
}

TEST_F(RoutineTest, StartOnInactiveObjectIsRefused) {
  host->SetActive(false);
  EXPECT_EQ(b->StartRoutine(Forever(this)), nullptr);
  EXPECT_EQ(rt.log().Count(LogLevel::Error), 1u);
  // No "tick" was marked, so creating the coroutine object runs none of its body; starting it
  // does.
  EXPECT_EQ(j.Take(), "b.OnDisable");
}

TEST_F(RoutineTest, RoutineStoppingItselfAndHostRoutines) {
  RoutineHandle self;
  self = b->StartRoutine([&, n = 0]() mutable -> std::optional<Wait> {
    // The second call, in frame 1, stops the routine it is running in. The wait it then returns no
    // longer keeps it going.
    if (n++ == 1) b->StopAllRoutines();
    return Wait::NextFrame();
  });
  rt.Step(3);
  EXPECT_TRUE(self->WasStopped());
  // A host routine belongs to no component and survives everything but the runtime.
  int ticks = 0;
  // The counter is passed as a parameter, which is copied into the coroutine frame; a capture
  // would live in the lambda object instead.
  auto counter = [](int* t) -> Routine {
    for (;;) {
      ++*t;
      co_await Wait::NextFrame();
    }
  };
  rt.StartRoutine(counter(&ticks));
  Object::Destroy(host);
  rt.Step(3);
  // One tick at the start and one for each of the three steps, although host was destroyed in the
  // first of them.
  EXPECT_EQ(ticks, 4);
}

}  // namespace
}  // namespace engine
