#pragma once
// Physics on Bullet: colliders on scene objects, found overlapping in the fixed step, and the
// bodies that move among them (rigidbody.h). Pairs where either side is a trigger are reported to the behaviours
// of both objects as enter (first step they touch), stay (every later step) and exit (first
// step they no longer touch, or one side was switched off). Layers are the objects' layers,
// filtered by a 32 × 32 collision matrix. Ray casts find the nearest collider on a ray.
//
// One PhysicsWorld behaviour steps its colliders; colliders join the world that woke last (one
// is made on demand). Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/math/vector3.h"

namespace engine::physics {

class Collider;
class Rigidbody;

// Implemented by behaviours that want trigger reports about their own object's colliders.
class TriggerListener {
 public:
  virtual ~TriggerListener() = default;
  virtual void OnTriggerEnter(Collider& other) {}
  virtual void OnTriggerStay(Collider& other) {}
  virtual void OnTriggerExit(Collider& other) {}
};

struct ContactPoint {
  Vector3 point;   // on the other collider's surface
  Vector3 normal;  // unit, from the other collider toward the one reported to
  float separation = 0;
};

struct Collision {
  Collider* collider = nullptr;  // the other side
  std::span<const ContactPoint> contacts;  // empty on exit
};

// Implemented by behaviours that want contact reports about their own object's colliders.
class CollisionListener {
 public:
  virtual ~CollisionListener() = default;
  virtual void OnCollisionEnter(const Collision& collision) {}
  virtual void OnCollisionStay(const Collision& collision) {}
  virtual void OnCollisionExit(const Collision& collision) {}
};

// How a surface answers a contact. Two surfaces in contact use the mean of their values.
struct PhysicMaterial {
  float bounciness = 0;  // share of the approach speed given back, 0 to 1
  float friction = 0.6f;
};

enum class ShapeKind { Box, Sphere, Capsule };

class Collider : public Behaviour {
 public:
  ShapeKind shape = ShapeKind::Box;
  Vector3 center{0, 0, 0};
  Vector3 size{1, 1, 1};  // box edges
  float radius = 0.5f;    // sphere and capsule
  float height = 2.0f;    // capsule, along local y, caps included
  bool isTrigger = false;
  PhysicMaterial material;

  Collider();
  ~Collider() override;

  // The shape as it is now, applied at the next step (shape fields changed after joining).
  void ShapeChanged() { shape_dirty_ = true; }
  // The body this collider moves with; null for a collider that stays where its object is put.
  Rigidbody* attachedRigidbody() const { return rigidbody_; }

  std::unique_ptr<Component> Clone() const override;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  // Copies the shape, the trigger flag and the enabled state (for a subclass's Clone).
  void CopyTo(Collider& c) const;

 private:
  friend class PhysicsWorld;
  friend class Rigidbody;
  struct Body;
  std::unique_ptr<Body> body_;
  Rigidbody* rigidbody_ = nullptr;
  bool shape_dirty_ = true;
};

// Colliders of one shape, as scenes and scripts add them by type name.
template <ShapeKind Kind, class Self>
class ShapedCollider : public Collider {
 public:
  ShapedCollider() { shape = Kind; }
  std::unique_ptr<Component> Clone() const override {
    auto c = std::make_unique<Self>();
    CopyTo(*c);
    static_cast<const Self&>(*this).CopyOwn(*c);
    return c;
  }
  void CopyOwn(Self&) const {}
};

class BoxCollider : public ShapedCollider<ShapeKind::Box, BoxCollider> {};
class SphereCollider : public ShapedCollider<ShapeKind::Sphere, SphereCollider> {};
class CapsuleCollider : public ShapedCollider<ShapeKind::Capsule, CapsuleCollider> {};

// Collides as its box (`size` around `center`): there are no triangle meshes here. `convex` is
// kept for scripts and scenes that set it.
class MeshCollider : public ShapedCollider<ShapeKind::Box, MeshCollider> {
 public:
  bool convex = false;
  void CopyOwn(MeshCollider& c) const { c.convex = convex; }
};

// A capsule that Move carries along: the object moves by the motion as given (no sliding along
// other colliders); `velocity` is the last motion over the frame time.
class CharacterController : public ShapedCollider<ShapeKind::Capsule, CharacterController> {
 public:
  Vector3 velocity() const { return velocity_; }
  bool isGrounded() const { return false; }
  // Returns the collision flags of the move: none, as nothing stops it.
  int Move(Vector3 motion);

 private:
  Vector3 velocity_{0, 0, 0};
};

struct RaycastHit {
  Collider* collider = nullptr;
  Vector3 point;
  Vector3 normal;
  float distance = 0;
};

class PhysicsWorld : public Behaviour {
 public:
  // The world that woke last; reads null once destroyed.
  static inline Ref<PhysicsWorld> Instance;
  // Instance, or a new one on its own object when there is none.
  static PhysicsWorld& Get();

  PhysicsWorld();
  ~PhysicsWorld() override;

  // Whether colliders of the two layers (0 to 31) may touch; all pairs do by default.
  void IgnoreLayerCollision(int a, int b, bool ignore = true);
  bool GetIgnoreLayerCollision(int a, int b) const;

  // The nearest collider on the ray within maxDistance whose layer is in layerMask; triggers
  // count unless `hitTriggers` is false.
  std::optional<RaycastHit> Raycast(Vector3 origin, Vector3 direction, float maxDistance = 1e9f,
                                    uint32_t layerMask = 0xffffffffu, bool hitTriggers = true);

  // The acceleration of bodies with gravity on.
  Vector3 gravity() const { return gravity_; }
  void set_gravity(Vector3 g) { gravity_ = g; }

  // One step of the fixed step's length: bodies move, then overlaps and contacts are found and
  // reported. The fixed step calls it.
  void Simulate();

  int colliderCount() const { return int(colliders_.size()); }
  int touchingPairs() const { return int(pairs_.size()); }

 protected:
  void Awake() override;
  void FixedUpdate() override;
  void OnDestroy() override;

 private:
  friend class Collider;
  friend class Rigidbody;
  struct Impl;
  void Add(Collider& c);
  void Remove(Collider& c);
  bool Sync(Collider& c);
  static void Attach(Rigidbody& r);
  static void Detach(Rigidbody& r);
  void WriteBack(Collider& c, bool freeFlight, float dt);

  std::unique_ptr<Impl> impl_;
  // Every collider of the world; one leaves it (in any order) when switched off or destroyed.
  std::vector<Collider*> colliders_;
  struct Pair {
    Ref<Collider> a, b;
    uint64_t ida = 0, idb = 0;
    bool seen = false;
  };
  std::vector<Pair> pairs_;
  std::array<uint32_t, 32> masks_;
  Vector3 gravity_{0, -9.81f, 0};
};

}  // namespace engine::physics
