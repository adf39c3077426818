#include "engine/render/particle_system.h"

#include "engine/core/runtime.h"

namespace engine {

void ParticleSystem::Update() {
  if (!playing_) return;
  time_ += Runtime::Get().time().deltaTime() * simulationSpeed;
  if (!loop && time_ >= duration + startLifetime) playing_ = false;
}

std::unique_ptr<Component> ParticleSystem::Clone() const {
  auto c = std::make_unique<ParticleSystem>();
  c->loop = loop;
  c->duration = duration;
  c->startLifetime = startLifetime;
  c->playOnAwake = playOnAwake;
  c->simulationSpeed = simulationSpeed;
  return c;
}

}  // namespace engine
