#pragma once
// Reading a Lua state from the export tests: an expression's text form, and the message a
// chunk fails with (a test failure when it does not fail).

#include <gtest/gtest.h>

#include <string>

#include "engine/lua/vm.h"

namespace exports_test {

inline std::string Eval(engine::lua::LuaVm& vm, const std::string& expr) {
  auto res = vm.DoString("return tostring(" + expr + ")");
  return *res.at(0).get_if<std::string>();
}

inline std::string Error(engine::lua::LuaVm& vm, const std::string& code) {
  try {
    vm.DoString(code);
  } catch (const engine::lua::LuaError& e) {
    return e.message();
  }
  ADD_FAILURE() << "no error from: " << code;
  return {};
}

}  // namespace exports_test
