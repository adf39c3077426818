#pragma once
// Component bases of the managers and the scripts' panels. Base caches the registry's managers
// and asks the registry again whenever its cached answer is null or was destroyed.
//
// The manager accessors are templates so this library need not know the manager classes, which
// live in later libraries: `LuaMgr()` is instantiated where LuaManager is complete.

#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "framework/core/facade.h"

namespace framework {

class LuaManager;
class ResourceManager;
class SoundManager;
class ThreadManager;
class PooledObjectManager;

class Base : public engine::Behaviour {
 public:
  AppFacade& facade() {
    if (!m_Facade) m_Facade = &AppFacade::Instance();
    return *m_Facade;
  }

  template <class T = framework::LuaManager>
  T* LuaMgr() { return Cached<T>(m_LuaMgr, ManagerName::Lua); }
  template <class T = framework::ResourceManager>
  T* ResMgr() { return Cached<T>(m_ResMgr, ManagerName::Resource); }
  template <class T = framework::SoundManager>
  T* SoundMgr() { return Cached<T>(m_SoundMgr, ManagerName::Sound); }
  template <class T = framework::ThreadManager>
  T* ThreadMgr() { return Cached<T>(m_ThreadMgr, ManagerName::Thread); }
  template <class T = framework::PooledObjectManager>
  T* ObjectPoolMgr() { return Cached<T>(m_ObjectPoolMgr, ManagerName::ObjectPool); }

  // Registers `view` for the names with the controller; nothing for an empty list.
  void RegisterMessage(IView* view, const std::vector<std::string>& names);
  void RemoveMessage(IView* view, const std::vector<std::string>& names);

 protected:
  Base() = default;

 private:
  template <class T>
  T* Cached(engine::Ref<engine::Object>& cache, const char* name) {
    if (!cache) cache = engine::Ref<engine::Object>(facade().GetManager<T>(name));
    return dynamic_cast<T*>(cache.get());
  }

  AppFacade* m_Facade = nullptr;
  engine::Ref<engine::Object> m_LuaMgr, m_ResMgr, m_SoundMgr, m_ThreadMgr, m_ObjectPoolMgr;
};

class Manager : public Base, public IManager {
 protected:
  Manager() = default;
};

class View : public Base, public IView {
 public:
  void OnMessage(IMessage& message) override {}

 protected:
  View() = default;
};

}  // namespace framework
