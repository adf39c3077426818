/*
 * Takes a ZRoulette ball through the stages of a roll and checks each change of state: Quick,
 * Slow, the release at the marker, the hop, the pocket triggers and Finish. Several tests call
 * Step, TriggerStay and Contact by hand, which isolates one stage without waiting for real motion.
 * Others let the physics world or the runtime move the ball, to measure hops and ground contact.
 * The last ones drive the same roll from Lua and through the sound manager.
 */
#include "presentation/roulette/z_roulette.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/lua/vm.h"
#include "exports/lua_binder.h"
#include "framework/core/facade.h"
#include "framework/core/notification.h"
#include "tests/presentation/roulette/wheel_fixture.h"

namespace presentation {
namespace {

using engine::Vector3;
using S = ZRouletteState;

// Each preset index stands for a case: 0 hops to 0.21, 1 is a null entry, 2 has neither height nor
// ratio, 3 has a ratio but no height, and 4 is like 0 with openWinZoneOut set. Tests refer to them
// by number, so new presets belong at the end.
struct ZRouletteTest : ::testing::Test, testing::WheelScene {
  ZRoulette* z = Ball<ZRoulette>();
  testing::SoundLog sounds;

  ZRouletteTest() {
    rt.time().set_fixedDeltaTime(0.02f);
    z->wheel.sounds = &sounds;
    auto data = std::make_shared<RotateData>();
    auto item = [&](float height, float ratio, bool frames) {
      auto i = std::make_shared<RotateDataItem>();
      i->heightLimit = height;
      i->heightLimitJumpStepRatio = ratio;
      i->openWinZoneOut = frames;
      return i;
    };
    data->AllDataList = {item(0.21f, 0.5f, false), nullptr, item(0, 0, false), item(0, 0.3f, false),
                         item(0.21f, 0.5f, true)};
    z->rotateData = data;
  }
  engine::SceneObject& Marker() { return *z->zeroPoint; }
};

// The travel limit is the default 450. At 400 nothing changes. At 500 the count goes back to 0
// whatever the preset, but the release differs: preset 0 gets gravity and Jump, preset 2 gets
// gravity and stays in Slow, and preset 3 gets neither.
TEST_F(ZRouletteTest, MarkerReleasesTheBallByItsPresetOnlyPastTheTravelLimit) {
  struct Case { int preset; float travel; S state; bool gravity; };
  for (Case c : {Case{0, 500, S::Jump, true}, Case{0, 400, S::Slow, false}, Case{2, 500, S::Slow, true},
                 Case{3, 500, S::Slow, false}}) {
    SCOPED_TRACE(c.preset);
    z->StartQuickRotateBall(17, 0, c.preset, 1);
    z->StartSlowRotateBall();
    // Setting the travel directly spares the many steps a real roll would need to pass the limit.
    z->distanceCount = c.travel;
    z->TriggerStay(Marker());
    EXPECT_EQ(z->rouletteState, c.state);
    EXPECT_EQ(z->body->useGravity, c.gravity);
    EXPECT_FLOAT_EQ(z->distanceCount, c.travel > 450 ? 0 : c.travel);
  }
}

// Quick steps add no travel. A start does not clear the count either, so what an earlier roll left
// behind takes part in the next one.
TEST_F(ZRouletteTest, TravelCountsOnlyInSlowAndCarriesIntoTheNextRoll) {
  z->StartQuickRotateBall(17, 0, 0, 1);
  for (int i = 0; i < 5; ++i) z->Step(0.02f);
  EXPECT_EQ(z->distanceCount, 0);
  z->StartSlowRotateBall();
  for (int i = 0; i < 5; ++i) z->Step(0.02f);
  EXPECT_GT(z->distanceCount, 0);
  z->distanceCount = 1000;  // stopped before the marker released it
  z->StartQuickRotateBall(17, 0, 0, 1);
  EXPECT_EQ(z->distanceCount, 1000);
  // So the marker releases the next roll's ball already in Quick.
  z->TriggerStay(Marker());
  EXPECT_EQ(z->rouletteState, S::Jump);
  EXPECT_TRUE(z->body->useGravity);
  EXPECT_EQ(z->distanceCount, 0);
}

// The default wait is 30 frames: after 29 steps the state is still Jump, and the 30th ends it in
// StandBy with or without ground. Only the hop depends on the contact.
TEST_F(ZRouletteTest, JumpCountsDownThenHopsOnlyFromTheGround) {
  for (bool grounded : {true, false}) {
    z->StartQuickRotateBall(17, 0, 0, 1);
    z->rouletteState = S::Jump;
    // Starting from rest makes the final vertical speed the hop's own.
    z->body->set_velocity(Vector3::zero());
    for (int i = 1; i < 30; ++i) z->Step(0.02f);
    EXPECT_EQ(z->rouletteState, S::Jump);
    // One flat enough normal among the contacts is sufficient: the first one, with y 0.2, is a
    // wall, the second, with y 0.95, is ground.
    if (grounded) z->Contact({{0.3f, 0.2f, 0}, {0, 0.95f, 0.1f}});
    z->Step(0.02f);
    EXPECT_EQ(z->rouletteState, S::StandBy);
    // A rise to height h needs the speed sqrt(2gh), here sqrt(2 * 9.81 * 0.21), about 2.03.
    EXPECT_NEAR(z->body->velocity().y, grounded ? std::sqrt(2 * 9.81f * 0.21f) : 0, 1e-4f) << grounded;
    // Each Step uses up the ground flag, so a contact counts for one step and has to be reported
    // again.
    EXPECT_FALSE(z->onGround);
  }
}

TEST_F(ZRouletteTest, AHopWithHeightLimitPeaksAtThatHeight) {
  z->rouletteState = S::StandBy;
  // Starting at height 0 makes the highest y equal to the height of the hop.
  z->transform()->set_position({0, 0, 5});
  z->body->useGravity = true;
  z->Contact({{0, 1, 0}});
  z->desiredJump = true;
  z->Step(0.02f);
  float peak = 0;
  // The condition also records the peak on each frame and ends the run at the first downward one.
  // The 5% allowance below covers motion in discrete steps.
  ASSERT_TRUE(rt.StepUntil([&] {
    peak = std::max(peak, z->transform()->position().y);
    return z->body->velocity().y < 0;
  }, 200));
  EXPECT_NEAR(peak, 0.21f, 0.21f * 0.05f);
}

// The ball on a solid floor in the world's own steps: the world steps, then the ball, as in the
// fixed step.
struct OnFloor {
  ZRoulette* z;
  engine::physics::PhysicsWorld& world = engine::physics::PhysicsWorld::Get();
  engine::SceneObject* floor = engine::SceneObject::Create("floor");
  OnFloor(ZRoulette* ball, float tilt) : z(ball) {
    // The slab is 1 thick and centred at -0.5, so its untilted top lies at y = 0.
    floor->transform()->set_position({0, -0.5f, 5});
    floor->transform()->set_eulerAngles({0, 0, tilt});
    auto* c = floor->AddComponent<engine::physics::Collider>();
    c->size = {6, 1, 6};
    c->ShapeChanged();
    // In StandBy with gravity on, the ball is left to the physics and not led along its track.
    z->rouletteState = S::StandBy;
    z->body->useGravity = true;
  }
  // The floor goes at once because the next case builds its own in the same world, and two floors
  // would overlap.
  ~OnFloor() { engine::Object::DestroyImmediate(floor); }
  // One fixed step; whether the ball stood on the ground in it.
  bool Step() {
    world.Simulate();
    // Read between the two calls: the world step reports the contacts that set the flag, and the
    // ball's step clears it.
    bool grounded = z->onGround;
    z->Step(0.02f);
    return grounded;
  }
  float Y() const { return z->transform()->position().y; }
};

TEST_F(ZRouletteTest, ADroppedBallIsOnTheGroundOnlyOnAFlatEnoughFloor) {
  struct Case { float tilt; bool ground; };
  for (Case c : {Case{0, true}, Case{30, false}}) {
    SCOPED_TRACE(c.tilt);
    // The resting centre is at 0.5, so the ball falls 0.4 to a flat floor. That takes about 0.29 s
    // or 14 steps, well above the 5 airborne steps required below.
    z->transform()->set_position({0, 0.9f, 5});
    z->body->set_velocity(Vector3::zero());
    OnFloor f(z, c.tilt);
    int airborne = 0, grounded = 0;
    for (int i = 0; i < 60; ++i) {
      bool g = f.Step();
      grounded += g;
      // Counts only the first fall; the gaps between later bounces are left out.
      if (!g && grounded == 0) ++airborne;
    }
    EXPECT_GE(airborne, 5);  // the fall is not ground
    EXPECT_EQ(grounded > 0, c.ground);
    if (c.ground) {
      EXPECT_NEAR(f.Y(), 0.5f, 0.01f);
    }
  }
}

TEST_F(ZRouletteTest, ABigHopFromTheFloorPeaksAtItsHeightLimit) {
  // The start applies preset 0, which brings the height limit 0.21 and the bounciness. OnFloor
  // then replaces the state, so the ball does not go on rolling.
  z->StartQuickRotateBall(17, 0, 0, 1);
  EXPECT_FLOAT_EQ(z->body_sp->material.bounciness, 0.7f);
  z->transform()->set_position({0, 0.6f, 5});
  OnFloor f(z, 0);
  // Settled: on the ground for ten steps running.
  int run = 0;
  // With a bounciness of 0.7 the ball rebounds several times, and one grounded step may be just a
  // bounce. The 300 steps allow 6 s for it to settle.
  for (int i = 0; i < 300 && run < 10; ++i) run = f.Step() ? run + 1 : 0;
  ASSERT_EQ(run, 10);
  const float rest = f.Y();
  z->desiredJump = true;
  float peak = rest;
  // This step simulates first, so the contact is fresh when the ball's own step takes the jump.
  // The loop below then begins with an upward speed.
  f.Step();
  for (int i = 0; i < 100 && z->body->velocity().y > 0; ++i) {
    f.Step();
    peak = std::max(peak, f.Y());
  }
  EXPECT_NEAR(peak - rest, 0.21f, 0.21f * 0.05f);
  EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Error, "Jump"));
}

