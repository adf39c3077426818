/*
 * Drives the roulette ball by hand: the tests call Step, TriggerEnter and TriggerStay themselves,
 * so a state change can be tied to one step or contact. StartQuickRotateBall takes the winning
 * number, the roll type, an index into the stored rolls, the laps and the seconds already gone.
 * Passages of posStart count the laps of Quick; Velocity then replays stored positions, and Finish
 * waits for the pocket floor. The fixture supplies the stored rolls.
 */
#include "presentation/roulette/ball_move.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/presentation/roulette/wheel_fixture.h"

namespace presentation {
namespace {

using engine::Vector3;
using S = RouletteState;

struct BallMoveTest : ::testing::Test, testing::WheelScene {
  BallMove* ball = Ball<BallMove>();
  testing::SoundLog sounds;
  int calls = 0;

  BallMoveTest() {
    ball->wheel.sounds = &sounds;
    rt.SetTargetFrameRate(50);
    auto lines = std::make_shared<NewRotateData>();
    // Each point names its source: x is the line, y the place in it, and the sign of z tells pos1
    // from pos2.
    for (int i = 0; i < 5; ++i) {
      auto t = std::make_shared<BallTrajectory>();
      for (int k = 0; k < 10; ++k) {
        t->pos1.push_back({float(i), float(k), 1});
        t->pos2.push_back({float(i), float(k), -1});
      }
      lines->AllDataList.push_back(t);
    }
    ball->rotateData = lines;
    ball->recordRotateData = std::make_shared<RecordRotateData>();
  }
  // Appends a recorded roll whose y values count 0, 1, 2 and so on, so the height shows which
  // position is replayed. Tests start index 0, so one that needs another roll clears the list
  // first.
  void Record(int frames, int endNumber = 17, float angle = 0, int direction = 1, int length = 4) {
    auto r = std::make_shared<RecordRotateDataItem>();
    r->frames = frames;
    r->endNumber = endNumber;
    r->angle = angle;
    r->rotateDirection = direction;
    for (int k = 0; k < length; ++k) r->pos.push_back({0, float(k), 0});
    ball->recordRotateData->AllDataList.push_back(r);
  }
  void Laps(int n) {
    for (int i = 0; i < n; ++i) ball->TriggerEnter(*posStart);
  }
  // Physics steps until the state changes from `from`; -1 if it never does within `max`.
  int StepsLeaving(S from, int max = 500) {
    for (int i = 1; i <= max; ++i) {
      ball->Step(0.02f);
      if (ball->rouletteState != from) return i;
    }
    return -1;
  }
  // fmod keeps the sign, so 360 is added and the sum reduced again: -120 gives 240, 390 gives 30.
  static float Angle(float a) { return std::fmod(std::fmod(a, 360.0f) + 360.0f, 360.0f); }
};

// After its laps the ball orbits for the recorded number of frames, but at least one step: -3, 0
// and 1 all leave Quick in the first step, 5 in the fifth.
TEST_F(BallMoveTest, RecordedRollOrbitsItsFramesThenReplaysIntoTheTargetAndCallsBackOnce) {
  struct Case { int frames; int stepsToReplay; };
  for (Case c : {Case{-3, 1}, Case{0, 1}, Case{1, 1}, Case{5, 5}}) {
    SCOPED_TRACE(c.frames);
    ball->recordRotateData->AllDataList.clear();
    Record(c.frames);
    calls = 0;
    ball->rotateEndCall = {};
    EXPECT_EQ(ball->StartQuickRotateBall(17, 3, 0, 2, 0), S::Quick);
    Laps(2);
    EXPECT_TRUE(ball->GetFrames);
    EXPECT_EQ(StepsLeaving(S::Quick), c.stepsToReplay);
    ASSERT_EQ(ball->rouletteState, S::Velocity);
    EXPECT_TRUE(ball->body->useGravity);
    // The replay: each stored position raised by 1000; the last one drops the ball solid.
    ball->body_sp->isTrigger = true;
    for (int k = 0; k < 4; ++k) {
      ball->Step(0.02f);
      EXPECT_FLOAT_EQ(ball->transform()->position().y, float(k) + 1000.0f);
    }
    EXPECT_FALSE(ball->body_sp->isTrigger);
    EXPECT_EQ(StepsLeaving(S::Velocity), 1);
    EXPECT_EQ(ball->rouletteState, S::Finish);
  }
}

TEST_F(BallMoveTest, FloorRulesPlaceTheBallInTheTargetBeforeTheSingleCallback) {
  struct Case { int rollType; S state; const char* name; };
  for (Case c : {Case{3, S::Finish, "wrong"}, Case{1, S::Finish, "wrong"}, Case{2, S::Quick, "wrong"},
                 Case{3, S::Finish, "target"}}) {
    SCOPED_TRACE(std::to_string(c.rollType) + c.name);
    ball->recordRotateData->AllDataList.clear();
    Record(0);
    int n = 0;
    ball->StartQuickRotateBall(17, c.rollType, 0, 2, 0);
    ball->rotateEndCall = {};
    ball->rouletteState = c.state;
    engine::SceneObject& floor = std::string(c.name) == "target" ? Floor(ball->wheel, 17) : Floor(ball->wheel, 5);
    // The callback sees the ball already in the winning pocket.
    Vector3 target = Floor(ball->wheel, 17).transform()->position();
    bool inTarget = false;
    for (int i = 0; i < 3; ++i) {
      // isCanCallLua drops when the end is reported, so its fall marks the callback. Three
      // contacts in a row must give one fall, and the ball's place is read at that moment.
      int before = ball->isCanCallLua;
      ball->TriggerStay(floor);
      if (before && !ball->isCanCallLua) {
        ++n;
        Vector3 p = ball->transform()->position();
        inTarget = std::abs(p.x - target.x) < 1e-4f && std::abs(p.z - target.z) < 1e-4f;
      }
    }
    EXPECT_EQ(n, 1);
    if (std::string(c.name) != "target") {
      EXPECT_TRUE(inTarget);
      EXPECT_FLOAT_EQ(ball->transform()->position().y, 1004.1f);
    }
    if (c.rollType != 2) {
      EXPECT_TRUE(Highlighted(ball->wheel, 17));
    }
    EXPECT_FALSE(Highlighted(ball->wheel, 5));
  }
}

TEST_F(BallMoveTest, RollTypeOneCountsEachPassageOnceAndIgnoresALeftOverExtraOrbit) {
  Record(7);
  ball->StartQuickRotateBall(17, 3, 0, 2, 0);
  EXPECT_EQ(ball->goFrames, 7);
  ball->StartQuickRotateBall(17, 1, 0, 4, 0);
  // The 7 extra frames of the roll before must not carry over, since type 1 leaves Quick with its
  // last lap.
  EXPECT_EQ(ball->goFrames, 0);
  for (int lap = 1; lap <= 3; ++lap) {
    Laps(1);
    EXPECT_EQ(ball->rCount, lap);
    EXPECT_EQ(ball->rouletteState, S::Quick);
    for (int i = 0; i < 60; ++i) ball->Step(0.02f);
    EXPECT_EQ(ball->rouletteState, S::Quick);
  }
  Laps(1);
  EXPECT_EQ(ball->rouletteState, S::Velocity);
  EXPECT_FALSE(ball->GetFrames);
}

TEST_F(BallMoveTest, RollTypeTwoEndsItsLapsOnlyAtItsEntryPoint) {
  ball->pointOfBall = 3;
  ball->StartQuickRotateBall(17, 2, 0, 2, 0);
  ASSERT_TRUE(ball->LineTwoPoint);
  EXPECT_EQ(ball->LineTwoPoint->name(), "lineTwo6");
  // Two conditions must meet: the laps are done, and the ball enters this point afterwards. Either
  // one alone leaves it in Quick, even for 100 steps.
  ball->TriggerEnter(*ball->LineTwoPoint);  // laps not done yet
  EXPECT_EQ(ball->rouletteState, S::Quick);
  Laps(2);
  for (int i = 0; i < 100; ++i) ball->Step(0.02f);
  EXPECT_EQ(ball->rouletteState, S::Quick);
  ball->TriggerEnter(*ball->LineTwoPoint);
  EXPECT_EQ(ball->rouletteState, S::Velocity);
  EXPECT_TRUE(ball->body_sp->isTrigger);
  EXPECT_FALSE(ball->body->useGravity);
  EXPECT_FLOAT_EQ(ball->transform()->localPosition().x, 6.0f);
}

TEST_F(BallMoveTest, LateJoinResumesByWholeLapsOrMidReplayOrInThePocket) {
  struct Case { int laps, useTime; S state; int rCount; bool getFrames; int index; float turn; };
  // 60 steps a second; 10 replay positions.
  rt.SetTargetFrameRate(60);
  // A lap takes one second and turns the table 180 degrees. With 1 lap and 2 s gone, the second
  // second falls into the replay: 60 steps give index 60 and a further 120 degrees.
  for (Case c : {Case{2, 1, S::Quick, 1, false, 0, 180}, Case{1, 1, S::Quick, 1, true, 0, 180},
                 Case{1, 2, S::Velocity, 0, false, 60, 180 + 120}}) {
    SCOPED_TRACE(std::to_string(c.laps) + "/" + std::to_string(c.useTime));
    // The replay row needs more than 60 positions, or its roll would already be over.
    ball->rotateData->AllDataList[0]->pos1.resize(c.index ? 100 : 10);
    // The start turns the table from where it stands, so each row begins at 10 degrees again.
    table->transform()->set_eulerAngles({0, 10, 0});
    EXPECT_EQ(ball->StartQuickRotateBall(17, 1, 0, c.laps, c.useTime), c.state);
    EXPECT_EQ(ball->index, c.index);
    if (c.state == S::Quick) {
      EXPECT_EQ(ball->rCount, c.rCount);
      EXPECT_EQ(ball->GetFrames, c.getFrames);
    }
    EXPECT_NEAR(Angle(table->transform()->eulerAngles().y), Angle(10 + c.turn), 0.01f);
  }
  ball->rotateData->AllDataList[0]->pos1.resize(10);
  // Two seconds past the single lap are 120 steps, beyond the 10 positions, so the ball goes
  // straight into its pocket.
  EXPECT_EQ(ball->StartQuickRotateBall(17, 1, 0, 1, 3), S::StandBy);
  EXPECT_FLOAT_EQ(ball->transform()->position().y, 1004.1f);
  EXPECT_TRUE(Highlighted(ball->wheel, 17));
}

TEST_F(BallMoveTest, StartAngleTurnsTheRecordedEndPocketUnderTheTarget) {
  struct Case { int win, end, laps, dir; float angle, expected; };
  // 17 stands at position 8, 32 at 1, 0 at 0.
  for (Case c : {Case{17, 17, 2, 1, 30, 30}, Case{0, 17, 2, 1, 0, 8 * 9.72973f},
                 Case{17, 32, 6, -1, 5, 5 - 7 * 9.72973f}, Case{17, 17, 8, 1, 0, -120},
                 Case{17, 17, 8, -1, 0, 120}}) {
    ball->recordRotateData->AllDataList.clear();
    Record(0, c.end, c.angle, c.dir);
    ball->StartQuickRotateBall(c.win, 3, 0, c.laps, 0);
    EXPECT_NEAR(Angle(table->transform()->eulerAngles().y), Angle(c.expected), 0.01f) << c.win << " " << c.end;
  }
}

TEST_F(BallMoveTest, LineSecondsCountInPhysicsStepsWithoutAFrameRate) {
  struct Case { int fps; int frames; int laps; int seconds; };
  // The rows with a frame rate must come first: the log is not cleared between rows, so a warning
  // from the 0 or -1 row would still be found.
  for (Case c : {Case{50, 0, 2, 2}, Case{45, 26, 3, 4}, Case{0, 0, 2, 2}, Case{-1, 40, 1, 2}}) {
    rt.SetTargetFrameRate(c.fps);
    ball->recordRotateData->AllDataList.clear();
    Record(c.frames, 17, 0, 1, 10);
    ball->StartQuickRotateBall(17, 3, 0, c.laps, 0);
    EXPECT_EQ(ball->GetLineSecond(), c.seconds) << c.fps;
    EXPECT_EQ(rt.log().Contains(engine::LogLevel::Warning, "no target frame rate"), c.fps <= 0);
  }
}

TEST_F(BallMoveTest, BadIndicesAndPocketsAreCheckedErrors) {
  EXPECT_THROW(ball->StartQuickRotateBall(17, 3, 0, 2, 0), std::out_of_range);
  // From here the list has an entry, so the next two failures come from the index and from the
  // number, as pockets end at 36.
  Record(0);
  EXPECT_THROW(ball->StartQuickRotateBall(17, 3, -1, 2, 0), std::out_of_range);
  EXPECT_THROW(ball->StartQuickRotateBall(37, 3, 0, 2, 0), std::out_of_range);
  EXPECT_THROW(ball->SetBallInTargetZone(40), std::out_of_range);
  ball->rotateData.reset();
  EXPECT_THROW(ball->StartQuickRotateBall(17, 1, 0, 2, 0), std::runtime_error);
}

TEST_F(BallMoveTest, SoundsFollowTheRollAndStaySilentWhenMuted) {
  for (bool mute : {false, true}) {
    sounds.calls.clear();
    ball->SetSound(mute);
    ball->StartQuickRotateBall(17, 1, 0, 2, 0);
    ball->Step(0.02f);
    ball->TriggerEnter(*engine::SceneObject::Create("Capsule"));
    if (mute) {
      EXPECT_TRUE(sounds.calls.empty());
    } else {
      ASSERT_EQ(sounds.calls.size(), 3u);
      EXPECT_EQ(sounds.calls[0], "loop GameModule/Vandrokel/_AssetsBundleRes/sound/effect/02_loop_01.mp3 1.000000");
      EXPECT_EQ(sounds.calls[1], "stop");
      // rfind from position 0 matches a prefix, which leaves the end of the file name open.
      EXPECT_EQ(sounds.calls[2].rfind("effect GameModule/Vandrokel/_AssetsBundleRes/sound/effect/06_otskok_0", 0), 0u);
    }
  }
}

}  // namespace
}  // namespace presentation
