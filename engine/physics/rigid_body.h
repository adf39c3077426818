#pragma once
// A dynamic body on a scene object: velocity, a gravity switch and the bounciness of its
// material. In each fixed step a body with gravity on gains the world's gravity and moves by its
// velocity; sleeping never applies, so a body that is written to always moves on.

#include <memory>

#include "engine/core/behaviour.h"
#include "engine/math/vector3.h"

namespace engine::physics {

class RigidBody : public Behaviour {
 public:
  static constexpr Vector3 kGravity{0, -9.81f, 0};

  Vector3 velocity{0, 0, 0};
  bool useGravity = true;
  float bounciness = 0.7f;

  Vector3 gravity() const { return kGravity; }
  std::unique_ptr<Component> Clone() const override;

 protected:
  void FixedUpdate() override;
};

}  // namespace engine::physics
