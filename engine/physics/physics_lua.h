#pragma once
// Script faces of the physics classes: the static Physics queries and Collider in the engine
// module at start; the shaped colliders, CharacterController and Rigidbody as lazy preloads
// (each Preload* hands its class to the binding layer under `module` + "." + its name).

#include <string>

namespace engine::lua {
class Registry;
}

namespace engine::physics {

void RegisterPhysicsLua(engine::lua::Registry& r);   // Physics
void RegisterColliderLua(engine::lua::Registry& r);  // Collider
void PreloadBoxColliderLua(engine::lua::Registry& r, const std::string& module);
void PreloadMeshColliderLua(engine::lua::Registry& r, const std::string& module);
void PreloadSphereColliderLua(engine::lua::Registry& r, const std::string& module);
void PreloadCharacterControllerLua(engine::lua::Registry& r, const std::string& module);
void PreloadCapsuleColliderLua(engine::lua::Registry& r, const std::string& module);
void PreloadRigidbodyLua(engine::lua::Registry& r, const std::string& module);

}  // namespace engine::physics
