// The roulettes' test panels, clicked by their texts through the injected input.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "presentation/roulette/ball_move.h"
#include "presentation/roulette/z_roulette.h"
#include "tests/engine/core/gui_clicks.h"
#include "tests/presentation/roulette/wheel_fixture.h"

namespace presentation {
namespace {

using engine::Vector3;
using engine::testing::ClickDrawn;

// Keeps the order in which the gui recorded the texts, so comparing the result checks the layout
// as well as which buttons exist.
std::vector<std::string> DrawnTexts(engine::Runtime& rt) {
  std::vector<std::string> out;
  for (const engine::GuiDrawn& d : rt.gui().drawn()) out.push_back(d.text);
  return out;
}

// The three presets differ only in heightLimit, so that one number tells which of them was
// applied: index 2 gives 0.3. An index above 2 has no preset. WheelScene is a base class, so its
// scene is complete before the member z asks it for a ball.
struct ZPanel : ::testing::Test, testing::WheelScene {
  ZRoulette* z = Ball<ZRoulette>();
  testing::SoundLog sounds;
  ZPanel() {
    z->wheel.sounds = &sounds;
    auto data = std::make_shared<RotateData>();
    for (float height : {0.21f, 0.0f, 0.3f}) {
      auto i = std::make_shared<RotateDataItem>();
      i->heightLimit = height;
      data->AllDataList.push_back(i);
    }
    z->rotateData = data;
  }
};

TEST_F(ZPanel, DrawsItsColumnOnlyWhileOpenBtnIsSet) {
  rt.Step();
  EXPECT_TRUE(rt.gui().drawn().empty());
  EXPECT_FALSE(ClickDrawn(rt, "开始转动"));
  z->OpenBtn = true;
  rt.Step();
  EXPECT_EQ(DrawnTexts(rt), (std::vector<std::string>{"开始转动", "停止转动", "改变转向", "增加数据", "设置旋转", "放置小球"}));
  // Clearing the flag takes effect at the next frame, so the drawn list is read only after another
  // Step.
  z->OpenBtn = false;
  rt.Step();
  EXPECT_TRUE(rt.gui().drawn().empty());
}

// The rows run in order on one ball, so state left by a row is still there for the next; each
// before sets what its own check depends on.
TEST_F(ZPanel, EachButtonDoesItsAction) {
  using S = ZRouletteState;
  struct Case {
    const char* button;
    std::function<void()> before, check;
  } cases[] = {
      {"开始转动",
       [&] {
         z->winNum = 17, z->rotateDataInedx = 2, z->rotateDirection = -1;
       },
       [&] {
         EXPECT_EQ(z->rouletteState, S::Quick);
         EXPECT_EQ(z->winNum, 17);
         EXPECT_EQ(z->rotateDirection, -1);
         EXPECT_FLOAT_EQ(z->heightLimit, 0.3f);  // preset 2 applied
         EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Error, "方向:-1"));
         EXPECT_EQ(z->wheel.loopClips().size(), 4u);
       }},
      {"停止转动", [&] { z->StartQuickRotateBall(17, 0, 0, 1); },
       [&] {
         // Stopping only slows the roll. Gravity stays off because the ball is still held on its
         // track until the marker releases it.
         EXPECT_EQ(z->rouletteState, S::Slow);
         EXPECT_FALSE(z->body->useGravity);
       }},
      {"改变转向", [&] { z->rotateDirection = 1; }, [&] { EXPECT_EQ(z->rotateDirection, -1); }},
      {"增加数据",
       [&] {
         // The values 27, 0.4 and 600 differ from a fresh item's 30, 0.7 and 450, so a field that
         // the button failed to copy would show up.
         z->ballWaitingFrame = 27, z->heightLimit = 0.33f, z->heightLimitJumpStepRatio = 0.4f;
         z->eulerAngleOffset = 200, z->bounciness = 0.5f, z->openWinZoneOut = true, z->distanceCountLimit = 600;
       },
       [&] {
         // Three presets from the fixture plus the new one. An ASSERT inside a lambda leaves only
         // the lambda, so a failure here skips the reads of back() but the loop goes on to the
         // next row.
         ASSERT_EQ(z->rotateData->AllDataList.size(), 4u);
         const RotateDataItem& i = *z->rotateData->AllDataList.back();
         EXPECT_EQ(i.memo, "");
         EXPECT_EQ(i.ballWaitingFrame, 27);
         EXPECT_FLOAT_EQ(i.heightLimit, 0.33f);
         EXPECT_FLOAT_EQ(i.heightLimitJumpStepRatio, 0.4f);
         EXPECT_FLOAT_EQ(i.eulerAngleOffset, 200);
         EXPECT_FLOAT_EQ(i.bounciness, 0.5f);
         EXPECT_TRUE(i.openWinZoneOut);
         EXPECT_FLOAT_EQ(i.distanceCountLimit, 600);
       }},
      {"设置旋转", [&] { z->rotateDataInedx = 2, z->heightLimit = 0.9f; },
       [&] { EXPECT_FLOAT_EQ(z->heightLimit, 0.3f); }},
  };
  z->OpenBtn = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // The panel is drawn before the row prepares its state, so the click meets a current button
    // and no frame runs between before and the click.
    rt.Step();
    c.before();
    ASSERT_TRUE(ClickDrawn(rt, c.button));
    c.check();
  }
}

