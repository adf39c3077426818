#pragma once
// A particle system as data: its settings and its playing clock. Nothing is drawn; a system that
// does not loop stops by itself once its emission (duration) and the last particle's life
// (startLifetime) have passed in scaled time.

#include <memory>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/math/vector3.h"

namespace engine {

// One live particle, its position in the system's simulation space.
struct Particle {
  Vector3 position;
  Vector3 velocity;
  float remainingLifetime = 1;
  float startLifetime = 1;
};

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

  // Live particles: each moves by its velocity and ages in scaled time while the system plays,
  // and is gone when its life has run out.
  void Emit(const Particle& p) { particles_.push_back(p); }
  int particleCount() const { return static_cast<int>(particles_.size()); }
  // Copies as many live particles as fit into `out`; returns how many.
  int GetParticles(std::vector<Particle>& out) const;
  // Replaces the live particles by the first `count` of `in`.
  void SetParticles(const std::vector<Particle>& in, int count);
  std::unique_ptr<Component> Clone() const override;

 protected:
  void Awake() override {
    if (playOnAwake) Play();
  }
  void Update() override;

 private:
  bool playing_ = false;
  float time_ = 0;
  std::vector<Particle> particles_;
};

}  // namespace engine
