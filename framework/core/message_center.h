#pragma once
// Carries messages from threads that must not touch Lua to the main thread. Any thread posts a
// name with an argument list; the main thread drains the queue with DealMessage, running a bound
// handler or the script function "On" + name + "SocketReceieveMessage" of "CsLinkLua/Message".
// The queue is unbounded and never drops a posted message; only a drain consumes them.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/meta/value.h"

namespace framework {

using engine::lua::LuaCallback;
using engine::lua::Value;
using engine::lua::ValueList;

// A handler for one message: a host function taking the argument list, or a Lua function that
// gets the list's elements as its arguments.
class MessageFunc {
 public:
  using HostFunc = std::function<void(const ValueList&)>;

  explicit MessageFunc(HostFunc f) : csFunc(std::move(f)) {}
  explicit MessageFunc(LuaCallback f) : luaFunc(std::move(f)) {}

  void Call(const ValueList& args) const;

  HostFunc csFunc;
  LuaCallback luaFunc;
};

struct MessageItem {
  std::string msg;
  std::optional<ValueList> args;  // absent: posted without a list
};

struct MessageNames {
  static constexpr const char* Socket = "Socket";
  static constexpr const char* Download = "Download";
  static constexpr const char* Extract = "Extract";
  static constexpr const char* Call = "Call";
};

class MessageCenter {
 public:
  // The script file call the drain uses for unbound messages (installed by the Lua host):
  // (module file, function name, arguments). Without one, such messages are consumed unheard.
  using ScriptCall =
      std::function<void(const std::string& file, const std::string& func, const ValueList& args)>;
  // Calls a Lua function with the list spread as arguments; by default the callback's own call.
  using LuaInvoke = std::function<void(const LuaCallback& fn, const ValueList& args)>;

  static constexpr const char* kScriptModule = "CsLinkLua/Message";

  // Any thread.
  static void Post(const std::string& name, std::optional<ValueList> args);
  static void Post(const std::string& name, ValueList args) {
    Post(name, std::optional<ValueList>(std::move(args)));
  }
  static void Post(const std::string& name) { Post(name, std::optional<ValueList>()); }
  // Binds `handler` to `name`, replacing an earlier binding. Any thread.
  static void Register(const std::string& name, std::shared_ptr<MessageFunc> handler);
  // Has `handler` run with `args` on the main thread at the next drain. Any thread.
  static void Call(std::shared_ptr<MessageFunc> handler, ValueList args);

  // Main thread only. Drains everything queued, including what is posted during the drain. An
  // exception from a handler or script leaves the drain at once; later items stay queued.
  static void DealMessage();

  static void SetScriptCall(ScriptCall call);
  static void SetLuaInvoke(LuaInvoke invoke);
  static void InvokeLua(const LuaCallback& fn, const ValueList& args);

  // Messages currently queued (for diagnostics and tests).
  static size_t Count();

  // Wraps a handler as a list value, as element 0 of a "Call" message expects.
  static Value HandlerValue(std::shared_ptr<MessageFunc> handler);

 private:
  MessageCenter();
  static MessageCenter& inst();

  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<MessageFunc>> handlers_;
  std::deque<MessageItem> queue_;
  ScriptCall script_call_;
  LuaInvoke lua_invoke_;
};

}  // namespace framework
