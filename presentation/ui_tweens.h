#pragma once
// Interface tweens that animate one property along an animation curve: they start a forward run
// by themselves when enabled (after their delay, through a delayed call by name in game time).

#include <vector>

#include "engine/core/behaviour.h"
#include "engine/math/animation_curve.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

namespace presentation::Tamsyr {

enum class TweenType { once = 0, loop = 1, pingPang = 2, pingPangByTime = 3, onceForList = 4 };

class UITweenBase : public engine::Behaviour {
 public:
  engine::AnimationCurve curve{{engine::Keyframe(0, 0, 0, 0), engine::Keyframe(1, 1, 0, 0)}};
  TweenType playType = TweenType::once;
  float delay = 1;
  float Speed = 0.5f;
  bool IgnoreTimeScale = true;
  bool isplay = false;
  float curveSpeed = 0;
  float timeSpeed = 0;
  float pingpangDirection = 1;
  int onceDirection = 1;

  // Ignored while playing; otherwise schedules ResetStart after `delay` (not cancelled by a
  // second Play).
  void Play(bool forward);
  // Starts a run now, from the begin value (forward) or the end value (backward).
  void ResetStart();
  bool ReceiveMessage(std::string_view method, const engine::MessageArg& arg) override;

 protected:
  virtual bool Supports(TweenType t) const { return static_cast<int>(t) <= 2; }
  // Fills the target and takes the begin value; false when there is no target (nothing starts).
  virtual bool TakeBegin() { return true; }
  // Sets the property to the begin or the end value; throws when the target is missing.
  virtual void SetBegin() = 0;
  virtual void SetEnd() = 0;
  virtual void Apply(float c) = 0;
  // The end of a ping-pong by time (only the classes that support it).
  virtual void EndByTime() {}
  // After a once run ended in this step.
  virtual void OnceEnded() {}

  // Ping-pong by time: the running clock and its limit (the classes that support it).
  virtual float* ByTimeClock() { return nullptr; }
  virtual float ByTimeLimit() const { return 0; }

  void OnEnable() override;
  void Update() override;
};

class UITweenAlpha : public UITweenBase {
 public:
  engine::Ref<engine::ui::CanvasGroup> CGroup;
  float beginAlpha = 0;
  float targetAlpha = 0;

 protected:
  bool TakeBegin() override;
  void SetBegin() override;
  void SetEnd() override;
  void Apply(float c) override;
};

class UITweenAnchoredPosition3D : public UITweenBase {
 public:
  engine::Ref<engine::ui::RectTransform> TargetObj;
  engine::Vector3 targetPosition;
  engine::Vector3 beginPosition;

 protected:
  bool TakeBegin() override;
  void SetBegin() override { Target()->set_anchoredPosition3D(beginPosition); }
  void SetEnd() override { Target()->set_anchoredPosition3D(targetPosition); }
  void Apply(float c) override;

 private:
  engine::ui::RectTransform* Target() const;
};

class UITweenPosition : public UITweenBase {
 public:
  engine::Ref<engine::Transform> TargetObj;
  engine::Vector3 tagetPosition;
  bool needBack = false;
  engine::Vector3 BackPosition;
  float pingPangTime = 0;
  float pingPangCurrentTime = 0;
  engine::Vector3 beginposition;

 protected:
  bool Supports(TweenType t) const override { return static_cast<int>(t) <= 3; }
  bool TakeBegin() override;
  void SetBegin() override { Target()->set_localPosition(beginposition); }
  void SetEnd() override { Target()->set_localPosition(tagetPosition); }
  void Apply(float c) override;
  void EndByTime() override { SetBegin(); }
  void OnceEnded() override;
  float* ByTimeClock() override { return &pingPangCurrentTime; }
  float ByTimeLimit() const override { return pingPangTime; }

 private:
  engine::Transform* Target() const;
};

class UITweenRotation : public UITweenBase {
 public:
  engine::Ref<engine::Transform> TargetObj;
  engine::Vector3 tagetRotation;
  engine::Vector3 beginrotation;

 protected:
  bool TakeBegin() override;
  void SetBegin() override { Target()->set_eulerAngles(beginrotation); }
  void SetEnd() override { Target()->set_eulerAngles(tagetRotation); }
  void Apply(float c) override;

 private:
  engine::Transform* Target() const;
};

class UITweenScale : public UITweenBase {
 public:
  engine::Ref<engine::Transform> TargetObj;
  std::vector<engine::Ref<engine::Transform>> TargetList;
  engine::Vector3 pingPangTimeStartScale;
  engine::Vector3 tagetScale;
  float pingPangTime = 0;
  float pingPangCurrentTime = 0;
  bool pingPangAutoDisable = false;
  engine::Vector3 beginscale;
  // Takes the target (its own transform when unset) and its current scale as the begin value.
  void Satrt();

 protected:
  bool Supports(TweenType t) const override { return true; }
  void SetBegin() override;
  void SetEnd() override { Target()->set_localScale(tagetScale); }
  void Apply(float c) override;
  void EndByTime() override;
  float* ByTimeClock() override { return &pingPangCurrentTime; }
  float ByTimeLimit() const override { return pingPangTime; }

 private:
  engine::Transform* Target() const;
};

class UITweenSize : public UITweenBase {
 public:
  engine::Ref<engine::ui::RectTransform> TargetObj;
  engine::Vector2 targetSize;
  engine::Vector2 beginSize;

 protected:
  bool TakeBegin() override;
  void SetBegin() override { Target()->sizeDelta = beginSize; }
  void SetEnd() override { Target()->sizeDelta = targetSize; }
  void Apply(float c) override;

 private:
  engine::ui::RectTransform* Target() const;
};

}  // namespace presentation::Tamsyr
