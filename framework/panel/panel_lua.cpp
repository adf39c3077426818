/*
 * Declares PanelManager to the script registry, with Manager as its base, so that scripts can
 * create and close panels.
 */
#include "framework/panel/panel_lua.h"

#include "engine/lua/bind.h"
#include "framework/panel/panel_manager.h"

namespace framework {

void RegisterPanelManagerLua(engine::lua::Registry& r) {
  r.Class<PanelManager>("PanelManager")
      .Base<Manager>()
      .Method("CreatePanel", &PanelManager::CreatePanel)
      .Method("ClosePanel", &PanelManager::ClosePanel);
}

}  // namespace framework
