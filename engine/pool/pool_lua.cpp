/*
 * Exposes the pool component to scripts by registering its spawning, despawning and state query
 * methods with the registry it is given.
 */
#include "engine/pool/pool_lua.h"

#include "engine/core/lua/core_lua.h"
#include "engine/lua/bind.h"
#include "engine/pool/spawn_pool.h"

namespace engine::pool {

void RegisterSpawnPoolLua(engine::lua::Registry& r) {
  // Each cast picks one overload, since the bare address of Despawn would be ambiguous.
  r.Class<SpawnPool>("SpawnPool")
      .Base<Behaviour>()
      .With(core_lua::AsComponent<SpawnPool>())
      .Method("Spawn", &SpawnPool::Spawn)
      .Overloads("Despawn", static_cast<bool (SpawnPool::*)(Transform*)>(&SpawnPool::Despawn),
                 static_cast<bool (SpawnPool::*)(Transform*, float)>(&SpawnPool::Despawn),
                 static_cast<bool (SpawnPool::*)(Transform*, Transform*, Vector3)>(&SpawnPool::Despawn))
      .Method("IsSpawned", &SpawnPool::IsSpawned);
}

}  // namespace engine::pool
