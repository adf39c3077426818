#pragma once
// Declaring host classes for scripts. Each class's script-facing members are declared once, in a
// `<class>_lua.cpp` beside the class; the same declaration fills the run-time type registry.
//
//   void RegisterZipHelperLua(lua::Registry& r) {
//     r.Class<ZipHelper>("ZipHelper").Base<Component>()
//         .Overloads("ZipFile", &ZipHelper::ZipFolder, &ZipHelper::ZipOne, &ZipHelper::ZipOneLevel)
//         .Method("DoUnzip", &ZipHelper::DoUnzip)
//         .Property("busy", &ZipHelper::busy);
//   }
//
// Forms: a member function or a callable whose first parameter is the class (T&, const T&, T*)
// is an instance form (Lua arity counts self); any other callable, or one wrapped in
// lua::Static(...), is a static form. Several forms under one name are chosen by argument count,
// then by the first declared form whose exact type checks all pass.

#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/lua/convert.h"
#include "engine/lua/forms.h"
#include "engine/lua/signature.h"

namespace engine::lua {

class Registry;

// Marks T a component that scene files and scripts add by type name (when it can be made).
template <class T>
void MakeAddable(meta::TypeInfo& t) {
  if (!t.is_component) t.is_component = true;
  if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
    if (!t.add_component)
      t.add_component = [](Object* o) -> Object* {
        auto* so = dynamic_cast<SceneObject*>(o);
        return so ? so->AddComponent<T>() : nullptr;
      };
  }
}

// --- manual functions ---------------------------------------------------------------------------
// A hand-written member with its own argument handling. Each runs with a context of its own
// (nested calls through scripts cannot disturb an outer call).
class ManualCall {
 public:
  ManualCall(lua_State* L, const meta::TypeInfo* type, const std::string& name, bool is_static)
      : L(L), type(type), name(name), isStatic(is_static) {}
  lua_State* const L;
  const meta::TypeInfo* const type;
  const std::string& name;
  const bool isStatic;
  int ret = 0;

  int ArgsCount() const { return lua_gettop(L); }
  // Failures: throw ArgError(pos, detail) for a bad argument, ScriptError(text) for a text the
  // script sees as it stands; TypeError throws "<expected> expected, got <type>" for pos.
  [[noreturn]] void TypeError(int pos, const char* expected) const { detail::ThrowType(L, pos, expected); }
  // Host object at pos (negative: from the top), null when not one or destroyed.
  Value Vobject(int pos) const;
  Object* VengineObject(int pos) const;
  std::string Vstring(int pos, bool* is_null = nullptr) const;  // nil: null; number: text
  std::string Vtext(int pos) const;  // any value as the script's tostring gives it
  bool Vbool(int pos) const;
  int Vint(int pos) const;
  float Vfloat(int pos) const;
  LuaCallback Vfunction(int pos) const;
  template <class T>
  T* Self() const {
    if (isStatic) return nullptr;
    auto* b = detail::BoxOf(L, 1, meta::TypeOf<T>());
    return b ? detail::CastBox<T>(*b) : nullptr;
  }
  template <class V>
  void Out(const V& v) {
    TraitsOf<V>::Push(L, v);
    ret = 1;
  }
  // Lua arguments from pos to the top, with typed arguments {tag, value}.
  ValueList LuaToParams(int pos) const;
};
using ManualFunction = std::function<void(ManualCall&)>;

// The argument forms a manual member accepts, each a list of checks of its Lua arguments after
// self (`lua::Arg<int>`, or a function of its own). When given, a call that fits none fails with
// "invalid arguments to method: " + the class + "." + the name, as generated members do.
using ArgCheck = bool (*)(lua_State*, int);
using ManualForms = std::vector<std::vector<ArgCheck>>;
template <class T>
inline constexpr ArgCheck Arg = &TraitsOf<T>::Is;

// Typed-argument conversion of one Lua value (used by the reflection table).
Value LuaToParam(lua_State* L, int idx);

// The type whose class table is at idx, or null.
const meta::TypeInfo* ClassTableType(lua_State* L, int idx);

// --- builders -------------------------------------------------------------------------------------
class ClassBase : NoCopy {
 public:
  ClassBase(Registry& r, std::type_index cpp, std::string name, bool reopen);
  ~ClassBase();

