/*
 * Exposes types of the meta registry to Lua without handwritten bindings. EnsureClass builds the
 * script class that instances use, and RegisterReflectedClass builds a global `Cs_` table with
 * constructors, methods and static variables, which the `Cs` table installed by RegisterReflection
 * triggers on first access. Calls from Lua land in thunks that turn the arguments into a ValueList
 * through LuaToParam, let the registry choose an overload by those values and push its result. The
 * closures and members carry raw pointers to registry entries, so those entries must stay in place
 * as long as the Lua state can use them.
 */
#include "engine/lua/reflection.h"

#include <algorithm>

#include "engine/lua/boundary.h"
#include "engine/lua/vm_impl.h"

namespace engine::lua {

namespace {

// An empty type whose only use is to give the `Cs` declaration a type identity.
struct CsTag {};

// A method of a registered type, called with typed arguments; the host picks the overload by the
// converted values.
int MetaMethodThunk(lua_State* L) {
  // Upvalue 1 is the method and upvalue 2 the type it was registered for, as set by EnsureClass
  // and RegisterReflectedClass.
  auto* m = static_cast<const meta::Method*>(lua_touserdata(L, lua_upvalueindex(1)));
  auto* t = static_cast<const meta::TypeInfo*>(lua_touserdata(L, lua_upvalueindex(2)));
  return detail::Guarded(L, [&] {
    void* self = nullptr;
    int start = 1;
    if (!m->is_static) {
      detail::Box* b = detail::BoxOf(L, 1, t);
      // An object of another class is refused by name; a nil or destroyed one reads as nil.
      if (!b && detail::ToBox(L, 1)) throw ArgError(1, t->name + " expected");
      // The box may hold a derived type, so its pointer is cast to `t`, the type whose overloads
      // are about to run.
      self = b ? meta::CastTo(b->type, b->Live(), t) : nullptr;
      if (!self) throw std::runtime_error("attempt to index " + m->name + " on a nil value");
      start = 2;
    }
    // For `obj:Move(1, 2)` the stack is obj, 1, 2 and start is 2, so only 1 and 2 become
    // arguments. A static method starts at 1.
    ValueList args = ManualCall(L, t, m->name, m->is_static).LuaToParams(start);
    const meta::Overload* o = meta::ChooseOverload(m->overloads, args);
    if (!o) throw std::runtime_error("invalid arguments to method: " + t->name + "." + m->name);
    // Whether self is passed depends on the chosen overload, not on the method as a whole.
    Value r = o->invoke(*o, o->is_static ? nullptr : self, args);
    LuaVm::From(L)->Push(L, r);
    return 1;
  }, detail::ManualFaults{});
}

// __call (class table first) and New.
int MetaCtorThunk(lua_State* L) {
  auto* t = static_cast<const meta::TypeInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
  return detail::Guarded(L, [&] {
    // `Cs_T(a)` and `Cs_T:New(a)` both put the class table in slot 1, so the arguments start at 2.
    ValueList args = ManualCall(L, t, "New", true).LuaToParams(2);
    const meta::Overload* o = meta::ChooseOverload(t->ctors, args);
    if (!o) throw std::runtime_error("invalid arguments to ctor method: Cs_" + t->name + ".New");
    LuaVm::From(L)->Push(L, o->invoke(*o, nullptr, args));
    return 1;
  }, detail::ManualFaults{});
}

// Wraps a registry member as a LuaMember. The VM's member list owns it, so the returned raw
// pointer can be stored in Lua as light userdata. A missing getter or setter leaves the matching
// function empty, and callers check for that before exposing it.
LuaMember* MetaMember(VmImpl& impl, const meta::TypeInfo* t, const meta::Member& mm) {
  auto m = std::make_unique<LuaMember>();
  m->name = mm.name;
  m->owner = mm.is_static ? nullptr : t;
  // Built from an empty owner, this shared_ptr points at the registry's member without owning it,
  // so releasing the LuaMember does not delete the member.
  m->getter = std::shared_ptr<void>(std::shared_ptr<void>(), const_cast<meta::Member*>(&mm));
  m->setter = m->getter;
  if (mm.get)
    m->get = [](lua_State* L, const LuaMember& lm, void* self) -> int {
      auto* x = static_cast<const meta::Member*>(lm.getter.get());
      LuaVm::From(L)->Push(L, x->get(*x, self));
      return 1;
    };
  if (mm.set)
    m->set = [](lua_State* L, const LuaMember& lm, void* self, int) {
      auto* x = static_cast<const meta::Member*>(lm.setter.get());
      // The last Lua argument, converted.
      Value v = LuaToParam(L, lua_gettop(L));
      // A score of 0 means the value cannot become the member's type. The check comes before the
      // setter, so a refused value changes nothing.
      if (!x->type.score || x->type.score(v) == 0) throw ArgError(lua_gettop(L), std::string(x->type.word) + " expected");
      x->set(*x, self, v);
    };
  LuaMember* raw = m.get();
  impl.members.push_back(std::move(m));
  return raw;
}

}  // namespace

namespace detail {

// Returns the existing class or makes one. The base's class is made first, recursively up the
// chain, because SetClassBase links to it.
VmClass& EnsureClass(lua_State* L, const meta::TypeInfo* t) {
  if (VmClass* c = FindClass(L, t)) return *c;
  // A type with no script class yet: a class made from the registry, chained to its base's.
  if (t->base) EnsureClass(L, t->base);
  VmImpl& impl = LuaVm::From(L)->impl();
  VmClass& c = CreateClass(L, t, t->name, t->bare_name, false);
  if (t->base) SetClassBase(L, c, t->base);
  for (auto& m : t->methods) {
    lua_pushlightuserdata(L, const_cast<meta::Method*>(&m));
    lua_pushlightuserdata(L, const_cast<meta::TypeInfo*>(t));
    lua_pushcclosure(L, &MetaMethodThunk, 2);
    lua_rawgeti(L, LUA_REGISTRYINDEX, c.methods_ref);
    // lua_setfield pops the value it stores, so a copy of the closure is pushed; the final pop
    // then removes the methods table and the original closure.
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, m.name.c_str());
    lua_pop(L, 2);
  }
  // Only instance members go on the script class; static ones are served by the metatable of the
  // `Cs_` table.
  for (auto& mm : t->members)
    if (!mm.is_static) AddMemberTo(L, c, MetaMember(impl, t, mm), false, mm.get != nullptr, mm.set != nullptr);
  return c;
}

}  // namespace detail

