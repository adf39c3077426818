/*
 * Binds the application's managers and commands together and runs the start-up sequence.
 * AppFacade::Instance() registers the start-up command; StartUp() sends it, and its Execute calls
 * the providers in manager order, each adding a component to the "GameManager" object. Providers
 * must therefore be in place before StartUp().
 */
#include "framework/core/facade.h"

#include "engine/io/log.h"

namespace framework {

// Must run before commands are registered, removed or queried, since those use m_controller
// unchecked. SendMessageCommand goes to the singleton directly.
void Facade::InitFramework() {
  if (!m_controller) m_controller = &Controller::Instance();
}

void Facade::RegisterCommand(const std::string& name, CommandType type) {
  m_controller->RegisterCommand(name, std::move(type));
}
void Facade::RemoveCommand(const std::string& name) { m_controller->RemoveCommand(name); }
bool Facade::HasCommand(const std::string& name) { return m_controller->HasCommand(name); }

void Facade::RegisterMultiCommand(const CommandType& type, const std::vector<std::string>& names) {
  for (const auto& n : names) RegisterCommand(n, type);
}
void Facade::RemoveMultiCommand(const std::vector<std::string>& names) {
  for (const auto& n : names) RemoveCommand(n);
}

void Facade::SendMessageCommand(const std::string& name, engine::lua::Value body) {
  Message message(name, std::move(body));
  Controller::Instance().ExecuteCommand(message);
}

engine::SceneObject* Facade::AppGameManager() {
  if (!m_GameManager) m_GameManager = engine::SceneObject::Find(ManagerName::Game);
  return m_GameManager.get();
}

// An entry whose manager was destroyed also counts as existing here, whereas the template overload
// replaces it.
void Facade::AddManager(const std::string& name, engine::Object* object) {
  m_Managers.try_emplace(name, engine::Ref<engine::Object>(object));
}

void Facade::RemoveManager(const std::string& name) {
  auto it = m_Managers.find(name);
  if (it == m_Managers.end()) return;
  // Objects that are not components are only forgotten. The name is free at once, although
  // destruction waits for the end of the frame.
  if (auto* c = dynamic_cast<engine::Component*>(it->second.get())) engine::Object::Destroy(c);
  m_Managers.erase(it);
}

AppFacade& AppFacade::Instance() {
  // Constructed first, then set up, so the override of InitFramework runs.
  static AppFacade* instance = [] {
    auto* f = new AppFacade();
    // Called on f, because calling Instance() from within its own initialisation would re-enter
    // the static.
    f->InitFramework();
    return f;
  }();
  return *instance;
}

void AppFacade::InitFramework() {
  // Comes first because it sets the controller that RegisterCommand needs.
  Facade::InitFramework();
  RegisterCommand(NotiConst::START_UP, CommandType::Of<StartUpCommand>("StartUpCommand"));
}

void AppFacade::StartUp() {
  SendMessageCommand(NotiConst::START_UP);
  RemoveMultiCommand({NotiConst::START_UP});
}

const std::vector<std::string>& StartUpCommand::ManagerOrder() {
  static const std::vector<std::string> order = {ManagerName::Lua,      ManagerName::Panel,
                                                 ManagerName::Sound,    ManagerName::Resource,
                                                 ManagerName::Dns,      ManagerName::Game};
  return order;
}

// A function-local static, so the map exists even if Provide runs during static initialisation.
std::map<std::string, std::function<void()>>& StartUpCommand::Adders() {
  static std::map<std::string, std::function<void()>> adders;
  return adders;
}

void StartUpCommand::Execute(IMessage& message) {
  // An unset check counts as failed. No manager is then created, and StartUp() still unregisters
  // the command, so calling it again does not retry.
  if (!AppConst::DebugMode && !(CheckEnvironment && CheckEnvironment())) return;
  for (const std::string& name : ManagerOrder()) {
    auto it = Adders().find(name);
    if (it == Adders().end()) {
      engine::Log::Error("StartUp: no manager type for \"" + name + "\"");
      continue;
    }
    it->second();  // the new manager wakes inside, before the next one is added
  }
}

}  // namespace framework
