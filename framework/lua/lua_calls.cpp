/*
 * Looks up the LuaManager on each call and forwards to one of its CallFunction overloads: three
 * arguments for a file and its global function, two for a dotted name.
 */
#include "framework/lua/lua_calls.h"

#include "framework/core/facade.h"
#include "framework/core/notification.h"
#include "framework/lua/lua_manager.h"

namespace framework::Util {

namespace {
LuaManager* Lua() { return AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua); }
}  // namespace

void CallGlobalMethod(const std::string& module, const std::string& func,
                      const engine::lua::ValueList& args) {
  LuaManager* lua = Lua();
  if (!lua || !LuaManager::isStartOk) return;
  lua->CallFunction(module, func, args);
}

std::optional<engine::lua::ValueList> CallModuleMethod(const std::string& module, const std::string& func,
                                                       const engine::lua::ValueList& args) {
  LuaManager* lua = Lua();
  if (!lua) return std::nullopt;
  // "Game" and "Start" become the one name "Game.Start", which selects the overload that returns
  // results.
  return lua->CallFunction(module + "." + func, args);
}

}  // namespace framework::Util
