#pragma once
// Declarations of the start-up classes: the scene components of the first scene (for scene
// loading only: the root object, the splash and the loading view have no script binding) and
// the script-facing GameManager and LuaManager (module Skelvarn).

namespace engine::lua {
class Registry;
}

namespace framework {

// Scene component types of the first scene and the engine components it uses.
void RegisterStartupSceneTypes(engine::lua::Registry& r);
// GameManager and LuaManager for the scripts; call inside the Skelvarn module.
void RegisterStartupLua(engine::lua::Registry& r);

}  // namespace framework
