#pragma once
namespace engine::lua {
class Registry;
}
namespace framework {
// Skelvarn.Util: CallGlobalMethod and CallModuleMethod (reopens Util).
void RegisterUtilLuaCallsLua(engine::lua::Registry& r);
}  // namespace framework
