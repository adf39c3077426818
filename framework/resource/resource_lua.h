#pragma once
// Script-facing declarations of ResourceManager (Manager must be declared first).

namespace engine::lua {
class Registry;
}

namespace framework {

void RegisterResourceManagerLua(engine::lua::Registry& r);

}  // namespace framework
