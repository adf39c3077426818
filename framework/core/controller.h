#pragma once
// The command controller: message names bound to command types (a new command per message) and
// views registered for message names. A message whose name has a command never reaches views.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/object.h"
#include "framework/core/notification.h"

namespace framework {

// A command type: makes a new instance per message. A type that is no ICommand is still made,
// and then ignored.
struct CommandType {
  std::string name;
  std::function<std::shared_ptr<ICommand>()> create;

  template <class T>
  static CommandType Of(std::string name) {
    return CommandType{std::move(name), [] {
                         auto made = std::make_shared<T>();
                         if constexpr (std::is_base_of_v<ICommand, T>)
                           return std::shared_ptr<ICommand>(std::move(made));
                         else
                           return std::shared_ptr<ICommand>();
                       }};
  }
};

class IController {
 public:
  virtual ~IController() = default;
  virtual void RegisterCommand(const std::string& name, CommandType type) = 0;
  virtual void RegisterViewCommand(IView* view, const std::vector<std::string>& names) = 0;
  virtual void ExecuteCommand(IMessage& message) = 0;
  virtual void RemoveCommand(const std::string& name) = 0;
  virtual void RemoveViewCommand(IView* view, const std::vector<std::string>& names) = 0;
  virtual bool HasCommand(const std::string& name) = 0;
};

class Controller : public IController {
 public:
  static Controller& Instance();

  void RegisterCommand(const std::string& name, CommandType type) override;
  void RegisterViewCommand(IView* view, const std::vector<std::string>& names) override;
  void ExecuteCommand(IMessage& message) override;
  void RemoveCommand(const std::string& name) override;
  void RemoveViewCommand(IView* view, const std::vector<std::string>& names) override;
  bool HasCommand(const std::string& name) override;

  // Names registered for `view` (empty when unknown); for diagnostics and tests.
  std::vector<std::string> ViewNames(IView* view);

 protected:
  Controller() = default;
  virtual void InitializeController();

 private:
  struct ViewEntry {
    IView* view;
    // Views that are engine objects are skipped (and dropped) once destroyed.
    engine::Ref<engine::Object> object;
    bool is_object;
    std::vector<std::string> names;
  };

  std::mutex m_syncRoot;
  std::vector<std::pair<std::string, CommandType>> m_commandMap;
  std::vector<ViewEntry> m_viewCmdMap;  // in registration order
};

}  // namespace framework
