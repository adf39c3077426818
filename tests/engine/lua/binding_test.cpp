#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/lua/bind.h"
#include "engine/lua/delegate.h"
#include "engine/lua/reflection.h"
#include "engine/lua/vm.h"
#include "tests/engine/lua/fixture.h"

namespace engine::lua {
namespace {

using testing::HasSubstr;

class BindingTest : public testing::Test {
 protected:
  BindingTest() : r(&vm) {
    test::RegisterFixture(r);
    RegisterReflection(r);
  }
  // Runs code expected to fail; returns the Lua error text.
  std::string Error(const std::string& code) {
    try {
      vm.DoString(code);
    } catch (const LuaError& e) {
      return e.message();
    }
    ADD_FAILURE() << "no error from: " << code;
    return {};
  }
  // Runs `return <expr>` and returns the first result as text (tostring).
  std::string Eval(const std::string& expr) {
    auto res = vm.DoString("return tostring(" + expr + ")");
    return res.at(0).get_if<std::string>() ? *res.at(0).get_if<std::string>() : "?";
  }
  LuaVm vm;
  Registry r;
};

TEST_F(BindingTest, MethodsFieldsPropertiesAndStatics) {
  test::Thing t;
  vm.SetGlobal("t", Value(&t));
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"t:Add(2, 3)", "5"},
      {"t.hp", "10"},
      {"t.level", "1"},
      {"Test.Thing.MaxHp", "100"},
      {"Test.Thing.Twice(21)", "42"},
      {"t:Self() == t and rawequal(t:Self(), t)", "true"},
      {"Test.Thing.count", "0"},
  };
  for (auto& c : cases) EXPECT_EQ(Eval(c.expr), c.want) << c.expr;

  vm.DoString("t.hp = 33; t.level = 7; Test.Thing.count = 4");
  EXPECT_EQ(t.hp, 33);
  EXPECT_EQ(t.level(), 7);
  EXPECT_EQ(test::Thing::count, 4);
  test::Thing::count = 0;
}

TEST_F(BindingTest, OverloadsChooseByCountThenDeclaredExactType) {
  test::Thing t;
  vm.SetGlobal("t", Value(&t));
  EXPECT_EQ(Eval("t:Pick(4)"), "4");          // (int) declared first
  EXPECT_EQ(Eval("t:Pick('x')"), "s:x");      // (string)
  EXPECT_EQ(Eval("t:Pick(nil)"), "s:");       // nil is a text, not a number
  EXPECT_EQ(Eval("t:Pick(2, 5)"), "10");      // (int, int)
  EXPECT_EQ(Eval("Test.Thing.Pick(t, 3)"), "3");
  // No form fits: the fixed texts, exactly.
  for (const char* code : {"t:Pick(true)", "t:Pick(1, 2, 3)", "t:Pick('a', 1)", "Test.Thing.Pick(1)"})
    EXPECT_EQ(Error(code), "invalid arguments to method: Test.Thing.Pick") << code;
  EXPECT_EQ(Error("Test.Point.New('a')"), "invalid arguments to ctor method: Test.Point.New");
  EXPECT_EQ(Error("Test.Point.New(1)"), "invalid arguments to ctor method: Test.Point.New");
  EXPECT_EQ(Error("Root.New('x')"), "invalid arguments to ctor method: Root.New");
}

TEST_F(BindingTest, SingleFormErrorsReadDifferentlyFromOverloadErrors) {
  test::Thing t;
  vm.SetGlobal("t", Value(&t));
  EXPECT_EQ(Error("t:Add(1)"), "wrong number of arguments to 'Test.Thing.Add' (3 expected, got 2)");
  EXPECT_EQ(Error("t:Add(1, 'x')"), "bad argument #3 to 'Test.Thing.Add' (number expected, got string)");
  EXPECT_EQ(Error("Test.Thing.Add({}, 1, 2)"), "bad argument #1 to 'Test.Thing.Add' (Test.Thing expected, got table)");
  EXPECT_EQ(Error("t.label = 'z'"), "member is read-only: Test.Thing.label");
  EXPECT_EQ(Error("t.nothing = 1"), "no such member: Test.Thing.nothing");
  EXPECT_EQ(Error("Test.Thing.MaxHp = 1"), "member is read-only: MaxHp");
  EXPECT_THAT(Error("t.hp = 'x'"), HasSubstr("number expected, got string"));
}

