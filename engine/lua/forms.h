/*
 * Turns C++ callables into type-erased records that Lua and the reflection layer can call through
 * plain function pointers. FormMaker deduces a callable's signature at compile time, decides
 * whether it needs an object, and produces a LuaForm that works on the Lua stack and a
 * meta::Overload that works on Values. Both keep the callable behind a shared void pointer, which
 * only the thunks made for the same type F may cast back. The remaining templates unwrap static
 * functions, build constructors and give data members, member functions and callables one way to
 * be read and written.
 */
#pragma once
// Bound forms: one callable turned into its Lua thunk and its Value-level overload, and the
// getters and setters of fields and properties.

#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/lua/convert.h"
#include "engine/lua/signature.h"

namespace engine::lua {

// --- bound forms -------------------------------------------------------------------------------
struct LuaForm {
  int arity = 0;  // Lua arguments, self included for instance forms
  bool is_static = false;
  // Holds the callable with its type erased. The check and invoke pointers must come from the
  // FormMaker of that same type, since invoke casts it back without a test.
  std::shared_ptr<void> fn;
  bool (*check)(lua_State*) = nullptr;
  int (*invoke)(lua_State*, const LuaForm&) = nullptr;
};

struct LuaMethod {
  std::string name;       // member name
  std::string full_name;  // "Module.Class.Name" for error texts
  bool is_ctor = false;
  std::vector<LuaForm> forms;
};

struct LuaMember {
  std::string name;
  const meta::TypeInfo* owner = nullptr;
  // Type-erased like LuaForm::fn, so get and set must be made for exactly the types stored here.
  std::shared_ptr<void> getter, setter;
  int (*get)(lua_State*, const LuaMember&, void* self) = nullptr;
  void (*set)(lua_State*, const LuaMember&, void* self, int idx) = nullptr;
};

namespace detail {

// Tells two failures apart: argument 1 holding no box for T is a type error, while a box that
// yields no pointer is reported as a dead object.
template <class T>
T* SelfOf(lua_State* L) {
  Box* b = BoxOf(L, 1, meta::TypeOf<T>());
  if (!b) ThrowType(L, 1, meta::TypeOf<T>() ? meta::TypeOf<T>()->name.c_str() : "object");
  T* p = CastBox<T>(*b);
  if (!p) throw DeadObjectError("");
  return p;
}

// Qualifiers and references are stripped to pick the traits, so a const std::string& parameter
// uses Traits<std::string>.
template <class P>
decltype(auto) GetArg(lua_State* L, int i) {
  using D = std::remove_cvref_t<P>;
  return Traits<D>::Get(L, i);
}

// Returns the number of Lua results, 0 for void and 1 otherwise. The result keeps its reference
// type, so a returned reference reaches Push without a copy made here.
template <class R, class Call>
int PushResult(lua_State* L, Call&& call) {
  if constexpr (std::is_void_v<R>) {
    call();
    return 0;
  } else {
    decltype(auto) r = call();
    TraitsOf<R>::Push(L, r);
    return 1;
  }
}

template <class Args, size_t... I>
bool CheckArgs([[maybe_unused]] lua_State* L, [[maybe_unused]] int base, std::index_sequence<I...>) {
  // Stops at the first mismatch; an empty parameter list passes.
  return (TraitsOf<std::tuple_element_t<I, Args>>::Is(L, base + static_cast<int>(I)) && ...);
}

// Value-level invocation of the same callable (reflection, scene values).
template <class Args, size_t... I>
std::vector<meta::ParamType> ParamTypes(std::index_sequence<I...>) {
  return {meta::ParamType{typeid(std::remove_cvref_t<std::tuple_element_t<I, Args>>),
                          TraitsOf<std::tuple_element_t<I, Args>>::word,
                          &TraitsOf<std::tuple_element_t<I, Args>>::Score}...};
}

// The Value counterpart of PushResult: a void call yields an empty Value.
template <class R, class Call>
Value ValueResult(Call&& call) {
  if constexpr (std::is_void_v<R>) {
    call();
    return Value();
  } else {
    decltype(auto) r = call();
    return TraitsOf<R>::To(r);
  }
}

// Builds the Lua and Value forms of one callable bound on class T.
template <class T, class F, bool ForceStatic = false>
struct FormMaker {
  using S = CallSig<F>;
  using R = typename S::Ret;
  using Args = typename S::Args;
  static constexpr size_t N = std::tuple_size_v<Args>;
  // ForceStatic switches off both ways of taking an object, so a function whose first parameter is
  // T keeps it as an ordinary argument.
  static constexpr bool kMember = S::member && !ForceStatic;
  // A free function whose first parameter accepts T acts as a method. For f(T&, int) N is 2, kOwn
  // is 1 and the Lua arity is 2. First<Args> is named even when N is 0, so it must be defined for
  // an empty tuple.
  static constexpr bool kSelfParam =
      !S::member && !ForceStatic && N > 0 && IsSelfParam<T, typename First<Args>::type>;
  static constexpr bool kInstance = kMember || kSelfParam;
  // Lua arguments after self.
  static constexpr size_t kOwn = kSelfParam ? N - 1 : N;

