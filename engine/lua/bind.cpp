#include "engine/lua/bind.h"

#include <cstdlib>
#include <cstring>

#include "engine/lua/boundary.h"
#include "engine/lua/delegate.h"
#include "engine/lua/vm_impl.h"

namespace engine::lua {
namespace detail {

namespace {

VmImpl& ImplOf(lua_State* L) { return LuaVm::From(L)->impl(); }

void* Identity(lua_State* L, int idx) {
  if (Box* b = ToBox(L, idx)) {
    if (b->kind == BoxKind::Object) return b->LiveObject();
    if (b->kind == BoxKind::Enum) return nullptr;
    return b->ptr;
  }
  if (lua_isnoneornil(L, idx)) return nullptr;
  return const_cast<void*>(lua_topointer(L, idx));
}

// One closure shared by every metatable: Lua 5.1 calls __eq only when both operands carry the
// same handler.
int Eq(lua_State* L) {
  Box* a = ToBox(L, 1);
  Box* b = ToBox(L, 2);
  if (a && b && a->kind == BoxKind::Enum && b->kind == BoxKind::Enum) {
    lua_pushboolean(L, a->type == b->type && a->enum_value == b->enum_value);
    return 1;
  }
  // Value classes compare by value.
  if (a && b && a->kind == BoxKind::Shared && b->kind == BoxKind::Shared && a->type == b->type &&
      a->type->equals && a->ptr && b->ptr) {
    lua_pushboolean(L, a->type->equals(a->ptr, b->ptr));
    return 1;
  }
  lua_pushboolean(L, Identity(L, 1) == Identity(L, 2));
  return 1;
}

int Gc(lua_State* L) {
  if (Box* b = ToBox(L, 1)) {
    b->~Box();
    b->magic = 0;
  }
  return 0;
}

int ToString(lua_State* L) {
  Box* b = ToBox(L, 1);
  std::string s;
  if (!b) {
    s = "userdata";
  } else if (b->kind == BoxKind::Object) {
    Object* o = b->LiveObject();
    s = o ? o->ToString() : "null";
  } else if (b->kind == BoxKind::Enum) {
    s = std::to_string(b->enum_value);
    for (auto& v : b->type->values)
      if (v.value == b->enum_value) {
        s = v.name;
        break;
      }
  } else {
    s = b->type ? b->type->name : "object";
  }
  lua_pushlstring(L, s.data(), s.size());
  return 1;
}

// Self of a member access, cast to the member's owner; throws when destroyed.
void* MemberSelf(lua_State* L, const LuaMember& m) {
  Box* b = ToBox(L, 1);
  void* self = !b ? nullptr : m.owner ? meta::CastTo(b->type, b->Live(), m.owner) : b->Live();
  if (!self) throw DeadObjectError("");
  return self;
}

// How member access failures read.
struct MemberFaults {
  const LuaMember& m;
  Raise operator()(const Fault& f) const {
    if (f.kind == Fault::Dead) return {"attempt to index " + m.name + " on a nil value"};
    if (f.kind == Fault::Arg) return {"bad value for " + m.name + " (" + f.text + ")"};
    return {f.text};
  }
};

// obj[n] with a number n on a class that has the method `accessor` (get_Item / set_Item): the
// call obj:accessor(n[, value]), as lists and tables index. Pushes its result; false when the
// class has no such method.
bool CallItemAccessor(lua_State* L, int methods, const char* accessor, int nargs) {
  if (lua_type(L, 2) != LUA_TNUMBER) return false;
  lua_getfield(L, methods, accessor);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  for (int i = 1; i <= nargs; ++i) lua_pushvalue(L, i);
  lua_call(L, nargs, nargs == 2 ? 1 : 0);
  return true;
}

// Instance __index: functions (chained through the bases), then readable variables, then
// number keys through get_Item.
int InstanceIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_gettable(L, lua_upvalueindex(1));
  if (!lua_isnil(L, -1)) return 1;
  lua_pop(L, 1);
  lua_pushvalue(L, 2);
  lua_gettable(L, lua_upvalueindex(2));
  if (lua_isnil(L, -1) && CallItemAccessor(L, lua_upvalueindex(1), "get_Item", 2)) return 1;
  if (lua_type(L, -1) != LUA_TLIGHTUSERDATA) return 1;
  auto* m = static_cast<LuaMember*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return Guarded(L, [&] { return m->get(L, *m, MemberSelf(L, *m)); }, MemberFaults{*m});
}

int InstanceNewIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_gettable(L, lua_upvalueindex(1));
  if (lua_type(L, -1) == LUA_TLIGHTUSERDATA) {
    auto* m = static_cast<LuaMember*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return Guarded(L, [&] {
      m->set(L, *m, MemberSelf(L, *m), 3);
      return 0;
    }, MemberFaults{*m});
  }
  lua_pop(L, 1);
  if (CallItemAccessor(L, lua_upvalueindex(4), "set_Item", 3)) return 0;
  return Guarded(L, [&]() -> int {
    const char* key = lua_tostring(L, 2);
    lua_pushvalue(L, 2);
    lua_gettable(L, lua_upvalueindex(2));
    const bool readable = !lua_isnil(L, -1);
    lua_pop(L, 1);
    auto* t = static_cast<const meta::TypeInfo*>(lua_touserdata(L, lua_upvalueindex(3)));
    throw ScriptError(std::string(readable ? "member is read-only: " : "no such member: ") + t->name + "." +
                      (key ? key : "?"));
  });
}

// Class table __index: static variables and constants, then the base class table.
int StaticIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  if (lua_type(L, -1) == LUA_TLIGHTUSERDATA) {
    auto* m = static_cast<LuaMember*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return Guarded(L, [&] { return m->get(L, *m, nullptr); });
  }
  if (!lua_isnil(L, -1)) return 1;
  lua_pop(L, 1);
  lua_getfield(L, lua_upvalueindex(2), "__base");
  if (lua_isnil(L, -1)) return 1;
  lua_pushvalue(L, 2);
  lua_gettable(L, -2);
  return 1;
}

int StaticNewIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));  // setters
  if (lua_type(L, -1) == LUA_TLIGHTUSERDATA) {
    auto* m = static_cast<LuaMember*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return Guarded(L, [&] {
      m->set(L, *m, nullptr, 3);
      return 0;
    }, MemberFaults{*m});
  }
  lua_pop(L, 1);
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(2));  // getters: read-only
  if (!lua_isnil(L, -1)) {
    return Guarded(L, [&]() -> int {
      const char* key = lua_tostring(L, 2);
      throw ScriptError(std::string("member is read-only: ") + (key ? key : "?"));
    });
  }
  lua_pop(L, 1);
  lua_rawset(L, 1);
  return 0;
}

int NewRef(lua_State* L) { return luaL_ref(L, LUA_REGISTRYINDEX); }

}  // namespace

void RaiseNow(lua_State* L, Raise& r) {
  // Negative positions count from the top of the arguments.
  const int arg = r.arg < 0 ? lua_gettop(L) + r.arg + 1 : r.arg;
  lua_pushlstring(L, r.text.data(), r.text.size());
  std::string().swap(r.text);
  if (arg == 0) lua_error(L);
  else luaL_argerror(L, arg, lua_tostring(L, -1));
  std::abort();  // both raise
}

void InitSharedEq(lua_State* L) {
  lua_pushcfunction(L, &Eq);
  ImplOf(L).eq_ref = NewRef(L);
}

std::string TypeNameAt(lua_State* L, int idx) {
  if (Box* b = ToBox(L, idx)) {
    if (b->kind == BoxKind::Object && !b->LiveObject()) return "nil";
    return b->type ? b->type->name : "userdata";
  }
  return lua_typename(L, lua_type(L, idx));
}

void ThrowType(lua_State* L, int idx, const char* expected) {
  throw ArgError(idx, std::string(expected) + " expected, got " + TypeNameAt(L, idx));
}

const meta::TypeInfo* RequireType(const meta::TypeInfo* t, const char* cpp_name) {
  if (!t) throw std::runtime_error(std::string("type not registered for scripts: ") + cpp_name);
  return t;
}

