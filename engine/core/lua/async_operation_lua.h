#pragma once
// Script-facing declaration of the asynchronous operation (engine module).

namespace engine::lua {
class Registry;
}

namespace engine::core_lua {

void RegisterAsyncOperationLua(lua::Registry& r);

}  // namespace engine::core_lua
