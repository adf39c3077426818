#pragma once
// The registry manager that owns the process's one Lua state: it creates the state when it
// wakes, registers the export list, runs "Main.lua" with its lua_load, drives the scripts'
// per-frame functions and offers the two ways host code calls Lua.

#include <memory>
#include <optional>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/lua/vm.h"
#include "framework/core/base.h"
#include "framework/lua/lua_loader.h"

namespace framework {

// Forwards the frame's update, late update and fixed step to the scripts.
class LuaLooper : public engine::Behaviour {
 public:
  engine::lua::LuaVm* luaState = nullptr;

 protected:
  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  int end_hook_ = -1;
};

class LuaManager : public Manager {
 public:
  // Set once "Main.lua"'s lua_load has returned; scripts may write it.
  static inline bool isStartOk = false;

  engine::lua::LuaVm* lua() const { return lua_.get(); }
  LuaLoader* loader() const { return loader_.get(); }

  void InitStart();
  engine::lua::ValueList DoFile(const std::string& fileName);
  // The script file call: runs file + ".lua" again, then calls its global function with the
  // arguments (none, one or several). A missing function is logged and skipped.
  void CallFunction(const std::string& fileName, const std::string& funcName,
                    const engine::lua::ValueList& args);
  // The dotted name call: results, or nothing when no such function.
  std::optional<engine::lua::ValueList> CallFunction(const std::string& dotted,
                                                     const engine::lua::ValueList& args);
  void AddLuaBundleFromPath(const std::string& folder);
  void ReloadLuaBundle(const std::string& bundleName, const std::string& filePath);
  void RemoveLuaBundleByGame(const std::string& gameName);
  void LuaGC();
  // Drops the driver and the state. Asked for from inside a script call, the state is disposed
  // when the outermost call returns; handles into it are inert from now on.
  void Close();

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  std::unique_ptr<engine::lua::LuaVm> lua_;
  std::unique_ptr<LuaLoader> loader_;
  engine::Ref<LuaLooper> loop_;
};

}  // namespace framework
