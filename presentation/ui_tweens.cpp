/*
 * Animates alpha, position, rotation, scale and size along a curve. Enabling captures the start
 * value through TakeBegin and calls Play, which schedules ResetStart after the delay; ResetStart
 * places the target at its starting end and sets isplay. From then on Update advances the time,
 * evaluates the curve, hands the value to the subclass's Apply and decides whether to stop,
 * restart or turn round. Subclasses supply only the target and the blending.
 */
#include "presentation/ui_tweens.h"

#include <stdexcept>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"

namespace presentation::Tamsyr {

using engine::Vector2;
using engine::Vector3;
namespace ui = engine::ui;

namespace {
// Never returns, so code after a failed check can use the pointer.
[[noreturn]] void Missing(const engine::Component* c, const char* what) {
  throw std::runtime_error(c->sceneObject()->name() + ": " + what + " is missing");
}
}  // namespace

void UITweenBase::Play(bool forward) {
  // isplay turns true only in ResetStart, so a call during the delay is still accepted and sets
  // the direction.
  if (isplay) return;
  onceDirection = forward ? 1 : -1;
  Invoke("ResetStart", delay);
}

// Maps the name scheduled by Play to the method; the two strings must stay the same.
bool UITweenBase::ReceiveMessage(std::string_view method, const engine::MessageArg& arg) {
  if (method != "ResetStart") return false;
  ResetStart();
  return true;
}

void UITweenBase::ResetStart() {
  if (onceDirection == 1) {
    SetBegin();
    curveSpeed = 0;
    timeSpeed = 0;
  } else {
    SetEnd();
    curveSpeed = 1;
    // Starts backwards at curve position 1, since Update evaluates at timeSpeed * Speed: Speed 4
    // gives 0.25. A zero Speed would divide by zero, so it starts at 0.
    timeSpeed = Speed != 0 ? 1 / Speed : 0;
  }
  isplay = true;
}

void UITweenBase::OnEnable() {
  // A false result means there is no usable target, and nothing is scheduled.
  if (TakeBegin()) Play(true);
}

void UITweenBase::Update() {
  if (!isplay || !Supports(playType)) return;
  engine::Time& time = engine::Runtime::Get().time();
  const float dt = IgnoreTimeScale ? time.unscaledDeltaTime() : time.deltaTime();
  switch (playType) {
    case TweenType::once:
    case TweenType::onceForList: timeSpeed += static_cast<float>(onceDirection) * dt; break;
    case TweenType::loop: timeSpeed += dt; break;
    // Advances its run-time clock, then moves like pingPang.
    case TweenType::pingPangByTime:
      if (float* clock = ByTimeClock()) *clock += time.deltaTime();
      [[fallthrough]];
    case TweenType::pingPang: timeSpeed += pingpangDirection * dt; break;
  }
  curveSpeed = curve.Evaluate(timeSpeed * Speed);
  Apply(curveSpeed);
  // The ends are the values of the curve's first and last keys, not fixed at 0 and 1.
  const auto& keys = curve.keys();
  const float first = keys.empty() ? 0 : keys.front().value;
  const float last = keys.empty() ? 0 : keys.back().value;
  switch (playType) {
    case TweenType::once:
    case TweenType::onceForList:
      // A forward run stops once the value reaches the last key's value, even if that happens
      // partway along the curve. onceForList stops without calling OnceEnded.
      if ((onceDirection == 1 && curveSpeed >= last) || (onceDirection == -1 && curveSpeed <= first)) {
        isplay = false;
        if (playType == TweenType::once) OnceEnded();
      }
      break;
    case TweenType::loop:
      // The comparison is exact, so a restart needs Evaluate to return the last key's value
      // itself.
      if (curveSpeed == last) ResetStart();
      break;
    case TweenType::pingPang:
    case TweenType::pingPangByTime:
      if (curveSpeed == last) pingpangDirection = -1;
      else if (curveSpeed == first) pingpangDirection = 1;
      if (playType == TweenType::pingPangByTime) {
        float* clock = ByTimeClock();
        // Playing is stopped and the clock zeroed before the hook, so the next run counts its time
        // from 0.
        if (clock && ByTimeLimit() <= *clock) {
          isplay = false;
          *clock = 0;
          EndByTime();
        }
      }
      break;
  }
}

// ---- Alpha ----

bool UITweenAlpha::TakeBegin() {
  // Returns true even without a group; SetBegin or SetEnd then throws with the object's name.
  if (!CGroup) CGroup = engine::Ref<ui::CanvasGroup>(sceneObject()->GetComponent<ui::CanvasGroup>());
  return true;
}

void UITweenAlpha::SetBegin() {
  if (!CGroup) Missing(this, "CGroup");
  CGroup->alpha = beginAlpha;
}

void UITweenAlpha::SetEnd() {
  if (!CGroup) Missing(this, "CGroup");
  CGroup->alpha = targetAlpha;
}

// From 0.2 to 0.8, c 0.5 gives 0.4. From 1 to 0.25, c 0.5 gives 0.625 and c 1 gives 0.25.
void UITweenAlpha::Apply(float c) {
  ui::CanvasGroup* g = CGroup.get();
  if (!g) return;
  // Not begin + (end - begin) x c: a fade up scales the target, a fade down comes from 1.
  g->alpha = targetAlpha >= beginAlpha ? targetAlpha * c : 1 - (beginAlpha - targetAlpha) * c;
}

// ---- Anchored position ----

ui::RectTransform* UITweenAnchoredPosition3D::Target() const {
  ui::RectTransform* t = TargetObj.get();
  if (!t) Missing(this, "TargetObj");
  return t;
}

bool UITweenAnchoredPosition3D::TakeBegin() {
  // The cast gives null on an object with a plain transform, and the tween then does not start.
  if (!TargetObj) TargetObj = engine::Ref<ui::RectTransform>(dynamic_cast<ui::RectTransform*>(transform()));
  if (!TargetObj) return false;
  beginPosition = TargetObj->anchoredPosition3D();
  return true;
}

// Linear blend: from x 100 to 300, c 0.25 gives 150. Curve values above 1 overshoot the target.
void UITweenAnchoredPosition3D::Apply(float c) {
  if (ui::RectTransform* t = TargetObj.get()) t->set_anchoredPosition3D(beginPosition + (targetPosition - beginPosition) * c);
}

// ---- Position ----

engine::Transform* UITweenPosition::Target() const {
  engine::Transform* t = TargetObj.get();
  if (!t) Missing(this, "TargetObj");
  return t;
}

bool UITweenPosition::TakeBegin() {
  if (!TargetObj) TargetObj = engine::Ref<engine::Transform>(transform());
  beginposition = TargetObj->localPosition();
  return true;
}

void UITweenPosition::Apply(float c) {
  if (engine::Transform* t = TargetObj.get()) t->set_localPosition(beginposition + (tagetPosition - beginposition) * c);
}

// Starts the return leg from where the target stands now. Update has just cleared isplay, and
// ResetStart sets it again without the delay.
void UITweenPosition::OnceEnded() {
  if (!needBack) return;
  beginposition = Target()->localPosition();
  tagetPosition = BackPosition;
  ResetStart();
}

// ---- Rotation ----

engine::Transform* UITweenRotation::Target() const {
  engine::Transform* t = TargetObj.get();
  if (!t) Missing(this, "TargetObj");
  return t;
}

bool UITweenRotation::TakeBegin() {
  if (!TargetObj) TargetObj = engine::Ref<engine::Transform>(transform());
  beginrotation = TargetObj->eulerAngles();
  return true;
}

// From 350 to 10 degrees the halfway value is 180, so the turn takes the long way round.
void UITweenRotation::Apply(float c) {
  // Plain numbers: no wrapping at 360.
  if (engine::Transform* t = TargetObj.get()) t->set_eulerAngles(beginrotation + (tagetRotation - beginrotation) * c);
}

// ---- Scale ----

engine::Transform* UITweenScale::Target() const {
  engine::Transform* t = TargetObj.get();
  if (!t) Missing(this, "TargetObj");
  return t;
}

// Records beginscale, which must be in place before SetBegin and Apply use it in the once, loop
// and pingPang modes.
void UITweenScale::Satrt() {
  if (!TargetObj) TargetObj = engine::Ref<engine::Transform>(transform());
  beginscale = TargetObj->localScale();
}

void UITweenScale::SetBegin() {
  const bool fromStartScale = playType == TweenType::pingPangByTime || playType == TweenType::onceForList;
  Target()->set_localScale(fromStartScale ? pingPangTimeStartScale : beginscale);
}

void UITweenScale::Apply(float c) {
  if (playType == TweenType::onceForList) {
    // The list grows from zero, not from a recorded scale: c 0.5 gives half of tagetScale.
    // Destroyed entries are skipped.
    for (auto& ref : TargetList)
      if (engine::Transform* t = ref.get()) t->set_localScale(tagetScale * c);
    return;
  }
  engine::Transform* t = TargetObj.get();
  if (!t) return;
  const Vector3 begin = playType == TweenType::pingPangByTime ? pingPangTimeStartScale : beginscale;
  t->set_localScale(begin + (tagetScale - begin) * c);
}

// Puts the start scale back and rewinds the curve time before the object may be switched off.
void UITweenScale::EndByTime() {
  Target()->set_localScale(pingPangTimeStartScale);
  timeSpeed = 0;
  if (pingPangAutoDisable) sceneObject()->SetActive(false);
}

// ---- Size ----

ui::RectTransform* UITweenSize::Target() const {
  ui::RectTransform* t = TargetObj.get();
  if (!t) Missing(this, "TargetObj");
  return t;
}

bool UITweenSize::TakeBegin() {
  if (!TargetObj) TargetObj = engine::Ref<ui::RectTransform>(dynamic_cast<ui::RectTransform*>(transform()));
  if (!TargetObj) return false;
  // Taken again on each call, so a size changed between runs becomes the new start.
  beginSize = TargetObj->sizeDelta;
  return true;
}

void UITweenSize::Apply(float c) {
  if (ui::RectTransform* t = TargetObj.get()) t->sizeDelta = beginSize + (targetSize - beginSize) * c;
}

}  // namespace presentation::Tamsyr
