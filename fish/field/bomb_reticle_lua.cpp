/*
 * Registers the reticle panel under its class name with the Behaviour base and its three reference
 * fields; no method is bound, so Follow stays reachable only from C++.
 */
#include "fish/field/bomb_reticle_lua.h"

#include "engine/core/lua/core_lua.h"
#include "engine/lua/bind.h"
#include "fish/field/bomb_reticle.h"

namespace fish {

void DeclareBombReticleType(engine::lua::Registry& r) {
  r.Class<HeBoomPanelCtrl>("HeBoomPanelCtrl")
      .Base<engine::Behaviour>()
      .With(engine::core_lua::AsComponent<HeBoomPanelCtrl>())
      .Field("parentRectTransform", &HeBoomPanelCtrl::parentRectTransform)
      .Field("AimRectTransform", &HeBoomPanelCtrl::AimRectTransform)
      .Field("Aim", &HeBoomPanelCtrl::Aim);
}

}  // namespace fish
