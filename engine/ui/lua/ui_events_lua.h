#pragma once
// Script-facing declarations of the interface's event objects. RegisterEngineEventsLua goes into
// the engine's events sub-module (before the modules whose event classes derive from them),
// RegisterEventDataLua and RegisterEventTriggerLua into the event-system sub-module,
// RegisterControlEventsLua into the interface sub-module after the controls. The delegate table
// learns the signatures of their constructors from RegisterUiDelegateTypes.

#include <string>

namespace engine::lua {
class Registry;
}

namespace engine::ui_lua {

void RegisterEngineEventsLua(lua::Registry& r);
void RegisterEventDataLua(lua::Registry& r);
void RegisterEventTriggerLua(lua::Registry& r);
void RegisterControlEventsLua(lua::Registry& r);
void RegisterUiDelegateTypes(const std::string& engineModule);

}  // namespace engine::ui_lua
