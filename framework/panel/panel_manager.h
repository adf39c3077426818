#pragma once
// The registry manager "PanelManager": user-interface panels made from object templates in the
// bundles, each with a script behaviour, and closed by name under the panel root (the object
// tagged "UICamera").

#include <string>

#include "engine/meta/value.h"
#include "framework/core/base.h"

namespace framework {

class PanelManager : public Manager {
 public:
  // The extension of object templates in the resource paths the scripts give ("View/LoginPanel"
  // + this); the packer's ".template.json" sources load under it.
  static constexpr const char* kTemplateExtension = ".template";

  // The panel root, looked up again once its object is gone; null without a "UICamera" object.
  engine::Transform* Parent();
  // A copy of the template under `parent`, named after the path's last part, with a script
  // behaviour; `func` gets its scene object. Null (logged) when the template cannot be loaded.
  engine::Transform* CreatePanel(const std::string& resName, engine::Transform* parent,
                                 const engine::lua::LuaCallback& func);
  // Destroys the child name + "Panel" of the panel root at the end of the frame.
  void ClosePanel(const std::string& name);

  // The name CreatePanel gives a panel of `resName`.
  static std::string PanelName(const std::string& resName);

 private:
  engine::Ref<engine::Transform> parent;
};

}  // namespace framework
