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

// Instance __index: functions (chained through the bases), then readable variables.
int InstanceIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_gettable(L, lua_upvalueindex(1));
  if (!lua_isnil(L, -1)) return 1;
  lua_pop(L, 1);
  lua_pushvalue(L, 2);
  lua_gettable(L, lua_upvalueindex(2));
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
  lua_pushcclosure(L, &InstanceNewIndex, 3);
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

// --- pushing host objects ----------------------------------------------------------------------

namespace {
Box* NewBox(lua_State* L, const meta::TypeInfo* t) {
  void* mem = lua_newuserdata(L, sizeof(Box));
  Box* b = new (mem) Box();
  VmClass& c = EnsureClass(L, t);
  lua_rawgeti(L, LUA_REGISTRYINDEX, c.mt_ref);
  lua_setmetatable(L, -2);
  return b;
}

// The nearest type with a class in this VM, opening a pending preload on the way.
const meta::TypeInfo* ScriptClassOf(lua_State* L, const meta::TypeInfo* t) {
  VmImpl& impl = ImplOf(L);
  for (const meta::TypeInfo* s = t; s; s = s->base) {
    if (impl.classes.count(s)) return s;
    auto p = impl.preloads.find(s->cpp);
    if (p != impl.preloads.end()) {
      std::string name = p->second;
      lua_getglobal(L, "require");
      lua_pushlstring(L, name.data(), name.size());
      lua_call(L, 1, 0);
      if (impl.classes.count(s)) return s;
    }
  }
  return t;
}
}  // namespace

void PushObject(lua_State* L, Object* o) {
  if (!o || o->IsDestroyed() || !o->life() || !o->life()->object) return lua_pushnil(L);
  VmImpl& impl = ImplOf(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, impl.cache_ref);
  lua_pushnumber(L, static_cast<lua_Number>(o->GetInstanceID()));
  lua_rawget(L, -2);
  if (Box* b = ToBox(L, -1); b && b->LiveObject() == o) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  const meta::TypeInfo* t = meta::Registry::Get().FindForObject(o);
  if (!t) {
    lua_pop(L, 1);
    throw std::runtime_error("object type is not registered for scripts");
  }
  t = ScriptClassOf(L, t);
  if (!t->from_object) {
    lua_pop(L, 1);
    throw std::runtime_error("not an engine object type: " + t->name);
  }
  Box* b = NewBox(L, t);
  b->kind = BoxKind::Object;
  b->type = t;
  b->ptr = t->from_object(o);
  b->life = o->life();
  lua_pushnumber(L, static_cast<lua_Number>(o->GetInstanceID()));
  lua_pushvalue(L, -2);
  lua_rawset(L, -4);
  lua_remove(L, -2);
}

void PushShared(lua_State* L, std::shared_ptr<void> p, void* ptr, const meta::TypeInfo* t) {
  if (!ptr || !t) return lua_pushnil(L);
  VmImpl& impl = ImplOf(L);
  const bool owned = p != nullptr;
  if (owned) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, impl.cache_ref);
    lua_pushlightuserdata(L, ptr);
    lua_rawget(L, -2);
    if (Box* b = ToBox(L, -1); b && b->ptr == ptr && b->type == t) {
      lua_remove(L, -2);
      return;
    }
    lua_pop(L, 1);
  }
  Box* b = NewBox(L, t);
  b->kind = BoxKind::Shared;
  b->type = t;
  b->ptr = ptr;
  b->owner = std::move(p);
  if (owned) {
    lua_pushlightuserdata(L, ptr);
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    lua_remove(L, -2);
  }
}

