/*
 * Owns scene objects in a vector of slots, roots and descendants alike, with each object
 * remembering its own slot index. Release moves an object out and leaves a null slot, so the list
 * queries skip nulls until Compact closes the gaps and renumbers. Parentage lives in the
 * transforms, not here, so moving a tree to another scene means releasing each of its objects.
 */
#include "engine/core/scene.h"

#include <algorithm>

#include "engine/core/lifecycle.h"
#include "engine/core/runtime.h"

namespace engine {

Scene::~Scene() {
  // Whatever is still here (objects created by callbacks during a teardown) goes without
  // further callbacks beyond its own teardown.
  for (int round = 0; round < 8; ++round) {
    auto roots = GetRootObjects();
    if (roots.empty()) break;
    for (SceneObject* r : roots) Object::DestroyImmediate(r);
  }
  // Objects left after eight rounds go to the runtime's graveyard; with no runtime they are freed
  // together with objects_.
  Runtime* rt = Runtime::Current();
  for (auto& o : objects_)
    if (o && rt) rt->Bury(std::move(o));
}

SceneObject* Scene::CreateObject(std::string name, std::unique_ptr<Transform> transform) {
  std::unique_ptr<SceneObject> o(new SceneObject(std::move(name)));
  Transform* t = transform ? transform.release() : new Transform();
  t->owner_ = o.get();
  t->set_name(o->name());
  o->transform_ = t;
  o->components_.push_back(std::unique_ptr<Component>(t));
  SceneObject* raw = o.get();
  // Adopt comes before Wake, so code run while waking finds the scene and slot already set.
  Adopt(std::move(o));
  Lifecycle::Wake(t);
  return raw;
}

void Scene::Adopt(std::unique_ptr<SceneObject> o) {
  o->scene_ = this;
  o->scene_slot_ = objects_.size();
  objects_.push_back(std::move(o));
}

std::unique_ptr<SceneObject> Scene::Release(SceneObject* o) {
  if (!o || o->scene_slot_ >= objects_.size() || objects_[o->scene_slot_].get() != o) return nullptr;
  std::unique_ptr<SceneObject> out = std::move(objects_[o->scene_slot_]);
  out->scene_ = nullptr;
  holes_ = true;
  return out;
}

void Scene::Compact() {
  if (!holes_) return;
  holes_ = false;
  objects_.erase(std::remove(objects_.begin(), objects_.end(), nullptr), objects_.end());
  // With slots A, null, C, object C moves from 2 to 1; if it kept the old index, Release would
  // refuse it.
  for (size_t i = 0; i < objects_.size(); ++i) objects_[i]->scene_slot_ = i;
}

std::vector<SceneObject*> Scene::GetRootObjects() const {
  std::vector<SceneObject*> out;
  for (auto& o : objects_)
    if (o && !o->IsDestroyed() && !o->transform()->parent()) out.push_back(o.get());
  return out;
}

int Scene::rootCount() const { return static_cast<int>(GetRootObjects().size()); }

std::vector<SceneObject*> Scene::GetAllObjects() const {
  std::vector<SceneObject*> out;
  out.reserve(objects_.size());
  for (auto& o : objects_)
    if (o && !o->IsDestroyed()) out.push_back(o.get());
  return out;
}

size_t Scene::objectCount() const { return GetAllObjects().size(); }

}  // namespace engine
