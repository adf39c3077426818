// Class and enumeration builders: the type registry and the class tables of one declaration.

#include "engine/lua/bind.h"

#include <set>

#include "engine/lua/boundary.h"
#include "engine/lua/vm_impl.h"

namespace engine::lua {
// --- class builders --------------------------------------------------------------------------

namespace {
// Looks only at the record's own list, so a member of the same name declared on a base type does
// not count.
bool HasOwnMember(const meta::TypeInfo& t, const std::string& name) {
  for (auto& m : t.members)
    if (m.name == name) return true;
  return false;
}
}  // namespace

// State of one builder, gone when its declaration ends. `methods` holds borrowed pointers to
// LuaMethods owned by the VM, and starts empty even for a reopened class.
struct ClassBase::Pending {
  VmClass* cls = nullptr;
  std::string full_name;
  std::map<std::string, LuaMethod*> methods;
  // Methods (and the constructor list) this declaration put in the type record: further forms of
  // them join there; forms of ones an earlier declaration made do not.
  std::set<std::string> own_methods;
  bool own_ctors = false;
};

ClassBase::ClassBase(Registry& r, std::type_index cpp, std::string name, bool reopen)
    : r_(r), reopen_(reopen), p_(std::make_unique<Pending>()) {
  const std::string path = r.ModulePath();
  std::string full = path.empty() ? name : path + "." + name;
  if (reopen) {
    // A reopening passes no name, so the record is looked up by C++ type and has to exist already.
    ti_ = const_cast<meta::TypeInfo*>(meta::Registry::Get().Find(cpp));
    if (!ti_) throw std::runtime_error("reopening a class that was never registered");
  } else {
    ti_ = &meta::Registry::Get().Declare(cpp, full, r.group());
  }
  if (lua_State* L = r.L()) {
    if (reopen) {
      p_->cls = &detail::EnsureClass(L, ti_);
    } else {
      // The module table stays on top of the stack while CreateClass runs, and is popped
      // afterwards.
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
  // Runs when the builder chain ends. From then on declaring() is false, so a repeat declaration,
  // say for a second VM, adds only what the record lacks.
  if (!reopen_) ti_->sealed = true;
}

bool ClassBase::has_vm() const { return r_.L() != nullptr; }

void ClassBase::SetBase(const meta::TypeInfo* base, void* (*to_base)(void*)) {
  // An earlier declaration that named no base leaves it to this one.
  if (declaring() || !ti_->base) {
    // Declaring the same base again writes nothing. `base` and `to_base` change together, since
    // the cast is only valid for that base.
    if (ti_->base != base) {
      ti_->base = base;
      ti_->to_base = to_base;
    }
    // The flag is copied at this moment, so a base marked as a component later does not pass it on
    // here.
    if (base->is_component && !ti_->is_component) ti_->is_component = true;
  }
  if (lua_State* L = r_.L()) detail::SetClassBase(L, *p_->cls, base);
}

// Works in two halves: the shared type record first, then, when there is a VM, the callable forms
// for its class table.
void ClassBase::AddForms(const std::string& name, std::vector<LuaForm> forms,
                         std::vector<meta::Overload> metas, bool is_static) {
  {
    meta::Method* m = nullptr;
    for (auto& x : ti_->methods)
      if (x.name == name) m = &x;
    if (!m) {
      ti_->methods.push_back(meta::Method{name, is_static, {}});
      // The pointer is taken after push_back, which may have moved the vector's elements.
      m = &ti_->methods.back();
      p_->own_methods.insert(name);
    }
    // Say a sealed class has three overloads of "ZipFile": declaring them again finds the method,
    // does not own it, and leaves the count at three. A new name added by a reopening is owned, so
    // its later forms join.
    if (declaring() || p_->own_methods.count(name))
      for (auto& o : metas) m->overloads.push_back(std::move(o));
  }
  lua_State* L = r_.L();
  if (!L) return;
  auto it = p_->methods.find(name);
  // A repeated name within this builder extends the existing LuaMethod, so its forms keep their
  // declaration order.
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
  // Moving the unique_ptr leaves the LuaMethod at the same address, so the raw pointers handed out
  // above stay valid while the VM keeps it.
  r_.vm()->impl().methods.push_back(std::move(m));
}

void ClassBase::AddCtorForms(std::vector<LuaForm> forms, std::vector<meta::Overload> metas) {
  // Tested before anything is appended: once this declaration has found the list empty, its later
  // constructor forms join too, even on a sealed type.
  if (ti_->ctors.empty()) p_->own_ctors = true;
  if (declaring() || p_->own_ctors)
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
  // Read before `m` is moved into its heap copy below.
  const bool can_get = m.get != nullptr, can_set = m.set != nullptr;
  if (declaring() || !HasOwnMember(*ti_, mm.name)) ti_->members.push_back(std::move(mm));
  lua_State* L = r_.L();
  if (!L) return;
  auto owned = std::make_unique<LuaMember>(std::move(m));
  detail::AddMemberTo(L, *p_->cls, owned.get(), is_static, can_get, can_set);
  r_.vm()->impl().members.push_back(std::move(owned));
}

// Constants live only in the VM's static getter table, as plain numbers. The type record gets no
// entry, and without a VM the call does nothing.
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
  // Relies on AddManualTo having just appended its entry, so nothing may be registered between
  // these two lines.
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
  // One shared block serves both accessors; the captureless thunks below reach it through the
  // member's `getter` and `setter` pointers.
  auto acc = std::make_shared<Acc>(Acc{std::move(get), std::move(set), ti_});
  LuaMember m;
  m.name = name;
  m.owner = nullptr;  // manual members see the raw arguments
  m.getter = acc;
  m.setter = acc;
  // Tested on `acc`, because the parameters have been moved from.
  const bool g = static_cast<bool>(acc->get), s = static_cast<bool>(acc->set);
  m.get = [](lua_State* L, const LuaMember& mem, void*) -> int {
    auto* a = static_cast<Acc*>(mem.getter.get());
    // Drops everything above self, so the getter sees ArgsCount() == 1. It returns no value unless
    // it sets `ret`, as Out does.
    lua_settop(L, 1);
    ManualCall c(L, a->type, mem.name, false);
    a->get(c);
    return c.ret;
  };
  m.set = [](lua_State* L, const LuaMember& mem, void*, int) {
    auto* a = static_cast<Acc*>(mem.setter.get());
    // The stack arrives as (self, key, value); removing the key puts the value at position 2,
    // where the setter reads it.
    lua_remove(L, 2);  // (self, value)
    ManualCall c(L, a->type, mem.name, false);
    a->set(c);
  };
  // A missing accessor loses its thunk as well, which would otherwise call an empty std::function.
  if (!g) m.get = nullptr;
  if (!s) m.set = nullptr;
  auto owned = std::make_unique<LuaMember>(std::move(m));
  detail::AddMemberTo(L, *p_->cls, owned.get(), is_static, g, s);
  r_.vm()->impl().members.push_back(std::move(owned));
  // Counts accessors, not variables: a read-write one adds 2, a read-only one adds 1.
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

// Publishing waits until here because Add only collects values while the chain runs.
EnumBase::~EnumBase() {
  // A sealed record that already has values is left unwritten; one sealed while empty is still
  // filled.
  if (!ti_->sealed || ti_->values.empty()) {
    if (ti_->values.empty()) ti_->values = values_;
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
  // The closure keeps a bare pointer to the type record, which therefore has to outlive the Lua
  // state.
  lua_pushlightuserdata(L, ti_);
  lua_pushcclosure(L, [](lua_State* L) -> int {
    auto* t = static_cast<const meta::TypeInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
    return detail::Guarded(L, [&] {
      int64_t v = 0;
      // Checks the actual Lua type, so a numeric string such as "3" is refused, although
      // lua_tonumber would convert it.
      if (lua_type(L, 1) != LUA_TNUMBER || !detail::ToInt(lua_tonumber(L, 1), v))
        throw ScriptError("bad argument #1 to 'IntToEnum' (number expected)");
      // The number is not compared with the declared values here, so one without a name is passed
      // on as well.
      detail::PushEnum(L, t, v);
      return 1;
    });
  }, 1);
  lua_setfield(L, -2, "IntToEnum");
  lua_pop(L, 1);
}

void EnumBase::Add(const std::string& name, int64_t v) { values_.push_back({name, v}); }

}  // namespace engine::lua
