/*
 * Wraps a Bullet body that exists from construction on, so velocities can be read and set before a
 * world takes it; enabling attaches it to the world, disabling and destruction detach it.
 */
#include "engine/physics/rigidbody.h"

#include <btBulletDynamicsCommon.h>

#include "engine/physics/physics.h"

namespace engine::physics {

Rigidbody::Rigidbody() {
  btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, nullptr);
  body_ = std::make_unique<btRigidBody>(info);
  // Keeps Bullet from putting a resting body to sleep.
  body_->forceActivationState(DISABLE_DEACTIVATION);
}

// Runs before the members are destroyed, so body_ still exists while it is detached.
Rigidbody::~Rigidbody() { PhysicsWorld::Detach(*this); }

void Rigidbody::OnEnable() { PhysicsWorld::Attach(*this); }
void Rigidbody::OnDisable() { PhysicsWorld::Detach(*this); }

Vector3 Rigidbody::velocity() const {
  const btVector3& v = body_->getLinearVelocity();
  return {v.x(), v.y(), v.z()};
}
void Rigidbody::set_velocity(Vector3 v) { body_->setLinearVelocity({v.x, v.y, v.z}); }

Vector3 Rigidbody::angularVelocity() const {
  const btVector3& v = body_->getAngularVelocity();
  return {v.x(), v.y(), v.z()};
}
void Rigidbody::set_angularVelocity(Vector3 v) { body_->setAngularVelocity({v.x, v.y, v.z}); }

std::unique_ptr<Component> Rigidbody::Clone() const {
  auto c = std::make_unique<Rigidbody>();
  c->mass = mass;
  c->useGravity = useGravity;
  c->isKinematic = isKinematic;
  // The velocities are held by the Bullet body, so they are copied through the accessors.
  c->set_velocity(velocity());
  c->set_angularVelocity(angularVelocity());
  c->set_enabled(enabled());
  return c;
}

}  // namespace engine::physics
