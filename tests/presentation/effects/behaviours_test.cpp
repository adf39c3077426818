/*
 * Steps small scenes at a fixed frame time and checks when a timed effect object appears, moves
 * and vanishes, and how distance weakens a camera shake. The scene tests set a component's fields
 * before the first step, then read transforms or a Ref afterwards. The noise test needs no scene
 * and calls the function directly.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/render/camera.h"
#include "engine/render/perlin.h"
#include "presentation/effects/behaviours.h"

namespace presentation {
namespace {

using engine::SceneObject;
using engine::Vector3;

TEST(Transformer, DelayOneLifeThreeTimeline) {
  engine::TestRuntime rt(0.1);
  auto* o = SceneObject::Create("fx");
  auto* t = o->AddComponent<Transformer>();
  t->delay = 1;
  t->life = 3;
  // The Ref turns false once the object is destroyed, so the loop tests it before touching the raw
  // pointer.
  engine::Ref<SceneObject> ref(o);
  rt.Step();
  EXPECT_FALSE(o->activeSelf());  // hidden at once
  int shownAt = -1, goneAt = -1;
  for (int f = 2; f <= 40 && goneAt < 0; ++f) {
    rt.Step();
    if (shownAt < 0 && ref && o->activeSelf()) shownAt = f;
    if (!ref) goneAt = f;
  }
  // Started in frame 1 at 0.1 s: shown once 1 s has passed, destroyed 3 s after the start.
  EXPECT_EQ(shownAt, 11);
  // Life runs from the start, not from the showing: 0.1 s + 3 s = 3.1 s, which is frame 31.
  EXPECT_EQ(goneAt, 31);
}

// The first case sets both speeds and expects no turn, so a move speed suppresses the plain
// rotation.
TEST(Transformer, PlainMotionMovesOnlyWhenItHasAMoveSpeed) {
  engine::TestRuntime rt(0.5);
  struct Case {
    Vector3 move, rotate;
    bool moves, turns;
  } cases[] = {{{2, 0, 0}, {0, 90, 0}, true, false}, {{0, 0, 0}, {0, 90, 0}, false, true}};
  for (const Case& c : cases) {
    auto* o = SceneObject::Create("fx");
    auto* t = o->AddComponent<Transformer>();
    t->moveSpeed = c.move;
    t->rotateSpeed = c.rotate;
    rt.Step();
    EXPECT_EQ(o->transform()->localPosition() != Vector3(), c.moves);
    EXPECT_EQ(o->transform()->localEulerAngles().y != 0, c.turns);
    engine::Object::Destroy(o);
  }
}

// The camera stands at the origin, and the expected dampers fit 1 - distance / 100 held at 0: 50
// gives 0.5, 150 gives 0. At distance 0 the camera turns but is not displaced.
TEST(CameraShake, DistanceDampsTheShake) {
  struct Case {
    Vector3 at;
    float damper;
    bool moves, turns;
  } cases[] = {{{0, 0, 150}, 0, false, false}, {{0, 0, 0}, 1, false, true}, {{0, 0, 50}, 0.5f, true, true}};
  for (const Case& c : cases) {
    engine::TestRuntime rt(0.05);
    auto* cam = SceneObject::Create("Main Camera");
    cam->set_tag("MainCamera");
    cam->AddComponent<engine::Camera>();
    auto* o = SceneObject::Create("shake");
    o->transform()->set_position(c.at);
    auto* s = o->AddComponent<CameraShake>();
    // The largest displacement and turn over the whole shake (its start point is random).
    float moved = 0, turned = 0;
    for (int f = 0; f < 20; ++f) {
      rt.Step();
      moved = std::max(moved, cam->transform()->position().magnitude());
      turned = std::max(turned, engine::Quaternion::Angle(cam->transform()->rotation(), engine::Quaternion::identity()));
    }
    EXPECT_FLOAT_EQ(s->distanceDamper, c.damper);
    EXPECT_EQ(moved > 1e-6f, c.moves) << c.at.z;
    EXPECT_EQ(turned > 1e-2f, c.turns) << c.at.z;
  }
}

TEST(Perlin, RepeatableInRangeAndSmooth) {
  for (float x = -3; x < 3; x += 0.37f) {
    const float v = engine::PerlinNoise(x, x * 0.5f);
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 1);
    EXPECT_EQ(v, engine::PerlinNoise(x, x * 0.5f));
    // A step of 0.001 may change the value by at most 0.01, which rules out jumps between cells.
    EXPECT_NEAR(v, engine::PerlinNoise(x + 1e-3f, x * 0.5f), 0.01f);
  }
  EXPECT_FLOAT_EQ(engine::PerlinNoise(2, 5), 0.5f);  // lattice points sit at the middle
}

}  // namespace
}  // namespace presentation