  meta::TypeInfo& type() { return *ti_; }
  bool declaring() const { return !ti_->sealed; }
  bool has_vm() const;

 protected:
  void SetBase(const meta::TypeInfo* base, void* (*to_base)(void*));
  void AddForms(const std::string& name, std::vector<LuaForm> forms, std::vector<meta::Overload> metas,
                bool is_static);
  void AddCtorForms(std::vector<LuaForm> forms, std::vector<meta::Overload> metas);
  void AddMember(LuaMember m, bool is_static, meta::Member meta);
  void AddConst(const std::string& name, double v);
  void AddManual(const std::string& name, ManualFunction f, bool is_static, ManualForms forms = {});
  void AddManualVar(const std::string& name, ManualFunction get, ManualFunction set, bool is_static);

  Registry& r_;
  meta::TypeInfo* ti_;
  bool reopen_;
  struct Pending;
  std::unique_ptr<Pending> p_;
};

template <class T>
class ClassBuilder : public ClassBase {
 public:
  ClassBuilder(Registry& r, std::string name, bool reopen = false)
      : ClassBase(r, typeid(T), std::move(name), reopen) {
    // Filled by whichever declaration comes first, reopenings aside; written only while unset,
    // so declaring again in another state changes nothing another thread may be reading.
    if (!reopen) {
      auto& t = type();
      if constexpr (std::is_base_of_v<Object, T>) {
        if (!t.from_object) {
          t.is_object = true;
          t.from_object = &detail::FromObjectPtr<T>;
          t.is_instance = [](const Object* o) { return dynamic_cast<const T*>(o) != nullptr; };
        }
      }
      if constexpr (!std::is_base_of_v<Object, T> && std::equality_comparable<T>) {
        if (!t.equals)
          t.equals = [](const void* a, const void* b) {
            return *static_cast<const T*>(a) == *static_cast<const T*>(b);
          };
      }
      if constexpr (std::is_base_of_v<Component, T>) MakeAddable<T>(t);
    }
  }

