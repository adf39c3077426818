/*
 * Keeps one process-wide queue, handler table and pair of installed hooks, all guarded by a single
 * mutex. Posters append under the lock; the drain removes one item and copies its handler or
 * script hook under the lock, then runs it unlocked, so that code may itself post or register.
 * Direct calls travel as ordinary messages named "Call", whose built-in handler unpacks the target
 * and its arguments.
 */
#include "framework/core/message_center.h"

#include <stdexcept>

namespace framework {

// The host function wins when both are set; with neither, the call does nothing.
void MessageFunc::Call(const ValueList& args) const {
  if (csFunc) {
    csFunc(args);
  } else if (luaFunc.cell()) {
    MessageCenter::InvokeLua(luaFunc, args);
  }
}

MessageCenter::MessageCenter() {
  // Element 0 must hold a MessageFunc, or the throw ends the running drain. A missing or null list
  // in element 1 means no arguments.
  handlers_[MessageNames::Call] = std::make_shared<MessageFunc>([](const ValueList& list) {
    const engine::lua::HostObject* h =
        list.empty() ? nullptr : list[0].get_if<engine::lua::HostObject>();
    const MessageFunc* fn = h ? h->As<MessageFunc>() : nullptr;
    if (!fn) throw std::invalid_argument("Call message without a handler");
    static const ValueList kNone;
    const ValueList* inner = &kNone;
    if (list.size() > 1) {
      if (auto p = list[1].get_if<std::shared_ptr<ValueList>>(); p && *p) inner = p->get();
    }
    fn->Call(*inner);
  });
}

MessageCenter& MessageCenter::inst() {
  // Never destroyed: posters on other threads may still run while the process exits.
  static MessageCenter* center = new MessageCenter();
  return *center;
}

void MessageCenter::Post(const std::string& name, std::optional<ValueList> args) {
  MessageCenter& c = inst();
  std::lock_guard lock(c.mutex_);
  c.queue_.push_back(MessageItem{name, std::move(args)});
}

void MessageCenter::Register(const std::string& name, std::shared_ptr<MessageFunc> handler) {
  MessageCenter& c = inst();
  std::lock_guard lock(c.mutex_);
  c.handlers_[name] = std::move(handler);
}

Value MessageCenter::HandlerValue(std::shared_ptr<MessageFunc> handler) {
  return Value(engine::lua::HostObject::Of(std::move(handler)));
}

void MessageCenter::Call(std::shared_ptr<MessageFunc> handler, ValueList args) {
  Post(MessageNames::Call, ValueList{HandlerValue(std::move(handler)), Value(std::move(args))});
}

void MessageCenter::DealMessage() {
  MessageCenter& c = inst();
  for (;;) {
    MessageItem item;
    std::shared_ptr<MessageFunc> handler;
    ScriptCall script;
    {
      // Emptiness test and removal under one lock: posters run concurrently.
      std::lock_guard lock(c.mutex_);
      if (c.queue_.empty()) return;
      item = std::move(c.queue_.front());
      c.queue_.pop_front();
      // An item posted without a list skips the lookup and goes to the script, even when a handler
      // is bound to its name.
      if (item.args) {
        auto it = c.handlers_.find(item.msg);
        if (it != c.handlers_.end()) handler = it->second;
      }
      if (!handler) script = c.script_call_;
    }
    if (handler) {
      // The item has already left the queue, so a handler that throws does not get it again at the
      // next drain.
      handler->Call(*item.args);
    } else if (script) {
      static const ValueList kNone;
      // A message named "Socket" calls "OnSocketSocketReceieveMessage"; an absent list arrives as
      // an empty one.
      script(kScriptModule, "On" + item.msg + "SocketReceieveMessage",
             item.args ? *item.args : kNone);
    }
  }
}

void MessageCenter::SetScriptCall(ScriptCall call) {
  MessageCenter& c = inst();
  std::lock_guard lock(c.mutex_);
  c.script_call_ = std::move(call);
}

void MessageCenter::SetLuaInvoke(LuaInvoke invoke) {
  MessageCenter& c = inst();
  std::lock_guard lock(c.mutex_);
  c.lua_invoke_ = std::move(invoke);
}

void MessageCenter::InvokeLua(const LuaCallback& fn, const ValueList& args) {
  LuaInvoke invoke;
  {
    MessageCenter& c = inst();
    std::lock_guard lock(c.mutex_);
    // Copied so that the non-recursive mutex is free while Lua runs, since the called function may
    // post.
    invoke = c.lua_invoke_;
  }
  if (invoke)
    invoke(fn, args);
  else if (fn.cell())
    fn.CallList(args);
}

size_t MessageCenter::Count() {
  MessageCenter& c = inst();
  std::lock_guard lock(c.mutex_);
  return c.queue_.size();
}

}  // namespace framework
