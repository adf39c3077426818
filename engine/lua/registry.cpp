// The registration context: modules, module functions, preloaded classes.

#include "engine/lua/bind.h"

#include "engine/lua/boundary.h"
#include "engine/lua/vm_impl.h"

namespace engine::lua {
// --- registry ------------------------------------------------------------------------------------

Registry::Registry(LuaVm* vm) : vm_(vm) {
  // The top found here is the floor: a stack at this height means that no module is open, and the
  // destructor cuts back to it. A Registry without a VM keeps only names.
  if (vm_ && vm_->L()) base_top_ = lua_gettop(vm_->L());
}

Registry::~Registry() {
  if (vm_ && vm_->L()) lua_settop(vm_->L(), base_top_);
}

lua_State* Registry::L() const { return vm_ ? vm_->L() : nullptr; }

void Registry::BeginModule(const std::string& name) {
  // The name goes in even without a state, because ModulePath builds full names from this list
  // alone.
  modules_.push_back(name);
  lua_State* L = this->L();
  if (!L) return;
  if (name.empty()) {
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    return;
  }
  // A copy of the parent goes below the new table, so the lookup and the store can use it without
  // disturbing the stack entry of the enclosing module.
  if (lua_gettop(L) == base_top_) lua_pushvalue(L, LUA_GLOBALSINDEX);
  else lua_pushvalue(L, -1);
  lua_getfield(L, -1, name.c_str());
  // A value that is not a table, nil included, is replaced by a new table under the same name. An
  // existing table is reused, so several registrations can fill one module.
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, -3, name.c_str());
  }
  lua_remove(L, -2);
}

// Opens the globals and then one module per part: "UI.Panel" gives "", "UI" and "Panel", with dot
// = 2 and then start = 3 for the last part. An empty path opens the globals alone.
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
    // The globals entry has no name, so it adds no leading dot.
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

void Registry::SetModuleClosure(const std::string& name, lua_CFunction fn, void* up) {
  lua_State* L = this->L();
  PushCurrentModule();
  lua_pushlstring(L, name.data(), name.size());
  lua_pushlightuserdata(L, up);
  lua_pushcclosure(L, fn, 1);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

void Registry::AddModuleFunction(const std::string& name, LuaForm form) {
  lua_State* L = this->L();
  if (!L) return;
  VmImpl& impl = vm_->impl();
  auto m = std::make_unique<LuaMethod>();
  m->name = name;
  m->full_name = ModulePath().empty() ? name : ModulePath() + "." + name;
  m->forms.push_back(std::move(form));
  // The closure keeps a raw pointer to the record. Moving the unique_ptr into impl.methods does
  // not move the record, so the pointer holds even when the vector grows.
  SetModuleClosure(name, &detail::MethodThunk, m.get());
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
  SetModuleClosure(name, &detail::ManualThunk, rec.get());
  impl.manuals.push_back(std::move(rec));
}

void Registry::NoteDelegateCtor(const std::string& name) {
  if (!vm_ || !vm_->L()) return;
  vm_->impl().exported.push_back(
      {ExportRecord::Kind::Delegate, ModulePath().empty() ? name : ModulePath() + "." + name});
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
  impl.exported.push_back({ExportRecord::Kind::Preload, full_name});
  auto rec = std::make_unique<ManualRec>();
  rec->name = full_name;
  rec->type = meta::Registry::Get().Find(cpp);
  auto op = std::make_shared<std::function<void(Registry&)>>(std::move(opener));
  auto* raw = rec.get();
  // Runs when require reaches the preload entry. The local Registry restores the main stack in its
  // destructor, so the modules opened here need no matching EndModule.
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
      // The class is open now, so it is no longer pending. The type can be null when the opener
      // declared none for cpp.
      if (rec->type) LuaVm::From(L)->impl().preloads.erase(rec->type->cpp);
      return 0;
    });
    // The result is looked up in the globals by full name, so require returns the table that the
    // opener put there.
    detail::PushDotted(L, rec->name);
    return 1;
  }, 1);
  lua_rawset(L, -3);
  lua_pop(L, 2);
  impl.manuals.push_back(std::move(rec));
}

}  // namespace engine::lua
