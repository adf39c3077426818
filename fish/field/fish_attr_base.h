#pragma once
// What every fish component offers the movers: its place in its line on the room clock, its
// type, and the animation hooks. The 3D and 2D fish components derive from it.

#include <cstdint>
#include <string>

#include "engine/core/behaviour.h"

namespace fish {

class FishAttrBase : public engine::Behaviour {
 public:
  float fishTime = 0;       // ms on the room clock at which fish 0 of the line starts
  int32_t fishLineIndex = 0;
  float delayTime = 0;      // ms between the fish of the line
  std::string fishType;     // letter "a" to "h"
  int32_t templateIndex = 0;
  bool isUpFish = false;    // 2D: swims upright, never turned by the stepper

  // fishTime + fishLineIndex × delayTime, the fish's start on the room clock.
  float startTime() const { return fishTime + float(fishLineIndex) * delayTime; }

  // Animation speed of the fish (the 3D fish set their animator or clip states).
  virtual void SetAnimationSpeed(float speed) {}
  virtual void PlayFishAnimation(const std::string& name) {}
};

}  // namespace fish
