#pragma once
// Script-facing declarations of the configuration statics and the registry classes. Each
// registers one class into the registry's current module; the export list calls them in order.

namespace engine::lua {
class Registry;
}

namespace framework {

// Module "Skelvarn".
void RegisterAppConstLua(engine::lua::Registry& r);
void RegisterAppInfoCfgLua(engine::lua::Registry& r);
void RegisterFrameworkCfgLua(engine::lua::Registry& r);
void RegisterMainModelIdLua(engine::lua::Registry& r);
void RegisterLuaHelperLua(engine::lua::Registry& r);
// Not exported (scripts reach it through Cs); declared inside "Skelvarn".
void RegisterNotiDataLua(engine::lua::Registry& r);
// Root module: types only (with equality), and View with OnMessage.
void RegisterBaseLua(engine::lua::Registry& r);
void RegisterManagerLua(engine::lua::Registry& r);
void RegisterViewLua(engine::lua::Registry& r);

}  // namespace framework
