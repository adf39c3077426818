/*
 * Routes each message either to a newly made command or to the views registered for its name. Both
 * tables are guarded by one mutex, which is not recursive. ExecuteCommand therefore copies what it
 * needs under the lock and runs commands and views after releasing it, so they may register,
 * remove or send again from inside their handlers.
 */
#include "framework/core/controller.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace framework {

// Doubles print with up to 15 significant digits and no trailing zeros: 3.0 gives "3", 0.1 gives
// "0.1". The longest such text, like "-1.23456789012345e-308", has 22 characters and fits the
// buffer. A reference to a destroyed object reads as "null", like nil.
std::string ValueText(const engine::lua::Value& v) {
  using namespace engine::lua;
  if (v.is_nil()) return "null";
  if (auto b = v.get_if<bool>()) return *b ? "True" : "False";
  if (auto i = v.get_if<int64_t>()) return std::to_string(*i);
  if (auto d = v.get_if<double>()) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", *d);
    return buf;
  }
  if (auto s = v.get_if<std::string>()) return *s;
  if (auto b = v.get_if<LuaBytes>()) return std::string(b->view());
  if (auto o = v.get_if<engine::Ref<engine::Object>>()) return *o ? (*o)->ToString() : "null";
  if (v.is<LuaTableRef>()) return "table";
  if (v.is<LuaCallback>()) return "function";
  if (v.is<std::shared_ptr<ValueList>>()) return "list";
  return "object";
}

// A missing name prints as nothing, a missing type as "null".
std::string Message::ToString() const {
  return "Notification Name: " + m_name.value_or("") + "\nBody:" + ValueText(m_body) +
         "\nType:" + m_type.value_or("null");
}

Controller& Controller::Instance() {
  // Static local: created once, under the language's own lock.
  static Controller* instance = [] {
    // Never deleted, so the raw controller pointer kept by Facade stays valid until the process
    // ends.
    auto* c = new Controller();
    c->InitializeController();
    return c;
  }();
  return *instance;
}

void Controller::InitializeController() {
  std::lock_guard lock(m_syncRoot);
  m_commandMap.clear();
  m_viewCmdMap.clear();
}

// A second registration replaces the type in place, so a name occurs at most once in the table.
void Controller::RegisterCommand(const std::string& name, CommandType type) {
  std::lock_guard lock(m_syncRoot);
  for (auto& [n, t] : m_commandMap)
    if (n == name) {
      t = std::move(type);
      return;
    }
  m_commandMap.emplace_back(name, std::move(type));
}

void Controller::RegisterViewCommand(IView* view, const std::vector<std::string>& names) {
  if (!view) return;
  std::lock_guard lock(m_syncRoot);
  for (auto& e : m_viewCmdMap) {
    if (e.view != view) continue;
    if (e.is_object && !e.object) continue;  // a dead entry at a reused address
    for (const auto& n : names)
      if (std::find(e.names.begin(), e.names.end(), n) == e.names.end()) e.names.push_back(n);
    return;
  }
  // A view that is no engine object gets a null handle and is_object false. Its lifetime cannot be
  // checked, so it must have its names removed before it is destroyed.
  auto* obj = dynamic_cast<engine::Object*>(view);
  m_viewCmdMap.push_back(ViewEntry{view, engine::Ref<engine::Object>(obj), obj != nullptr, names});
}

// The entry stays even when its last name goes; with no names it matches no message, and a later
// registration fills it again.
void Controller::RemoveViewCommand(IView* view, const std::vector<std::string>& names) {
  std::lock_guard lock(m_syncRoot);
  for (auto& e : m_viewCmdMap) {
    if (e.view != view || (e.is_object && !e.object)) continue;
    for (const auto& n : names) {
      auto it = std::find(e.names.begin(), e.names.end(), n);
      if (it != e.names.end()) e.names.erase(it);
    }
  }
}

std::vector<std::string> Controller::ViewNames(IView* view) {
  std::lock_guard lock(m_syncRoot);
  for (auto& e : m_viewCmdMap)
    if (e.view == view && !(e.is_object && !e.object)) return e.names;
  return {};
}

void Controller::ExecuteCommand(IMessage& message) {
  if (!message.Name()) return;  // a nameless message has no command and no view
  const std::string& name = *message.Name();
  std::optional<CommandType> command;
  std::vector<ViewEntry> views;
  {
    std::lock_guard lock(m_syncRoot);
    for (auto& [n, t] : m_commandMap)
      if (n == name) command = t;
    // Views are collected only when no command has the name. The copies leave out the names but
    // keep the handle, which is tested again just before each call. A view unregistered by an
    // earlier handler still gets this message; one registered meanwhile waits for the next.
    if (!command) {
      // Destroyed views would be called through a dangling pointer: drop them.
      std::erase_if(m_viewCmdMap, [](const ViewEntry& e) { return e.is_object && !e.object; });
      for (auto& e : m_viewCmdMap)
        if (std::find(e.names.begin(), e.names.end(), name) != e.names.end())
          views.push_back(ViewEntry{e.view, e.object, e.is_object, {}});
    }
  }
  // The message ends here even if nothing could be made or the made object is no ICommand.
  if (command) {
    if (command->create)
      if (std::shared_ptr<ICommand> c = command->create()) c->Execute(message);
    return;
  }
  for (auto& v : views) {
    if (v.is_object && !v.object) continue;  // destroyed by an earlier view of this message
    v.view->OnMessage(message);
  }
}

void Controller::RemoveCommand(const std::string& name) {
  std::lock_guard lock(m_syncRoot);
  std::erase_if(m_commandMap, [&](const auto& p) { return p.first == name; });
}

bool Controller::HasCommand(const std::string& name) {
  std::lock_guard lock(m_syncRoot);
  for (auto& [n, t] : m_commandMap)
    if (n == name) return true;
  return false;
}

}  // namespace framework
