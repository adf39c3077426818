/*
 * Delay switches off the active objects of its hierarchy in Start and on again when its own "Show"
 * message arrives, while ss copies the x and z of go in each Update.
 */
#include "framework/helpers/scene_helpers.h"

#include "engine/core/transform.h"

namespace framework {

void Delay::Start() {
  sceneObject()->VisitHierarchy(true, [this](const engine::SceneObject& o) {
    if (o.activeSelf()) hidden_.emplace_back(const_cast<engine::SceneObject*>(&o));
    return true;
  });
  for (auto& o : hidden_)
    if (o) o->SetActive(false);
  Invoke("Show", delayTime);  // delayed calls fire on inactive objects too
}

bool Delay::ReceiveMessage(std::string_view method, const engine::MessageArg&) {
  if (method != "Show") return false;
  // An object destroyed during the delay leaves an empty Ref, which is skipped.
  for (auto& o : hidden_)
    if (o) o->SetActive(true);
  hidden_.clear();
  return true;
}

void ss::Update() {
  if (!go) return;
  const engine::Vector3 p = go->transform()->position();
  transform()->set_position({p.x, 0, p.z});
}

}  // namespace framework
