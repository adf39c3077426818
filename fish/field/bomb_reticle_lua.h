#pragma once

namespace engine::lua {
class Registry;
}

namespace fish {

// HeBoomPanelCtrl as a scene component type (scene files add it by name); scripts get no class
// of it. Needs engine::Behaviour and the rect transform registered first.
void DeclareBombReticleType(engine::lua::Registry& r);

}  // namespace fish