TEST_F(ZPanel, PlacingTheBallPicksASeededPocketBelow36) {
  z->OpenBtn = true;
  rt.Step();
  // A twin generator with the same seed predicts the component's draws. Both use the bounds 0 to
  // 35 inclusive, so one draw per click keeps them in step, and an extra draw in the component
  // would make the next comparison fail.
  std::mt19937 same(7);
  z->random.seed(7);
  for (int i = 0; i < 5; ++i) {
    const int expected = std::uniform_int_distribution<int32_t>(0, 35)(same);
    ASSERT_TRUE(ClickDrawn(rt, "放置小球"));
    // The ball takes x and z from the pocket's floor, while its height is a fixed number and does
    // not follow the floor.
    const Vector3 floor = Floor(z->wheel, expected).transform()->position();
    const Vector3 at = z->transform()->position();
    EXPECT_NEAR(at.x, floor.x, 1e-4f) << expected;
    EXPECT_NEAR(at.z, floor.z, 1e-4f) << expected;
    EXPECT_FLOAT_EQ(at.y, 1003.418f);
  }
}

TEST_F(ZPanel, AFailingButtonIsLoggedAndThePanelStays) {
  z->OpenBtn = true;
  z->rotateDataInedx = 9;  // no such preset
  rt.Step();
  // The click itself succeeds although the action fails: the error ends up in the log and does not
  // reach the test, and the next frame still draws all six buttons.
  ASSERT_TRUE(ClickDrawn(rt, "设置旋转"));
  EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Error, "no preset at index 9"));
  rt.Step();
  EXPECT_EQ(rt.gui().drawn().size(), 6u);
}

struct BallPanel : ::testing::Test, testing::WheelScene {
  BallMove* ball = Ball<BallMove>();
  testing::SoundLog sounds;
  BallPanel() {
    ball->wheel.sounds = &sounds;
    // Fifty frames a second make each Step 0.02 s, so 1.98 and 2.02 in the timing test lie one
    // frame either side of 2 s.
    rt.SetTargetFrameRate(50);
    auto lines = std::make_shared<NewRotateData>();
    auto t = std::make_shared<BallTrajectory>();
    t->pos1 = t->pos2 = {{1, 2, 3}, {1, 1, 3}};
    lines->AllDataList.push_back(t);
    ball->rotateData = lines;
    auto records = std::make_shared<RecordRotateData>();
    auto r = std::make_shared<RecordRotateDataItem>();
    // The start button's row rolls for pocket 17, the number of this record, and expects these 3
    // frames back as goFrames.
    r->frames = 3;
    r->endNumber = 17;
    r->pos = {{0, 1, 0}};
    records->AllDataList.push_back(r);
    ball->recordRotateData = records;
  }
  // Counts rolls by the line each one logs. Searching with rfind from position 0 accepts the
  // prefix only at the very start of a message.
  size_t Rolls() {
    size_t n = 0;
    for (const engine::LogRecord& r : rt.log().records())
      if (r.level == engine::LogLevel::Error && r.message.rfind("lineNum :", 0) == 0) ++n;
    return n;
  }
  // Steps until the clock reaches t, and not at all if it is already there. The small tolerance
  // stops rounding in the summed frame times from costing one frame too many.
  void RunUntil(double t) {
    while (rt.time().timeAsDouble() < t - 1e-9) rt.Step();
  }
};