TEST_F(BindingTest, IntegerConversionRejectsNaNInfinityAndOutOfRange) {
  test::Thing t;
  vm.SetGlobal("t", Value(&t));
  EXPECT_EQ(Eval("t:Add(2.9, -1.9)"), "1");  // truncation toward zero
  for (const char* code : {"t:Add(0/0, 1)", "t:Add(1/0, 1)", "t:Add(2^31, 1)", "t:Add(-2^31 - 1, 1)"})
    EXPECT_THAT(Error(code), HasSubstr("number out of range for int")) << code;
  EXPECT_EQ(Eval("t:Add(2^31 - 1, 0)"), "2147483647");
  EXPECT_THAT(Error("t.small = 256"), HasSubstr("number out of range for byte"));
}

TEST_F(BindingTest, HostExceptionsBecomeLuaErrorsAndLeaveTheStackClean) {
  test::Thing t;
  vm.SetGlobal("t", Value(&t));
  EXPECT_EQ(Error("t:Fail()"), "host failure");
  EXPECT_EQ(Eval("select(2, pcall(t.Fail, t))"), "host failure");
  EXPECT_THAT(Error("return t.broken"), HasSubstr("getter failure"));
  EXPECT_EQ(lua_gettop(vm.L()), 0);
}

// Hand-written members fail through the same boundary: argument errors keep their position
// (counted from the top when negative) and the caller's line, script errors their text, and the
// stack stays balanced.
TEST_F(BindingTest, ManualMemberFailuresNameTheirArgument) {
  r.Reopen<test::Thing>()
      .Manual("Second", [](ManualCall& c) { throw ArgError(2, "second is wrong"); }, true)
      .Manual("Last", [](ManualCall& c) { c.Vint(-1); }, true)
      .Manual("Typed", [](ManualCall& c) { c.TypeError(3, "table"); }, true)
      .Manual("Plain", [](ManualCall& c) { throw ScriptError("Plain: bytes expected"); }, true)
      .Manual("Host", [](ManualCall& c) { throw std::runtime_error("host says no"); }, true);
  const struct {
    const char* code;
    const char* text;
  } cases[] = {
      {"Test.Thing.Second(1, 2)", "(string):1: bad argument #2 to 'Second' (second is wrong)"},
      {"Test.Thing.Last(1, 2, 'x')", "(string):1: bad argument #3 to 'Last' (number expected, got string)"},
      {"Test.Thing.Typed(1, 2, 3)", "(string):1: bad argument #3 to 'Typed' (table expected, got number)"},
      {"Test.Thing.Plain()", "Plain: bytes expected"},
      {"Test.Thing.Host()", "(string):1: bad argument #1 to 'Host' (host says no)"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(Error(c.code), c.text) << c.code;
    EXPECT_EQ(lua_gettop(vm.L()), 0) << c.code;
  }
}

TEST_F(BindingTest, MostDerivedClassBasesAndOneUserdataPerObject) {
  test::BigThing b;
  vm.SetGlobal("b", Value(&b));
  vm.SetGlobal("b2", Value(static_cast<Object*>(&b)));
  EXPECT_EQ(Eval("b:Add(1, 1)"), "2");  // inherited method
  EXPECT_EQ(Eval("b.big"), "true");
  EXPECT_EQ(Eval("b.hp"), "10");        // inherited field
  EXPECT_EQ(Eval("rawequal(b, b2)"), "true");
  EXPECT_EQ(Eval("getmetatable(b) == getmetatable(b2)"), "true");
  test::Thing plain;
  vm.SetGlobal("p", Value(&plain));
  EXPECT_EQ(Eval("p.big"), "nil");
  EXPECT_EQ(Eval("b == p"), "false");
  EXPECT_EQ(Eval("tostring(b)"), b.ToString());
}

TEST_F(BindingTest, DestroyedObjectIsNilAndItsVariablesRaise) {
  auto t = std::make_unique<test::Thing>();
  vm.SetGlobal("t", Value(t.get()));
  vm.DoString("held = t");
  t->Kill();
  // Pushed after destruction: nil.
  vm.SetGlobal("again", Value(t.get()));
  EXPECT_EQ(Eval("again"), "nil");
  // Held handle: equal to nil through the shared __eq, and its variables raise.
  EXPECT_EQ(Eval("getmetatable(held).__eq(held, nil)"), "true");
  EXPECT_EQ(Error("return held.hp"), "attempt to index hp on a nil value");
  EXPECT_EQ(Error("held.hp = 1"), "attempt to index hp on a nil value");
  EXPECT_EQ(Error("held:Add(1, 2)"), "attempt to index Add on a nil value");
  test::Thing other;
  vm.SetGlobal("other", Value(&other));
  EXPECT_EQ(Eval("getmetatable(other).__eq(other, nil)"), "false");
  EXPECT_EQ(Eval("getmetatable(held) == getmetatable(other) and getmetatable(held).__eq == getmetatable(other).__eq"),
            "true");
  // A destroyed object is null for a pointer parameter.
  EXPECT_EQ(Eval("other:IsNil(held)"), "true");
}

TEST_F(BindingTest, ValueClassesConstructorsAndEnums) {
  EXPECT_EQ(Eval("Test.Point.New(3, 4):Len2()"), "25");
  EXPECT_EQ(Eval("Test.Point.New().x"), "0");
  vm.DoString("p = Test.Point.New(1, 2); p.y = 5");
  EXPECT_EQ(Eval("p.y"), "5");
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"Test.Mode.On", "On"},
      {"Test.Mode.IntToEnum(7) == Test.Mode.Auto", "true"},
      {"rawequal(Test.Mode.IntToEnum(1), Test.Mode.On)", "true"},
      {"Test.Mode.On == Test.Mode.Off", "false"},
      {"Test.Mode.IntToEnum(5)", "5"},
      {"Test.Point.New(1, 2) == Test.Point.New(1, 2)", "true"},
      {"Test.Point.New(1, 2) == Test.Point.New(2, 1)", "false"},
  };
  for (auto& c : cases) EXPECT_EQ(Eval(c.expr), c.want) << c.expr;
  EXPECT_EQ(Error("Test.Mode.On = 3"), "member is read-only: On");
  test::Thing t;
  vm.SetGlobal("t", Value(&t));
  vm.DoString("t:SetMode(Test.Mode.Auto)");
  EXPECT_EQ(t.mode, test::Mode::Auto);
  EXPECT_EQ(Eval("t:GetMode() == Test.Mode.Auto"), "true");
  EXPECT_THAT(Error("t:SetMode(7)"), HasSubstr("Test.Mode expected, got number"));
}

