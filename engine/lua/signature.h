#pragma once
// What a bound callable looks like: result, parameters, whether it is a member or takes the class
// first (an instance form), and the Static marker.

#include <tuple>
#include <type_traits>

namespace engine::lua {

// --- callable signatures ---------------------------------------------------------------------
template <class F>
struct Sig;
template <class R, class... A>
struct Sig<R (*)(A...)> {
  using Ret = R;
  using Args = std::tuple<A...>;
  static constexpr bool member = false;
};
template <class R, class... A>
struct Sig<R (*)(A...) noexcept> : Sig<R (*)(A...)> {};
template <class R, class C, class... A>
struct Sig<R (C::*)(A...)> {
  using Ret = R;
  using Args = std::tuple<A...>;
  using Class = C;
  static constexpr bool member = true;
};
template <class R, class C, class... A>
struct Sig<R (C::*)(A...) const> : Sig<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Sig<R (C::*)(A...) noexcept> : Sig<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Sig<R (C::*)(A...) const noexcept> : Sig<R (C::*)(A...)> {};
namespace detail {
template <class F>
struct CallSig {  // closure types
  using Op = decltype(&F::operator());
  using S = Sig<Op>;
  using Ret = typename S::Ret;
  using Args = typename S::Args;
  static constexpr bool member = false;
};
template <class R, class... A>
struct CallSig<R (*)(A...)> : Sig<R (*)(A...)> {};
template <class R, class... A>
struct CallSig<R (*)(A...) noexcept> : Sig<R (*)(A...)> {};
template <class F>
  requires std::is_member_function_pointer_v<F>
struct CallSig<F> : Sig<F> {};

template <class Tuple>
struct First {
  using type = void;
};
template <class A0, class... A>
struct First<std::tuple<A0, A...>> {
  using type = A0;
};

template <class T, class P>
constexpr bool IsSelfParam = std::is_same_v<std::remove_cvref_t<std::remove_pointer_t<std::remove_cvref_t<P>>>, T> &&
                             (std::is_reference_v<P> || std::is_pointer_v<P>);
}  // namespace detail

// Marks a callable as a static form even when its first parameter is the class.
template <class F>
struct StaticFn {
  F f;
};
template <class F>
StaticFn<F> Static(F f) {
  return {f};
}

}  // namespace engine::lua