  template <class B>
  ClassBuilder& Base() {
    static_assert(std::is_base_of_v<B, T>);
    SetBase(&meta::Registry::Get().Reserve(typeid(B)),
            [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); });
    return *this;
  }

  // Constructor T(A...): the object is a shared host object.
  template <class... A>
  ClassBuilder& Ctor() {
    return CtorWith(detail::CtorFn<T, A...>{});
  }
  // Constructor through factories (one per form), e.g. for engine objects owned by a scene.
  template <class... F>
  ClassBuilder& CtorWith(F... fs) {
    std::vector<LuaForm> forms;
    std::vector<meta::Overload> metas;
    (AddForm<StaticFn<F>>(forms, metas, Static(fs)), ...);
    AddCtorForms(std::move(forms), std::move(metas));
    return *this;
  }

  template <class F>
  ClassBuilder& Method(const std::string& name, F f) {
    return Overloads(name, f);
  }
  template <class... F>
  ClassBuilder& Overloads(const std::string& name, F... fs) {
    std::vector<LuaForm> forms;
    std::vector<meta::Overload> metas;
    (AddForm<F>(forms, metas, fs), ...);
    bool all_static = true;
    for (auto& f : forms) all_static = all_static && f.is_static;
    AddForms(name, std::move(forms), std::move(metas), all_static);
    return *this;
  }

  // Field: read and write (a const member or `read_only` makes it read-only).
  template <class M>
  ClassBuilder& Field(const std::string& name, M T::*field, bool read_only = false) {
    if (read_only || std::is_const_v<M>) return Prop(name, field, nullptr, true);
    return Prop(name, field, field, true);
  }
  // Property: a getter (member function, data member or callable over T) and optional setter.
  template <class G>
  ClassBuilder& Property(const std::string& name, G getter) {
    return Prop(name, getter, nullptr, false);
  }
  template <class G, class S>
  ClassBuilder& Property(const std::string& name, G getter, S setter) {
    return Prop(name, getter, setter, false);
  }
  // Static variable over a global or static member.
  template <class V>
  ClassBuilder& StaticField(const std::string& name, V* var, bool read_only = false) {
    return StaticVar(name, [var]() -> V& { return *var; },
                     read_only ? std::function<void(V)>() : std::function<void(V)>([var](V v) { *var = std::move(v); }));
  }
  template <class G>
  ClassBuilder& StaticProperty(const std::string& name, G getter) {
    using R = std::remove_cvref_t<decltype(getter())>;
    return StaticVar<R>(name, getter, std::function<void(R)>());
  }
  template <class G, class S>
  ClassBuilder& StaticProperty(const std::string& name, G getter, S setter) {
    using R = std::remove_cvref_t<decltype(getter())>;
    return StaticVar<R>(name, getter, std::function<void(R)>(setter));
  }
  ClassBuilder& Const(const std::string& name, double v) {
    AddConst(name, v);
    return *this;
  }
  // Runs `f(meta::TypeInfo&)` on the type record (component flags etc.). It runs for every
  // declaration but reopenings (an earlier one may have left it out), so `f` must only fill in
  // what is unset.
  template <class F>
  ClassBuilder& With(F f) {
    if (!reopen_) f(type());
    return *this;
  }
  ClassBuilder& Manual(const std::string& name, ManualFunction f, bool is_static = false, ManualForms forms = {}) {
    AddManual(name, std::move(f), is_static, std::move(forms));
    return *this;
  }
  ClassBuilder& ManualVar(const std::string& name, ManualFunction get, ManualFunction set,
                          bool is_static = false) {
    AddManualVar(name, std::move(get), std::move(set), is_static);
    return *this;
  }

 private:
  template <class F, class In>
  void AddForm(std::vector<LuaForm>& forms, std::vector<meta::Overload>& metas, In in) {
    using FO = detail::FormOf<T, F>;
    auto fn = std::make_shared<std::decay_t<decltype(FO::Unwrap(in))>>(FO::Unwrap(in));
    forms.push_back(FO::M::Lua(fn));
    metas.push_back(FO::M::Meta(fn));  // kept by the record when it lacks this member
  }

  template <class G, class S>
  ClassBuilder& Prop(const std::string& name, G g, S s, bool is_field) {
    using GT = detail::Getter<T, G>;
    using R = typename GT::R;
    LuaMember m;
    m.name = name;
    m.owner = meta::TypeOf<T>();
    m.getter = std::make_shared<G>(g);
    m.get = [](lua_State* L, const LuaMember& mem, void* self) -> int {
      TraitsOf<R>::Push(L, GT::Get(*static_cast<G*>(mem.getter.get()), *static_cast<T*>(self)));
      return 1;
    };
    meta::Member mm;
    mm.name = name;
    mm.is_field = is_field;
    mm.type = meta::ParamType{typeid(std::remove_cvref_t<R>), TraitsOf<R>::word, &TraitsOf<R>::Score};
    mm.acc = std::make_shared<std::pair<G, S>>(g, s);
    mm.get = [](const meta::Member& mem, void* self) -> Value {
      auto& gs = *static_cast<std::pair<G, S>*>(mem.acc.get());
      return TraitsOf<R>::To(GT::Get(gs.first, *static_cast<T*>(self)));
    };
    if constexpr (!std::is_same_v<S, std::nullptr_t>) {
      using A = typename detail::SetterArg<T, S>::type;
      m.setter = std::make_shared<S>(s);
      m.set = [](lua_State* L, const LuaMember& mem, void* self, int idx) {
        detail::SetWith(*static_cast<S*>(mem.setter.get()), *static_cast<T*>(self),
                        detail::GetArg<A>(L, idx));
      };
      mm.set = [](const meta::Member& mem, void* self, const Value& v) {
        auto& gs = *static_cast<std::pair<G, S>*>(mem.acc.get());
        detail::SetWith(gs.second, *static_cast<T*>(self), TraitsOf<A>::From(v));
      };
    }
    AddMember(std::move(m), false, std::move(mm));
    return *this;
  }

  template <class V, class G>
  ClassBuilder& StaticVar(const std::string& name, G g, std::function<void(V)> s) {
    using Acc = std::pair<G, std::function<void(V)>>;
    auto acc = std::make_shared<Acc>(g, s);
    LuaMember m;
    m.name = name;
    m.owner = meta::TypeOf<T>();
    m.getter = acc;
    m.get = [](lua_State* L, const LuaMember& mem, void*) -> int {
      TraitsOf<V>::Push(L, static_cast<Acc*>(mem.getter.get())->first());
      return 1;
    };
    meta::Member mm;
    mm.name = name;
    mm.is_static = true;
    mm.type = meta::ParamType{typeid(V), TraitsOf<V>::word, &TraitsOf<V>::Score};
    mm.acc = acc;
    mm.get = [](const meta::Member& mem, void*) -> Value {
      return TraitsOf<V>::To(static_cast<Acc*>(mem.acc.get())->first());
    };
    if (s) {
      m.setter = acc;
      m.set = [](lua_State* L, const LuaMember& mem, void*, int idx) {
        static_cast<Acc*>(mem.setter.get())->second(detail::GetArg<V>(L, idx));
      };
      mm.set = [](const meta::Member& mem, void*, const Value& v) {
        static_cast<Acc*>(mem.acc.get())->second(TraitsOf<V>::From(v));
      };
    }
    AddMember(std::move(m), true, std::move(mm));
    return *this;
  }
};

