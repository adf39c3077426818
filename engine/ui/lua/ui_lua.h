#pragma once
// Script-facing declarations of cameras and the interface layer. Each registers into the
// registry's current module: RegisterUiEngineLua into the engine module, RegisterUiLua into its
// interface sub-module, RegisterEventSystemLua into its event-system sub-module.
// RegisterUiManualLua adds the hand-written interface members of transforms, buttons and
// components (text, interactable, sizes, colour and material), after the core's manual members.

namespace engine::lua {
class Registry;
}

namespace engine::ui_lua {

void RegisterUiEngineLua(lua::Registry& r);
void RegisterUiLua(lua::Registry& r);
void RegisterEventSystemLua(lua::Registry& r);
void RegisterUiManualLua(lua::Registry& r);

}  // namespace engine::ui_lua
