#pragma once
// The Lua export list: every host class, delegate constructor and lazily opened class that the
// scripts can reach, in one readable table (lua_binder.cpp). Each subsystem adds its modules.

namespace engine::lua {
class LuaVm;
class Registry;
}  // namespace engine::lua

namespace exports {

// Name of the engine module.
inline constexpr const char* kEngineModule = "Engine";
// Name of the class library module (general callback constructors).
inline constexpr const char* kCoreModule = "Core";

struct LuaBinder {
  // Registers the whole list into `vm`, then logs "Register lua type cost time: {0}" (seconds).
  static void Bind(engine::lua::LuaVm& vm);
  // The same declarations without a state: fills the run-time type registry (scene loading,
  // reflection) before any script runs.
  static void Declare();
  // The list itself, into a registry with or without a state.
  static void Register(engine::lua::Registry& r);
};

struct DelegateFactory {
  // Clears the delegate table and fills it with every delegate type scripts may make.
  static void Init();
};

// What a new state gets, in order: the export list, the reflection table and the manual members,
// then the delegate table.
void RegisterAll(engine::lua::LuaVm& vm);

// Installs RegisterAll as the export hook that LuaManager calls for a new state, and declares
// the types once.
void Install();

}  // namespace exports