bool RegisterReflectedClass(lua_State* L, const std::string& name, const ReflectionLog& log) {
  // `Engine_Light` is looked up as `Engine.Light`, but the global keeps the underscores and
  // becomes `Cs_Engine_Light`. An unknown type returns false before anything is logged or created.
  std::string dotted = name;
  std::replace(dotted.begin(), dotted.end(), '_', '.');
  const meta::TypeInfo* t = meta::Registry::Get().GetType(dotted);
  if (!t) return false;
  if (log) log("register class " + name);
  else Log::Write(LogLevel::Info, "register class " + name);
  VmImpl& impl = LuaVm::From(L)->impl();
  detail::EnsureClass(L, t);  // instances of a type without a script class use the registry's

  // `cls`, `mt` and the later `sget` and `sset` are absolute stack slots, so they stay valid while
  // temporaries are pushed above them.
  lua_newtable(L);  // Cs_ class table
  const int cls = lua_gettop(L);
  lua_newtable(L);  // its metatable
  const int mt = lua_gettop(L);
  lua_pushlightuserdata(L, const_cast<meta::TypeInfo*>(t));
  lua_pushcclosure(L, &MetaCtorThunk, 1);
  // One closure serves as both `__call` and `New`; each lua_setfield consumes one copy.
  lua_pushvalue(L, -1);
  lua_setfield(L, mt, "__call");
  lua_setfield(L, cls, "New");
  for (size_t i = 0; i < t->methods.size(); ++i) {
    const meta::Method& m = t->methods[i];
    // Of neighbouring entries with the same name only the first is stored.
    if (i > 0 && t->methods[i - 1].name == m.name) continue;
    lua_pushlightuserdata(L, const_cast<meta::Method*>(&m));
    lua_pushlightuserdata(L, const_cast<meta::TypeInfo*>(t));
    lua_pushcclosure(L, &MetaMethodThunk, 2);
    lua_setfield(L, cls, m.name.c_str());
  }
  // Static members written by hand (they have no Value form) come from the script class as
  // they are; instance ones are reached through the objects themselves.
  if (VmClass* sc = detail::FindClass(L, t)) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, sc->class_ref);
    lua_pushnil(L);
    while (lua_next(L, -2)) {
      if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TFUNCTION) {
        // A name the registry has already filled wins over the handwritten one.
        lua_pushvalue(L, -2);
        lua_rawget(L, cls);
        const bool taken = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (!taken) {
          // Pushes copies of key and value for lua_rawset to consume, because lua_next needs the
          // original key left on the stack.
          lua_pushvalue(L, -2);
          lua_pushvalue(L, -2);
          lua_rawset(L, cls);
        }
      }
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
  // Static variables through the metatable; instance variables live on the instance class.
  lua_newtable(L);
  // Readable and writable statics get separate tables, each mapping a name to a light userdata
  // LuaMember.
  const int sget = lua_gettop(L);
  lua_newtable(L);
  const int sset = lua_gettop(L);
  for (auto& mm : t->members) {
    if (!mm.is_static) continue;
    LuaMember* lm = MetaMember(impl, t, mm);
    if (mm.get) {
      lua_pushlightuserdata(L, lm);
      lua_setfield(L, sget, mm.name.c_str());
    }
    if (mm.set) {
      lua_pushlightuserdata(L, lm);
      lua_setfield(L, sset, mm.name.c_str());
    }
  }
  lua_pushvalue(L, sget);
  lua_pushvalue(L, mt);
  // Lua calls `__index` only for keys absent from the class table, so methods are found without
  // coming here.
  lua_pushcclosure(L, [](lua_State* L) -> int {
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    // An unknown name left nil on top, and that nil is returned as the result.
    if (lua_type(L, -1) != LUA_TLIGHTUSERDATA) return 1;
    auto* m = static_cast<LuaMember*>(lua_touserdata(L, -1));
    return detail::Guarded(L, [&] { return m->get(L, *m, nullptr); });
  }, 2);
  lua_setfield(L, mt, "__index");
  lua_pushvalue(L, sset);
  lua_pushcclosure(L, [](lua_State* L) -> int {
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    if (lua_type(L, -1) != LUA_TLIGHTUSERDATA) {
      lua_pop(L, 1);
      // A name that is no writable static becomes a plain field of the class table. The raw write
      // avoids entering this handler again.
      lua_rawset(L, 1);
      return 0;
    }
    auto* m = static_cast<LuaMember*>(lua_touserdata(L, -1));
    // The setter from MetaMember reads the topmost stack value, so the lookup result must go first
    // to leave the assigned value in slot 3 on top.
    lua_pop(L, 1);
    return detail::Guarded(L, [&] {
      m->set(L, *m, nullptr, 3);
      return 0;
    });
  }, 1);
  lua_setfield(L, mt, "__newindex");
  lua_pushstring(L, t->name.c_str());
  lua_pushcclosure(L, [](lua_State* L) -> int {
    lua_pushvalue(L, lua_upvalueindex(1));
    return 1;
  }, 1);
  lua_setfield(L, mt, "__tostring");
  // Drops `sget` and `sset`, which live on as upvalues of the closures. The next calls consume
  // `mt` and then `cls`, so the stack ends as it began.
  lua_settop(L, mt);
  lua_setmetatable(L, cls);
  const std::string global = "Cs_" + name;
  lua_setglobal(L, global.c_str());
  return true;
}

