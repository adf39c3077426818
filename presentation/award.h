#pragma once
// A reward panel that counts its score text up over five seconds, and a probe that measures how
// many mesh draws the device manages per millisecond and reports it to the scripts once.

#include <cstdint>
#include <functional>

#include "engine/core/behaviour.h"
#include "engine/io/preference_store.h"
#include "engine/render/camera.h"
#include "engine/render/graphics.h"
#include "engine/render/renderer.h"
#include "engine/tween/tween.h"
#include "engine/ui/text.h"

namespace presentation {

class AwardPanelCtrl : public engine::Behaviour {
 public:
  engine::Ref<engine::ui::Text> Score;
  int64_t ScoreNum = 0;
  engine::Ref<engine::SceneObject> parentObj;
  engine::tween::TweenRef mScoreSequence;
  int64_t mOldScore = 0;
  int64_t newScore = 0;

  // Counts from the shown score; a text that is no whole number is an error.
  void StartRot();
  void StopRot() {}
  void DestroySelf();
  void Rot();
  bool ReceiveMessage(std::string_view method, const engine::MessageArg& arg) override;

 protected:
  void Start() override;
};

class ChancePerformance : public engine::Behaviour, public engine::PostRenderListener {
 public:
  engine::Ref<engine::Mesh> mesh;
  engine::Ref<engine::res::Material> mat;
  float TestScore = 0;
  int32_t _TotalDrawTimes = 0;
  int64_t _TotalDrawMilliseconds = 0;
  int32_t _State = -1;
  int32_t _FrameCount = 0;
  // Where "CurQualityLevel" is read; the host's store unless a test gives one.
  engine::PreferenceStore* prefs = &engine::PreferenceStore::Global();
  // Hands the score to the scripts ("OnPerformanceResult" of "CoreModule/ToolLibModule").
  std::function<void(float)> report = &ReportToScripts;
  static void ReportToScripts(float score);

  void OnPostRender() override;

 protected:
  void Start() override;

 private:
  void Measure();
};

}  // namespace presentation
