/*
 * Moves, ages and removes particles while the system plays, and ends a system that does not loop
 * by its clock. Once stopped, the remaining particles stay frozen.
 */
#include "engine/render/particle_system.h"

#include <algorithm>

#include "engine/core/runtime.h"

namespace engine {

int ParticleSystem::GetParticles(std::vector<Particle>& out) const {
  // The size of `out` is its capacity; elements past the returned count keep their old contents.
  const size_t n = std::min(out.size(), particles_.size());
  std::copy_n(particles_.begin(), n, out.begin());
  return static_cast<int>(n);
}

void ParticleSystem::SetParticles(const std::vector<Particle>& in, int count) {
  // A negative count must become 0 before the cast, or it would turn into a huge size.
  const size_t n = std::min(in.size(), static_cast<size_t>(std::max(0, count)));
  particles_.assign(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(n));
}

void ParticleSystem::Update() {
  if (!playing_) return;
  const float dt = Runtime::Get().time().deltaTime() * simulationSpeed;
  time_ += dt;
  if (!particles_.empty()) {
    for (Particle& p : particles_) {
      p.position += p.velocity * dt;
      p.remainingLifetime -= dt;
    }
    std::erase_if(particles_, [](const Particle& p) { return p.remainingLifetime <= 0; });
  }
  if (!loop && time_ >= duration + startLifetime) playing_ = false;
}

std::unique_ptr<Component> ParticleSystem::Clone() const {
  // Live particles and the clock are not copied: the copy starts empty and stopped.
  auto c = std::make_unique<ParticleSystem>();
  c->loop = loop;
  c->duration = duration;
  c->startLifetime = startLifetime;
  c->playOnAwake = playOnAwake;
  c->simulationSpeed = simulationSpeed;
  return c;
}

}  // namespace engine
