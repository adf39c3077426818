#pragma once
// Script-facing declaration of the pooling library's pool component.

namespace engine::lua {
class Registry;
}

namespace engine::pool {

void RegisterSpawnPoolLua(engine::lua::Registry& r);

}  // namespace engine::pool
