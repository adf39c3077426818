#pragma once
// The one boundary between host code and a Lua C function. Every binding thunk and manual member
// runs its body through Guarded: a host exception is caught, its text copied out, and the Lua
// error is raised only after the body's C++ frames (and whatever they held) are gone.
//
// Host code signals a failure by throwing:
//   ArgError(pos, detail)   a bad argument at Lua position `pos`
//   DeadObjectError         a destroyed object used as self or indexed
//   ScriptError(text)       a failure whose text reaches the script as it stands
//   any std::exception      a host failure; the thunk decides how it reads
// Errors raised by Lua itself inside the body (a nested call) pass through untouched.

#include <stdexcept>
#include <string>
#include <utility>

#include "engine/lua/convert.h"

namespace engine::lua {

namespace detail {

// What a caught exception was; `arg` is the argument position of an ArgError.
struct Fault {
  enum Kind { Arg, Dead, Host } kind;
  int arg;
  const std::string& text;  // ArgError's detail, otherwise what()
};

// How a fault is raised: `text` as a plain error, or as an argument error on `arg` when arg > 0
// (Lua then names the function and the position).
struct Raise {
  std::string text;
  int arg = 0;
};

// Plain errors by default: the exception's text.
struct PlainFaults {
  Raise operator()(const Fault& f) const { return {f.text, 0}; }
};

// Hand-written members: argument errors name their position; another host failure reads as an
// argument error on argument 1.
struct ManualFaults {
  Raise operator()(const Fault& f) const { return {f.text, f.kind == Fault::Arg ? f.arg : 1}; }
};

// Moves the text onto the Lua stack, frees the host copy and raises. Never returns.
[[noreturn]] void RaiseNow(lua_State* L, Raise& r);

template <class Body, class Describe = PlainFaults>
int Guarded(lua_State* L, Body&& body, Describe&& describe = {}) {
  Raise r;
  try {
    return std::forward<Body>(body)();
  } catch (const ScriptError& e) {
    r.text = e.what();
  } catch (const ArgError& e) {
    r = describe(Fault{Fault::Arg, e.index(), e.detail()});
  } catch (const DeadObjectError& e) {
    const std::string what = e.what();
    r = describe(Fault{Fault::Dead, 0, what});
  } catch (const std::exception& e) {
    const std::string what = e.what();
    r = describe(Fault{Fault::Host, 0, what});
  }
  RaiseNow(L, r);
}

}  // namespace detail
}  // namespace engine::lua