void PushEnum(lua_State* L, const meta::TypeInfo* t, int64_t v) {
  VmImpl& impl = ImplOf(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, impl.enum_ref);
  lua_pushlightuserdata(L, const_cast<meta::TypeInfo*>(t));
  lua_rawget(L, -2);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushlightuserdata(L, const_cast<meta::TypeInfo*>(t));
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
  }
  lua_pushnumber(L, static_cast<lua_Number>(v));
  lua_rawget(L, -2);
  if (ToBox(L, -1)) {
    lua_replace(L, -3);
    lua_pop(L, 1);
    return;
  }
  lua_pop(L, 1);
  Box* b = NewBox(L, t);
  b->kind = BoxKind::Enum;
  b->type = t;
  b->enum_value = v;
  lua_pushnumber(L, static_cast<lua_Number>(v));
  lua_pushvalue(L, -2);
  lua_rawset(L, -4);
  lua_replace(L, -3);
  lua_pop(L, 1);
}

}  // namespace detail

// --- registry ------------------------------------------------------------------------------------

Registry::Registry(LuaVm* vm) : vm_(vm) {
  if (vm_ && vm_->L()) base_top_ = lua_gettop(vm_->L());
}

Registry::~Registry() {
  if (vm_ && vm_->L()) lua_settop(vm_->L(), base_top_);
}

lua_State* Registry::L() const { return vm_ ? vm_->L() : nullptr; }

void Registry::BeginModule(const std::string& name) {
  modules_.push_back(name);
  lua_State* L = this->L();
  if (!L) return;
  if (name.empty()) {
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    return;
  }
  if (lua_gettop(L) == base_top_) lua_pushvalue(L, LUA_GLOBALSINDEX);
  else lua_pushvalue(L, -1);
  lua_getfield(L, -1, name.c_str());
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, -3, name.c_str());
  }
  lua_remove(L, -2);
}