TEST_F(ZRouletteTest, PocketsSteerTowardTheTargetAndFinishOnce) {
  struct Case { int preset; bool wrongFloor; bool moved; };
  // With preset 0 a wrong pocket starts a step jump toward the target, and pocket 17 ends the
  // roll. With preset 4 the wrong pocket ends it by moving the ball to 17. The log is not cleared
  // between cases, so the one without the forced move has to come first.
  for (Case c : {Case{0, false, false}, Case{4, true, true}}) {
    SCOPED_TRACE(c.preset);
    int ends = 0;
    z->StartQuickRotateBall(17, 0, c.preset, 1);
    z->rotateEndCall = {};
    engine::SceneObject& wrong = Floor(z->wheel, 5);
    if (!c.wrongFloor) {
      z->TriggerStay(wrong);
      EXPECT_EQ(z->rouletteState, S::MoveToTarget);
      EXPECT_EQ(z->stepJumpType, 0);
      EXPECT_TRUE(z->desiredStepJump);
    }
    engine::SceneObject& floor = c.wrongFloor ? wrong : Floor(z->wheel, 17);
    // A resting ball reports its trigger again and again, and only the first report may change the
    // state to Finish.
    for (int i = 0; i < 3; ++i) {
      bool was = z->rouletteState == S::Finish;
      z->TriggerStay(floor);
      ends += !was && z->rouletteState == S::Finish;
    }
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(rt.log().Contains(engine::LogLevel::Error, "强制位移1！"), c.moved);
    if (c.moved) {
      Vector3 t = Floor(z->wheel, 17).transform()->position();
      Vector3 p = z->transform()->position();
      EXPECT_NEAR(p.x, t.x, 1e-4f);
      EXPECT_NEAR(p.z, t.z, 1e-4f);
      EXPECT_FLOAT_EQ(p.y, 1003.418f);
    }
    // A finished ball is held still: the next Step removes any speed, and SetBallStop leaves the
    // state as it is.
    z->body->set_velocity({1, 1, 1});
    z->Step(0.02f);
    EXPECT_EQ(z->body->velocity().sqrMagnitude(), 0);
    z->SetBallStop();
    EXPECT_EQ(z->rouletteState, S::Finish);
  }
}

