// The modules of the export list beyond the root, engine and own ones, driven from Lua in a
// state the export hook filled: the class library's collections and callback types.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "engine/core/async_operation.h"
#include "engine/core/lua/collections.h"
#include "engine/core/test_runtime.h"
#include "engine/lua/delegate.h"
#include "engine/lua/vm.h"
#include "engine/res/assets.h"
#include "exports/lua_binder.h"
#include "tests/exports/lua_eval.h"
#include "framework/core/notification.h"

namespace {

namespace lua = engine::lua;
using lua::LuaError;
using lua::Value;
using testing::HasSubstr;

class ModulesTest : public testing::Test {
 protected:
  ModulesTest() {
    exports::Install();
    lua::GetExportHook()(vm);
  }
  std::string Eval(const std::string& expr) { return exports_test::Eval(vm, expr); }
  std::string Error(const std::string& code) { return exports_test::Error(vm, code); }
  // The delegate a Lua expression makes.
  template <class S>
  lua::Delegate<S> Make(const std::string& expr) {
    auto res = vm.DoString("return " + expr);
    return lua::Traits<lua::Delegate<S>>::From(res.at(0));
  }
  engine::TestRuntime rt;
  lua::LuaVm vm;
};

TEST_F(ModulesTest, HashtableKeysCompareByValue) {
  vm.DoString("h = Core.Collections.Hashtable.New(); h:Add(1, 'one'); h:Add('k', true); h:set_Item(1.0, 'uno')");
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"h.Count", "2"},
      {"h:get_Item(1)", "uno"},        // 1 and 1.0 are one key
      {"h:get_Item('k')", "true"},
      {"h:get_Item('missing')", "nil"},
      {"h:ContainsKey('k')", "true"},
      {"h:ContainsValue('uno')", "true"},
      {"h.Keys[1] .. '|' .. h.Keys[2]", "1|k"},  // in the order added
  };
  for (auto& c : cases) EXPECT_EQ(Eval(c.expr), c.want) << c.expr;
  EXPECT_THAT(Error("h:Add('k', 1)"), HasSubstr("An item with the same key has already been added."));
  EXPECT_THAT(Error("h:Add(nil, 1)"), HasSubstr("Key cannot be null."));
  EXPECT_THAT(Error("h:Add({}, 1)"), HasSubstr("key must be a number, text, boolean or host object"));
  vm.DoString("h:Remove('k'); h:Remove('never')");
  EXPECT_EQ(Eval("h.Count"), "1");
}

TEST_F(ModulesTest, ListOfTextsKeepsOrderAndChecksIndices) {
  vm.DoString(
      "l = Core.Collections.Generic.List_string.New(); l:Add('a'); l:Add('c'); l:Insert(1, 'b');"
      "removed = l:Remove('zz')");
  EXPECT_EQ(Eval("l.Count .. l:get_Item(0) .. l:get_Item(1) .. l:get_Item(2)"), "3abc");
  EXPECT_EQ(Eval("l:IndexOf('c') .. '|' .. l:IndexOf('x') .. '|' .. tostring(removed)"), "2|-1|false");
  EXPECT_THAT(Error("l:get_Item(3)"), HasSubstr("index out of range"));
  EXPECT_THAT(Error("l:Insert(-1, 'x')"), HasSubstr("index out of range"));
  EXPECT_EQ(Eval("table.concat(l:ToArray(), ',')"), "a,b,c");
}

TEST_F(ModulesTest, ClassLibraryCallbacksMadeInLuaRunFromTheHost) {
  EXPECT_EQ(Make<uint16_t()>("Core.Func_ushort(function() return 65535 end)")(), 65535);
  EXPECT_EQ(Make<uint16_t(std::string)>("Core.Func_string_ushort(function(s) return #s end)")("abcd"), 4);
  EXPECT_EQ(Make<uint16_t(lua::LuaBytes)>("Core.Func_LuaBytes_ushort(function(b) return b:byte(2) end)")(
                lua::LuaBytes(std::vector<uint8_t>{1, 200})),
            200);
  auto list = std::make_shared<engine::core_lua::StringList>();
  list->items = {"x", "y", "z"};
  EXPECT_EQ((Make<uint16_t(std::shared_ptr<engine::core_lua::StringList>)>(
                "Core.Func_Collections_Generic_List_string_ushort(function(l) return l.Count end)")(list)),
            3);
  // Text entries only: the number value becomes its text, the table value is left out.
  auto map = Make<std::map<std::string, std::string>()>(
      "Core.Func_Collections_Generic_Dictionary_string_string(function() return {a = 'x', n = 2, t = {}} end)")();
  EXPECT_EQ(map, (std::map<std::string, std::string>{{"a", "x"}, {"n", "2"}}));

  vm.DoString("seen = {}");
  Make<void(framework::NotiData)>("Core.Action_Skelvarn_NotiData(function(d) seen.note = d.evName end)")(
      framework::NotiData("ev", Value(3)));
  auto op = std::make_shared<engine::AsyncOperation>();
  Make<void(std::shared_ptr<engine::AsyncOperation>)>(
      "Core.Action_Engine_AsyncOperation(function(o) seen.op = tostring(o ~= nil) end)")(op);
  Make<void(engine::res::Font*)>("Core.Action_Engine_Font(function(f) seen.font = tostring(f) end)")(nullptr);
  EXPECT_EQ(Eval("seen.note .. '|' .. seen.op .. '|' .. seen.font"), "ev|true|nil");
}

TEST_F(ModulesTest, NumericCallbackResultsAreChecked) {
  auto tooWide = Make<uint16_t()>("Core.Func_ushort(function() return 70000 end)");
  EXPECT_THROW(tooWide(), LuaError);
  auto text = Make<uint16_t(std::string)>("Core.Func_string_ushort(function() return 'many' end)");
  EXPECT_THROW(text("x"), LuaError);
}

}  // namespace
