#pragma once
// A particle system as data: its settings and its playing clock. Nothing is drawn; a system that
// does not loop stops by itself once its emission (duration) and the last particle's life
// (startLifetime) have passed in scaled time.

#include <memory>

#include "engine/core/behaviour.h"

namespace engine {

class ParticleSystem : public Behaviour {
 public:
  bool loop = true;
  float duration = 5;
  float startLifetime = 5;
  bool playOnAwake = true;
  float simulationSpeed = 1;

  bool isPlaying() const { return playing_; }
  bool isStopped() const { return !playing_; }
  float time() const { return time_; }
  void Play() {
    playing_ = true;
    time_ = 0;
  }
  void Stop() { playing_ = false; }
  std::unique_ptr<Component> Clone() const override;

 protected:
  void Awake() override {
    if (playOnAwake) Play();
  }
  void Update() override;

 private:
  bool playing_ = false;
  float time_ = 0;
};

}  // namespace engine
