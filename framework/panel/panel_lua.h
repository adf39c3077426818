#pragma once
// Script-facing declaration of PanelManager (module Skelvarn; Manager must be declared first).

namespace engine::lua {
class Registry;
}

namespace framework {

void RegisterPanelManagerLua(engine::lua::Registry& r);

}  // namespace framework