void RegisterReflection(Registry& r, ReflectionLog log) {
  meta::Registry::Get().Declare(typeid(CsTag), "Cs", meta::Group::plugins).sealed = true;
  lua_State* L = r.L();
  if (!L) return;
  lua_newtable(L);
  // The log service lives in a userdata upvalue of __index, released with the state.
  void* mem = lua_newuserdata(L, sizeof(ReflectionLog));
  // Constructed in memory owned by Lua, which frees the bytes but runs no C++ destructor; the
  // `__gc` below does that. It is attached only after construction, so it cannot run on raw
  // memory.
  new (mem) ReflectionLog(std::move(log));
  lua_newtable(L);
  lua_pushcfunction(L, [](lua_State* L) -> int {
    static_cast<ReflectionLog*>(lua_touserdata(L, 1))->~ReflectionLog();
    return 0;
  });
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_pushcclosure(L, [](lua_State* L) -> int {
    return detail::Guarded(L, [&] {
      // The type is checked before lua_tostring, which would convert a number key in place.
      if (lua_type(L, 2) != LUA_TSTRING) return 0;
      const std::string name = lua_tostring(L, 2);
      // Returning no value reads as nil in Lua. A failed name is not stored, so the next access
      // looks it up again.
      if (!RegisterReflectedClass(L, name, *static_cast<ReflectionLog*>(lua_touserdata(L, lua_upvalueindex(1)))))
        return 0;
      lua_getglobal(L, ("Cs_" + name).c_str());
      lua_pushvalue(L, 2);
      lua_pushvalue(L, -2);
      // Caches the class under its key, so later reads of `Cs.Engine_Light` find it directly. The
      // class table stays on top as the return value.
      lua_rawset(L, 1);
      return 1;
    });
  }, 1);
  lua_setfield(L, -2, "__index");
  // Cs is its own metatable, so `Cs.__index` is its only member.
  lua_pushvalue(L, -1);
  lua_setmetatable(L, -2);
  lua_setglobal(L, "Cs");
  r.vm()->impl().manual_count += 1;
}

