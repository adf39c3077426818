#pragma once
// The manager registry: long-lived managers by name, all components of the scene object
// "GameManager", and the named commands of the controller. Main thread only (the controller
// itself is locked).

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/scene_object.h"
#include "framework/core/controller.h"

namespace framework {

class Facade {
 public:
  virtual ~Facade() = default;

  virtual void InitFramework();
  virtual void RegisterCommand(const std::string& name, CommandType type);
  virtual void RemoveCommand(const std::string& name);
  virtual bool HasCommand(const std::string& name);

  void RegisterMultiCommand(const CommandType& type, const std::vector<std::string>& names);
  void RemoveMultiCommand(const std::vector<std::string>& names);
  // Runs the message's command or views on the calling thread.
  void SendMessageCommand(const std::string& name, engine::lua::Value body = {});

  // The scene object "GameManager", looked up again when the stored one is gone.
  engine::SceneObject* AppGameManager();

  // Keeps an existing entry; the new object is then dropped.
  void AddManager(const std::string& name, engine::Object* object);
  // The manager already registered under `name`, or null after adding a new T to
  // "GameManager" (fetch it with GetManager). Throws when the name holds another type or there
  // is no "GameManager".
  template <class T>
  T* AddManager(const std::string& name) {
    auto it = m_Managers.find(name);
    if (it != m_Managers.end() && it->second) {
      T* t = dynamic_cast<T*>(it->second.get());
      if (!t) throw std::logic_error("manager \"" + name + "\" is of another type");
      return t;
    }
    engine::SceneObject* host = AppGameManager();
    if (!host) throw std::runtime_error("scene object \"GameManager\" not found");
    T* made = host->AddComponent<T>();
    m_Managers[name] = engine::Ref<engine::Object>(made);
    return nullptr;
  }
  template <class T>
  T* GetManager(const std::string& name) {
    auto it = m_Managers.find(name);
    if (it == m_Managers.end()) return nullptr;
    return dynamic_cast<T*>(it->second.get());
  }
  // Destroys the stored component (at the end of the frame) and forgets the name.
  void RemoveManager(const std::string& name);

  bool HasManagerName(const std::string& name) const { return m_Managers.count(name) != 0; }

 protected:
  Facade() = default;
  IController* m_controller = nullptr;

 private:
  // Weak handles: a destroyed manager reads as null.
  static inline std::map<std::string, engine::Ref<engine::Object>> m_Managers;
  static inline engine::Ref<engine::SceneObject> m_GameManager;
};

class AppFacade : public Facade {
 public:
  static AppFacade& Instance();
  void InitFramework() override;
  // Runs "StartUp" once, then unregisters it.
  void StartUp();

 private:
  AppFacade() = default;
};

class StartUpCommand : public ControllerCommand {
 public:
  void Execute(IMessage& message) override;

  // The order in which the managers are created.
  static const std::vector<std::string>& ManagerOrder();
  // How each manager of ManagerOrder is added (the classes live in later libraries). A name
  // without one is reported and skipped.
  template <class T>
  static void Provide(const std::string& name) {
    Adders()[name] = [name] { AppFacade::Instance().AddManager<T>(name); };
  }
  static void ClearProviders() { Adders().clear(); }
  // The environment check skipped while AppConst::DebugMode is set; answers true by default.
  static inline std::function<bool()> CheckEnvironment = [] { return true; };

 private:
  static std::map<std::string, std::function<void()>>& Adders();
};

}  // namespace framework