  template <size_t... I>
  static int InvokeLua([[maybe_unused]] lua_State* L, const LuaForm& form, std::index_sequence<I...>) {
    F& f = *static_cast<F*>(form.fn.get());
    if constexpr (kMember) {
      // Self is resolved before the other arguments are converted, so a bad object is reported
      // first.
      T* self = SelfOf<T>(L);
      return PushResult<R>(L, [&]() -> decltype(auto) {
        return (self->*f)(GetArg<std::tuple_element_t<I, Args>>(L, 2 + static_cast<int>(I))...);
      });
    } else if constexpr (kSelfParam) {
      T* self = SelfOf<T>(L);
      using P0 = typename First<Args>::type;
      return PushResult<R>(L, [&]() -> decltype(auto) {
        if constexpr (std::is_pointer_v<std::remove_cvref_t<P0>>)
          return f(self, GetArg<std::tuple_element_t<I + 1, Args>>(L, 2 + static_cast<int>(I))...);
        else
          return f(*self, GetArg<std::tuple_element_t<I + 1, Args>>(L, 2 + static_cast<int>(I))...);
      });
    } else {
      return PushResult<R>(L, [&]() -> decltype(auto) {
        // Without self the parameters start at slot 1.
        return f(GetArg<std::tuple_element_t<I, Args>>(L, 1 + static_cast<int>(I))...);
      });
    }
  }
  static int Invoke(lua_State* L, const LuaForm& form) {
    return InvokeLua(L, form, std::make_index_sequence<kOwn>{});
  }
  template <size_t... I>
  static bool CheckOwn([[maybe_unused]] lua_State* L, std::index_sequence<I...>) {
    // The offset skips self in the C++ tuple and the base skips it on the Lua stack. For f(T&,
    // int) tuple element 1 is tested against slot 2.
    constexpr size_t off = kSelfParam ? 1 : 0;
    constexpr int base = kInstance ? 2 : 1;
    return (TraitsOf<std::tuple_element_t<I + off, Args>>::Is(L, base + static_cast<int>(I)) && ...);
  }
  // Tests types, not the number of arguments; the count is carried by LuaForm::arity.
  static bool Check(lua_State* L) {
    if constexpr (kInstance) {
      if (!BoxOf(L, 1, meta::TypeOf<T>())) return false;
    }
    return CheckOwn(L, std::make_index_sequence<kOwn>{});
  }

  template <size_t... I>
  static Value InvokeValue(const meta::Overload& o, [[maybe_unused]] void* self_v, [[maybe_unused]] std::span<const Value> a,
                           std::index_sequence<I...>) {
    F& f = *static_cast<F*>(o.fn.get());
    constexpr size_t off = kSelfParam ? 1 : 0;
    // The count must match exactly, because the expansion below indexes the span without a bounds
    // test.
    if (a.size() != kOwn) throw std::runtime_error("wrong number of arguments");
    if constexpr (kInstance) {
      // A cast from void* adjusts nothing, so the caller must pass the address of the T itself,
      // not of a derived object whose T part lies elsewhere.
      T* self = static_cast<T*>(self_v);
      if (!self) throw std::runtime_error("object is nil or destroyed");
      return ValueResult<R>([&]() -> decltype(auto) {
        if constexpr (kMember)
          return (self->*f)(TraitsOf<std::tuple_element_t<I + off, Args>>::From(a[I])...);
        else if constexpr (std::is_pointer_v<std::remove_cvref_t<typename First<Args>::type>>)
          return f(self, TraitsOf<std::tuple_element_t<I + off, Args>>::From(a[I])...);
        else
          return f(*self, TraitsOf<std::tuple_element_t<I + off, Args>>::From(a[I])...);
      });
    } else {
      return ValueResult<R>([&]() -> decltype(auto) {
        return f(TraitsOf<std::tuple_element_t<I, Args>>::From(a[I])...);
      });
    }
  }
  static Value InvokeV(const meta::Overload& o, void* self, std::span<const Value> a) {
    return InvokeValue(o, self, a, std::make_index_sequence<kOwn>{});
  }