TEST_F(ZRouletteTest, BadPresetsAndPocketsAreCheckedErrors) {
  EXPECT_THROW(z->StartQuickRotateBall(17, 0, 9, 1), std::out_of_range);
  // The pocket number is checked after the angle, the direction and the preset are applied, so a
  // refused 37 still leaves the table at 45 degrees, the direction at -1 and preset 2's height of
  // 0.
  EXPECT_THROW(z->StartQuickRotateBall(37, 45, 2, -1), std::out_of_range);
  EXPECT_NEAR(table->transform()->eulerAngles().y, 45, 1e-3f);
  EXPECT_EQ(z->rotateDirection, -1);
  EXPECT_EQ(z->heightLimit, 0);
  z->StartQuickRotateBall(17, 0, 1, 1);  // an empty preset keeps the tuning
  EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Error, "数据不存在"));
  EXPECT_EQ(z->heightLimit, 0);
  EXPECT_THROW(z->SetBallInTargetZone(-1), std::out_of_range);
}

TEST_F(ZRouletteTest, AScriptedRollCallsTheScriptBackOnce) {
  // The exported types must be bound into this vm before a script touches the roulette or its
  // enum.
  exports::Install();
  engine::lua::LuaVm vm;
  engine::lua::GetExportHook()(vm);
  vm.SetGlobal("roulette", engine::lua::Value(z));
  vm.DoString(R"(
    ends = 0
    roulette.rotateEndCall = function() ends = ends + 1 end
    roulette:StartQuickRotateBall(17, 0, 0, 1)
    roulette:StartSlowRotateBall()
  )");
  ASSERT_EQ(z->rouletteState, S::Slow);
  // Real frames build up the travel here. The marker is then triggered by hand, which does nothing
  // unless the limit has been passed.
  ASSERT_TRUE(rt.StepUntil([&] { return z->distanceCount > z->distanceCountLimit; }, 1000));
  z->TriggerStay(Marker());
  ASSERT_EQ(z->rouletteState, S::Jump);
  ASSERT_TRUE(rt.StepUntil([&] { return z->rouletteState == S::StandBy; }, 100));
  // Frames run between the repeated triggers, so a second call to the script would show up in
  // ends.
  for (int i = 0; i < 3; ++i) {
    z->TriggerStay(Floor(z->wheel, 17));
    rt.Step();
  }
  auto res = vm.DoString("return ends");
  // The -1 stands for a result that is not a number, so a wrong type fails the comparison instead
  // of reading through null.
  EXPECT_EQ(res.at(0).get_if<double>() ? *res.at(0).get_if<double>() : -1, 1);

  // A callback that raises is logged; the roll has ended all the same.
  vm.DoString("roulette.rotateEndCall = function() error('boom') end roulette:StartQuickRotateBall(17, 0, 0, 1)");
  z->TriggerStay(Floor(z->wheel, 17));
  EXPECT_EQ(z->rouletteState, S::Finish);
  EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Error, "ZRoulette rotateEndCall:"));
}