TEST_F(BallPanel, ShowsByDefaultAndNothingOnceTextButtonIsCleared) {
  rt.Step();
  EXPECT_EQ(DrawnTexts(rt), (std::vector<std::string>{"开始转动", "第二条线", "改变转向", "重置球位置", "放置小球", "给力",
                                                   "力", "增加一条线（两个方向）"}));
  ball->textButton = false;
  rt.Step();
  EXPECT_TRUE(rt.gui().drawn().empty());
  EXPECT_FALSE(ClickDrawn(rt, "开始转动"));
  EXPECT_EQ(Rolls(), 0u);
}

TEST_F(BallPanel, EachButtonDoesItsAction) {
  using S = RouletteState;
  // Two distinct points, so a copied path cannot be mistaken for an empty or default one.
  const std::vector<Vector3> recorded = {{1, 1, 1}, {2, 2, 2}};
  engine::SceneObject* display = engine::SceneObject::Find("roulette_ball1");
  ASSERT_TRUE(display);
  struct Case {
    const char* button;
    std::function<void()> before, check;
  } cases[] = {
      {"开始转动",
       [&] {
         ball->t1 = recorded;
         // rotateCount is set to 4 to show that a start leaves it alone, while the recorded path
         // in t1 is emptied.
         ball->winNum = 17, ball->lineNum = 3, ball->rotateDataInedx = 0, ball->rotateCount = 4;
       },
       [&] {
         EXPECT_TRUE(ball->t1.empty());
         EXPECT_EQ(ball->rouletteState, S::Quick);
         EXPECT_EQ(ball->goFrames, 3);
         EXPECT_EQ(ball->rotateCount, 4);
         EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Error, "lineNum :3"));
         EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Error, "rotateDataInedx:0"));
       }},
      {"改变转向", [&] { ball->rotateDirection = 1; }, [&] { EXPECT_EQ(ball->rotateDirection, -1); }},
      {"重置球位置",
       [&] {
         ball->rotateDirection = 1;
         ball->rouletteState = S::Quick;
         ball->body->useGravity = false;
       },
       [&] {
         EXPECT_EQ(ball->rouletteState, S::StandBy);
         EXPECT_TRUE(ball->body->useGravity);
         EXPECT_EQ(ball->transform()->localPosition(), Vector3(0, 1, 5));
         // The ball stands at (0, 1, 5), so its arm from the centre is (0, 0, 5) on the plane. A
         // push along the track is level and at right angles to that arm, hence the zero dot
         // product. Which way round it goes is not checked.
         const Vector3 v = ball->body->velocity();
         EXPECT_NEAR(v.magnitude(), BallMove::kTestPushSpeed, 1e-4f);  // along the track
         EXPECT_NEAR(v.y, 0, 1e-6f);
         EXPECT_NEAR(Vector3::Dot(v, Vector3(0, 0, 5)), 0, 1e-4f);
       }},
      {"放置小球", [&] { ball->bt = {{1, 2, 3}, {4, 5, 6}}; },
       [&] { EXPECT_EQ(display->transform()->position(), Vector3(1, 1002, 3)); }},
      {"放置小球", [&] {
         // With an empty bt there is no first point to read, so the display ball must stay where
         // this row puts it and a warning is logged.
         ball->bt.clear();
         display->transform()->set_position({0, 2, 0});
       },
       [&] {
         EXPECT_EQ(display->transform()->position(), Vector3(0, 2, 0));
         EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Warning, "no trajectory"));
       }},
      {"给力",
       [&] {
         ball->body->useGravity = false;
         ball->transform()->set_position({3, 3, 3});
       },
       [&] {
         EXPECT_EQ(ball->transform()->localPosition(), Vector3(0, 1, 5));
         EXPECT_TRUE(ball->body->useGravity);
         // The ball is first put back to (0, 1, 5), and that offset times 5 gives (0, 5, 25).
         // Starting from (3, 3, 3) shows that the old place does not count.
         EXPECT_EQ(ball->body->velocity(), Vector3(0, 5, 25));  // from the centre at the origin
       }},
      {"力",
       [&] {
         ball->goFrames = 7, ball->rotateDirection = -1, ball->t1 = recorded;
       },
       [&] {
         ASSERT_EQ(ball->recordRotateData->AllDataList.size(), 2u);
         const RecordRotateDataItem& r = *ball->recordRotateData->AllDataList.back();
         EXPECT_EQ(r.frames, 7);
         EXPECT_EQ(r.rotateDirection, -1);
         EXPECT_EQ(r.angle, 0);
         EXPECT_EQ(r.pos, recorded);
         EXPECT_FALSE(r.endStr.empty());
       }},
      {"增加一条线（两个方向）",
       [&] {
         // One recorded path is stored for both directions, and lineNum becomes the new line's
         // lineType.
         ball->pointOfBall = 3, ball->lineNum = 2, ball->t1 = recorded;
       },
       [&] {
         ASSERT_EQ(ball->rotateData->AllDataList.size(), 2u);
         const BallTrajectory& t = *ball->rotateData->AllDataList.back();
         EXPECT_EQ(t.lineType, 2);
         EXPECT_EQ(t.pointOfBall, 3);
         EXPECT_EQ(t.pos1, recorded);
         EXPECT_EQ(t.pos2, recorded);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // The start row leaves the ball in Quick, and the Step below would carry that roll on. StandBy
    // gives every row the same beginning.
    ball->rouletteState = S::StandBy;
    rt.Step();
    c.before();
    ASSERT_TRUE(ClickDrawn(rt, c.button));
    c.check();
  }
}

