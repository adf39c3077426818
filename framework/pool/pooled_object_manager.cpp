/*
 * Keeps pools of ready-made scene objects that are switched off while idle and handed out again on
 * request. The manager finds a pool by name and passes Get and Release on to it; the pool pops
 * from and pushes to a stack of idle instances parented under one shared root. CreatePool has to
 * come before Get or Release for that name, since an unknown name only logs and does nothing.
 */
#include "framework/pool/pooled_object_manager.h"

#include <algorithm>

#include "engine/io/log.h"

namespace framework {

using engine::Log;

// The members are set before the body runs, which matters because NewObjectInstance reads the
// template and the pool name. A count of zero or less gives an empty pool, and a missing template
// logs one error per requested instance.
SceneObjectPool::SceneObjectPool(std::string name, engine::Transform* tpl, int initCount, int max,
                                 engine::Transform* root)
    : maxSize(max), poolSize(initCount), poolName(std::move(name)), poolRoot(root), poolObjectTemplate(tpl) {
  for (int i = 0; i < initCount; ++i)
    if (engine::SceneObject* o = NewObjectInstance()) AddObjectToPool(o);
}

engine::SceneObject* SceneObjectPool::NewObjectInstance() {
  engine::Transform* t = poolObjectTemplate.get();
  if (!t) {
    Log::Error("SceneObjectPool " + poolName + ": its template is gone");
    return nullptr;
  }
  return engine::SceneObject::Instantiate(t->sceneObject());
}

void SceneObjectPool::AddObjectToPool(engine::SceneObject* po) {
  po->SetActive(false);
  availableObjStack.emplace_back(po);
  po->transform()->SetParent(poolRoot.get(), false);
}

// Pops until it meets a live instance, so destroyed entries leave the stack for good. The instance
// is still parented under poolRoot when it is handed out.
engine::SceneObject* SceneObjectPool::NextAvailableObject() {
  while (!availableObjStack.empty()) {
    engine::SceneObject* o = availableObjStack.back().get();
    availableObjStack.pop_back();
    if (!o) continue;  // destroyed while pooled
    o->SetActive(true);
    return o;
  }
  Log::Warning("No object available & cannot grow pool: " + poolName);
  return nullptr;
}

void SceneObjectPool::ReturnObjectToPool(const std::string& pool, engine::SceneObject* po) {
  if (pool != poolName) {
    Log::Error("Trying to add object to incorrect pool " + poolName + " ");
    return;
  }
  if (!po) return;
  const engine::Ref<engine::SceneObject> ref(po);
  // Without this scan a double release would stack the same instance twice, and two later callers
  // would be given one object.
  if (std::find(availableObjStack.begin(), availableObjStack.end(), ref) != availableObjStack.end()) {
    Log::Warning("SceneObjectPool " + poolName + ": " + po->name() + " is already in the pool; nothing changes");
    return;
  }
  AddObjectToPool(po);
}

engine::Transform* PooledObjectManager::PoolRootObject() {
  // The reference reads null again if the root was destroyed, so the next call builds a new one.
  // Scale and position are set after parenting because they are relative to the parent.
  if (!m_PoolRootObject) {
    engine::SceneObject* root = engine::SceneObject::Create("ObjectPool");
    root->transform()->SetParent(transform(), true);
    root->transform()->set_localScale(engine::Vector3::one());
    root->transform()->set_localPosition(engine::Vector3::zero());
    m_PoolRootObject = engine::Ref<engine::Transform>(root->transform());
  }
  return m_PoolRootObject.get();
}

SceneObjectPool* PooledObjectManager::CreatePool(const std::string& poolName, int initSize, int maxSize,
                                                 engine::Transform* poolObjectTemplate) {
  engine::Transform* root = PoolRootObject();
  auto pool = std::make_unique<SceneObjectPool>(poolName, poolObjectTemplate, initSize, maxSize, root);
  SceneObjectPool* p = pool.get();
  // Creating a pool under a name already in use deletes the earlier SceneObjectPool, so pointers
  // to it from CreatePool or GetPool must not be kept across this call.
  m_SceneObjectPools[poolName] = std::move(pool);
  return p;
}

SceneObjectPool* PooledObjectManager::GetPool(const std::string& poolName) {
  auto it = m_SceneObjectPools.find(poolName);
  return it == m_SceneObjectPools.end() ? nullptr : it->second.get();
}

engine::SceneObject* PooledObjectManager::Get(const std::string& poolName) {
  SceneObjectPool* pool = GetPool(poolName);
  if (!pool) {
    Log::Error("Invalid pool name specified: " + poolName);
    return nullptr;
  }
  engine::SceneObject* o = pool->NextAvailableObject();
  if (!o) Log::Warning("No object available in pool. Consider setting fixedSize to false.: " + poolName);
  return o;
}

void PooledObjectManager::Release(const std::string& poolName, engine::SceneObject* po) {
  SceneObjectPool* pool = GetPool(poolName);
  if (!pool) {
    Log::Warning("No pool available with name: " + poolName);
    return;
  }
  pool->ReturnObjectToPool(poolName, po);
}

}  // namespace framework
