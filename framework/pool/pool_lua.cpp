/*
 * Registers PoolCtrl with the script registry as a component class based on engine::Behaviour.
 * Instance has a getter only and is read afresh at each access, so scripts see null once that
 * front is destroyed, while spawner can also be assigned.
 */
#include "framework/pool/pool_lua.h"

#include "engine/core/lua/core_lua.h"
#include "engine/lua/bind.h"
#include "framework/pool/pool_ctrl.h"

namespace framework {

void RegisterPoolCtrlLua(engine::lua::Registry& r) {
  r.Class<PoolCtrl>("PoolCtrl")
      .Base<engine::Behaviour>()
      .With(engine::core_lua::AsComponent<PoolCtrl>())
      .StaticProperty("Instance", [] { return PoolCtrl::Instance.get(); })
      .Property("spawner", [](PoolCtrl& p) { return p.spawner.get(); },
                [](PoolCtrl& p, engine::pool::SpawnPool* s) { p.spawner = engine::Ref<engine::pool::SpawnPool>(s); })
      .Method("SetThePool", &PoolCtrl::SetThePool)
      .Method("SpawnFromPool", &PoolCtrl::SpawnFromPool)
      .Method("DespawnPool", &PoolCtrl::DespawnPool)
      .Method("GcAndClearPool", &PoolCtrl::GcAndClearPool);
}

}  // namespace framework