TEST_F(BallPanel, TheRepeatedRollComesAfterTwoSecondsThenEveryEighteen) {
  rt.Step();
  ASSERT_TRUE(ClickDrawn(rt, "第二条线"));
  const double t0 = rt.time().timeAsDouble();
  // Rolls fall due at 2, 20 and 38 s after the click, and each is checked one frame before and one
  // frame after. The click itself rolls nothing.
  struct Mark {
    double at;
    size_t rolls;
  } marks[] = {{1.98, 0}, {2.02, 1}, {19.98, 1}, {20.02, 2}, {37.98, 2}, {38.02, 3}};
  for (const Mark& m : marks) {
    RunUntil(t0 + m.at);
    EXPECT_EQ(Rolls(), m.rolls) << m.at;
  }
  // A second click starts the schedule again instead of adding one.
  ASSERT_TRUE(ClickDrawn(rt, "第二条线"));
  // The old schedule would roll next at t0 + 56, about 17.98 s after this click. Still finding 4
  // rolls at 19.98 s therefore proves that it was cancelled.
  const double t1 = rt.time().timeAsDouble();
  RunUntil(t1 + 2.02);
  EXPECT_EQ(Rolls(), 4u);
  RunUntil(t1 + 19.98);
  EXPECT_EQ(Rolls(), 4u);
  RunUntil(t1 + 20.02);
  EXPECT_EQ(Rolls(), 5u);
}

}  // namespace
}  // namespace presentation