// Compares the table by identity with each script class table of the VM, at a cost that grows with
// their number. A `Cs_` table is a separate table and yields nullptr.
const meta::TypeInfo* ClassTableType(lua_State* L, int idx) {
  // Made absolute because the pushes in the loop would shift a negative index.
  if (idx < 0) idx = lua_gettop(L) + idx + 1;
  if (lua_type(L, idx) != LUA_TTABLE) return nullptr;
  for (auto& [t, c] : LuaVm::From(L)->impl().classes) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, c.class_ref);
    const bool same = lua_rawequal(L, -1, idx) != 0;
    lua_pop(L, 1);
    if (same) return t;
  }
  return nullptr;
}

// --- manual call arguments ------------------------------------------------------------------

Value ManualCall::Vobject(int pos) const {
  // Plain Lua values such as numbers and strings give an empty Value here instead of being
  // converted.
  if (!detail::ToBox(L, pos)) return Value();
  return LuaVm::From(L)->ToValue(L, pos);
}

Object* ManualCall::VengineObject(int pos) const {
  detail::Box* b = detail::ToBox(L, pos);
  return b ? b->LiveObject() : nullptr;
}

// Goes through Lua's global `tostring`, so a `__tostring` metamethod is honoured. If that function
// returns something that is not text, the result is empty.
std::string ManualCall::Vtext(int pos) const {
  if (pos < 0) pos = lua_gettop(L) + pos + 1;
  lua_getglobal(L, "tostring");
  lua_pushvalue(L, pos);
  lua_call(L, 1, 1);
  size_t n = 0;
  const char* s = lua_tolstring(L, -1, &n);
  // Copied before the pop, since Lua guarantees the pointer only while the string is reachable.
  // The explicit length keeps embedded zero bytes.
  std::string out(s ? s : "", n);
  lua_pop(L, 1);
  return out;
}

// Nil and a missing argument both give an empty string; only `is_null` tells them apart from a
// real empty one.
std::string ManualCall::Vstring(int pos, bool* is_null) const {
  if (is_null) *is_null = false;
  const int t = lua_type(L, pos);
  if (t == LUA_TNIL || t == LUA_TNONE) {
    if (is_null) *is_null = true;
    return {};
  }
  if (t == LUA_TNUMBER) {
    // Converts a copy, because lua_tostring would turn the caller's number argument into a string
    // in place.
    lua_pushvalue(L, pos);
    std::string s = lua_tostring(L, -1);
    lua_pop(L, 1);
    return s;
  }
  if (t != LUA_TSTRING) detail::ThrowType(L, pos, "string");
  size_t n = 0;
  const char* s = lua_tolstring(L, pos, &n);
  return std::string(s, n);
}

bool ManualCall::Vbool(int pos) const { return Traits<bool>::Get(L, pos); }
int ManualCall::Vint(int pos) const { return Traits<int>::Get(L, pos); }
float ManualCall::Vfloat(int pos) const { return Traits<float>::Get(L, pos); }
LuaCallback ManualCall::Vfunction(int pos) const { return Traits<LuaCallback>::Get(L, pos); }

// Nils that were passed count as arguments, so `f(1, nil)` gives two values. A `pos` beyond the
// top gives an empty list.
ValueList ManualCall::LuaToParams(int pos) const {
  ValueList out;
  const int top = lua_gettop(L);
  for (int i = pos; i <= top; ++i) out.push_back(LuaToParam(L, i));
  return out;
}

namespace {
// Reads the number from the top of the stack; `idx` is used only to name the argument in errors.
// The range is checked against I, and the result is then held as int64_t, so an `{"ulong", n}`
// above the signed range keeps its 64 bits but not its sign.
template <class I>
Value TypedInt(lua_State* L, int idx, const std::string& tag) {
  if (lua_type(L, -1) != LUA_TNUMBER) throw ArgError(idx, "number expected for " + tag);
  I v{};
  if (!detail::ToInt(lua_tonumber(L, -1), v)) throw ArgError(idx, "number out of range for " + tag);
  return Value(static_cast<int64_t>(v));
}
}  // namespace

