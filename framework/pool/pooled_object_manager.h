#pragma once
// Named pools of one template each, kept by a registry manager. A pool makes its instances when
// it is created and never grows.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/scene_object.h"
#include "framework/core/base.h"

namespace framework {

// A named pool's settings as a plain record.
struct PoolInfo {
  std::string poolName;
  engine::Ref<engine::Transform> template_;  // "template" to the scripts; a keyword here
  int poolSize = 0;
  bool fixedSize = false;
};

class SceneObjectPool {
 public:
  SceneObjectPool(std::string poolName, engine::Transform* poolObjectTemplate, int initCount, int maxSize,
                  engine::Transform* poolRoot);

  int maxSize;  // stored only
  int poolSize;
  std::string poolName;
  engine::Ref<engine::Transform> poolRoot;
  engine::Ref<engine::Transform> poolObjectTemplate;
  std::vector<engine::Ref<engine::SceneObject>> availableObjStack;  // the last released on top

  // The last released instance, activated; null with a warning when none is left.
  engine::SceneObject* NextAvailableObject();
  // Puts the instance back when `pool` is this pool's name; an instance already in the pool or
  // a wrong name is refused with a line and nothing changes.
  void ReturnObjectToPool(const std::string& pool, engine::SceneObject* po);

  engine::SceneObject* NewObjectInstance();
  void AddObjectToPool(engine::SceneObject* po);
};

class PooledObjectManager : public Manager {
 public:
  // The pools' root object "ObjectPool" under this manager's object, made on first use.
  engine::Transform* PoolRootObject();
  SceneObjectPool* CreatePool(const std::string& poolName, int initSize, int maxSize,
                              engine::Transform* poolObjectTemplate);
  SceneObjectPool* GetPool(const std::string& poolName);
  engine::SceneObject* Get(const std::string& poolName);
  void Release(const std::string& poolName, engine::SceneObject* po);

 private:
  engine::Ref<engine::Transform> m_PoolRootObject;
  std::map<std::string, std::unique_ptr<SceneObjectPool>> m_SceneObjectPools;
};

}  // namespace framework
