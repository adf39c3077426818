#pragma once
// Private state of a LuaVm shared by the layer's sources.

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/lua/bind.h"

namespace engine::lua {

struct VmClass {
  int class_ref = LUA_NOREF;    // published class table (statics, New, every function)
  int cmt_ref = LUA_NOREF;      // metatable of the class table
  int mt_ref = LUA_NOREF;       // instance metatable
  int methods_ref = LUA_NOREF;  // every function, chained to the base's
  int getters_ref = LUA_NOREF;
  int setters_ref = LUA_NOREF;
  int sgetters_ref = LUA_NOREF;
  int ssetters_ref = LUA_NOREF;
  std::string full_name;
  const meta::TypeInfo* base = nullptr;
};

struct ManualRec {
  ManualFunction fn;
  const meta::TypeInfo* type = nullptr;
  std::string name;
  bool is_static = false;
  ManualForms forms;  // empty: the function checks its own arguments
};

// One entry per class, delegate constructor or preload a registration added, in order (the
// export list can then be checked against its written form).
struct ExportRecord {
  enum class Kind { Class, Delegate, Preload };
  Kind kind = Kind::Class;
  std::string full_name;
};

struct VmImpl {
  std::unordered_map<const meta::TypeInfo*, VmClass> classes;
  std::vector<ExportRecord> exported;
  std::vector<std::unique_ptr<LuaMethod>> methods;
  std::vector<std::unique_ptr<LuaMember>> members;
  std::vector<std::unique_ptr<ManualRec>> manuals;
  std::vector<std::unique_ptr<meta::Method>> meta_methods;  // copies used by reflected classes
  std::unordered_map<std::type_index, std::string> preloads;  // type -> full name, until opened
  std::map<std::tuple<std::type_index, const void*, const void*>, std::weak_ptr<void>> delegate_cache;
  size_t delegate_cache_live = 0;  // entries left by the last pruning
  int eq_ref = LUA_NOREF;
  int cache_ref = LUA_NOREF;  // weak-valued: object id / pointer -> userdata
  int enum_ref = LUA_NOREF;   // type -> { value -> userdata }
  size_t manual_count = 0;
};

struct LuaVm::Impl : VmImpl {};

namespace detail {
VmClass* FindClass(lua_State* L, const meta::TypeInfo* t);
// Class of `t` in this VM, made from the type registry when scripts have none yet.
VmClass& EnsureClass(lua_State* L, const meta::TypeInfo* t);
// Creates the class tables of `t`; publishes the class table in the table at the top of the stack
// under `name` when `publish` is set.
VmClass& CreateClass(lua_State* L, const meta::TypeInfo* t, const std::string& full_name,
                     const std::string& name, bool publish);
void SetClassBase(lua_State* L, VmClass& c, const meta::TypeInfo* base);
void AddFunction(lua_State* L, VmClass& c, const std::string& name, lua_CFunction fn, void* up);
void AddManualTo(lua_State* L, VmClass& c, const meta::TypeInfo* t, const std::string& name,
                 ManualFunction f, bool is_static);
void AddMemberTo(lua_State* L, VmClass& c, LuaMember* m, bool is_static, bool can_get, bool can_set);
int MethodThunk(lua_State* L);
void InitSharedEq(lua_State* L);
int ManualThunk(lua_State* L);
// package.loaders[2]: Lua files through the file source.
int FileLoader(lua_State* L);
// The script routines' Lua source (start, wait, step...); run once per state.
extern const char* const kRoutines;
// The values from `from` to the top, popped.
ValueList Collect(LuaVm& vm, int from);
// Pushes the value at a dotted name from the global table (raw steps), or nil when a step is
// not a table.
void PushDotted(lua_State* L, const std::string& dotted);
}  // namespace detail

}  // namespace engine::lua