TEST_F(BindingTest, CallbacksBytesAndTables) {
  test::Thing t;
  vm.SetGlobal("t", Value(&t));
  vm.DoString("t:SetCallback(function(a, b) return a .. b, #b end)");
  ASSERT_TRUE(t.callback.IsValid());
  auto res = t.callback.Call("x", LuaBytes(std::string("\0yz", 3).data(), 3));
  ASSERT_EQ(res.size(), 2u);
  EXPECT_EQ(*res[0].get_if<std::string>(), std::string("x\0yz", 4));
  EXPECT_EQ(*res[1].get_if<double>(), 3.0);
  vm.DoString("t:SetCallback(nil)");
  EXPECT_FALSE(t.callback.IsValid());
  EXPECT_TRUE(t.callback.Call(1).empty());  // a null handle is skipped

  // Binary-safe bytes both ways; a table comes back as the same table.
  EXPECT_EQ(Eval("#t:Echo('a\\0b')"), "3");
  EXPECT_EQ(Eval("(function() local x = {} return rawequal(t:Same(x), x) end)()"), "true");

  // A Lua error inside a callback reaches the host caller with its message.
  vm.DoString("t:SetCallback(function() error('boom', 0) end)");
  try {
    t.callback.Call();
    FAIL();
  } catch (const LuaError& e) {
    EXPECT_THAT(e.what(), HasSubstr("boom"));
  }
  // Lua -> host -> Lua -> error keeps the message.
  EXPECT_THAT(Error("t:RunCallback()"), HasSubstr("boom"));
}

// A binding called from a script routine reads its arguments from, and pushes its results to,
// the routine's own stack, not the main one.
TEST_F(BindingTest, HandlesAndValuesCrossTheStackOfTheRoutineThatCalls) {
  test::Thing t;
  vm.SetGlobal("t", Value(&t));
  vm.DoString(R"(
    start(function()
      local mine = {}
      local pad1, pad2 = 'a', 'b'  -- the main stack and the routine's differ in height
      t:SetCallback(function() return 'from routine' end)
      same = rawequal(t:Same(mine), mine)
      echoed = t:Echo('x\0y')
    end)
  )");
  vm.Update(0.f, 0.f);
  ASSERT_TRUE(t.callback.IsValid());
  auto res = t.callback.Call();
  ASSERT_EQ(res.size(), 1u);
  EXPECT_EQ(*res[0].get_if<std::string>(), "from routine");
  EXPECT_EQ(Eval("same"), "true");
  EXPECT_EQ(Eval("#echoed"), "3");
}

TEST_F(BindingTest, CloseDuringACallIsDeferredAndHandlesBecomeInert) {
  test::Thing t;
  vm.SetGlobal("t", Value(&t));
  vm.SetGlobal("closer", Value(&t));
  t.on_close = [this] { vm.Close(); };
  vm.DoString("t:SetCallback(function() return 1 end); t:CloseVm(); x = 1");
  EXPECT_FALSE(vm.IsOpen());
  EXPECT_FALSE(t.callback.IsValid());
  EXPECT_TRUE(t.callback.Call().empty());
  EXPECT_THROW(vm.DoString("return 1"), LuaError);
}

