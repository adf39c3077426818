/*
 * Hands the physics types to the script binding layer through a Registry: the static queries and
 * the Collider base at once, the concrete colliders and Rigidbody through callbacks given to
 * Preload, which hold the class registration. The static bindings call PhysicsWorld::Get() on each
 * use and keep no world pointer, so they follow a change of world and can create one where none
 * exists. Members that define a shape are bound with a setter that also marks the shape changed;
 * flags and numbers that don't are plain fields.
 */
#include "engine/physics/physics_lua.h"

#include "engine/lua/bind.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"

namespace engine::physics {

using engine::lua::Registry;
using engine::lua::Static;

namespace {
// The static class the scripts call; its queries go to the current world.
struct Physics {};

// Shape members write through ShapeChanged, so the world rebuilds the shape at its next step.
template <class C, class V>
void ShapeVar(engine::lua::ClassBuilder<C>& b, const char* name, V Collider::*field) {
  // Both lambdas capture the member pointer by value, so they stay valid after this call returns.
  // Writing radius = 2 stores 2, then sets the dirty flag; a plain Field binding would store the
  // number and leave the flag alone.
  b.Property(name, [field](const C& c) { return c.*field; }, [field](C& c, V v) {
    c.*field = v;
    c.ShapeChanged();
  });
}
}  // namespace

void RegisterPhysicsLua(Registry& r) {
  // Scripts get only whether something was hit, as has_value() drops the point, normal and
  // collider. No overload passes hitTriggers, so triggers count as hits.
  r.Class<Physics>("Physics")
      .StaticProperty("gravity", [] { return PhysicsWorld::Get().gravity(); },
                      [](Vector3 g) { PhysicsWorld::Get().set_gravity(g); })
      .Overloads("Raycast",
                 Static([](Vector3 origin, Vector3 dir) { return PhysicsWorld::Get().Raycast(origin, dir).has_value(); }),
                 Static([](Vector3 origin, Vector3 dir, float max) {
                   return PhysicsWorld::Get().Raycast(origin, dir, max).has_value();
                 }),
                 Static([](Vector3 origin, Vector3 dir, float max, int mask) {
                   // The cast keeps the bits of a negative mask: -1 becomes 0xffffffff, which
                   // selects all 32 layers.
                   return PhysicsWorld::Get().Raycast(origin, dir, max, static_cast<uint32_t>(mask)).has_value();
                 }))
      .Overloads("IgnoreLayerCollision",
                 Static([](int a, int b) { PhysicsWorld::Get().IgnoreLayerCollision(a, b); }),
                 Static([](int a, int b, bool ignore) { PhysicsWorld::Get().IgnoreLayerCollision(a, b, ignore); }))
      .Method("GetIgnoreLayerCollision",
              Static([](int a, int b) { return PhysicsWorld::Get().GetIgnoreLayerCollision(a, b); }));
}

void RegisterColliderLua(Registry& r) {
  // attachedRigidbody has a getter only, so scripts can't set it here; it is null for a collider
  // without a body.
  r.Class<Collider>("Collider")
      .Base<Behaviour>()
      .Field("isTrigger", &Collider::isTrigger)
      .Property("attachedRigidbody", &Collider::attachedRigidbody);
}

void PreloadBoxColliderLua(Registry& r, const std::string& module) {
  r.Preload<BoxCollider>(module + ".BoxCollider", [](Registry& r) {
    auto b = r.Class<BoxCollider>("BoxCollider");
    b.Base<Collider>();
    ShapeVar(b, "center", &Collider::center);
    ShapeVar(b, "size", &Collider::size);
  });
}

void PreloadMeshColliderLua(Registry& r, const std::string& module) {
  r.Preload<MeshCollider>(module + ".MeshCollider", [](Registry& r) {
    // convex has no part in the collision box, so it needs no ShapeChanged and is a plain field.
    r.Class<MeshCollider>("MeshCollider")
        .Base<Collider>()
        .Field("convex", &MeshCollider::convex);
  });
}

void PreloadSphereColliderLua(Registry& r, const std::string& module) {
  r.Preload<SphereCollider>(module + ".SphereCollider", [](Registry& r) {
    auto b = r.Class<SphereCollider>("SphereCollider");
    b.Base<Collider>();
    ShapeVar(b, "center", &Collider::center);
    ShapeVar(b, "radius", &Collider::radius);
  });
}

void PreloadCharacterControllerLua(Registry& r, const std::string& module) {
  r.Preload<CharacterController>(module + ".CharacterController", [](Registry& r) {
    auto b = r.Class<CharacterController>("CharacterController");
    // velocity and isGrounded are read-only; a script changes the velocity through Move.
    b.Base<Collider>()
        .Property("velocity", &CharacterController::velocity)
        .Property("isGrounded", &CharacterController::isGrounded)
        .Method("Move", &CharacterController::Move);
    ShapeVar(b, "center", &Collider::center);
    ShapeVar(b, "radius", &Collider::radius);
    ShapeVar(b, "height", &Collider::height);
  });
}

void PreloadCapsuleColliderLua(Registry& r, const std::string& module) {
  r.Preload<CapsuleCollider>(module + ".CapsuleCollider", [](Registry& r) {
    auto b = r.Class<CapsuleCollider>("CapsuleCollider");
    b.Base<Collider>();
    ShapeVar(b, "center", &Collider::center);
    ShapeVar(b, "radius", &Collider::radius);
    // The height includes both caps: with radius 0.5 and height 2, the straight middle is 2 - 2 ×
    // 0.5 = 1 long.
    ShapeVar(b, "height", &Collider::height);
  });
}

void PreloadRigidbodyLua(Registry& r, const std::string& module) {
  r.Preload<Rigidbody>(module + ".Rigidbody", [](Registry& r) {
    // The two velocities go through accessors because they are stored in the Bullet body, while
    // the first three are members of Rigidbody itself.
    r.Class<Rigidbody>("Rigidbody")
        .Base<Behaviour>()
        .Field("mass", &Rigidbody::mass)
        .Field("useGravity", &Rigidbody::useGravity)
        .Field("isKinematic", &Rigidbody::isKinematic)
        .Property("velocity", &Rigidbody::velocity, &Rigidbody::set_velocity)
        .Property("angularVelocity", &Rigidbody::angularVelocity, &Rigidbody::set_angularVelocity);
  });
}

}  // namespace engine::physics
