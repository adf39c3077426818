/*
 * Helpers for finding, clearing and testing scene objects. The searches first reduce their
 * argument to a transform through TransformOf, so they take a scene object or a transform alike
 * and give null for a null or destroyed one. The two value tests work on script values, which may
 * hold no engine object at all.
 */
#include "framework/util_scene/util_scene.h"

#include <stdexcept>
#include <typeinfo>

#include "engine/render/camera.h"
#include "engine/res/bundle.h"
#include "engine/ui/rect_transform.h"
#include "framework/core/facade.h"
#include "framework/core/notification.h"
#include "framework/lua/lua_manager.h"
#include "framework/startup/main_root.h"

namespace framework::Util {

engine::Transform* TransformOf(engine::Object* go) {
  if (!go || go->IsDestroyed()) return nullptr;
  if (auto* o = dynamic_cast<engine::SceneObject*>(go)) return o->transform();
  return dynamic_cast<engine::Transform*>(go);
}

engine::SceneObject* Child(engine::Object* go, const std::string& subnode) {
  engine::Transform* t = TransformOf(go);
  if (!t) return nullptr;
  engine::Transform* found = t->Find(subnode);
  return found ? found->sceneObject() : nullptr;
}

engine::SceneObject* Peer(engine::Object* go, const std::string& subnode) {
  engine::Transform* t = TransformOf(go);
  if (!t) return nullptr;
  // Checked before the search, which needs the parent to start from.
  if (!t->parent()) throw std::runtime_error("Util.Peer: " + t->sceneObject()->name() + " has no parent");
  engine::Transform* found = t->parent()->Find(subnode);
  return found ? found->sceneObject() : nullptr;
}

void ClearChild(engine::Transform* go, bool flag) {
  if (!go || go->IsDestroyed()) return;
  // Counting down keeps the remaining indexes valid when a child leaves at once: three children go
  // as 2, 1, 0.
  for (int i = go->childCount() - 1; i >= 0; --i) {
    engine::SceneObject* child = go->GetChild(i)->sceneObject();
    if (flag) engine::Object::DestroyImmediate(child);
    else engine::Object::Destroy(child);
  }
}

void ClearMemory() {
  engine::res::UnloadUnusedAssets();
  if (auto* lua = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua)) lua->LuaGC();
}

engine::Object* GetUICamera() { return Main::inst ? Main::inst->UICamera.get() : nullptr; }

engine::Vector2 GetObjCanvasPos(engine::ui::RectTransform* rootCanvasRect, engine::Transform* trans,
                                engine::Camera* uiCamera) {
  if (!rootCanvasRect || !trans) throw std::invalid_argument("Util.GetObjCanvasPos: a rectangle and a transform are needed");
  // The transform's x and y are used as the screen point, and z is dropped.
  const engine::Vector3 p = trans->position();
  engine::Vector2 local;
  engine::ui::RectTransformUtility::ScreenPointToLocalPointInRectangle(rootCanvasRect, {p.x, p.y}, uiCamera, &local);
  return local;
}

// Nil and an empty reference count as destroyed; a value of another kind, such as a number, does
// not.
bool UObjectDestroyed(const engine::lua::Value& obj) {
  if (obj.is_nil()) return true;
  if (auto* r = obj.get_if<engine::Ref<engine::Object>>()) return !r->get() || r->get()->IsDestroyed();
  return false;
}

bool IsEngineObject(const engine::lua::Value& obj) {
  auto* r = obj.get_if<engine::Ref<engine::Object>>();
  engine::Object* o = r ? r->get() : nullptr;
  // typeid compares the exact dynamic type, so a transform or a class derived from SceneObject
  // gives false.
  return o && !o->IsDestroyed() && typeid(*o) == typeid(engine::SceneObject);
}

}  // namespace framework::Util
