#pragma once
// Util's helpers on scene objects, transforms and memory.

#include <string>

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/math/vector2.h"
#include "engine/meta/value.h"

namespace engine {
class Camera;
namespace ui {
class RectTransform;
}
}  // namespace engine

namespace framework::Util {

// The transform of a scene object or a transform; null for anything else.
engine::Transform* TransformOf(engine::Object* go);

// The object under `go` at the "/"-separated path, or null.
engine::SceneObject* Child(engine::Object* go, const std::string& subnode);
// The same search from go's parent; a root object throws std::runtime_error.
engine::SceneObject* Peer(engine::Object* go, const std::string& subnode);
// Destroys every child of go, last to first: now when `flag`, else at the end of the frame.
void ClearChild(engine::Transform* go, bool flag);
// Unloads unused assets, then runs a full Lua collection when a LuaManager is registered.
void ClearMemory();
engine::Object* GetUICamera();
engine::Vector2 GetObjCanvasPos(engine::ui::RectTransform* rootCanvasRect, engine::Transform* trans,
                                engine::Camera* uiCamera);
bool UObjectDestroyed(const engine::lua::Value& obj);
// Only a live object whose type is exactly the scene-object type.
bool IsEngineObject(const engine::lua::Value& obj);

// Host code: every T on the object destroyed at once, then a new T added.
template <class T>
T* Add(engine::Object* go) {
  engine::Transform* t = TransformOf(go);
  if (!t) return nullptr;
  for (T* old : t->sceneObject()->template GetComponents<T>()) engine::Object::DestroyImmediate(old);
  return t->sceneObject()->template AddComponent<T>();
}
// Host code: the T of the object under go at `subnode`; null when go is null or nothing is found.
template <class T>
T* Get(engine::Object* go, const std::string& subnode) {
  engine::SceneObject* o = Child(go, subnode);
  return o ? o->template GetComponent<T>() : nullptr;
}
// The component form: a path that finds nothing throws std::runtime_error.
template <class T>
T* Get(engine::Component* go, const std::string& subnode) {
  if (!go) return nullptr;
  engine::SceneObject* o = Child(go->sceneObject(), subnode);
  if (!o) throw std::runtime_error("Util.Get: nothing at " + subnode);
  return o->template GetComponent<T>();
}

}  // namespace framework::Util
