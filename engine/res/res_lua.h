#pragma once
// Script-facing declarations of the resource layer's classes (assets and bundles).

namespace engine::lua {
class Registry;
}

namespace engine::res {

void RegisterResLua(engine::lua::Registry& r);
// BuiltinResources: loads from the program's own set.
void RegisterBuiltinResourcesLua(engine::lua::Registry& r);

}  // namespace engine::res
