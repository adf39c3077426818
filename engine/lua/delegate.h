#pragma once
// Host delegates that scripts can make from Lua functions. A delegate is an immutable list of
// entries (native callables or Lua functions with an optional self table); combining or removing
// gives a new delegate. The delegate table (DelegateFactory) says which delegate types scripts
// may make; Lua-made delegates are cached per (type, function, self) in the VM, so two
// constructions from the same function give the same delegate and share one reference.

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/lua/bind.h"

namespace engine::lua {

struct LuaEntry {
  LuaCallback fn;
  LuaTableRef self;
};

template <class S>
class Delegate;

template <class R, class... A>
class Delegate<R(A...)> {
 public:
  struct Entry {
    std::function<R(A...)> fn;
    std::shared_ptr<LuaEntry> lua;  // set when made from a Lua function
    // Identity of a native entry, shared by its copies in combined delegates.
    std::shared_ptr<const char> native;
    bool Same(const Entry& o) const { return lua ? lua == o.lua : native && native == o.native; }
  };
  struct Data {
    std::vector<Entry> entries;
  };

  Delegate() = default;
  Delegate(std::function<R(A...)> f) {
    if (!f) return;
    data_ = std::make_shared<Data>();
    data_->entries.push_back(Entry{std::move(f), nullptr, std::make_shared<const char>()});
  }
  explicit Delegate(std::shared_ptr<Data> d) : data_(std::move(d)) {}

  static Delegate FromLua(LuaCallback fn, LuaTableRef self) {
    auto entry = std::make_shared<LuaEntry>(LuaEntry{std::move(fn), std::move(self)});
    auto d = std::make_shared<Data>();
    d->entries.push_back(Entry{nullptr, entry, nullptr});
    return Delegate(std::move(d));
  }

  explicit operator bool() const { return data_ && !data_->entries.empty(); }
  const std::shared_ptr<Data>& data() const { return data_; }
  size_t size() const { return data_ ? data_->entries.size() : 0; }
  friend bool operator==(const Delegate& a, const Delegate& b) { return a.data_ == b.data_; }

  // Runs every entry in order; the result is the last entry's. A Lua error throws LuaError.
  R operator()(A... a) const {
    if (!data_) {
      if constexpr (std::is_void_v<R>) return;
      else return R{};
    }
    auto keep = data_;
    if constexpr (std::is_void_v<R>) {
      for (auto& e : keep->entries) Run(e, a...);
    } else {
      R r{};
      for (auto& e : keep->entries) r = Run(e, a...);
      return r;
    }
  }

  Delegate Combined(const Delegate& other) const {
    auto d = std::make_shared<Data>();
    if (data_) d->entries = data_->entries;
    if (other.data_) d->entries.insert(d->entries.end(), other.data_->entries.begin(), other.data_->entries.end());
    return Delegate(std::move(d));
  }
  // Without the first entry made from this Lua function; unchanged when none matches.
  Delegate Removed(const LuaCallback& fn) const {
    if (!data_) return *this;
    for (size_t i = 0; i < data_->entries.size(); ++i) {
      auto& e = data_->entries[i];
      if (e.lua && e.lua->fn.SameFunction(fn)) return Without(i);
    }
    return *this;
  }
  // Without the entries of `other` (matched by identity).
  Delegate Removed(const Delegate& other) const {
    if (!data_ || !other.data_) return *this;
    auto d = std::make_shared<Data>();
    for (auto& e : data_->entries) {
      bool drop = false;
      for (auto& o : other.data_->entries)
        if (e.Same(o)) drop = true;
      if (!drop) d->entries.push_back(e);
    }
    return Delegate(std::move(d));
  }

 private:
  Delegate Without(size_t i) const {
    auto d = std::make_shared<Data>(*data_);
    d->entries.erase(d->entries.begin() + static_cast<long>(i));
    return Delegate(std::move(d));
  }
  static R Run(const Entry& e, A... a) {
    if (!e.lua) {
      if constexpr (std::is_void_v<R>) {
        if (e.fn) e.fn(a...);
        return;
      } else {
        return e.fn ? e.fn(a...) : R{};
      }
    }
    if (!e.lua->fn.IsValid()) {
      if constexpr (std::is_void_v<R>) return;
      else return R{};
    }
    ValueList args;
    if (e.lua->self) args.push_back(Value(e.lua->self));
    (args.push_back(TraitsOf<A>::To(a)), ...);
    ValueList res = e.lua->fn.CallList(args);
    if constexpr (std::is_void_v<R>) {
      return;
    } else {
      Value v = res.empty() ? Value() : res.front();
      try {
        return TraitsOf<R>::From(v);
      } catch (const std::exception& ex) {
        throw LuaError(std::string("delegate result: ") + ex.what());
      }
    }
  }

  std::shared_ptr<Data> data_;
};

template <class S>
struct IsBuiltin<Delegate<S>> : std::true_type {};

namespace detail {
template <class R, class... A>
std::string DefaultDelegateName(R (*)(A...)) {
  std::string n = std::is_void_v<R> ? "Action" : "Func";
  ((n += "_", n += TraitsOf<A>::word), ...);
  if constexpr (!std::is_void_v<R>) {
    n += "_";
    n += TraitsOf<R>::word;
  }
  return n;
}
}  // namespace detail

// The delegate table: delegate types that scripts may make, by C++ signature.
class DelegateFactory {
 public:
  struct Entry {
    std::string name;
  };
  static void Clear();
  template <class S>
  static void Register(const std::string& name) {
    Add(typeid(S), name);
  }
  static void Add(std::type_index t, const std::string& name);
  static const Entry* Find(std::type_index t);
  static size_t Count();