class EnumBase : NoCopy {
 public:
  EnumBase(Registry& r, std::type_index cpp, std::string name);
  ~EnumBase();

 protected:
  void Add(const std::string& name, int64_t v);
  Registry& r_;
  meta::TypeInfo* ti_;
  std::vector<meta::EnumValue> values_;
};

template <class E>
class EnumBuilder : public EnumBase {
 public:
  EnumBuilder(Registry& r, std::string name) : EnumBase(r, typeid(E), std::move(name)) {}
  EnumBuilder& Value(const std::string& name, E v) {
    Add(name, static_cast<int64_t>(v));
    return *this;
  }
};

// The registration context of one VM (or of none: declarations then only fill the type
// registry, so scene loading and reflection work before any Lua state exists).
class Registry : NoCopy {
 public:
  explicit Registry(LuaVm* vm);
  ~Registry();

  LuaVm* vm() const { return vm_; }
  lua_State* L() const;

  // Modules nest; "" is the global table. A pre-module reuses an existing table.
  void BeginModule(const std::string& name);
  void BeginPreModule(const std::string& dotted);
  void EndModule();
  template <class F>
  Registry& Module(const std::string& name, F&& body) {
    BeginModule(name);
    body(*this);
    EndModule();
    return *this;
  }
  std::string ModulePath() const;  // dotted path of the current module ("" at the root)

  // Lookup group of the types declared from now on.
  void SetGroup(meta::Group g) { group_ = g; }
  meta::Group group() const { return group_; }

  template <class T>
  ClassBuilder<T> Class(const std::string& name) {
    return ClassBuilder<T>(*this, name);
  }
  // Adds members to a class registered earlier (manual bindings).
  template <class T>
  ClassBuilder<T> Reopen() {
    return ClassBuilder<T>(*this, std::string(), true);
  }
  template <class E>
  EnumBuilder<E> Enum(const std::string& name) {
    return EnumBuilder<E>(*this, name);
  }

  // A plain function of the current module.
  template <class F>
  Registry& Function(const std::string& name, F f) {
    using M = detail::FormMaker<void, F, true>;
    AddModuleFunction(name, M::Lua(std::make_shared<F>(f)));
    return *this;
  }
  void ManualFunctionAt(const std::string& name, ManualFunction f);
  // Records `name` of the current module as a delegate constructor in the VM's export record.
  void NoteDelegateCtor(const std::string& name);

  // A class opened on first `require` of `full_name` (or first push of its type).
  template <class T>
  Registry& Preload(const std::string& full_name, std::function<void(Registry&)> opener) {
    AddPreload(full_name, typeid(T), std::move(opener));
    return *this;
  }

  // Internal: used by builders.
  void AddModuleFunction(const std::string& name, LuaForm form);
  void AddPreload(const std::string& full_name, std::type_index cpp, std::function<void(Registry&)> opener);
  size_t manual_count() const;
  void PushCurrentModule();  // the current module table (the global table at the root)

 private:
  // module[name] = closure of fn over the light userdata `up`.
  void SetModuleClosure(const std::string& name, lua_CFunction fn, void* up);
  LuaVm* vm_;
  std::vector<std::string> modules_;
  int base_top_ = 0;
  meta::Group group_ = meta::Group::app;
};

}  // namespace engine::lua
