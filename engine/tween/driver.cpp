/*
 * Supplies one shared tween manager, owned by a scene object that is created on first use and kept
 * across scene loads. The driver's two frame callbacks pass it both scaled and unscaled time.
 */
#include "engine/tween/driver.h"

#include <stdexcept>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"

namespace engine::tween {

namespace {
Ref<TweenDriver>& CurrentDriver() {
  static Ref<TweenDriver> driver;
  return driver;
}
}  // namespace

void TweenDriver::Update() {
  Time& time = Runtime::Get().time();
  manager_.Update(UpdateType::Normal, time.deltaTime(), time.unscaledDeltaTime());
}

void TweenDriver::LateUpdate() {
  Time& time = Runtime::Get().time();
  manager_.Update(UpdateType::Late, time.deltaTime(), time.unscaledDeltaTime());
}

Manager& Manager::Current() {
  // Checked before the holder is created, so a call without a runtime leaves no half-built driver
  // behind.
  if (!Runtime::Current()) throw std::logic_error("tweens need a running frame loop");
  Ref<TweenDriver>& driver = CurrentDriver();
  if (!driver) {
    SceneObject* holder = SceneObject::Create("[Tweens]");
    SceneObject::KeepAcrossLoads(holder);
    driver = Ref<TweenDriver>(holder->AddComponent<TweenDriver>());
  }
  return driver->manager();
}

}  // namespace engine::tween
