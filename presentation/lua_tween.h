#pragma once
// The scripts' tween helper: factories that start one tween (or an empty sequence) wrapped in a
// handle, and chainable handle methods. Factory tweens are linear and, the shakes excepted, run
// 0.00001 s longer than asked; opacities and colours come in 0..255; screen-space moves go
// through the UI camera ("Main/Canvas/UICamera"). Operations on a handle whose tween was killed
// do nothing.

#include <memory>

#include "engine/core/transform.h"
#include "engine/math/color.h"
#include "engine/meta/value.h"
#include "engine/tween/tween.h"

namespace engine {
class Camera;
}

namespace presentation {

using engine::lua::LuaCallback;

class LuaTween : public std::enable_shared_from_this<LuaTween> {
 public:
  using Ptr = std::shared_ptr<LuaTween>;
  engine::tween::TweenRef tweener;
  engine::tween::TweenRef sequence;
  engine::tween::TweenRef current;

  static void Init();
  static Ptr Sequence();
  static Ptr NoneTo(engine::Transform* target, float duration);
  static Ptr To(engine::Transform* target, int startValue, int endValue, float duration, LuaCallback setter);
  static Ptr MoveTo(engine::Transform* target, engine::Vector3 pos, float duration);
  static Ptr WorldMoveTo(engine::Transform* target, engine::Vector3 pos, float duration);
  static Ptr MoveBy(engine::Transform* target, engine::Vector3 pos, float duration);
  static Ptr LocalMoveTo(engine::Transform* target, engine::Vector3 pos, float duration);
  static Ptr LocalMoveBy(engine::Transform* target, engine::Vector3 pos, float duration);
  static Ptr RotateTo(engine::Transform* target, engine::Vector3 angle, float duration);
  static Ptr RotateToWithDefaultMode(engine::Transform* target, engine::Vector3 angle, float duration);
  static Ptr LocalRotateTo(engine::Transform* target, engine::Vector3 angle, float duration);
  static Ptr RotateBy(engine::Transform* target, engine::Vector3 angle, float duration);
  static Ptr ScaleTo(engine::Transform* target, engine::Vector3 scale, float duration);
  static Ptr ScaleBy(engine::Transform* target, engine::Vector3 scale, float duration);
  static Ptr FadeTo(engine::Transform* target, int opacity, float duration);
  static Ptr FadeToAll(engine::Transform* target, int opacity, float duration);
  static Ptr ColorTo(engine::Transform* target, engine::Color color, float duration);
  static Ptr ColorToAll(engine::Transform* target, engine::Color color, float duration);
  static Ptr ShakePosition(engine::Transform* target, float duration, float strength, int vibrato, float randomness,
                           bool snapping);
  static Ptr ShakePositionAxes(engine::Transform* target, float duration, engine::Vector3 strength, int vibrato,
                               float randomness, bool snapping);
  static Ptr ShakeScale(engine::Transform* target, float duration, float strength, int vibrato, float randomness);
  static Ptr ShakeRotation(engine::Transform* target, float duration, float strength, int vibrato, float randomness);

  // The UI camera, looked up again once the cached one is destroyed; null when there is none.
  static engine::Camera* UICamera();

  Ptr Ease(int code);
  Ptr Delay(float seconds);
  Ptr From();
  Ptr Loop(int loops, int loopType = 0);
  Ptr SetAutoKill(bool on);
  Ptr Play();
  Ptr Pause();
  Ptr Complete();
  Ptr Rewind();
  Ptr Restart();
  Ptr Kill(bool complete);
  bool IsComplete() const { return current.IsComplete(); }
  bool IsPlaying() const { return current.IsPlaying(); }
  Ptr OnStart(LuaCallback fn) { return On(engine::tween::Event::Start, std::move(fn)); }
  Ptr OnPlay(LuaCallback fn) { return On(engine::tween::Event::Play, std::move(fn)); }
  Ptr OnPause(LuaCallback fn) { return On(engine::tween::Event::Pause, std::move(fn)); }
  Ptr OnRewind(LuaCallback fn) { return On(engine::tween::Event::Rewind, std::move(fn)); }
  Ptr OnUpdate(LuaCallback fn) { return On(engine::tween::Event::Update, std::move(fn)); }
  Ptr OnStepComplete(LuaCallback fn) { return On(engine::tween::Event::StepComplete, std::move(fn)); }
  Ptr OnComplete(LuaCallback fn) { return On(engine::tween::Event::Complete, std::move(fn)); }
  Ptr OnKill(LuaCallback fn) { return On(engine::tween::Event::Kill, std::move(fn)); }

  Ptr Append(const Ptr& other);
  Ptr Join(const Ptr& other);
  Ptr Insert(const Ptr& other);
  Ptr InsertTime(float seconds, const Ptr& other);
  Ptr AppendInterval(float seconds);
  Ptr AppendCallback(LuaCallback fn);

 private:
  Ptr On(engine::tween::Event e, LuaCallback fn);
  static Ptr Wrap(engine::tween::TweenRef t);
  Ptr self() { return shared_from_this(); }
  int last_ = 0;  // the integer tween's last value passed on
};

}  // namespace presentation
