/*
 * Holds the framework's shared name strings and the interfaces through which messages reach
 * commands and views. A Message is passed to Execute or OnMessage by non-const reference, so a
 * receiver can replace its body or type for whoever reads the same object next. The name has no
 * setter and stays as constructed.
 */
#pragma once
// Name tables, the message record handed to commands and views, and the command/view contracts.

#include <string>

#include "engine/meta/value.h"
#include "framework/core/config.h"

namespace framework {

// Some strings differ from their constants, such as Timer with "TimeManager" and ObjectPool with
// "PooledObjectManager", so a name cannot be built from the identifier.
struct ManagerName {
  static constexpr const char* Lua = "LuaManager";
  static constexpr const char* Game = "GameManager";
  static constexpr const char* Timer = "TimeManager";
  static constexpr const char* Sound = "SoundManager";
  static constexpr const char* Panel = "PanelManager";
  static constexpr const char* Dns = "DnsService";
  static constexpr const char* Resource = "ResourceManager";
  static constexpr const char* Thread = "ThreadManager";
  static constexpr const char* ObjectPool = "PooledObjectManager";
};

struct NotiConst {
  static constexpr const char* START_UP = "StartUp";
  static constexpr const char* DISPATCH_MESSAGE = "DispatchMessage";
  static constexpr const char* UPDATE_MESSAGE = "UpdateMessage";
  static constexpr const char* UPDATE_EXTRACT = "UpdateExtract";
  static constexpr const char* UPDATE_DOWNLOAD = "UpdateDownload";
  static constexpr const char* UPDATE_PROGRESS = "UpdateProgress";
};

// Event record passed with job notes.
struct NotiData {
  std::string evName;
  engine::lua::Value evParam;
  // Scripts construct this with the same two arguments and reach both fields by name, so a change
  // here must be matched in RegisterNotiDataLua.
  NotiData(std::string name, engine::lua::Value param)
      : evName(std::move(name)), evParam(std::move(param)) {}
};

class IMessage {
 public:
  virtual ~IMessage() = default;
  virtual const Text& Name() const = 0;
  virtual const engine::lua::Value& Body() const = 0;
  virtual void Body(engine::lua::Value body) = 0;
  virtual const Text& Type() const = 0;
  virtual void Type(Text type) = 0;
  virtual std::string ToString() const = 0;
};

class Message : public IMessage {
 public:
  explicit Message(Text name) : m_name(std::move(name)) {}
  Message(Text name, engine::lua::Value body) : m_name(std::move(name)), m_body(std::move(body)) {}
  // The body comes before the type in the parameters, but the initialisers follow the members'
  // declaration order, which puts the type first.
  Message(Text name, engine::lua::Value body, Text type)
      : m_name(std::move(name)), m_type(std::move(type)), m_body(std::move(body)) {}

  const Text& Name() const override { return m_name; }
  const engine::lua::Value& Body() const override { return m_body; }
  void Body(engine::lua::Value body) override { m_body = std::move(body); }
  const Text& Type() const override { return m_type; }
  void Type(Text type) override { m_type = std::move(type); }
  // "Notification Name: <name>\nBody:<body or null>\nType:<type or null>".
  std::string ToString() const override;

 private:
  Text m_name;
  Text m_type;
  engine::lua::Value m_body;
};

// Text form of a value as messages print it; nil gives "null".
std::string ValueText(const engine::lua::Value& v);

class ICommand {
 public:
  virtual ~ICommand() = default;
  virtual void Execute(IMessage& message) = 0;
};

class IView {
 public:
  virtual ~IView() = default;
  virtual void OnMessage(IMessage& message) = 0;
};

// Has no operations of its own; the virtual destructor lets managers of different classes be held
// and deleted through one pointer type.
class IManager {
 public:
  virtual ~IManager() = default;
};

// Execute does nothing here, so a derived command that leaves it alone ignores its message.
class ControllerCommand : public ICommand {
 public:
  void Execute(IMessage& message) override {}
};

}  // namespace framework
