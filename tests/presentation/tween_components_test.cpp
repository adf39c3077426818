// The curve-driven interface tweens, the count-up panel and the draw probe.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/render/graphics.h"
#include "presentation/award.h"
#include "presentation/ui_tweens.h"
#include "tests/engine/ui/ui_fixture.h"

namespace presentation {
namespace {

namespace ui = engine::ui;
using engine::SceneObject;
using engine::Vector3;
using ui::testing::NewUiObject;
using ui::testing::UiFixture;

// No delay or speed is set, so this pins the defaults: one second of waiting, then a two-second
// run from 0 to the target.
TEST(UITween, DefaultPositionRunEndsThreeSecondsAfterEnable) {
  UiFixture f;
  SceneObject* o = NewUiObject("p", f.root());
  auto* t = o->AddComponent<Tamsyr::UITweenPosition>();
  t->tagetPosition = {100, 0, 0};
  EXPECT_TRUE(f.rt.StepUntil([&] { return t->isplay; }));
  EXPECT_NEAR(f.rt.time().time(), 1.0, 0.02);  // the delay
  EXPECT_TRUE(f.rt.StepUntil([&] { return !t->isplay; }));
  EXPECT_NEAR(f.rt.time().time(), 3.0, 0.02);
  EXPECT_EQ(o->transform()->localPosition(), Vector3(100, 0, 0));
  // Halfway through the S-curve is half the way.
  t->ResetStart();
  // ResetStart skips the delay: one second later the two-second run is already half done, so x is
  // near 50. With the delay in front, the run would only be starting now.
  f.rt.StepSeconds(1);
  EXPECT_NEAR(o->transform()->localPosition().x, 50, 1.5f);
}

TEST(UITween, AlphaFormulaAndBackwardRun) {
  UiFixture f;
  SceneObject* o = NewUiObject("a", f.root());
  auto* group = o->AddComponent<ui::CanvasGroup>();
  // The object is off while the component is added and its fields are set, so the enable below
  // sees the finished settings. Later tests use the same order for the same reason.
  o->SetActive(false);
  auto* t = o->AddComponent<Tamsyr::UITweenAlpha>();
  t->beginAlpha = 0.5f;
  t->targetAlpha = 1;
  o->SetActive(true);
  EXPECT_TRUE(f.rt.StepUntil([&] { return t->isplay; }));
  EXPECT_FLOAT_EQ(group->alpha, 0.5f);  // the start of a forward run
  f.rt.Step();
  EXPECT_LT(group->alpha, 0.01f);  // then 1 x c, near 0: not 0.5 + 0.5 c
  EXPECT_TRUE(f.rt.StepUntil([&] { return !t->isplay; }));
  EXPECT_FLOAT_EQ(group->alpha, 1);
  // 1 to 0 fades smoothly down; Play(false) runs back from the end.
  t->beginAlpha = 1;
  t->targetAlpha = 0;
  // The forward run has ended, so this Play is accepted. Backwards, alpha goes from targetAlpha 0
  // up to beginAlpha 1 and passes 0.5 one second into the two-second run.
  t->Play(false);
  EXPECT_TRUE(f.rt.StepUntil([&] { return t->isplay; }));
  EXPECT_FLOAT_EQ(group->alpha, 0);  // starts at the end value
  f.rt.StepSeconds(1);
  EXPECT_NEAR(group->alpha, 0.5f, 0.05f);
  EXPECT_TRUE(f.rt.StepUntil([&] { return !t->isplay; }));
  EXPECT_FLOAT_EQ(group->alpha, 1);
}

TEST(UITween, EdgeCases) {
  UiFixture f;
  // Two plays within the delay: two starts, the second restarts from the begin value.
  SceneObject* p = NewUiObject("p", f.root());
  p->SetActive(false);
  auto* pos = p->AddComponent<Tamsyr::UITweenPosition>();
  pos->tagetPosition = {10, 0, 0};
  p->SetActive(true);  // the first Play
  // The first Play at 0 s starts the run at 1.0 s, and the Play at 0.5 s starts it again at 1.5 s.
  // The two readings of x are therefore taken at 1.25 s, a quarter second into the first run, and
  // at 1.55 s, only 0.05 s into the second.
  f.rt.StepSeconds(0.5);
  pos->Play(true);  // ignored? no: not playing yet, so a second start is scheduled
  EXPECT_TRUE(f.rt.StepUntil([&] { return pos->isplay; }));
  f.rt.StepSeconds(0.25);
  const float before = p->transform()->localPosition().x;
  EXPECT_GT(before, 0);
  f.rt.StepSeconds(0.3);  // the second ResetStart landed at 1.5 s: back near the begin value
  EXPECT_LT(p->transform()->localPosition().x, before);

  // Rotation from 350 to 10 turns 340 degrees backwards.
  SceneObject* r = NewUiObject("r", f.root());
  r->transform()->set_eulerAngles({0, 350, 0});
  r->SetActive(false);
  auto* rot = r->AddComponent<Tamsyr::UITweenRotation>();
  rot->tagetRotation = {0, 10, 0};
  rot->delay = 0;
  r->SetActive(true);
  // Half of a two-second run, plus a little slack for the first frames. The angle is blended as a
  // plain number, (350 + 10) / 2 = 180; the short way round would be near 0 here.
  f.rt.StepSeconds(1.02);
  EXPECT_NEAR(r->transform()->eulerAngles().y, 180, 3);

  // Size given mode 3: starts, then never changes.
  SceneObject* s = NewUiObject("s", f.root(), {40, 40});
  s->SetActive(false);
  auto* size = s->AddComponent<Tamsyr::UITweenSize>();
  size->playType = Tamsyr::TweenType::pingPangByTime;
  size->targetSize = {80, 80};
  size->delay = 0;
  s->SetActive(true);
  f.rt.StepSeconds(1);
  // The flag says only that a run has begun: it stays on while the size keeps its first value.
  EXPECT_TRUE(size->isplay);
  EXPECT_EQ(static_cast<ui::RectTransform*>(s->transform())->sizeDelta, engine::Vector2(40, 40));

  // A loop started backwards sits at its end value.
  SceneObject* l = NewUiObject("l", f.root());
  l->SetActive(false);
  auto* loop = l->AddComponent<Tamsyr::UITweenPosition>();
  loop->playType = Tamsyr::TweenType::loop;
  loop->tagetPosition = {5, 0, 0};
  loop->delay = 0;
  l->SetActive(true);
  // Play is ignored while a run is on, so the flag is cleared by hand to let the backward Play
  // through, whatever the enable has begun.
  loop->isplay = false;
  loop->Play(false);
  f.rt.StepSeconds(1);
  EXPECT_TRUE(loop->isplay);
  EXPECT_EQ(l->transform()->localPosition(), Vector3(5, 0, 0));

  // A missing canvas group: no start.
  SceneObject* a = NewUiObject("a", f.root());
  auto* alpha = a->AddComponent<Tamsyr::UITweenAlpha>();
  alpha->delay = 0;
  f.rt.StepSeconds(0.5);
  EXPECT_FALSE(alpha->isplay);
}

TEST(UITween, NeedBackRunsASecondLegToTheBackPosition) {
  UiFixture f;
  SceneObject* o = NewUiObject("p", f.root());
  o->SetActive(false);
  auto* t = o->AddComponent<Tamsyr::UITweenPosition>();
  t->tagetPosition = {10, 0, 0};
  t->needBack = true;
  t->BackPosition = {-5, 0, 0};
  t->delay = 0;
  t->Speed = 2;
  o->SetActive(true);
  float largest = 0;
  // The predicate also records the peak, which the object only passes on its way and which cannot
  // be read afterwards. The wait ends at -5, a value of the second leg alone, since the first
  // climbs from 0 to 10. The result of StepUntil is not checked because a wait that ran out would
  // fail the position check below.
  f.rt.StepUntil([&] {
    largest = std::max(largest, o->transform()->localPosition().x);
    return o->transform()->localPosition().x <= -5;
  }, 200);
  EXPECT_NEAR(largest, 10, 1e-3f);
  EXPECT_EQ(o->transform()->localPosition(), Vector3(-5, 0, 0));
  f.rt.StepSeconds(1);  // later legs have no length: it stays, still playing
  EXPECT_EQ(o->transform()->localPosition(), Vector3(-5, 0, 0));
  EXPECT_TRUE(t->isplay);
}

TEST(UITween, ScalePingPongByTimeSnapsBackAndDisables) {
  UiFixture f;
  SceneObject* o = NewUiObject("s", f.root());
  o->SetActive(false);
  auto* t = o->AddComponent<Tamsyr::UITweenScale>();
  t->TargetObj = engine::Ref<engine::Transform>(o->transform());
  t->playType = Tamsyr::TweenType::pingPangByTime;
  t->pingPangTimeStartScale = {1, 1, 1};
  t->tagetScale = {2, 2, 2};
  // This is a length in seconds, not a number of legs: at half a second each, six legs fit before
  // the run ends at 3.0 s.
  t->pingPangTime = 3;
  t->pingPangAutoDisable = true;
  t->delay = 0;
  t->Speed = 2;  // a leg lasts half a second
  o->SetActive(true);
  float largest = 0;
  EXPECT_TRUE(f.rt.StepUntil([&] {
    largest = std::max(largest, o->transform()->localScale().x);
    // With pingPangAutoDisable the tween switches its own object off at the end, which makes
    // activeSelf the sign to wait for. By then the scale is back at 1, so the peak has to be
    // gathered along the way.
    return !o->activeSelf();
  }));
  EXPECT_NEAR(f.rt.time().time(), 3.0, 0.05);
  EXPECT_GT(largest, 1.9f);
  EXPECT_EQ(o->transform()->localScale(), Vector3(1, 1, 1));
  EXPECT_FALSE(t->isplay);
}

TEST(AwardPanel, CountsUpToTheNewScore) {
  UiFixture f;
  SceneObject* panel = NewUiObject("panel", f.root());
  auto* score = NewUiObject("score", panel->transform())->AddComponent<ui::Text>();
  // StartRot parses the text that is already there, so it must hold a whole number beforehand; the
  // last check of this test shows the other case.
  score->text = "0";
  auto* award = panel->AddComponent<AwardPanelCtrl>();
  award->Score = engine::Ref<ui::Text>(score);
  award->ScoreNum = 1234;
  // The first frame hides the score, so its return below is the work of StartRot.
  f.rt.Step();
  EXPECT_FALSE(score->sceneObject()->activeSelf());
  award->StartRot();
  EXPECT_TRUE(score->sceneObject()->activeSelf());
  EXPECT_EQ(score->text, "1234");  // at once
  f.rt.Step();
  EXPECT_LT(std::stoll(score->text), 100);  // then from 0 up
  long long last = 0;
  bool rising = true;
  // Equal neighbours pass, since a frame need not change the whole number shown; a drop would mean
  // that the count began again. The 400 frames outlast the count, so the text ends at the full
  // score.
  for (int i = 0; i < 400; ++i) {
    f.rt.Step();
    const long long now = std::stoll(score->text);
    rising = rising && now >= last;
    last = now;
  }
  EXPECT_TRUE(rising);
  EXPECT_EQ(score->text, "1234");
  EXPECT_TRUE(award->mScoreSequence.IsActive());  // kept after completion
  // A second count before the first ends: both sequences write the text until each ends.
  award->ScoreNum = 2000;
  award->Rot();
  f.rt.StepSeconds(1);
  award->ScoreNum = 3000;
  // The count to 2000 is still running here, but it ends before this one, so the count to 3000
  // writes last and its number stays.
  award->Rot();
  f.rt.StepSeconds(6);
  EXPECT_EQ(score->text, "3000");
  score->text = "12x";
  // std::stoll alone would read "12x" as 12, so the throw shows that the whole text has to be a
  // number.
  EXPECT_THROW(award->StartRot(), std::invalid_argument);
}

// The probe's stopwatch reads a clock that moves one millisecond per reading.
struct FakeClock {
  double now = 0;
  explicit FakeClock(double step = 1) {
    // The hook is shared by every Stopwatch and holds this, so the destructor clears it before the
    // object goes. A step of 0 gives a clock that stands still.
    engine::Stopwatch::SetHostClock([this, step] { return now += step; });
  }
  ~FakeClock() { engine::Stopwatch::SetHostClock(nullptr); }
};

TEST(ChancePerformance, ReportsOnceAfterElevenMeasuredFrames) {
  UiFixture f;
  FakeClock clock;
  engine::PreferenceStore prefs;
  engine::Graphics::ResetCounts();
  engine::Mesh mesh;
  SceneObject* cam = SceneObject::Create("cam");
  cam->AddComponent<engine::Camera>();
  cam->SetActive(false);
  auto* probe = cam->AddComponent<ChancePerformance>();
  probe->prefs = &prefs;
  probe->mesh = engine::Ref<engine::Mesh>(&mesh);
  std::vector<float> reports;
  probe->report = [&](float s) { reports.push_back(s); };
  cam->SetActive(true);
  engine::Ref<ChancePerformance> alive(probe);
  f.rt.StepSeconds(0.5);
  // The probe waits before it measures: nothing may be drawn in the first half second.
  EXPECT_EQ(engine::Graphics::drawMeshNowCount(), 0);
  float score = 0;
  int frames = 0;
  EXPECT_TRUE(f.rt.StepUntil([&] {
    // The probe destroys itself when it is done, so the score is copied on each step while the Ref
    // still holds; the raw pointer must not be followed after that.
    if (probe && alive) score = probe->TestScore, ++frames;
    return !alive;
  }));
  EXPECT_EQ(engine::Graphics::drawMeshNowCount(), 11 * 600);  // six batches a frame: 1+2+...+6 > 16
  // Five batches add up to 15 ms, which is not over 16, so a sixth brings the frame to 21 ms and
  // 600 draws. Eleven frames give 6600 draws in 231 ms, about 28.57 draws per millisecond.
  EXPECT_FLOAT_EQ(score, 6600.0f / 231.0f);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_FLOAT_EQ(reports[0], 6600.0f / 231.0f);
  f.rt.Step(5);
  EXPECT_EQ(reports.size(), 1u);
}

TEST(ChancePerformance, DrawsBelowAMillisecondScoreInfinity) {
  UiFixture f;
  // On a frozen clock the 16 ms limit is never passed, so each frame runs on to 100000 draws. The
  // score then divides 1100000 draws by zero milliseconds, which in floating point gives infinity
  // and no error.
  FakeClock clock(0);
  engine::PreferenceStore prefs;
  engine::Graphics::ResetCounts();
  engine::Mesh mesh;
  SceneObject* cam = SceneObject::Create("cam");
  cam->AddComponent<engine::Camera>();
  auto* probe = cam->AddComponent<ChancePerformance>();
  probe->prefs = &prefs;
  probe->mesh = engine::Ref<engine::Mesh>(&mesh);
  std::vector<float> reports;
  probe->report = [&](float s) { reports.push_back(s); };
  engine::Ref<ChancePerformance> alive(probe);
  EXPECT_TRUE(f.rt.StepUntil([&] { return !alive; }));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(std::isinf(reports[0]));
  EXPECT_EQ(engine::Graphics::drawMeshNowCount(), 11 * 100000);  // the batch limit
}

TEST(ChancePerformance, AChosenQualityLevelRemovesItAtOnce) {
  UiFixture f;
  engine::PreferenceStore prefs;
  // The stored level has to be there before the enable: the probe finds it and leaves without
  // drawing or reporting. No mesh is set, as none is needed on this path.
  prefs.SetInt("CurQualityLevel", 1);
  engine::Graphics::ResetCounts();
  SceneObject* cam = SceneObject::Create("cam");
  cam->AddComponent<engine::Camera>();
  cam->SetActive(false);
  auto* probe = cam->AddComponent<ChancePerformance>();
  probe->prefs = &prefs;
  bool reported = false;
  probe->report = [&](float) { reported = true; };
  cam->SetActive(true);
  engine::Ref<ChancePerformance> alive(probe);
  f.rt.Step(60);
  EXPECT_FALSE(reported);
  EXPECT_FALSE(alive);
  EXPECT_EQ(engine::Graphics::drawMeshNowCount(), 0);
}

}  // namespace
}  // namespace presentation