TEST_F(BindingTest, DelegatesFromLuaFunctions) {
  DelegateFactory::Clear();
  DelegateFactory::Register<void(int)>("Action_int");
  DelegateFactory::Register<int(int, int)>("Comparison_int");
  test::Thing t;
  vm.SetGlobal("t", Value(&t));
  r.BeginModule("Sys");
  DelegateCtor<void(int)>(r, "Action_int");
  DelegateCtor<int(int, int)>(r, "Comparison_int");
  DelegateCtor<void(bool)>(r, "Action_bool");
  r.EndModule();

  // Nil gives a delegate that does nothing; the same function gives the same delegate.
  vm.DoString("noop = Sys.Action_int(nil); f = function(v) seen = v end");
  vm.DoString("a = Sys.Action_int(f); b = Sys.Action_int(f)");
  EXPECT_EQ(Eval("rawequal(a, b)"), "true");
  vm.DoString("t:SetAction(noop)");
  t.action(3);
  EXPECT_EQ(Eval("seen"), "nil");
  vm.DoString("t:SetAction(f)");  // a function for a delegate parameter
  t.action(9);
  EXPECT_EQ(Eval("seen"), "9");
  vm.DoString("t:SetAction(a)");
  EXPECT_EQ(t.action.data(), t.action.data());
  auto from_a = t.action;
  vm.DoString("t:SetAction(f)");
  EXPECT_TRUE(from_a == t.action);  // cached per (type, function, self)

  // A self table is passed first and is part of the cache key.
  vm.DoString("obj = {n = 0}; function obj.Add(self, v) self.n = self.n + v end");
  vm.DoString("c1 = Sys.Action_int(obj.Add, obj); c2 = Sys.Action_int(obj.Add, {n = 0})");
  EXPECT_EQ(Eval("rawequal(c1, c2)"), "false");
  vm.DoString("t:SetAction(c1)");
  t.action(5);
  EXPECT_EQ(Eval("obj.n"), "5");

  // Results are converted and checked.
  vm.DoString("t:SetCompare(Sys.Comparison_int(function(a, b) return a - b end))");
  EXPECT_EQ(t.compare(7, 2), 5);
  vm.DoString("t:SetCompare(function() return 'no' end)");
  EXPECT_THROW(t.compare(1, 1), LuaError);

  // A type missing from the delegate table.
  EXPECT_THAT(Error("Sys.Action_bool(function() end)"), HasSubstr("(Delegate Sys.Action_bool not register)"));
  EXPECT_THAT(Error("Sys.Action_int(1)"), HasSubstr("function expected"));

  // Removing by function gives the shortened delegate.
  vm.DoString("t:SetAction(f)");
  Delegate<void(int)> both = t.action.Combined(Delegate<void(int)>([](int) {}));
  EXPECT_EQ(both.size(), 2u);
  LuaCallback fcb = vm.GetFunction("f");
  EXPECT_EQ(both.Removed(fcb).size(), 1u);
  EXPECT_EQ(both.Removed(LuaCallback()).size(), 2u);
  EXPECT_EQ(both.Removed(t.action).size(), 1u);  // removing a delegate by identity
  // A native delegate comes out of a combined one too, whichever side it was on.
  Delegate<void(int)> native([](int) {});
  EXPECT_EQ(t.action.Combined(native).Removed(native).size(), 1u);
  EXPECT_EQ(native.Combined(t.action).Removed(native).Removed(t.action).size(), 0u);
  DelegateFactory::Clear();
}

TEST_F(BindingTest, PreloadOpensOnceByRequireOrByPush) {
  EXPECT_EQ(Eval("rawget(Test, 'Lazy')"), "nil");
  EXPECT_EQ(Eval("require('Test.Lazy') == Test.Lazy and require('Test.Lazy') == Test.Lazy"), "true");
  EXPECT_EQ(test::lazy_opened, 1);

  LuaVm vm2;
  Registry r2(&vm2);
  test::RegisterFixture(r2);
  test::Lazy lazy;
  vm2.SetGlobal("l", Value(&lazy));  // the first push opens it
  auto res = vm2.DoString("return l:Get(), rawget(Test, 'Lazy') ~= nil");
  EXPECT_EQ(*res[0].get_if<double>(), 42);
  EXPECT_EQ(*res[1].get_if<bool>(), true);
  EXPECT_EQ(test::lazy_opened, 2);
}

}  // namespace
}  // namespace engine::lua