TEST_F(ZRouletteTest, ScriptsMakePresetsAndReadAndWriteTheState) {
  exports::Install();
  engine::lua::LuaVm vm;
  engine::lua::GetExportHook()(vm);
  vm.SetGlobal("roulette", engine::lua::Value(z));
  // The defaults are read before the script changes the item. The new data is assigned before the
  // start, which then copies its height and frame flag into the roulette.
  auto res = vm.DoString(R"(
    local item = RotateDataItem.New()
    local fresh = { item.ballWaitingFrame, item.heightLimitJumpStepRatio, item.distanceCountLimit }
    item.heightLimit = 0.3
    item.openWinZoneOut = true
    local data = RotateData.New()
    data.AllDataList = { item }
    roulette.rotateData = data
    roulette:StartQuickRotateBall(17, 0, 0, -1)
    local quick = roulette.rouletteState == ZRouletteState.Quick
    roulette.rouletteState = ZRouletteState.MoveToTarget
    return quick, fresh[1], fresh[2], fresh[3], #roulette.rotateData.AllDataList
  )");
  ASSERT_EQ(res.size(), 5u);
  EXPECT_EQ(res[0].get_if<bool>() ? *res[0].get_if<bool>() : false, true);
  // Result 0 is the boolean checked above, so the numbers begin at 1. They are compared with a
  // tolerance because 0.7 is stored as a float and returned as a double.
  for (auto [i, want] : {std::pair{1, 30.0}, {2, 0.7}, {3, 450.0}, {4, 1.0}})
    EXPECT_NEAR(res[size_t(i)].get_if<double>() ? *res[size_t(i)].get_if<double>() : -1, want, 1e-6) << i;
  EXPECT_FLOAT_EQ(z->heightLimit, 0.3f);
  EXPECT_TRUE(z->openWinZoneOut);
  EXPECT_EQ(z->rouletteState, S::MoveToTarget);
}