VmClass* FindClass(lua_State* L, const meta::TypeInfo* t) {
  auto& c = ImplOf(L).classes;
  auto it = c.find(t);
  return it == c.end() ? nullptr : &it->second;
}

namespace {
int NewTable(lua_State* L) {
  lua_newtable(L);
  return NewRef(L);
}

void Chain(lua_State* L, int ref, int base_ref) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  lua_newtable(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, base_ref);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_pop(L, 1);
}
}  // namespace

VmClass& CreateClass(lua_State* L, const meta::TypeInfo* t, const std::string& full_name,
                     const std::string& name, bool publish) {
  VmImpl& impl = ImplOf(L);
  if (auto it = impl.classes.find(t); it != impl.classes.end()) {
    // Made earlier (a base named before its class): publish the same tables.
    VmClass& c = it->second;
    c.full_name = full_name;
    if (publish) {
      impl.exported.push_back({ExportRecord::Kind::Class, full_name});
      lua_pushlstring(L, name.data(), name.size());
      lua_rawgeti(L, LUA_REGISTRYINDEX, c.class_ref);
      lua_rawset(L, -3);
    }
    return c;
  }
  VmClass& c = impl.classes[t];
  c.full_name = full_name;
  c.class_ref = NewTable(L);
  c.methods_ref = NewTable(L);
  c.getters_ref = NewTable(L);
  c.setters_ref = NewTable(L);
  c.sgetters_ref = NewTable(L);
  c.ssetters_ref = NewTable(L);

  // Instance metatable.
  lua_newtable(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, c.methods_ref);
  lua_rawgeti(L, LUA_REGISTRYINDEX, c.getters_ref);
  lua_pushcclosure(L, &InstanceIndex, 2);
  lua_setfield(L, -2, "__index");
  lua_rawgeti(L, LUA_REGISTRYINDEX, c.setters_ref);
  lua_rawgeti(L, LUA_REGISTRYINDEX, c.getters_ref);
  lua_pushlightuserdata(L, const_cast<meta::TypeInfo*>(t));
  lua_rawgeti(L, LUA_REGISTRYINDEX, c.methods_ref);
  lua_pushcclosure(L, &InstanceNewIndex, 4);
  lua_setfield(L, -2, "__newindex");
  lua_rawgeti(L, LUA_REGISTRYINDEX, impl.eq_ref);
  lua_setfield(L, -2, "__eq");
  lua_pushcfunction(L, &ToString);
  lua_setfield(L, -2, "__tostring");
  lua_pushcfunction(L, &Gc);
  lua_setfield(L, -2, "__gc");
  c.mt_ref = NewRef(L);

  // Class table metatable.
  lua_newtable(L);
  const int cmt = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, c.sgetters_ref);
  lua_pushvalue(L, cmt);
  lua_pushcclosure(L, &StaticIndex, 2);
  lua_setfield(L, cmt, "__index");
  lua_rawgeti(L, LUA_REGISTRYINDEX, c.ssetters_ref);
  lua_rawgeti(L, LUA_REGISTRYINDEX, c.sgetters_ref);
  lua_pushcclosure(L, &StaticNewIndex, 2);
  lua_setfield(L, cmt, "__newindex");
  lua_pushvalue(L, cmt);
  c.cmt_ref = NewRef(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, c.class_ref);
  lua_pushvalue(L, cmt);
  lua_setmetatable(L, -2);
  if (publish) {
    impl.exported.push_back({ExportRecord::Kind::Class, full_name});
    lua_pushlstring(L, name.data(), name.size());
    lua_pushvalue(L, -2);
    lua_rawset(L, -5);  // module table below the metatable and class table
  }
  lua_pop(L, 2);
  return c;
}

void SetClassBase(lua_State* L, VmClass& c, const meta::TypeInfo* base) {
  if (!base) return;
  VmClass* b = &EnsureClass(L, base);
  c.base = base;
  Chain(L, c.methods_ref, b->methods_ref);
  Chain(L, c.getters_ref, b->getters_ref);
  Chain(L, c.setters_ref, b->setters_ref);
  lua_rawgeti(L, LUA_REGISTRYINDEX, c.cmt_ref);
  lua_rawgeti(L, LUA_REGISTRYINDEX, b->class_ref);
  lua_setfield(L, -2, "__base");
  lua_pop(L, 1);
}

