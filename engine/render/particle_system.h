#pragma once
// A particle system as data: its settings and playing state (nothing is simulated here).

#include "engine/core/component.h"

namespace engine {

class ParticleSystem : public Component {
 public:
  bool loop = true;
  float duration = 5;
  float startLifetime = 5;
  bool playOnAwake = true;
  bool isPlaying() const { return playing_; }
  void Play() { playing_ = true; }
  void Stop() { playing_ = false; }

 private:
  bool playing_ = false;
};

}  // namespace engine