// Converts one argument, which may be a plain value or a tagged pair such as `{"int", 5}` that
// fixes the type for overload choice. A table whose first element is a string is read as a tagged
// pair, so a list of strings has to be passed as `{"stringArray", {"a", "b"}}`.
Value LuaToParam(lua_State* L, int idx) {
  LuaVm* vm = LuaVm::From(L);
  if (idx < 0) idx = lua_gettop(L) + idx + 1;
  if (lua_type(L, idx) != LUA_TTABLE) return vm->ToValue(L, idx);
  lua_rawgeti(L, idx, 1);
  // The strict type test leaves `{1, 2}` an ordinary table, although Lua could convert the 1 to a
  // string.
  if (lua_type(L, -1) != LUA_TSTRING) {
    lua_pop(L, 1);
    return vm->ToValue(L, idx);
  }
  const std::string tag = lua_tostring(L, -1);
  lua_pop(L, 1);
  lua_rawgeti(L, idx, 2);
  StackScope scope(L);  // pops element 2 on the way out
  const int vt = lua_type(L, -1);
  if (tag == "int") return TypedInt<int32_t>(L, idx, tag);
  if (tag == "uint") return TypedInt<uint32_t>(L, idx, tag);
  if (tag == "short") return TypedInt<int16_t>(L, idx, tag);
  if (tag == "ushort") return TypedInt<uint16_t>(L, idx, tag);
  if (tag == "long") return TypedInt<int64_t>(L, idx, tag);
  if (tag == "ulong") return TypedInt<uint64_t>(L, idx, tag);
  if (tag == "byte") return TypedInt<uint8_t>(L, idx, tag);
  if (tag == "double" || tag == "float") {
    if (vt != LUA_TNUMBER) throw ArgError(idx, "number expected for " + tag);
    const double d = lua_tonumber(L, -1);
    // Narrowing first gives the value a float can hold: 0.1 becomes about 0.100000001 before it is
    // widened again.
    return Value(tag == "float" ? static_cast<double>(static_cast<float>(d)) : d);
  }
  if (tag == "byteBuffer" || tag == "LuaByteBuffer") {
    if (vt == LUA_TSTRING) return Value(Traits<LuaBytes>::Get(L, -1));
    // An object that already wraps the data is passed on as it is.
    if (detail::ToBox(L, -1)) return vm->ToValue(L, -1);
    throw ArgError(idx, "string or byte[] expected");
  }
  if (tag == "charBuffer") {
    if (vt == LUA_TSTRING) return Value(Traits<std::string>::Get(L, -1));
    if (detail::ToBox(L, -1)) return vm->ToValue(L, -1);
    throw ArgError(idx, "string or char[] expected");
  }
  if (tag == "stringArray") {
    if (vt != LUA_TTABLE) throw ArgError(idx, "string[] expected");
    ValueList l;
    const int n = static_cast<int>(lua_objlen(L, -1));
    for (int k = 1; k <= n; ++k) {
      lua_rawgeti(L, -1, k);
      // Numbers are refused, not converted, and a hole in the list fails here as nil.
      if (lua_type(L, -1) != LUA_TSTRING) throw ArgError(idx, "string[] expected");
      l.push_back(Value(std::string(lua_tostring(L, -1))));
      lua_pop(L, 1);
    }
    return Value(std::move(l));
  }
  // `Engine.Light[]` is cut to `Engine.Light` for the lookup, while a bare `[]` is too short and
  // falls through to the error below.
  if (tag.size() > 2 && tag.compare(tag.size() - 2, 2, "[]") == 0) {
    const meta::TypeInfo* et = meta::Registry::Get().GetType(tag.substr(0, tag.size() - 2));
    if (!et) throw ArgError(idx, "unknown element type " + tag);
    if (vt != LUA_TTABLE) throw ArgError(idx, tag + " expected");
    ValueList l;
    const int n = static_cast<int>(lua_objlen(L, -1));
    for (int k = 1; k <= n; ++k) {
      lua_rawgeti(L, -1, k);
      // Elements are converted as plain values, so a tagged pair inside the list is not unpacked.
      l.push_back(vm->ToValue(L, -1));
      lua_pop(L, 1);
    }
    return Value(std::move(l));
  }
  // An unknown tag is an error; the table is not passed on as ordinary data.
  throw ArgError(idx, "unknown typed argument tag " + tag);
}

}  // namespace engine::lua
