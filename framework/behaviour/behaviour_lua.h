#pragma once
// Script-facing declarations of LuaBehaviour (module "Skelvarn") and LuaEventTrigger (root).

namespace engine::lua {
class Registry;
}

namespace framework {
void RegisterLuaBehaviourLua(engine::lua::Registry& r);
void RegisterLuaEventTriggerLua(engine::lua::Registry& r);
}  // namespace framework
