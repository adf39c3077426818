#pragma once
// Script-facing declaration of SceneManager (module Skelvarn).

namespace engine::lua {
class Registry;
}

namespace framework {

void RegisterSceneManagerLua(engine::lua::Registry& r);

}  // namespace framework