  // Makes (or reuses) the delegate for the function at fn_idx (and self table at self_idx, 0 for
  // none). Nil gives the type's shared do-nothing delegate. Throws "Delegate {0} not register"
  // for a type not in the table.
  template <class S>
  static Delegate<S> CreateDelegate(lua_State* L, int fn_idx, int self_idx = 0) {
    const Entry* e = Find(typeid(S));
    if (!e) throw std::runtime_error("Delegate " + NameOf<S>() + " not register");
    if (lua_isnoneornil(L, fn_idx)) {
      static const Delegate<S> noop{std::function<S>([](auto&&...) {
        if constexpr (!std::is_void_v<typename std::function<S>::result_type>)
          return typename std::function<S>::result_type{};
      })};
      return noop;
    }
    LuaVm* vm = LuaVm::From(L);
    const void* self_id = self_idx ? lua_topointer(L, self_idx) : nullptr;
    std::weak_ptr<void>& slot = CacheSlot(vm, typeid(S), lua_topointer(L, fn_idx), self_id);
    if (auto hit = std::static_pointer_cast<typename Delegate<S>::Data>(slot.lock())) return Delegate<S>(hit);
    auto d = Delegate<S>::FromLua(vm->MakeCallback(L, fn_idx),
                                  self_idx ? vm->MakeTableRef(L, self_idx) : LuaTableRef());
    slot = d.data();
    return d;
  }

  template <class S>
  static std::string NameOf() {
    if (const Entry* e = Find(typeid(S))) return e->name;
    if (const meta::TypeInfo* t = meta::TypeOf<Delegate<S>>()) return t->name;
    return detail::DefaultDelegateName(static_cast<S*>(nullptr));
  }

 private:
  static std::weak_ptr<void>& CacheSlot(LuaVm* vm, std::type_index t, const void* fn, const void* self);
};

template <class S>
struct Traits<Delegate<S>> {
  using D = Delegate<S>;
  static const meta::TypeInfo* Type();
  static constexpr const char* word = "function";
  static bool Is(lua_State* L, int i) {
    const int t = lua_type(L, i);
    return t == LUA_TFUNCTION || t == LUA_TNIL || t == LUA_TNONE ||
           (meta::TypeOf<D>() && detail::BoxOf(L, i, meta::TypeOf<D>()));
  }
  static D Get(lua_State* L, int i) {
    const int t = lua_type(L, i);
    if (t == LUA_TNIL || t == LUA_TNONE) return D();
    if (t == LUA_TFUNCTION) return DelegateFactory::CreateDelegate<S>(L, i);
    auto* b = meta::TypeOf<D>() ? detail::BoxOf(L, i, meta::TypeOf<D>()) : nullptr;
    if (!b) detail::ThrowType(L, i, "function");
    return D(std::static_pointer_cast<typename D::Data>(b->owner));
  }
  static void Push(lua_State* L, const D& d) {
    if (!d.data()) return lua_pushnil(L);
    detail::PushShared(L, d.data(), d.data().get(), Type());
  }
  static int Score(const Value& v) {
    return v.is<LuaCallback>() || v.is_nil() ? 1 : (v.is<HostObject>() && v.get_if<HostObject>()->type == Type()) ? 2 : 0;
  }
  static D From(const Value& v) {
    if (v.is_nil()) return D();
    if (auto* c = v.get_if<LuaCallback>()) return D::FromLua(*c, LuaTableRef());
    if (auto* h = v.get_if<HostObject>(); h && h->type == Type())
      return D(std::static_pointer_cast<typename D::Data>(h->ptr));
    throw std::runtime_error("function expected");
  }
  static Value To(const D& d) {
    if (!d.data()) return Value();
    return Value(HostObject::Of(d.data(), Type()));
  }
};

// Declares the delegate type (once) under `name`; every VM gets a class for its handles.
const meta::TypeInfo* DeclareDelegateType(std::type_index cpp, const std::string& name);

template <class S>
const meta::TypeInfo* Traits<Delegate<S>>::Type() {
  if (auto* t = meta::TypeOf<D>()) return t;
  return DeclareDelegateType(typeid(D), DelegateFactory::NameOf<S>());
}

// Module constructor: `Name(fn [, self])` -> delegate made through the delegate table. A second
// constructor of a signature that already has its name passes nameTheType false.
template <class S>
void DelegateCtor(Registry& r, const std::string& name, bool nameTheType = true) {
  const std::string full = r.ModulePath().empty() ? name : r.ModulePath() + "." + name;
  if (nameTheType) DeclareDelegateType(typeid(Delegate<S>), full);
  r.NoteDelegateCtor(name);
  r.ManualFunctionAt(name, [](ManualCall& c) {
    lua_State* L = c.L;
    if (lua_type(L, 1) != LUA_TFUNCTION && !lua_isnoneornil(L, 1)) throw ArgError(1, "function expected");
    const bool has_self = lua_gettop(L) >= 2 && !lua_isnil(L, 2);
    if (has_self && lua_type(L, 2) != LUA_TTABLE) throw ArgError(2, "table expected");
    c.Out(DelegateFactory::CreateDelegate<S>(L, 1, has_self ? 2 : 0));
  });
}

}  // namespace engine::lua