void Registry::BeginPreModule(const std::string& dotted) {
  size_t start = 0;
  BeginModule("");
  while (start <= dotted.size() && !dotted.empty()) {
    const size_t dot = dotted.find('.', start);
    BeginModule(dotted.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
}

void Registry::EndModule() {
  if (modules_.empty()) return;
  modules_.pop_back();
  if (lua_State* L = this->L(); L && lua_gettop(L) > base_top_) lua_pop(L, 1);
}

std::string Registry::ModulePath() const {
  std::string p;
  for (auto& m : modules_) {
    if (m.empty()) continue;
    if (!p.empty()) p += '.';
    p += m;
  }
  return p;
}

void Registry::PushCurrentModule() {
  lua_State* L = this->L();
  if (lua_gettop(L) <= base_top_) lua_pushvalue(L, LUA_GLOBALSINDEX);
  else lua_pushvalue(L, -1);
}

void Registry::AddModuleFunction(const std::string& name, LuaForm form) {
  lua_State* L = this->L();
  if (!L) return;
  VmImpl& impl = vm_->impl();
  auto m = std::make_unique<LuaMethod>();
  m->name = name;
  m->full_name = ModulePath().empty() ? name : ModulePath() + "." + name;
  m->forms.push_back(std::move(form));
  PushCurrentModule();
  lua_pushlstring(L, name.data(), name.size());
  lua_pushlightuserdata(L, m.get());
  lua_pushcclosure(L, &detail::MethodThunk, 1);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  impl.methods.push_back(std::move(m));
}

void Registry::ManualFunctionAt(const std::string& name, ManualFunction f) {
  lua_State* L = this->L();
  if (!L) return;
  VmImpl& impl = vm_->impl();
  auto rec = std::make_unique<ManualRec>();
  rec->fn = std::move(f);
  rec->name = ModulePath().empty() ? name : ModulePath() + "." + name;
  rec->is_static = true;
  PushCurrentModule();
  lua_pushlstring(L, name.data(), name.size());
  lua_pushlightuserdata(L, rec.get());
  lua_pushcclosure(L, &detail::ManualThunk, 1);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  impl.manuals.push_back(std::move(rec));
}

size_t Registry::manual_count() const { return vm_ ? vm_->impl().manual_count : 0; }

void Registry::AddPreload(const std::string& full_name, std::type_index cpp,
                          std::function<void(Registry&)> opener) {
  lua_State* L = this->L();
  if (!L || !meta::Registry::Get().Find(cpp)) {
    // Declare the types now (so a push of one finds its pending class); without a state that
    // is all there is to do.
    Registry meta_only(nullptr);
    const size_t dot = full_name.rfind('.');
    if (dot != std::string::npos) meta_only.BeginPreModule(full_name.substr(0, dot));
    opener(meta_only);
    if (!L) return;
  }
  VmImpl& impl = vm_->impl();
  impl.preloads[cpp] = full_name;
  auto rec = std::make_unique<ManualRec>();
  rec->name = full_name;
  rec->type = meta::Registry::Get().Find(cpp);
  auto op = std::make_shared<std::function<void(Registry&)>>(std::move(opener));
  auto* raw = rec.get();
  raw->fn = [op, vm = vm_, full_name](ManualCall&) {
    Registry r(vm);
    const size_t dot = full_name.rfind('.');
    if (dot != std::string::npos) r.BeginPreModule(full_name.substr(0, dot));
    (*op)(r);
  };
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "preload");
  lua_pushlstring(L, full_name.data(), full_name.size());
  lua_pushlightuserdata(L, raw);
  lua_pushcclosure(L, [](lua_State* L) -> int {
    auto* rec = static_cast<ManualRec*>(lua_touserdata(L, lua_upvalueindex(1)));
    detail::Guarded(L, [&] {
      ManualCall call(L, nullptr, rec->name, true);
      rec->fn(call);
      if (rec->type) LuaVm::From(L)->impl().preloads.erase(rec->type->cpp);
      return 0;
    });
    const std::string& full = rec->name;
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    size_t start = 0;
    while (true) {
      const size_t dot = full.find('.', start);
      lua_getfield(L, -1, full.substr(start, dot == std::string::npos ? std::string::npos : dot - start).c_str());
      lua_remove(L, -2);
      if (dot == std::string::npos || !lua_istable(L, -1)) break;
      start = dot + 1;
    }
    return 1;
  }, 1);
  lua_rawset(L, -3);
  lua_pop(L, 2);
  impl.manuals.push_back(std::move(rec));
}

// --- class builders --------------------------------------------------------------------------

struct ClassBase::Pending {
  VmClass* cls = nullptr;
  std::string full_name;
  std::map<std::string, LuaMethod*> methods;
};

ClassBase::ClassBase(Registry& r, std::type_index cpp, std::string name, bool reopen)
    : r_(r), reopen_(reopen), p_(std::make_unique<Pending>()) {
  const std::string path = r.ModulePath();
  std::string full = path.empty() ? name : path + "." + name;
  if (reopen) {
    ti_ = const_cast<meta::TypeInfo*>(meta::Registry::Get().Find(cpp));
    if (!ti_) throw std::runtime_error("reopening a class that was never registered");
  } else {
    ti_ = &meta::Registry::Get().Declare(cpp, full, r.group());
  }
  if (lua_State* L = r.L()) {
    if (reopen) {
      p_->cls = &detail::EnsureClass(L, ti_);
    } else {
      r.PushCurrentModule();
      p_->cls = &detail::CreateClass(L, ti_, full, name, true);
      lua_pop(L, 1);
    }
    p_->full_name = p_->cls->full_name;
  } else {
    p_->full_name = full;
  }
}

ClassBase::~ClassBase() {
  if (!reopen_) ti_->sealed = true;
}

bool ClassBase::has_vm() const { return r_.L() != nullptr; }

void ClassBase::SetBase(const meta::TypeInfo* base, void* (*to_base)(void*)) {
  if (declaring()) {
    ti_->base = base;
    ti_->to_base = to_base;
    if (base->is_component) ti_->is_component = true;
  }
  if (lua_State* L = r_.L()) detail::SetClassBase(L, *p_->cls, base);
}

void ClassBase::AddForms(const std::string& name, std::vector<LuaForm> forms,
                         std::vector<meta::Overload> metas, bool is_static) {
  if (declaring()) {
    meta::Method* m = nullptr;
    for (auto& x : ti_->methods)
      if (x.name == name) m = &x;
    if (!m) {
      ti_->methods.push_back(meta::Method{name, is_static, {}});
      m = &ti_->methods.back();
    }
    for (auto& o : metas) m->overloads.push_back(std::move(o));
  }
  lua_State* L = r_.L();
  if (!L) return;
  auto it = p_->methods.find(name);
  if (it != p_->methods.end()) {
    for (auto& f : forms) it->second->forms.push_back(std::move(f));
    return;
  }
  auto m = std::make_unique<LuaMethod>();
  m->name = name;
  m->full_name = p_->full_name + "." + name;
  m->forms = std::move(forms);
  detail::AddFunction(L, *p_->cls, name, &detail::MethodThunk, m.get());
  p_->methods[name] = m.get();
  r_.vm()->impl().methods.push_back(std::move(m));
}

void ClassBase::AddCtorForms(std::vector<LuaForm> forms, std::vector<meta::Overload> metas) {
  if (declaring())
    for (auto& o : metas) ti_->ctors.push_back(std::move(o));
  lua_State* L = r_.L();
  if (!L) return;
  auto it = p_->methods.find("New");
  if (it != p_->methods.end()) {
    for (auto& f : forms) it->second->forms.push_back(std::move(f));
    return;
  }
  auto m = std::make_unique<LuaMethod>();
  m->name = "New";
  m->full_name = p_->full_name + ".New";
  m->is_ctor = true;
  m->forms = std::move(forms);
  detail::AddFunction(L, *p_->cls, "New", &detail::MethodThunk, m.get());
  p_->methods["New"] = m.get();
  r_.vm()->impl().methods.push_back(std::move(m));
}

void ClassBase::AddMember(LuaMember m, bool is_static, meta::Member mm) {
  const bool can_get = m.get != nullptr, can_set = m.set != nullptr;
  if (declaring()) ti_->members.push_back(std::move(mm));
  lua_State* L = r_.L();
  if (!L) return;
  auto owned = std::make_unique<LuaMember>(std::move(m));
  detail::AddMemberTo(L, *p_->cls, owned.get(), is_static, can_get, can_set);
  r_.vm()->impl().members.push_back(std::move(owned));
}

void ClassBase::AddConst(const std::string& name, double v) {
  lua_State* L = r_.L();
  if (!L) return;
  lua_rawgeti(L, LUA_REGISTRYINDEX, p_->cls->sgetters_ref);
  lua_pushnumber(L, v);
  lua_setfield(L, -2, name.c_str());
  lua_pop(L, 1);
}

void ClassBase::AddManual(const std::string& name, ManualFunction f, bool is_static, ManualForms forms) {
  lua_State* L = r_.L();
  if (!L) return;
  detail::AddManualTo(L, *p_->cls, ti_, name, std::move(f), is_static);
  LuaVm::From(L)->impl().manuals.back()->forms = std::move(forms);
}

void ClassBase::AddManualVar(const std::string& name, ManualFunction get, ManualFunction set,
                             bool is_static) {
  lua_State* L = r_.L();
  if (!L) return;
  struct Acc {
    ManualFunction get, set;
    const meta::TypeInfo* type;
  };
  auto acc = std::make_shared<Acc>(Acc{std::move(get), std::move(set), ti_});
  LuaMember m;
  m.name = name;
  m.owner = nullptr;  // manual members see the raw arguments
  m.getter = acc;
  m.setter = acc;
  const bool g = static_cast<bool>(acc->get), s = static_cast<bool>(acc->set);
  m.get = [](lua_State* L, const LuaMember& mem, void*) -> int {
    auto* a = static_cast<Acc*>(mem.getter.get());
    lua_settop(L, 1);
    ManualCall c(L, a->type, mem.name, false);
    a->get(c);
    return c.ret;
  };
  m.set = [](lua_State* L, const LuaMember& mem, void*, int) {
    auto* a = static_cast<Acc*>(mem.setter.get());
    lua_remove(L, 2);  // (self, value)
    ManualCall c(L, a->type, mem.name, false);
    a->set(c);
  };
  if (!g) m.get = nullptr;
  if (!s) m.set = nullptr;
  auto owned = std::make_unique<LuaMember>(std::move(m));
  detail::AddMemberTo(L, *p_->cls, owned.get(), is_static, g, s);
  r_.vm()->impl().members.push_back(std::move(owned));
  r_.vm()->impl().manual_count += (g ? 1 : 0) + (s ? 1 : 0);
}

EnumBase::EnumBase(Registry& r, std::type_index cpp, std::string name) : r_(r) {
  const std::string path = r.ModulePath();
  ti_ = &meta::Registry::Get().Declare(cpp, path.empty() ? name : path + "." + name, r.group());
  ti_->kind = meta::Kind::Enum;
  if (lua_State* L = r.L()) {
    r.PushCurrentModule();
    detail::CreateClass(L, ti_, ti_->name, name, true);
    lua_pop(L, 1);
  }
}

EnumBase::~EnumBase() {
  if (!ti_->sealed) {
    ti_->values = values_;
    ti_->sealed = true;
  }
  lua_State* L = r_.L();
  if (!L) return;
  VmClass* c = detail::FindClass(L, ti_);
  // Values are read-only members of the class table; IntToEnum maps a number to its value.
  lua_rawgeti(L, LUA_REGISTRYINDEX, c->sgetters_ref);
  for (auto& v : values_) {
    detail::PushEnum(L, ti_, v.value);
    lua_setfield(L, -2, v.name.c_str());
  }
  lua_pop(L, 1);
  lua_rawgeti(L, LUA_REGISTRYINDEX, c->class_ref);
  lua_pushlightuserdata(L, ti_);
  lua_pushcclosure(L, [](lua_State* L) -> int {
    auto* t = static_cast<const meta::TypeInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
    return detail::Guarded(L, [&] {
      int64_t v = 0;
      if (lua_type(L, 1) != LUA_TNUMBER || !detail::ToInt(lua_tonumber(L, 1), v))
        throw ScriptError("bad argument #1 to 'IntToEnum' (number expected)");
      detail::PushEnum(L, t, v);
      return 1;
    });
  }, 1);
  lua_setfield(L, -2, "IntToEnum");
  lua_pop(L, 1);
}

void EnumBase::Add(const std::string& name, int64_t v) { values_.push_back({name, v}); }

// --- delegates -------------------------------------------------------------------------------------

namespace {
std::unordered_map<std::type_index, DelegateFactory::Entry>& Table() {
  static std::unordered_map<std::type_index, DelegateFactory::Entry> t;
  return t;
}
}  // namespace

void DelegateFactory::Clear() { Table().clear(); }
void DelegateFactory::Add(std::type_index t, const std::string& name) { Table()[t] = Entry{name}; }
const DelegateFactory::Entry* DelegateFactory::Find(std::type_index t) {
  auto it = Table().find(t);
  return it == Table().end() ? nullptr : &it->second;
}
size_t DelegateFactory::Count() { return Table().size(); }

std::weak_ptr<void>& DelegateFactory::CacheSlot(LuaVm* vm, std::type_index t, const void* fn,
                                                const void* self) {
  auto& cache = vm->impl().delegate_cache;
  // Drop entries whose delegates are gone before the cache doubles.
  if (cache.size() >= 64 && cache.size() >= 2 * vm->impl().delegate_cache_live) {
    for (auto it = cache.begin(); it != cache.end();) it = it->second.expired() ? cache.erase(it) : std::next(it);
    vm->impl().delegate_cache_live = cache.size();
  }
  return cache[{t, fn, self}];
}

const meta::TypeInfo* DeclareDelegateType(std::type_index cpp, const std::string& name) {
  if (auto* t = meta::Registry::Get().Find(cpp)) return t;
  auto& t = meta::Registry::Get().Declare(cpp, name, meta::Group::corelib);
  t.kind = meta::Kind::Delegate;
  t.sealed = true;
  return &t;
}

}  // namespace engine::lua
