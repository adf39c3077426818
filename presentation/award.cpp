/*
 * Two independent components. The panel hides its score text at Start; StartRot takes the number
 * in that text as the starting value, and Rot tweens the text from there to ScoreNum. The probe is
 * driven by _State: -1 waits, 0 skips one rendered frame, 1 measures per rendered frame and adds
 * to running totals, 2 is finished. Arm moves it from -1 to 0, OnPostRender and Measure do the
 * rest.
 */
#include "presentation/award.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/core/scene_object.h"
#include "framework/lua/lua_calls.h"

namespace presentation {

namespace ui = engine::ui;

void AwardPanelCtrl::Start() {
  if (ui::Text* t = Score.get()) t->sceneObject()->SetActive(false);
}

void AwardPanelCtrl::StartRot() {
  ui::Text* t = Score.get();
  if (!t) throw std::runtime_error("AwardPanelCtrl has no Score");
  const std::string& s = t->text;
  int64_t v = 0;
  // The whole text must be consumed: "120" gives 120, while "1,200" stops at the comma and throws.
  // The throw comes before mOldScore or the text's visibility changes.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty())
    throw std::invalid_argument("Score text \"" + s + "\" is not a whole number");
  mOldScore = v;
  t->sceneObject()->SetActive(true);
  Rot();
}

void AwardPanelCtrl::DestroySelf() { engine::Object::Destroy(parentObj.get()); }

void AwardPanelCtrl::Rot() {
  ui::Text* t = Score.get();
  if (!t) throw std::runtime_error("AwardPanelCtrl has no Score");
  newScore = ScoreNum;
  engine::tween::Manager& m = engine::tween::Manager::Current();
  mScoreSequence = m.NewSequence().SetAutoKill(false);
  // Copied now, because mOldScore is overwritten below while the tween still needs its start
  // value.
  const float from = static_cast<float>(mOldScore);
  engine::Ref<ui::Text> text(t);
  mScoreSequence.Append(m.To<float>([from] { return from; },
                                    [text](const float& v) {
                                      if (ui::Text* x = text.get())
                                        x->set_text(std::to_string(static_cast<long long>(std::floor(v))));
                                    },
                                    static_cast<float>(newScore), 5.0f, t));
  t->set_text(std::to_string(newScore));
  // A later Rot without StartRot counts on from this target.
  mOldScore = newScore;
}

bool AwardPanelCtrl::ReceiveMessage(std::string_view method, const engine::MessageArg& arg) {
  if (method == "StartRot") StartRot();
  else if (method == "StopRot") StopRot();
  else if (method == "DestroySelf") DestroySelf();
  else if (method == "Rot") Rot();
  else return false;
  return true;
}

namespace {
// Holds a handle, since the component can be destroyed during the half second.
engine::Routine Arm(engine::Ref<ChancePerformance> self) {
  co_await engine::Wait::Seconds(0.5);
  if (ChancePerformance* p = self.get()) p->_State = 0;
}
}  // namespace

void ChancePerformance::Start() {
  if (prefs && prefs->GetInt("CurQualityLevel", 0) > 0) {
    engine::Object::Destroy(this);
    return;
  }
  StartRoutine(Arm(engine::Ref<ChancePerformance>(this)));
}

void ChancePerformance::ReportToScripts(float score) {
  framework::Util::CallGlobalMethod("CoreModule/ToolLibModule", "OnPerformanceResult", {engine::lua::Value(score)});
}

void ChancePerformance::OnPostRender() {
  if (_State == 0) {
    _State = 1;  // the frame after the wait only arms the probe
    return;
  }
  if (_State == 1) Measure();
}

// Adds one frame's batches of 100 draws to the totals. At 3 ms per batch the watch reads 3, 6, 9,
// so sum goes 3, 9, 18 and the loop stops after 300 draws.
void ChancePerformance::Measure() {
  engine::Graphics::SetPass(mat.get(), 0);
  // One stopwatch for the frame, never reset: each sum adds its running total.
  engine::Stopwatch watch(engine::Stopwatch::HostClock());
  int32_t draws = 0;
  int64_t sum = 0;
  const engine::Quaternion none = engine::Quaternion::identity();
  for (int batch = 0; batch < 1000; ++batch) {
    watch.Start();
    for (int i = 0; i < 100; ++i) engine::Graphics::DrawMeshNow(mesh.get(), {0, 0, -10000}, none);
    watch.Stop();
    draws += 100;
    sum += watch.ElapsedMilliseconds();
    if (sum > 16) break;
  }
  _TotalDrawTimes += draws;
  _TotalDrawMilliseconds += sum;
  TestScore = static_cast<float>(_TotalDrawTimes) / static_cast<float>(_TotalDrawMilliseconds);
  // The eleventh measured frame reports. State 2 makes any further OnPostRender do nothing, so the
  // score goes out once.
  if (++_FrameCount > 10) {
    _State = 2;
    if (report) report(TestScore);
    engine::Object::Destroy(this);
  }
}

}  // namespace presentation
