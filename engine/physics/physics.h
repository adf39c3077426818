#pragma once
// Collision-only physics: colliders on scene objects, found overlapping by Bullet's collision
// world in the fixed step. Pairs where either side is a trigger are reported to the behaviours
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
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/math/vector3.h"

namespace engine::physics {

class Collider;

// Implemented by behaviours that want trigger reports about their own object's colliders.
class TriggerListener {
 public:
  virtual ~TriggerListener() = default;
  virtual void OnTriggerEnter(Collider& other) {}
  virtual void OnTriggerStay(Collider& other) {}
  virtual void OnTriggerExit(Collider& other) {}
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

  Collider();
  ~Collider() override;

  // The shape as it is now, applied at the next step (shape fields changed after joining).
  void ShapeChanged() { shape_dirty_ = true; }

  std::unique_ptr<Component> Clone() const override;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsWorld;
  struct Body;
  std::unique_ptr<Body> body_;
  bool shape_dirty_ = true;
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

  // One collision pass and its reports; the fixed step calls it.
  void Simulate();

  int colliderCount() const { return int(colliders_.size()); }
  int touchingPairs() const { return int(pairs_.size()); }

 protected:
  void Awake() override;
  void FixedUpdate() override;
  void OnDestroy() override;

 private:
  friend class Collider;
  struct Impl;
  void Add(Collider& c);
  void Remove(Collider& c);
  bool Sync(Collider& c);

  std::unique_ptr<Impl> impl_;
  std::vector<Ref<Collider>> colliders_;
  struct Pair {
    Ref<Collider> a, b;
    uint64_t ida = 0, idb = 0;
    bool seen = false;
  };
  std::vector<Pair> pairs_;
  std::array<uint32_t, 32> masks_;
};

}  // namespace engine::physics
