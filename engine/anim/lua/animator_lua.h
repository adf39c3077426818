#pragma once
// Script-facing declaration of the animator, into the registry's current (engine) module.

namespace engine::lua {
class Registry;
}

namespace engine::anim_lua {

void RegisterAnimatorLua(engine::lua::Registry& r);

}  // namespace engine::anim_lua
