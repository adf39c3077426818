#include "fish/field/fish_list_lua.h"

#include "engine/core/lua/list_binding.h"
#include "engine/lua/bind.h"
#include "engine/lua/delegate.h"
#include "fish/field/fish_attr.h"
#include "fish/field/fish_list.h"
#include "fish/field/fish_map.h"

namespace fish {
namespace {

namespace lua = engine::lua;

// A predicate, action or comparison comes as a plain Lua function or as a delegate made by the
// class library's constructors (Predicate_FishAttr(fn), ...); both run the same way.
bool Truthy(const lua::ValueList& r) {
  if (r.empty() || r[0].is_nil()) return false;
  if (auto* b = std::get_if<bool>(&r[0].v)) return *b;
  return true;
}

template <class T>
bool Ask(const lua::LuaCallback& f, T* x) {
  return Truthy(f.Call(x));
}
template <class T>
bool Ask(const lua::Delegate<bool(T*)>& f, T* x) {
  return f(x);
}
template <class T>
void Do(const lua::LuaCallback& f, T* x) {
  f.Call(x);
}
template <class T>
void Do(const lua::Delegate<void(T*)>& f, T* x) {
  f(x);
}
template <class T>
int Compare(const lua::LuaCallback& f, T* a, T* b) {
  lua::ValueList res = f.Call(a, b);
  if (res.empty()) return 0;
  if (auto* i = std::get_if<int64_t>(&res[0].v)) return *i < 0 ? -1 : *i > 0;
  if (auto* d = std::get_if<double>(&res[0].v)) return *d < 0 ? -1 : *d > 0;
  return 0;
}
template <class T>
int Compare(const lua::Delegate<int(T*, T*)>& f, T* a, T* b) {
  return f(a, b);
}

template <class F>
void NeedFunction(const F& f) {
  if (!f) throw std::invalid_argument("a function is expected");
}

// Every walk that calls a script function walks a copy: the function may change the list.
template <class T, class F>
bool Exists(const FishListT<T>& l, const F& f) {
  NeedFunction(f);
  for (auto& x : std::vector(l.items))
    if (Ask(f, x.get())) return true;
  return false;
}
template <class T, class F>
bool TrueForAll(const FishListT<T>& l, const F& f) {
  NeedFunction(f);
  for (auto& x : std::vector(l.items))
    if (!Ask(f, x.get())) return false;
  return true;
}
template <class T, class F>
T* Find(const FishListT<T>& l, const F& f) {
  NeedFunction(f);
  for (auto& x : std::vector(l.items))
    if (Ask(f, x.get())) return x.get();
  return nullptr;
}
template <class T, class F>
T* FindLast(const FishListT<T>& l, const F& f) {
  NeedFunction(f);
  auto items = l.items;
  for (size_t i = items.size(); i-- > 0;)
    if (Ask(f, items[i].get())) return items[i].get();
  return nullptr;
}
template <class T, class F>
int FindIndex(const FishListT<T>& l, const F& f) {
  NeedFunction(f);
  auto items = l.items;
  for (size_t i = 0; i < items.size(); ++i)
    if (Ask(f, items[i].get())) return int(i);
  return -1;
}
template <class T, class F>
int FindLastIndex(const FishListT<T>& l, const F& f) {
  NeedFunction(f);
  auto items = l.items;
  for (size_t i = items.size(); i-- > 0;)
    if (Ask(f, items[i].get())) return int(i);
  return -1;
}
template <class T, class F>
std::shared_ptr<FishListT<T>> FindAll(const FishListT<T>& l, const F& f) {
  NeedFunction(f);
  auto out = std::make_shared<FishListT<T>>();
  for (auto& x : std::vector(l.items))
    if (Ask(f, x.get())) out->items.push_back(x);
  return out;
}
template <class T, class F>
int RemoveAll(FishListT<T>& l, const F& f) {
  NeedFunction(f);
  // The predicate sees the list as it was; the list changes once all answers are in.
  auto items = l.items;
  std::vector<engine::Ref<T>> keep;
  for (auto& x : items)
    if (!Ask(f, x.get())) keep.push_back(x);
  int removed = int(items.size() - keep.size());
  l.items = std::move(keep);
  return removed;
}
template <class T, class F>
void ForEach(const FishListT<T>& l, const F& f) {
  NeedFunction(f);
  for (auto& x : std::vector(l.items)) Do(f, x.get());
}
template <class T, class F>
void Sort(FishListT<T>& l, const F& f) {
  NeedFunction(f);
  // Sorted on a copy: a comparison that throws or is inconsistent leaves the list whole.
  auto items = l.items;
  std::stable_sort(items.begin(), items.end(),
                   [&](const engine::Ref<T>& a, const engine::Ref<T>& b) { return Compare(f, a.get(), b.get()) < 0; });
  l.items = std::move(items);
}

template <class T>
void RegisterList(lua::Registry& r, const char* name) {
  using L = FishListT<T>;
  using Fn = lua::LuaCallback;
  using P = lua::Delegate<bool(T*)>;
  using A = lua::Delegate<void(T*)>;
  using C = lua::Delegate<int(T*, T*)>;
  auto c = r.Class<L>(name);
  c.template Ctor<>();
  engine::core_lua::BindListCore<L, T*>(c)
      .Property("Capacity", [](const L& l) { return int(l.items.capacity()); },
                [](L& l, int cap) {
                  if (cap < int(l.items.size())) throw std::out_of_range("capacity below the count");
                  l.items.reserve(size_t(cap));
                })
      .Method("AddRange", [](L& l, const std::shared_ptr<L>& o) {
        if (o) l.items.insert(l.items.end(), o->items.begin(), o->items.end());
      })
      .Method("LastIndexOf", [](const L& l, T* x) {
        for (size_t i = l.items.size(); i-- > 0;)
          if (l.items[i].get() == x) return int(i);
        return -1;
      })
      .Method("RemoveRange", [](L& l, int i, int n) {
        if (i < 0 || n < 0 || size_t(i) + size_t(n) > l.items.size()) throw std::out_of_range("range out of range");
        l.items.erase(l.items.begin() + i, l.items.begin() + i + n);
      })
      .Method("GetRange", [](const L& l, int i, int n) {
        if (i < 0 || n < 0 || size_t(i) + size_t(n) > l.items.size()) throw std::out_of_range("range out of range");
        auto out = std::make_shared<L>();
        out->items.assign(l.items.begin() + i, l.items.begin() + i + n);
        return out;
      })
      .Method("Reverse", [](L& l) { std::reverse(l.items.begin(), l.items.end()); })
      .Method("TrimExcess", [](L& l) { l.items.shrink_to_fit(); })
      .Overloads("Exists", &Exists<T, Fn>, &Exists<T, P>)
      .Overloads("TrueForAll", &TrueForAll<T, Fn>, &TrueForAll<T, P>)
      .Overloads("Find", &Find<T, Fn>, &Find<T, P>)
      .Overloads("FindLast", &FindLast<T, Fn>, &FindLast<T, P>)
      .Overloads("FindIndex", &FindIndex<T, Fn>, &FindIndex<T, P>)
      .Overloads("FindLastIndex", &FindLastIndex<T, Fn>, &FindLastIndex<T, P>)
      .Overloads("FindAll", &FindAll<T, Fn>, &FindAll<T, P>)
      .Overloads("RemoveAll", &RemoveAll<T, Fn>, &RemoveAll<T, P>)
      .Overloads("ForEach", &ForEach<T, Fn>, &ForEach<T, A>)
      .Overloads("Sort", &Sort<T, Fn>, &Sort<T, C>);
}

bool AnyValue(lua_State*, int) { return true; }

template <class V>
void RegisterMap(lua::Registry& r, const char* name) {
  using M = FishMapT<V>;
  using F = FishOf<V>;
  r.Class<M>(name)
      .Property("Count", &M::Count)
      // Also what map[id] reads and writes; an id not held reads nil.
      .Method("get_Item", &M::Get)
      .Method("set_Item", &M::Set)
      .Method("Add", &M::Add)
      .Method("ContainsKey", &M::ContainsKey)
      .Method("Remove", &M::Remove)
      .Method("Clear", &M::Clear)
      .Property("Keys", &M::Keys)
      .Property("Values", &M::Values)
      // The out value comes back as the second result: found, fish = map:TryGetValue(id, nil).
      .Manual(
          "TryGetValue",
          [](lua::ManualCall& c) {
            M* m = c.Self<M>();
            if (!m) throw lua::ScriptError("attempt to index TryGetValue on a nil value");
            F* f = nullptr;
            try {
              f = m->Get(c.Vint(2));
            } catch (const std::runtime_error& e) {
              throw lua::ScriptError(e.what());
            }
            lua::Push(c.L, f != nullptr);
            lua::Push(c.L, f);
            c.ret = 2;
          },
          false, {{lua::Arg<int32_t>}, {lua::Arg<int32_t>, &AnyValue}});
}

}  // namespace

void RegisterFishListsLua(lua::Registry& r) {
  RegisterList<FishAttr>(r, "List_FishAttr");
  RegisterList<FishAttr2D>(r, "List_FishAttr2D");
  RegisterMap<Fish3D>(r, "Dictionary_int_FishAttr");
  RegisterMap<Fish2D>(r, "Dictionary_int_FishAttr2D");
}

}  // namespace fish
