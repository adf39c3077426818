/*
 * Runs the view behaviours frame by frame on a test runtime and compares turns, play times, scene
 * reloads and orbit angles with worked values. The runtime is made before the scene objects,
 * because they live in it. Fields under test are set after AddComponent and before the next step,
 * so the behaviour meets them when its frames run. Input is fed between steps and shows its effect
 * in the steps that follow.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/audio_source.h"
#include "engine/core/runtime.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/render/camera.h"
#include "presentation/effects/view_behaviours.h"

namespace presentation {
namespace {

using engine::SceneObject;
using engine::Vector3;

engine::Camera* MainCamera(Vector3 at) {
  auto* o = SceneObject::Create("Main Camera");
  o->set_tag("MainCamera");
  o->transform()->set_position(at);
  return o->AddComponent<engine::Camera>();
}

TEST(LookAt, TurnsTowardsItsTargetOrTheMainCamera) {
  struct Case {
    Vector3 target;
    bool lockY, useCamera;
    Vector3 forward;
  } cases[] = {
      {{0, 0, 5}, false, false, {0, 0, 1}},
      {{3, 0, 3}, true, false, {0.7071f, 0, 0.7071f}},
      {{3, 10, 3}, true, false, {0.7071f, 0, 0.7071f}},  // height does not matter
      {{0, 4, 0}, false, true, {0, 1, 0}},                // no target: the main camera
      {{0, 10, 0}, true, false, {0, 0, 1}},              // straight above: keeps its turn
  };
  for (const Case& c : cases) {
    engine::TestRuntime rt;
    auto* o = SceneObject::Create("fx");
    auto* l = o->AddComponent<LookAt>();
    l->lockY = c.lockY;
    if (c.useCamera) MainCamera(c.target);
    else l->target = engine::Ref<engine::Transform>(SceneObject::Create("t")->transform());
    if (!c.useCamera) l->target->set_position(c.target);
    rt.Step();
    EXPECT_TRUE(o->transform()->forward() == c.forward) << o->transform()->forward().ToString();
  }
}

TEST(LookAtCamera, OnceAtTheStartOrEveryFrame) {
  for (bool once : {true, false}) {
    engine::TestRuntime rt;
    engine::Camera* cam = MainCamera({0, 0, 5});
    auto* o = SceneObject::Create("fx");
    o->AddComponent<LookAtCamera>()->lookOnlyOnAwake = once;
    rt.Step();
    EXPECT_TRUE(o->transform()->forward() == Vector3(0, 0, 1));
    // Both modes face +z after the first step; moving the camera to +x tells them apart.
    cam->transform()->set_position({5, 0, 0});
    rt.Step();
    EXPECT_TRUE(o->transform()->forward() == (once ? Vector3(0, 0, 1) : Vector3(1, 0, 0))) << once;
  }
}

// At 1/8 s a frame, a wait of 0.5 s ends in frame 4 and a loop wait of 0.25 s adds 2 frames, hence
// 4, 6, 8, 10, 12. In the rows without loopCheck the component is gone by frame 12.
TEST(SoundPlayTime, PlaysOnceOrRepeatsFromItsWait) {
  struct Case {
    bool playOnAwake, loopCheck, flag;
    float waitTime, loopWaitTime;
    std::vector<int> playFrames;  // frames (1/8 s each) in which the clip (re)started
    bool stays;
  } cases[] = {
      {true, false, false, 1, 0, {1}, false},
      {false, false, false, 0.5f, 0, {4}, false},
      {false, true, false, 0.5f, 0.25f, {4, 6, 8, 10, 12}, true},
      {false, true, true, 0.5f, 0.25f, {}, true},  // flag set in the scene: no timed plays
  };
  for (const Case& c : cases) {
    engine::TestRuntime rt(0.125);
    engine::res::AudioClip clip;
    // 100 s outlasts the 1.5 s run, so a falling play time means a restart and not the clip's end.
    clip.length = 100;
    auto* o = SceneObject::Create("snd");
    auto* src = o->AddComponent<engine::AudioSource>();
    auto* s = o->AddComponent<SoundPlayTime>();
    s->playOnAwake = c.playOnAwake;
    s->loopCheck = c.loopCheck;
    s->flag = c.flag;
    s->waitTime = c.waitTime;
    s->loopWaitTime = c.loopWaitTime;
    s->sound01 = engine::Ref<engine::res::AudioClip>(&clip);
    engine::Ref<SoundPlayTime> ref(s);
    std::vector<int> plays;
    // -1 stands for silence in the previous frame.
    float last = -1;
    for (int f = 1; f <= 12; ++f) {
      rt.Step();
      if (src->isPlaying() && (last < 0 || src->time() < last)) plays.push_back(f);
      last = src->isPlaying() ? src->time() : -1;
    }
    EXPECT_EQ(plays, c.playFrames) << c.playOnAwake << c.loopCheck << c.flag;
    EXPECT_EQ(static_cast<bool>(ref), c.stays);
    // The object still refers to the local clip, so it has to go before the clip leaves scope.
    engine::Object::Destroy(o);
    rt.Step();
  }
}

TEST(Replay, ReloadsItsSceneAtItsPeriodAndOnSpace) {
  engine::TestRuntime rt(0.1);
  int builds = 0;
  // The builder runs at each load, so builds counts loads.
  rt.scenes().RegisterScene("preview", [&](engine::Scene&) {
    ++builds;
    SceneObject::Create("replay")->AddComponent<Replay>()->playSpeed = 1;
  });
  rt.scenes().LoadScene("preview");
  rt.Step();
  ASSERT_EQ(builds, 1);
  rt.StepSeconds(3);
  EXPECT_EQ(builds, 3);  // reloaded at 1.5 s and 3 s
  EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Info, "Replay!"));
  // Looked up anew, since each reload builds a new object.
  auto* r = SceneObject::Find("replay")->GetComponent<Replay>();
  r->AutoReplay = false;
  r->playSpeed = 0.5f;
  rt.input().PressKey(engine::KeyCode::Space);
  rt.Step();
  EXPECT_EQ(builds, 3);  // the press alone does nothing
  EXPECT_EQ(rt.time().timeScale(), 0.5f);
  rt.input().ReleaseKey(engine::KeyCode::Space);
  rt.Step(2);
  EXPECT_EQ(builds, 4);
}

TEST(SmoothCameraOrbit, AnglesDistanceAndIdleTurn) {
  // Whole turns come off before the limits apply: -400 + 360 = -40, where plain clamping would
  // give -80. 100 is less than a turn and stops at 80.
  EXPECT_EQ(SmoothCameraOrbit::ClampAngle(-400, -80, 80), -40);
  EXPECT_EQ(SmoothCameraOrbit::ClampAngle(100, -80, 80), 80);
  EXPECT_EQ(SmoothCameraOrbit::ClampAngle(370, -80, 80), 10);

  engine::TestRuntime rt;
  auto* cam = SceneObject::Create("orbit");
  auto* orbit = cam->AddComponent<SmoothCameraOrbit>();
  orbit->autoRotate = 0;
  rt.Step();
  SceneObject* made = SceneObject::Find("Cam Target");
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->transform()->position() == Vector3(0, 0, 5));
  rt.Step(200);
  EXPECT_TRUE(cam->transform()->forward() == Vector3(0, 0, 1));  // never turns by itself

  // A long drag downwards with the primary button pitches up to the limit and no further.
  rt.input().MoveMouse({500, 500});
  rt.input().PressMouseButton(0);
  rt.Step();
  for (int i = 1; i <= 20; ++i) {
    rt.input().MoveMouse({500, 500 - 100.0f * i});
    rt.Step();
  }
  EXPECT_EQ(orbit->yDeg, 80);
  rt.input().ReleaseMouseButton(0);
  // The wheel zooms in down to the smallest distance.
  for (int i = 0; i < 50; ++i) {
    rt.input().ScrollMouse(10);
    rt.Step();
  }
  EXPECT_EQ(orbit->desiredDistance, orbit->minDistance);
  // Measured against currentDistance, since desiredDistance is the goal and the camera may still
  // be on its way there.
  EXPECT_NEAR((cam->transform()->position() - made->transform()->position()).magnitude(), orbit->currentDistance,
              1e-3f);
}

TEST(SmoothCameraOrbit, TurnsByItselfAfterItsIdleTime) {
  engine::TestRuntime rt;
  auto* cam = SceneObject::Create("orbit");
  auto* orbit = cam->AddComponent<SmoothCameraOrbit>();
  orbit->autoRotate = 1;
  rt.Step(45);  // 45 idle steps of 0.02: within the idle time
  EXPECT_EQ(orbit->xDeg, 0);
  // The first 45 steps were 0.9 s; these 20 bring the idle span to 1.3 s, past the idle time.
  rt.Step(20);
  EXPECT_GT(orbit->xDeg, 0);
}

}  // namespace
}  // namespace presentation
