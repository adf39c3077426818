#include "engine/physics/rigid_body.h"

#include "engine/core/runtime.h"
#include "engine/core/transform.h"

namespace engine::physics {

std::unique_ptr<Component> RigidBody::Clone() const {
  auto c = std::make_unique<RigidBody>();
  c->velocity = velocity;
  c->useGravity = useGravity;
  c->bounciness = bounciness;
  return c;
}

void RigidBody::FixedUpdate() {
  float dt = Runtime::Get().time().fixedDeltaTime();
  // The mean of the old and new velocity: exact paths under constant gravity.
  Vector3 before = velocity;
  if (useGravity) velocity = velocity + kGravity * dt;
  transform()->set_position(transform()->position() + (before + velocity) * (0.5f * dt));
}

}  // namespace engine::physics