TEST_F(ZRouletteTest, ClipsPlayOnTheSoundManagerFetchedAtSetUp) {
  auto* host = engine::SceneObject::Create("GameManager");
  auto* sm = host->AddComponent<framework::SoundManager>();
  std::vector<std::string> loaded;
  // Records the requested path and returns no clip, so the test needs no audio files.
  sm->loadClip = [&](const std::string& p) -> engine::res::AudioClip* {
    loaded.push_back(p);
    return nullptr;
  };
  auto& facade = framework::AppFacade::Instance();
  facade.AddManager(framework::ManagerName::Sound, sm);
  auto* other = Child(root, "Ball2", {0, 1, 5});
  other->AddComponent<engine::physics::Rigidbody>();
  other->AddComponent<engine::physics::Collider>()->shape = engine::physics::ShapeKind::Sphere;
  auto* roll = other->AddComponent<ZRoulette>();
  // The manager is taken away after the component was added but before the first roll. Clips still
  // reach it, which shows that it is not looked up again for each sound.
  facade.RemoveManager(framework::ManagerName::Sound);
  roll->rotateData = z->rotateData;
  roll->StartQuickRotateBall(17, 0, 0, 1);
  roll->Step(0.02f);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0], "GameModule/Vandrokel/_AssetsBundleRes/sound/effect/02_loop_01.mp3");
  EXPECT_TRUE(sm->loopAudio->loop);
  EXPECT_FLOAT_EQ(sm->loopAudio->pitch, 1);
  roll->Contact({{0, 1, 0}});
  // With the contact above, this makes the next Step hop, and the hop requests the second clip.
  roll->desiredJump = true;
  roll->Step(0.02f);
  EXPECT_EQ(loaded.back(), "GameModule/Vandrokel/_AssetsBundleRes/sound/effect/04_dot_par_05.mp3");
  // Muted, nothing more is loaded.
  roll->SetSound(true);
  // A hundred steps of a muted roll must leave the count at the two clips loaded before.
  roll->StartQuickRotateBall(17, 0, 0, 1);
  for (int i = 0; i < 100; ++i) roll->Step(0.02f);
  EXPECT_EQ(loaded.size(), 2u);
}

}  // namespace
}  // namespace presentation
