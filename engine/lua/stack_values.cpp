// Stack <-> Value conversion and the host's handles to Lua values.

#include "engine/lua/vm.h"

#include "engine/lua/vm_impl.h"

namespace engine::lua {

void LuaVm::Push(lua_State* L, const Value& v) {
  // Numbers first, without the visit: most arguments are numbers.
  if (auto* i = std::get_if<int64_t>(&v.v)) return lua_pushnumber(L, static_cast<lua_Number>(*i));
  if (auto* d = std::get_if<double>(&v.v)) return lua_pushnumber(L, *d);
  struct Pusher {
    LuaVm& vm;
    lua_State* L;
    void operator()(Nil) const { lua_pushnil(L); }
    void operator()(bool b) const { lua_pushboolean(L, b); }
    void operator()(int64_t i) const { lua_pushnumber(L, static_cast<lua_Number>(i)); }
    void operator()(double d) const { lua_pushnumber(L, d); }
    void operator()(const std::string& s) const { lua_pushlstring(L, s.data(), s.size()); }
    void operator()(const LuaBytes& b) const {
      lua_pushlstring(L, reinterpret_cast<const char*>(b.data.data()), b.data.size());
    }
    void operator()(const LuaTableRef& t) const {
      // PushRef leaves the stack alone when it fails, so nil takes the place. The visitor must
      // push exactly one value, since callers count arguments and use fixed offsets.
      if (!vm.PushRef(L, t.cell())) lua_pushnil(L);
    }
    void operator()(const LuaCallback& c) const {
      if (!vm.PushRef(L, c.cell())) lua_pushnil(L);
    }
    void operator()(const HostObject& h) const {
      // An empty pointer becomes nil, and so does an object whose type is neither given nor
      // registered for its C++ type.
      if (!h.ptr) return lua_pushnil(L);
      const meta::TypeInfo* t = h.type ? h.type : meta::Registry::Get().Find(h.cpp_type);
      if (!t) return lua_pushnil(L);
      detail::PushShared(L, h.ptr, h.ptr.get(), t);
    }
    void operator()(const Ref<Object>& r) const { detail::PushObject(L, r.get()); }
    void operator()(const std::shared_ptr<ValueList>& l) const {
      // A null list still gives an empty table. Elements go in from index 1, so a list of three
      // fills t[1] to t[3]; a nil element leaves its index unset.
      lua_createtable(L, l ? static_cast<int>(l->size()) : 0, 0);
      if (!l) return;
      for (size_t i = 0; i < l->size(); ++i) {
        vm.Push(L, (*l)[i]);
        lua_rawseti(L, -2, static_cast<int>(i + 1));
      }
    }
  };
  std::visit(Pusher{*this, L}, v.v);
}

Value LuaVm::ToValue(lua_State* L, int idx) {
  switch (lua_type(L, idx)) {
    case LUA_TBOOLEAN: return Value(lua_toboolean(L, idx) != 0);
    case LUA_TNUMBER: return Value(static_cast<double>(lua_tonumber(L, idx)));
    case LUA_TSTRING: {
      size_t n = 0;
      const char* s = lua_tolstring(L, idx, &n);
      return Value(std::string(s, n));
    }
    case LUA_TTABLE: return Value(MakeTableRef(L, idx));
    case LUA_TFUNCTION: return Value(MakeCallback(L, idx));
    case LUA_TUSERDATA: {
      auto* b = detail::ToBox(L, idx);
      if (!b) return Value();
      if (b->kind == detail::BoxKind::Object) return Value(Ref<Object>(b->LiveObject()));
      if (b->kind == detail::BoxKind::Enum) return Value(b->enum_value);
      // The aliasing shared_ptr shares the count of the box's owner but points at b->ptr, so an
      // owned object stays alive after the box is collected.
      return Value(HostObject{std::shared_ptr<void>(b->owner, b->ptr), b->type, b->type->cpp});
    }
    default: return Value();
  }
}

namespace {
// A registry reference to the value at idx, released at a safe point when the last handle goes.
std::shared_ptr<detail::RefCell> RefTo(lua_State* L, const std::shared_ptr<detail::VmShared>& vm, int idx) {
  // luaL_ref gives a new number for each call, so the address is stored too: it lets two handles
  // to one function compare equal.
  const void* id = lua_topointer(L, idx);
  // luaL_ref pops what it stores, so it gets a copy and the caller's value stays in place.
  lua_pushvalue(L, idx);
  return std::make_shared<detail::RefCell>(vm, luaL_ref(L, LUA_REGISTRYINDEX), id);
}
}  // namespace

LuaCallback LuaVm::MakeCallback(lua_State* L, int idx) {
  return lua_isfunction(L, idx) ? LuaCallback(RefTo(L, shared_, idx)) : LuaCallback();
}

LuaTableRef LuaVm::MakeTableRef(lua_State* L, int idx) {
  return lua_istable(L, idx) ? LuaTableRef(RefTo(L, shared_, idx)) : LuaTableRef();
}

bool LuaVm::PushRef(lua_State* L, const std::shared_ptr<detail::RefCell>& cell) {
  // A reference number means something only in the registry of its own state, so a cell of another
  // VM is refused. On false nothing is pushed.
  if (!cell || cell->vm != shared_ || !L_ || !shared_->open.load()) return false;
  lua_rawgeti(L, LUA_REGISTRYINDEX, cell->ref);
  return true;
}

// --- handles -----------------------------------------------------------------------------------

bool LuaCallback::SameFunction(const LuaCallback& other) const {
  if (!cell_ || !other.cell_) return !cell_ && !other.cell_;
  return cell_->vm == other.cell_->vm && cell_->identity == other.cell_->identity;
}

ValueList LuaCallback::CallArgs(const Value* args, size_t n) const {
  if (!IsValid()) return {};
  if (std::this_thread::get_id() != cell_->vm->main_thread)
    throw std::logic_error("Lua function called off the main thread");
  auto* vm = static_cast<LuaVm*>(cell_->vm->owner);
  if (!vm || !vm->IsOpen()) return {};
  lua_State* L = vm->L();
  const int base = lua_gettop(L);
  const int handler_ref = vm->HandlerRef();
  if (handler_ref) lua_rawgeti(L, LUA_REGISTRYINDEX, handler_ref);
  // With a handler at base + 1 the function sits at base + 2. For base = 3 that is 4 and 5, so the
  // results start at 5; without a handler they start at 4.
  const int handler = handler_ref ? base + 1 : 0;
  lua_rawgeti(L, LUA_REGISTRYINDEX, cell_->ref);  // valid and open: checked above
  for (size_t i = 0; i < n; ++i) vm->Push(args[i]);
  try {
    vm->PCall(static_cast<int>(n), LUA_MULTRET, handler);
  } catch (...) {
    // A close requested by the script can take effect while PCall unwinds, and L then points to a
    // freed state. Only a state still open has its stack restored.
    if (vm->L()) lua_settop(L, base);
    throw;
  }
  if (!vm->L()) return {};
  ValueList out = detail::Collect(*vm, base + 1 + (handler ? 1 : 0));
  lua_settop(L, base);
  return out;
}

Value LuaTableRef::Get(const std::string& key) const {
  if (!IsValid()) return {};
  auto* vm = static_cast<LuaVm*>(cell_->vm->owner);
  lua_State* L = vm->L();
  vm->PushRef(cell_);
  lua_pushlstring(L, key.data(), key.size());
  // Raw access, so __index does not run and a missing key gives nil. The pop takes the value and
  // the table.
  lua_rawget(L, -2);
  Value v = vm->ToValue(-1);
  lua_pop(L, 2);
  return v;
}

Value LuaTableRef::Get(int64_t index) const {
  if (!IsValid()) return {};
  auto* vm = static_cast<LuaVm*>(cell_->vm->owner);
  lua_State* L = vm->L();
  vm->PushRef(cell_);
  lua_pushnumber(L, static_cast<lua_Number>(index));
  lua_rawget(L, -2);
  Value v = vm->ToValue(-1);
  lua_pop(L, 2);
  return v;
}

void LuaTableRef::Set(const std::string& key, const Value& v) const {
  if (!IsValid()) return;
  auto* vm = static_cast<LuaVm*>(cell_->vm->owner);
  lua_State* L = vm->L();
  vm->PushRef(cell_);
  lua_pushlstring(L, key.data(), key.size());
  vm->Push(v);
  // Push has added one value, so the table is at -3. Storing nil removes the key, and __newindex
  // does not run.
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

StackScope::StackScope(lua_State* L) : L_(L), top_(L ? lua_gettop(L) : 0) {}
StackScope::~StackScope() {
  if (L_) lua_settop(L_, top_);
}

}  // namespace engine::lua
