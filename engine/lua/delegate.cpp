// The delegate table and the delegate types scripts may make.

#include "engine/lua/bind.h"

#include "engine/lua/delegate.h"
#include "engine/lua/vm_impl.h"

namespace engine::lua {
// --- delegates -------------------------------------------------------------------------------------

namespace {
// Built on first use, so types can be registered from static initializers in any order.
std::unordered_map<std::type_index, DelegateFactory::Entry>& Table() {
  static std::unordered_map<std::type_index, DelegateFactory::Entry> t;
  return t;
}
}  // namespace

void DelegateFactory::Clear() { Table().clear(); }
// Adding a type again replaces its name.
void DelegateFactory::Add(std::type_index t, const std::string& name) { Table()[t] = Entry{name}; }
// The pointer stays good while other types are added, since the map does not move its entries, but
// not after Clear.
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
    // The next sweep waits for twice the survivors: with 100 left it comes at 200 entries, with 10
    // left at 64.
    vm->impl().delegate_cache_live = cache.size();
  }
  // A new key gets an empty slot, which the caller must fill before a later sweep drops it as
  // expired.
  return cache[{t, fn, self}];
}

const meta::TypeInfo* DeclareDelegateType(std::type_index cpp, const std::string& name) {
  // The first declaration wins; a later name is ignored.
  if (auto* t = meta::Registry::Get().Find(cpp)) return t;
  auto& t = meta::Registry::Get().Declare(cpp, name, meta::Group::corelib);
  t.kind = meta::Kind::Delegate;
  t.sealed = true;
  return &t;
}

}  // namespace engine::lua
