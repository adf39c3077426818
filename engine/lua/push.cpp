// Pushing host objects: weak handles for engine objects, shared boxes, enumeration values.

#include "engine/lua/bind.h"

#include "engine/lua/vm_impl.h"

namespace engine::lua {
namespace detail {

namespace {
VmImpl& ImplOf(lua_State* L) { return LuaVm::From(L)->impl(); }
}  // namespace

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

// The nearest type with a class in this VM, opening a pending preload on the way. A type that
// declares members of its own gets its class made from the registry even when a base already has
// one, so an object pushed before its class was first asked for still shows all its members.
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
    if (s == t && s->from_object && (!s->methods.empty() || !s->members.empty())) return s;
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

}  // namespace engine::lua
