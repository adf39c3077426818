#pragma once
// Runs a tween manager in the frame loop: a kept scene object whose behaviour advances the
// normal tweens in the update phase and the late ones in the late-update phase.

#include "engine/core/behaviour.h"
#include "engine/tween/tween.h"

namespace engine::tween {

class TweenDriver : public Behaviour {
 public:
  Manager& manager() { return manager_; }

 protected:
  void Update() override;
  void LateUpdate() override;

 private:
  Manager manager_;
};

}  // namespace engine::tween