  template <size_t... I>
  static std::vector<meta::ParamType> Params(std::index_sequence<I...>) {
    // Self is left out of the described parameters, which matches the size InvokeValue demands.
    constexpr size_t off = kSelfParam ? 1 : 0;
    return {meta::ParamType{typeid(std::remove_cvref_t<std::tuple_element_t<I + off, Args>>),
                            TraitsOf<std::tuple_element_t<I + off, Args>>::word,
                            &TraitsOf<std::tuple_element_t<I + off, Args>>::Score}...};
  }

  // The pointer must own an F, the type Invoke casts it back to.
  static LuaForm Lua(std::shared_ptr<void> fn) {
    LuaForm form;
    form.arity = static_cast<int>(kOwn) + (kInstance ? 1 : 0);
    form.is_static = !kInstance;
    form.fn = std::move(fn);
    form.check = &Check;
    form.invoke = &Invoke;
    return form;
  }
  // Takes the same kind of pointer as Lua, so one stored callable can serve both forms.
  static meta::Overload Meta(std::shared_ptr<void> fn) {
    meta::Overload o;
    o.params = Params(std::make_index_sequence<kOwn>{});
    o.is_static = !kInstance;
    o.fn = std::move(fn);
    o.invoke = &InvokeV;
    return o;
  }
};

// Picks the maker and the bare callable to store; the specialization below does so for StaticFn
// wrappers.
template <class T, class F>
struct FormOf {
  using M = FormMaker<T, F, false>;
  static F Unwrap(F f) { return f; }
};
// The wrapper is removed and its meaning moves into ForceStatic, so F is the inner function type.
template <class T, class F>
struct FormOf<T, StaticFn<F>> {
  using M = FormMaker<T, F, true>;
  static F Unwrap(StaticFn<F> f) { return f.f; }
};

// Constructor forms: T(A...) boxed as a shared host object.
template <class T, class... A>
struct CtorFn {
  // Parameters are taken by their declared types and forwarded, so a by-value argument is moved
  // into the constructor rather than copied again.
  std::shared_ptr<T> operator()(A... a) const { return std::make_shared<T>(std::forward<A>(a)...); }
};

// Member getters/setters from a data member, a member function or a callable over T.
template <class T, class G>
struct Getter {
  // Reading a data member gives a reference into self, valid only as long as that object.
  static decltype(auto) Get(const G& g, T& self) {
    if constexpr (std::is_member_object_pointer_v<G>) return (self.*g);
    else if constexpr (std::is_member_function_pointer_v<G>) return (self.*g)();
    else return g(self);
  }
  using R = decltype(Get(std::declval<const G&>(), std::declval<T&>()));
};
template <class T, class S>
struct SetterArg {  // callables over (T&, value)
  using type = std::tuple_element_t<1, typename CallSig<S>::Args>;
};
// The pattern M C::* also matches member functions; the constraints split the two cases and keep
// the specializations from being ambiguous.
template <class T, class C, class M>
  requires(!std::is_function_v<M>)
struct SetterArg<T, M C::*> {
  using type = M;
};
template <class T, class C, class M>
  requires std::is_function_v<M>
struct SetterArg<T, M C::*> {
  using type = std::tuple_element_t<0, typename Sig<M C::*>::Args>;
};
// The value is forwarded, so an rvalue can be moved into the member or the setter.
template <class T, class S, class V>
void SetWith(const S& s, T& self, V&& v) {
  if constexpr (std::is_member_object_pointer_v<S>) self.*s = std::forward<V>(v);
  else if constexpr (std::is_member_function_pointer_v<S>) (self.*s)(std::forward<V>(v));
  else s(self, std::forward<V>(v));
}

}  // namespace detail

}  // namespace engine::lua
