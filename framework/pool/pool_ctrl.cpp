/*
 * Puts a simple front on the SpawnPool component of its own scene object. Awake publishes the
 * instance and looks up the pool, and the pooling calls reach it through Instance, not through the
 * object they are called on. Until then SetThePool logs an error, spawning returns null and
 * despawning does nothing.
 */
#include "framework/pool/pool_ctrl.h"

#include <stdexcept>

#include "engine/core/scene_object.h"
#include "engine/io/log.h"

namespace framework {

using engine::Log;

void PoolCtrl::Awake() {
  Instance = engine::Ref<PoolCtrl>(this);
  spawner = engine::Ref<engine::pool::SpawnPool>(sceneObject()->GetComponent<engine::pool::SpawnPool>());
}

void PoolCtrl::SetThePool(engine::Transform* Trans, int LimitNum, int CullaboveNum, int CullDelayNum,
                          int CullMaxPerPassNum) {
  if (!Trans) throw std::invalid_argument("SetThePool: no object template given");
  PoolCtrl* front = Instance.get();
  engine::pool::SpawnPool* pool = front ? front->spawner.get() : nullptr;
  if (!pool) {
    Log::Error("SetThePool: no pool component; " + Trans->sceneObject()->name() + " is not pooled");
    return;
  }
  // A template that is already pooled keeps its first settings, and the new numbers are ignored.
  if (pool->IsPooled(Trans)) return;
  engine::pool::PrefabPoolOptions options;
  options.prefab = engine::Ref<engine::Transform>(Trans);
  // Nothing is made in advance, and the instance limit and culling are both switched on; callers
  // choose only the numbers.
  options.settings.preloadAmount = 0;
  options.settings.limitInstances = true;
  options.settings.limitAmount = LimitNum;
  options.settings.cullDespawned = true;
  options.settings.cullAbove = CullaboveNum;
  options.settings.cullDelay = CullDelayNum;
  options.settings.cullMaxPerPass = CullMaxPerPassNum;
  pool->CreatePrefabPool(options);
}

engine::Transform* PoolCtrl::SpawnFromPool(engine::Transform* prefab) {
  PoolCtrl* front = Instance.get();
  engine::pool::SpawnPool* pool = front ? front->spawner.get() : nullptr;
  if (!pool) return nullptr;
  // Exceptions from the pool end here as a log line and a null result, so callers must test what
  // they get.
  try {
    return pool->Spawn(prefab);
  } catch (const std::exception& e) {
    Log::Error(std::string("SpawnFromPool: ") + e.what());
    return nullptr;
  }
}

void PoolCtrl::DespawnPool(engine::Transform* instance, float Distime) {
  PoolCtrl* front = Instance.get();
  engine::pool::SpawnPool* pool = front ? front->spawner.get() : nullptr;
  if (!pool || !instance) return;
  try {
    // A Distime of zero or less takes the call without a delay.
    if (Distime > 0) pool->Despawn(instance, Distime);
    else pool->Despawn(instance);
  } catch (const std::exception& e) {
    Log::Error(std::string("DespawnPool: ") + e.what());
  }
}

// Host objects are freed when their owners let go; there is no collector to run.
void PoolCtrl::GcAndClearPool() {}

}  // namespace framework
