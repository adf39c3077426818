/*
 * Pins down when component callbacks come and in which order, by comparing the text Recorders
 * leave in a shared Journal. A test builds objects, runs frames with rt.Step() and reads the
 * journal with Take(), which also empties it, so an assert covers what happened since the last
 * Take(). Within a frame the order is Start, Fixed, Update, Late, with deferred destruction at the
 * end.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/test_runtime.h"
#include "tests/engine/core/recorder.h"

namespace engine {
namespace {

using testing::Journal;
using testing::Recorder;

// 0.02 s frames: exactly one fixed step per frame.
class LifecycleTest : public ::testing::Test {
 protected:
  // Declared before rt and therefore destroyed after it, so a Recorder still alive when the
  // runtime goes down has a valid journal to write to.
  Journal j;
  TestRuntime rt{0.02};
};

TEST_F(LifecycleTest, WakesAtOnceStartsBeforeFirstUpdate) {
  SceneObject* o = SceneObject::Create("A");
  o->AddComponent<Recorder>(&j, "a");
  EXPECT_EQ(j.Take(), "a.Awake a.OnEnable");
  rt.Step();
  EXPECT_EQ(j.Take(), "a.Start a.Fixed a.Update a.Late");
  rt.Step();
  EXPECT_EQ(j.Take(), "a.Fixed a.Update a.Late");
}

TEST_F(LifecycleTest, InactiveObjectWaitsUntilActivated) {
  SceneObject* parent = SceneObject::Create("P");
  SceneObject* child = SceneObject::Create("C");
  child->transform()->SetParent(parent->transform());
  parent->SetActive(false);
  // With false the Recorder leaves out its Fixed, Update and Late lines, so the journal shows the
  // one-time and on/off callbacks alone.
  child->AddComponent<Recorder>(&j, "c", false);
  rt.Step();
  EXPECT_EQ(j.Take(), "");
  EXPECT_TRUE(child->activeSelf());
  EXPECT_FALSE(child->activeInHierarchy());
  parent->SetActive(true);
  EXPECT_EQ(j.Take(), "c.Awake c.OnEnable");
  rt.Step();
  EXPECT_EQ(j.Take(), "c.Start");
  child->SetActive(false);
  parent->SetActive(false);  // already off below: nothing more
  EXPECT_EQ(j.Take(), "c.OnDisable");
  parent->SetActive(true);
  // The parent is active again, but the child's own flag is still off, so nothing below it wakes.
  EXPECT_EQ(j.Take(), "");
  child->SetActive(true);
  EXPECT_EQ(j.Take(), "c.OnEnable");  // no second Awake or Start
  rt.Step();
  EXPECT_EQ(j.Take(), "");
}

TEST_F(LifecycleTest, EnabledFlag) {
  SceneObject* o = SceneObject::Create("A");
  auto* r = o->AddComponent<Recorder>(&j, "a");
  // AddComponent has already run Awake and OnEnable by now, so the disable adds its line after
  // both.
  r->set_enabled(false);
  EXPECT_EQ(j.Take(), "a.Awake a.OnEnable a.OnDisable");
  rt.Step();
  EXPECT_EQ(j.Take(), "");  // no Start while disabled
  EXPECT_FALSE(r->isActiveAndEnabled());
  r->set_enabled(true);
  rt.Step();
  EXPECT_EQ(j.Take(), "a.OnEnable a.Start a.Fixed a.Update a.Late");
  // Both flips report at once, between frames, and Start does not come again because it has
  // already run.
  r->set_enabled(false);
  r->set_enabled(true);
  rt.Step();
  EXPECT_EQ(j.Take(), "a.OnDisable a.OnEnable a.Fixed a.Update a.Late");
}

TEST_F(LifecycleTest, DestroyIsDeferredAndOrdered) {
  SceneObject* p = SceneObject::Create("P");
  SceneObject* c = SceneObject::Create("C");
  c->transform()->SetParent(p->transform());
  p->AddComponent<Recorder>(&j, "p", false);
  c->AddComponent<Recorder>(&j, "c", false);
  rt.Step();
  j.Take();
  Ref<SceneObject> pref(p), cref(c);
  // Starting at -1 tells a hook that did not run from one that ran and found the object gone (0).
  int hook_frame_alive = -1;
  rt.AddHook(FramePhase::EndOfFrame, [&] { hook_frame_alive = pref.alive(); });
  Object::Destroy(p);
  Object::Destroy(p);  // twice is harmless
  EXPECT_TRUE(pref.alive());
  EXPECT_TRUE(p->IsDestroyPending());
  rt.Step();
  EXPECT_EQ(hook_frame_alive, 1);  // still there until the frame's end
  EXPECT_FALSE(pref.alive());
  EXPECT_FALSE(cref.alive());
  // The whole subtree is disabled first, parent before child, and then destroyed in the same
  // order.
  EXPECT_EQ(j.Take(), "p.OnDisable c.OnDisable p.OnDestroy c.OnDestroy");
  EXPECT_EQ(rt.scenes().GetActiveScene()->objectCount(), 0u);
}

TEST_F(LifecycleTest, DestroyComponentAndTimedDestroy) {
  SceneObject* o = SceneObject::Create("A");
  auto* r = o->AddComponent<Recorder>(&j, "a", false);
  Ref<Recorder> ref(r);
  Object::Destroy(r);
  // A transform cannot be removed from its object: the request logs an error and the transform
  // stays, as asserted below.
  Object::Destroy(o->transform());
  rt.Step();
  EXPECT_FALSE(ref.alive());
  EXPECT_EQ(o->GetComponent<Recorder>(), nullptr);
  EXPECT_TRUE(rt.log().Contains(LogLevel::Error, "transform"));
  EXPECT_NE(o->transform(), nullptr);
  Ref<SceneObject> oref(o);
  Object::Destroy(o, 0.1f);
  // Four frames of 0.02 s make 0.08 s, still short of the 0.1 s delay; the fifth reaches 0.10 s.
  rt.Step(4);
  EXPECT_TRUE(oref.alive());
  rt.Step();
  EXPECT_FALSE(oref.alive());
}

TEST_F(LifecycleTest, AddedDuringUpdateStartsBeforeItsFirstUpdate) {
  SceneObject* o = SceneObject::Create("A");
  auto* a = o->AddComponent<Recorder>(&j, "a");
  a->onUpdate = [&] {
    // Adds b just once: in the first Update the list holds a alone, and from then on its size is
    // 2.
    if (!o->GetComponent<Recorder>() || o->GetComponents<Recorder>().size() == 1)
      o->AddComponent<Recorder>(&j, "b");
  };
  rt.Step();
  // b wakes inside a's Update but has not started, so it gets no Late in this frame. Its Start
  // opens the next frame, ahead of a's Fixed.
  EXPECT_EQ(j.Take(), "a.Awake a.OnEnable a.Start a.Fixed a.Update b.Awake b.OnEnable a.Late");
  rt.Step();
  EXPECT_EQ(j.Take(), "b.Start a.Fixed b.Fixed a.Update b.Update a.Late b.Late");
}

// Behaviours with only some of the per-frame callbacks, between full ones: every callback still
// comes in list order, frame after frame, also after a disable and enable or once the class is
// known to lack a phase.
class LateOnly : public Behaviour {
 public:
  LateOnly(Journal* j, std::string id) : j_(j), id_(std::move(id)) {}

 protected:
  void LateUpdate() override { j_->Add(id_ + ".Late"); }

 private:
  Journal* j_;
  std::string id_;
};

class FixedOnly : public Behaviour {
 public:
  FixedOnly(Journal* j, std::string id) : j_(j), id_(std::move(id)) {}

 protected:
  void FixedUpdate() override { j_->Add(id_ + ".Fixed"); }

 private:
  Journal* j_;
  std::string id_;
};

TEST_F(LifecycleTest, PartialBehavioursKeepTheOrderOfEveryCallback) {
  SceneObject* o = SceneObject::Create("Mixed");
  o->AddComponent<Recorder>(&j, "a");
  auto* late = o->AddComponent<LateOnly>(&j, "l");
  o->AddComponent<FixedOnly>(&j, "f");
  o->AddComponent<Recorder>(&j, "b");
  j.Take();
  const std::string frame = "a.Fixed f.Fixed b.Fixed a.Update b.Update a.Late l.Late b.Late";
  rt.Step();
  // Both Starts come before the first Fixed. l and f have no Start of their own to report.
  EXPECT_EQ(j.Take(), "a.Start b.Start " + frame);
  for (int i = 0; i < 3; ++i) {
    rt.Step();
    EXPECT_EQ(j.Take(), frame) << i;
  }
  late->set_enabled(false);
  rt.Step();
  EXPECT_EQ(j.Take(), "a.Fixed f.Fixed b.Fixed a.Update b.Update a.Late b.Late");
  late->set_enabled(true);  // back at the end of the list
  rt.Step();
  EXPECT_EQ(j.Take(), "a.Fixed f.Fixed b.Fixed a.Update b.Update a.Late b.Late l.Late");
  // A second object of a class already known to lack phases gets the ones it has from its first frame.
  SceneObject* p = SceneObject::Create("More");
  p->AddComponent<LateOnly>(&j, "m");
  p->AddComponent<FixedOnly>(&j, "g");
  rt.Step();
  // m and g joined at the end of the list in that order, so g.Fixed follows b.Fixed and m.Late
  // follows l.Late.
  EXPECT_EQ(j.Take(), "a.Fixed f.Fixed b.Fixed g.Fixed a.Update b.Update a.Late b.Late l.Late m.Late");
}

TEST_F(LifecycleTest, ThrowingCallbackIsLoggedAndTheFrameGoesOn) {
  SceneObject* o = SceneObject::Create("Bad");
  // AddComponent on an active object would run Awake before onAwake could be set, so the object
  // stays off until the actions are in place.
  o->SetActive(false);
  auto* bad = o->AddComponent<Recorder>(&j, "bad", false);
  bad->onUpdate = [] { throw std::runtime_error("boom"); };
  bad->onAwake = [] { throw std::runtime_error("wake boom"); };
  o->AddComponent<Recorder>(&j, "good");
  o->SetActive(true);
  rt.Step(2);
  // One error from Awake and one from Update in each of two frames make three.
  EXPECT_EQ(rt.log().Count(LogLevel::Error), 3u);
  EXPECT_TRUE(rt.log().Contains("boom"));
  EXPECT_EQ(rt.time().frameCount(), 2);
  // The match spans two frames: the end of the first, then the whole second one. It is unbroken
  // because bad writes no per-frame lines.
  EXPECT_NE(j.Take().find("good.Update good.Late good.Fixed good.Update good.Late"), std::string::npos);
}

TEST_F(LifecycleTest, DestroyImmediateFromOwnCallbackIsSafe) {
  SceneObject* o = SceneObject::Create("Self");
  auto* a = o->AddComponent<Recorder>(&j, "a", false);
  Ref<SceneObject> ref(o);
  a->onUpdate = [&] { Object::DestroyImmediate(o); };
  rt.Step();
  EXPECT_FALSE(ref.alive());
  // DestroyImmediate runs OnDisable and OnDestroy inside the very Update that called it, rather
  // than at the end of the frame.
  EXPECT_EQ(j.Take(), "a.Awake a.OnEnable a.Start a.OnDisable a.OnDestroy");
  rt.Step();
  EXPECT_EQ(j.Take(), "");
}

TEST_F(LifecycleTest, DestroyDuringOnDestroyIsTakenInTheSamePass) {
  SceneObject* a = SceneObject::Create("A");
  SceneObject* b = SceneObject::Create("B");
  // b is marked for destruction while the pass that destroys a is already running. A single Step
  // must therefore finish both.
  a->AddComponent<Recorder>(&j, "a", false)->onDestroy = [&] { Object::Destroy(b); };
  b->AddComponent<Recorder>(&j, "b", false);
  Ref<SceneObject> bref(b);
  Object::Destroy(a);
  rt.Step();
  EXPECT_FALSE(bref.alive());
}

TEST_F(LifecycleTest, QuitAndPauseReachEveryComponent) {
  SceneObject* o = SceneObject::Create("A");
  o->AddComponent<Recorder>(&j, "a", false);
  j.Take();
  rt.SetPaused(true);
  // Asking for the state the runtime is already in reports nothing, so the doubled calls here and
  // at Quit leave one line each.
  rt.SetPaused(true);
  rt.SetPaused(false);
  rt.Quit();
  rt.Quit();
  EXPECT_EQ(j.Take(), "a.Pause a.Resume a.Quit");
  // After Quit, Run returns with 0 instead of going on with frames.
  EXPECT_EQ(rt.Run({}), 0);
}

}  // namespace
}  // namespace engine