void AddFunction(lua_State* L, VmClass& c, const std::string& name, lua_CFunction fn, void* up) {
  lua_pushlightuserdata(L, up);
  lua_pushcclosure(L, fn, 1);
  lua_rawgeti(L, LUA_REGISTRYINDEX, c.class_ref);
  lua_pushlstring(L, name.data(), name.size());
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  lua_rawgeti(L, LUA_REGISTRYINDEX, c.methods_ref);
  lua_pushlstring(L, name.data(), name.size());
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
  lua_pop(L, 2);
}

void AddMemberTo(lua_State* L, VmClass& c, LuaMember* m, bool is_static, bool can_get, bool can_set) {
  auto put = [&](int ref) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushlstring(L, m->name.data(), m->name.size());
    lua_pushlightuserdata(L, m);
    lua_rawset(L, -3);
    lua_pop(L, 1);
  };
  if (can_get) put(is_static ? c.sgetters_ref : c.getters_ref);
  if (can_set) put(is_static ? c.ssetters_ref : c.setters_ref);
}

int MethodThunk(lua_State* L) {
  auto* m = static_cast<LuaMethod*>(lua_touserdata(L, lua_upvalueindex(1)));
  struct Faults {
    const LuaMethod& m;
    Raise operator()(const Fault& f) const {
      if (f.kind == Fault::Arg)
        return {"bad argument #" + std::to_string(f.arg) + " to '" + m.full_name + "' (" + f.text + ")"};
      if (f.kind == Fault::Dead) return {"attempt to index " + m.name + " on a nil value"};
      return {f.text};
    }
  };
  return Guarded(L, [&]() -> int {
    const int top = lua_gettop(L);
    if (m->forms.size() == 1 && !m->is_ctor) {
      const LuaForm& f = m->forms.front();
      if (top != f.arity)
        throw ScriptError("wrong number of arguments to '" + m->full_name + "' (" + std::to_string(f.arity) +
                          " expected, got " + std::to_string(top) + ")");
      return f.invoke(L, f);
    }
    for (const LuaForm& f : m->forms)
      if (f.arity == top && f.check(L)) return f.invoke(L, f);
    throw ScriptError(m->is_ctor ? "invalid arguments to ctor method: " + m->full_name
                                 : "invalid arguments to method: " + m->full_name);
  }, Faults{*m});
}

// True when the call's arguments (after self) fit one of the member's declared forms.
static bool FitsAForm(lua_State* L, const ManualRec& rec) {
  const int first = rec.is_static ? 1 : 2;
  const int own = lua_gettop(L) - first + 1;
  for (auto& form : rec.forms) {
    if (static_cast<int>(form.size()) != own) continue;
    bool fits = true;
    for (size_t i = 0; i < form.size() && fits; ++i) fits = form[i](L, first + static_cast<int>(i));
    if (fits) return true;
  }
  return false;
}

int ManualThunk(lua_State* L) {
  auto* rec = static_cast<ManualRec*>(lua_touserdata(L, lua_upvalueindex(1)));
  return Guarded(L, [&] {
    if (!rec->forms.empty() && !FitsAForm(L, *rec))
      throw ScriptError("invalid arguments to method: " + (rec->type ? rec->type->name + "." : std::string()) +
                        rec->name);
    ManualCall call(L, rec->type, rec->name, rec->is_static);
    rec->fn(call);
    return call.ret;
  }, ManualFaults{});
}

void AddManualTo(lua_State* L, VmClass& c, const meta::TypeInfo* t, const std::string& name,
                 ManualFunction f, bool is_static) {
  VmImpl& impl = ImplOf(L);
  auto rec = std::make_unique<ManualRec>();
  rec->fn = std::move(f);
  rec->type = t;
  rec->name = name;
  rec->is_static = is_static;
  ++impl.manual_count;
  AddFunction(L, c, name, &ManualThunk, rec.get());
  impl.manuals.push_back(std::move(rec));
}

}  // namespace detail
}  // namespace engine::lua
