#pragma once
// A screen-space canvas with a button at the screen's centre, and a Lua state with the export
// list; `btn` and `img` are the button and its image in the scripts.

#include <gtest/gtest.h>

#include <string>

#include "engine/lua/vm.h"
#include "engine/ui/controls.h"
#include "exports/lua_binder.h"
#include "tests/engine/ui/ui_fixture.h"

namespace presentation::testing {

class PresentationLua : public ::testing::Test {
 protected:
  PresentationLua() {
    exports::Install();
    engine::lua::GetExportHook()(vm);
    button = f.Box("button", {640, 360})->AddComponent<engine::ui::Button>();
    vm.SetGlobal("btn", engine::lua::Value(button));
    vm.SetGlobal("img", engine::lua::Value(button->sceneObject()->GetComponent<engine::ui::Image>()));
  }
  std::string Eval(const std::string& expr) {
    auto res = vm.DoString("return tostring(" + expr + ")");
    return *res.at(0).get_if<std::string>();
  }
  engine::ui::testing::UiFixture f;
  engine::ui::Button* button;
  engine::lua::LuaVm vm;

  // A Lua function made from `code` (an expression).
  engine::lua::LuaCallback Function(const std::string& code) {
    auto res = vm.DoString("return " + code);
    return *res.at(0).get_if<engine::lua::LuaCallback>();
  }
};

}  // namespace presentation::testing
