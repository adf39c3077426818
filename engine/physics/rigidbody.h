#pragma once
// A body that moves: mass, velocity, a gravity switch and a kinematic flag, on an object with a
// collider. It joins the physics world with the first collider of its object that has no body
// yet, so triggers, contacts and ray casts see it like any other collider, and moves in the
// world's fixed step. The collider's material gives its bounciness and friction.
//
// The transform stays the truth: a write to it moves the body before the next step, and the step
// writes the body's pose back. A kinematic body follows its transform only, carrying what rests
// on it with the velocity of its pose change. Bodies never sleep. Free flight under gravity
// follows the exact parabola of constant acceleration (not the step-wise one), so a throw of
// speed v rises v² / 2g whatever the step length.

#include <memory>

#include "engine/core/behaviour.h"
#include "engine/math/vector3.h"

class btRigidBody;

namespace engine::physics {

class Collider;

class Rigidbody : public Behaviour {
 public:
  float mass = 1;  // kilograms; values at or below 0 count as a very light body
  bool useGravity = true;
  bool isKinematic = false;

  Rigidbody();
  ~Rigidbody() override;

  Vector3 velocity() const;
  void set_velocity(Vector3 v);
  Vector3 angularVelocity() const;  // radians per second
  void set_angularVelocity(Vector3 v);

  // The collider the body moves with; null while its object has none.
  Collider* collider() const { return collider_; }

  std::unique_ptr<Component> Clone() const override;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsWorld;
  friend class Collider;
  std::unique_ptr<btRigidBody> body_;
  Collider* collider_ = nullptr;
};

}  // namespace engine::physics
