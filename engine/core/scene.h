#pragma once
// A scene owns its scene objects (roots and descendants). The scene manager keeps the active
// scene and the scene of objects that survive loads.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/scene_object.h"

namespace engine {

class Scene {
 public:
  Scene(std::string name, int buildIndex) : name_(std::move(name)), build_index_(buildIndex) {}
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  int buildIndex() const { return build_index_; }
  bool isLoaded() const { return loaded_; }

  // Creates an active root object in this scene.
  SceneObject* CreateObject(std::string name = "New Object",
                            std::unique_ptr<Transform> transform = nullptr);
  std::vector<SceneObject*> GetRootObjects() const;
  int rootCount() const;
  // Every live object, in creation order.
  std::vector<SceneObject*> GetAllObjects() const;
  size_t objectCount() const;

 private:
  friend class SceneObject;
  friend class Transform;
  friend class SceneManager;
  friend class Runtime;
  void Adopt(std::unique_ptr<SceneObject> o);
  std::unique_ptr<SceneObject> Release(SceneObject* o);
  void Compact();  // drops slots of objects moved away

  std::string name_;
  int build_index_;
  bool loaded_ = true;
  std::vector<std::unique_ptr<SceneObject>> objects_;
  bool holes_ = false;  // some slot was emptied since the last Compact
};

}  // namespace engine
