/*
 * Makes user-interface panels from object templates and closes them by name. CreatePanel puts the
 * copy under the parent its caller gives, while ClosePanel searches the direct children of the
 * "UICamera" object, so it finds only panels placed there.
 */
#include "framework/panel/panel_manager.h"

#include "engine/core/scene_object.h"
#include "framework/behaviour/lua_behaviour.h"
#include "framework/resource/resource_manager.h"
#include "framework/util/util_log.h"

namespace framework {

engine::Transform* PanelManager::Parent() {
  if (!parent)
    if (engine::SceneObject* camera = engine::SceneObject::FindWithTag("UICamera"))
      parent = engine::Ref<engine::Transform>(camera->transform());
  return parent.get();
}

std::string PanelManager::PanelName(const std::string& resName) {
  const size_t slash = resName.find_last_of('/');
  // "View/LoginPanel.template" gives "LoginPanel". A path without a slash, or whose only slash
  // comes first, gives an empty name.
  if (slash == std::string::npos || slash == 0) return {};
  std::string name = resName.substr(slash + 1);
  const std::string ext = kTemplateExtension;
  for (size_t p = name.find(ext); p != std::string::npos; p = name.find(ext, p)) name.erase(p, ext.size());
  return name;
}

engine::Transform* PanelManager::CreatePanel(const std::string& resName, engine::Transform* panelParent,
                                             const engine::lua::LuaCallback& func) {
  const std::string name = PanelName(resName);
  ResourceManager* res = ResMgr();
  engine::res::ObjectTemplate* tpl = res ? res->LoadAsset<engine::res::ObjectTemplate>(resName) : nullptr;
  engine::Object* made = tpl && res->env().instantiateTemplate ? res->env().instantiateTemplate(*tpl, true) : nullptr;
  auto* panel = dynamic_cast<engine::Transform*>(made);
  // A missing manager, template or instantiate function, or a copy that is no Transform, all end
  // as null here, so one test covers them.
  if (!panel) {
    Util::LogError("-------CreatePanel------LoadAsset fail--resName:" + resName);
    return nullptr;
  }
  engine::SceneObject* go = panel->sceneObject();
  go->set_name(name);
  go->set_layer(0);  // "Default"
  panel->SetParent(panelParent, false);
  panel->set_localScale(engine::Vector3::one());
  panel->set_localPosition(engine::Vector3::zero());
  go->AddComponent<LuaBehaviour>();
  // Called last, so the script sees the panel named, placed and with its LuaBehaviour.
  if (func) func.Call(engine::lua::Value(static_cast<engine::Object*>(go)));
  return panel;
}

void PanelManager::ClosePanel(const std::string& name) {
  engine::Transform* root = Parent();
  if (!root) return;
  // "Login" closes the child "LoginPanel"; the search stops at the first child of that name.
  const std::string wanted = name + "Panel";
  for (engine::Transform* child : root->children())
    if (child->sceneObject()->name() == wanted) {
      engine::Object::Destroy(child->sceneObject());
      return;
    }
}

}  // namespace framework
