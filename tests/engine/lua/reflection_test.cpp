/*
 * Tests how Lua scripts reach C++ classes through the Cs table, and how hand-written functions are
 * bound to a class. The fixture declares Event and Other in the type registry under module Game,
 * then installs reflection, so a name such as Cs.Game_Event is looked up on first use and kept.
 * Tests feed it Lua text and compare the tostring result or the LuaError message. The tests at the
 * end bind Host to a VM directly and check that closures stay distinct, nested calls keep their
 * results and C++ exceptions turn into script errors.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/lua/bind.h"
#include "engine/lua/reflection.h"
#include "engine/lua/vm.h"

namespace engine::lua {
namespace {

using testing::HasSubstr;

// Types reached only through the reflection table.
namespace refl {
struct Event {
  std::string Key;
  int count = 0;
  // Static state is shared by every test in the process, so a test that writes it has to put 1.5
  // back.
  static inline double scale = 1.5;
  Event() = default;
  explicit Event(const std::string& k) : Key(k) {}
  // Adding the two arguments shows that both arrived: Event(2, 3) has count 5.
  Event(int a, int b) : count(a + b) {}
  // The two overloads differ in their separator, '#' for a number and '@' for a string, so the
  // returned text shows which one was chosen.
  std::string Describe(int n) const { return Key + "#" + std::to_string(n); }
  std::string Describe(const std::string& s) const { return Key + "@" + s; }
  double Half(double v) const { return v / 2; }
  size_t Size(LuaBytes b) const { return b.data.size(); }
  size_t Count(std::vector<std::string> v) const { return v.size(); }
  static int Sum(int a, int b) { return a + b; }
};
struct Other {};
}  // namespace refl

class ReflectionTest : public testing::Test {
 protected:
  ReflectionTest() : r(&vm) {
    // The sink captures this and appends to log, which is already constructed because members are
    // initialised before the constructor body runs.
    sink_ = engine::Log::AddSink(std::make_shared<engine::CallbackSink>(
        [this](engine::LogLevel, std::string_view s) { log.emplace_back(s); }));
    r.Module("Game", [](Registry& r) {
      // Declared for the type registry only; scripts reach it through Cs.
      Registry meta_only(nullptr);
      // The casts below pick one Describe overload each, since the bare name is ambiguous to the
      // compiler.
      meta_only.BeginModule("Game");
      meta_only.Class<refl::Event>("Event")
          .Ctor<>()
          .Ctor<const std::string&>()
          .Ctor<int, int>()
          .Overloads("Describe",
                     static_cast<std::string (refl::Event::*)(int) const>(&refl::Event::Describe),
                     static_cast<std::string (refl::Event::*)(const std::string&) const>(&refl::Event::Describe))
          .Method("Half", &refl::Event::Half)
          .Method("Size", &refl::Event::Size)
          .Method("Count", &refl::Event::Count)
          .Method("Sum", &refl::Event::Sum)
          .Field("Key", &refl::Event::Key)
          .Field("count", &refl::Event::count)
          .StaticField("scale", &refl::Event::scale);
      meta_only.Class<refl::Other>("Other").Ctor<>();
      (void)r;
    });
    RegisterReflection(r);
  }
  // The sink goes in the destructor body, before log is destroyed; otherwise a later log line
  // would write into a dead vector.
  ~ReflectionTest() override { engine::Log::RemoveSink(sink_); }
  int sink_ = 0;
  // Wrapping the expression in tostring makes every result a string, so nil compares as "nil" and
  // the dereference below holds.
  std::string Eval(const std::string& expr) {
    auto res = vm.DoString("return tostring(" + expr + ")");
    return *res.at(0).get_if<std::string>();
  }
  // Returns the message without the traceback. If the code raises nothing, a failure is recorded
  // and the empty result makes the caller's substring check fail too.
  std::string Error(const std::string& code) {
    try {
      vm.DoString(code);
    } catch (const LuaError& e) {
      return e.message();
    }
    ADD_FAILURE() << "no error from: " << code;
    return {};
  }
  LuaVm vm;
  // Declared after vm because it is built from its address and has to be destroyed first.
  Registry r;
  std::vector<std::string> log;
};

TEST_F(ReflectionTest, UnderscoresStandForDotsAndTheClassIsCached) {
  // The counter belongs to a process-wide registry, so only the difference from this starting
  // value means anything.
  const size_t before = meta::Registry::Get().lookups();
  vm.DoString("E = Cs.Game_Event");
  // rawget skips metamethods, so this proves that the first access stored the class in Cs itself
  // as well as under the global Cs_Game_Event.
  EXPECT_EQ(Eval("rawequal(E, Cs_Game_Event) and rawequal(rawget(Cs, 'Game_Event'), E)"), "true");
  EXPECT_EQ(Eval("rawequal(Cs.Game_Event, E)"), "true");
  EXPECT_EQ(meta::Registry::Get().lookups(), before + 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "register class Game_Event"), 1);
  EXPECT_EQ(Eval("E"), "Game.Event");  // __tostring: the full type name
}

TEST_F(ReflectionTest, UnknownNameIsNilEveryTimeWithOneLookup) {
  const size_t before = meta::Registry::Get().lookups();
  EXPECT_EQ(Eval("Cs.No_Such"), "nil");
  EXPECT_EQ(Eval("Cs.No_Such"), "nil");
  // Nothing is stored in Cs for a miss, yet the count below rises by one only, so the miss is
  // remembered elsewhere.
  EXPECT_EQ(Eval("rawget(Cs, 'No_Such')"), "nil");
  EXPECT_EQ(meta::Registry::Get().lookups(), before + 1);
}

TEST_F(ReflectionTest, ConstructorsMethodsAndVariablesWithTypedArguments) {
  // A table argument is a tag followed by a value and forces the parameter type: {'int', 3.7} is
  // cut to 3 and selects the int overload, giving "k#3". The doubled backslash leaves \0 for Lua
  // to turn into a zero byte, which must count towards the size of 3.
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"Cs.Game_Event('k').Key", "k"},
      {"Cs.Game_Event:New('k').Key", "k"},
      {"Cs.Game_Event(2, 3).count", "5"},
      {"Cs.Game_Event().Key", ""},
      {"Cs.Game_Event('k'):Describe({'int', 3.7})", "k#3"},
      {"Cs.Game_Event('k'):Describe('z')", "k@z"},
      {"Cs.Game_Event():Half({'float', 1})", "0.5"},
      {"Cs.Game_Event():Size({'byteBuffer', 'a\\0b'})", "3"},
      {"Cs.Game_Event():Count({'stringArray', {'a', 'b'}})", "2"},
      {"Cs.Game_Event.Sum(2, 40)", "42"},
      {"Cs.Game_Event.scale", "1.5"},
  };
  for (auto& c : cases) EXPECT_EQ(Eval(c.expr), c.want) << c.expr;
  vm.DoString("Cs.Game_Event.scale = 3; e = Cs.Game_Event('a'); e.count = {'int', 9}");
  // Reads the C++ variable directly, to show that the script wrote the real static and not a copy
  // in the class table.
  EXPECT_EQ(refl::Event::scale, 3);
  EXPECT_EQ(Eval("e.count"), "9");
  refl::Event::scale = 1.5;
}

TEST_F(ReflectionTest, BadTypedArgumentsAreErrors) {
  EXPECT_THAT(Error("Cs.Game_Event():Describe({'nope', 1})"), HasSubstr("unknown typed argument tag nope"));
  // 0/0 is NaN in Lua, which no int can represent.
  EXPECT_THAT(Error("Cs.Game_Event():Describe({'int', 0/0})"), HasSubstr("number out of range for int"));
  EXPECT_THAT(Error("Cs.Game_Event():Size({'byteBuffer', 1})"), HasSubstr("string or byte[] expected"));
  EXPECT_THAT(Error("Cs.Game_Event():Count({'stringArray', {1}})"), HasSubstr("string[] expected"));
  EXPECT_THAT(Error("Cs.Game_Event():Describe(true)"), HasSubstr("invalid arguments to method: Game.Event.Describe"));
  EXPECT_THAT(Error("Cs.Game_Event(true)"), HasSubstr("invalid arguments to ctor method: Cs_Game.Event.New"));
  // An instance method called on an object of another class.
  vm.DoString("other = Cs.Game_Other()");
  // With a dot instead of a colon the first argument is the object itself, so the wrong class or
  // nil can be passed as self.
  EXPECT_THAT(Error("Cs.Game_Event.Half(other, 1)"), HasSubstr("Game.Event expected"));
  EXPECT_THAT(Error("Cs.Game_Event.Half(nil, 1)"), HasSubstr("attempt to index Half on a nil value"));
  EXPECT_THAT(Error("Cs.Game_Event():Describe(other)"), HasSubstr("invalid arguments to method: Game.Event.Describe"));
}

// Manual functions: each is its own closure (no fixed table of entry points) and each call has a
// context of its own, so a nested call through scripts cannot change the outer call's results.
struct Host {
  int v = 0;
};

TEST(ManualFunctions, MoreThanAHundredAllWorkAndNestedCallsKeepTheirResults) {
  LuaVm vm;
  Registry r(&vm);
  r.Class<Host>("Host").Ctor<>();
  {
    // Adds members to the class registered above instead of declaring it again.
    auto c = r.Reopen<Host>();
    // Each closure holds its own copy of i, so f100 must return 100 and f149 must return 149.
    for (int i = 0; i < 150; ++i)
      c.Manual("f" + std::to_string(i), [i](ManualCall& call) { call.Out(i); }, true);
    c.Manual("Outer", [](ManualCall& call) {
      // Runs script code that calls another manual function returning nothing.
      LuaVm::From(call.L)->DoString("Host.Quiet()");
      call.Out(std::string("outer"));
    }, true);
    c.Manual("Quiet", [](ManualCall&) {}, true);
    // The exception may not unwind through Lua; it reaches the host as a LuaError that names the
    // function and carries this text.
    c.Manual("Boom", [](ManualCall&) { throw std::runtime_error("manual failure"); }, true);
    c.ManualVar("v", [](ManualCall& call) { call.Out(call.Self<Host>()->v); },
                [](ManualCall& call) { call.Self<Host>()->v = call.Vint(-1); });
  }
  EXPECT_GE(r.manual_count(), 150u);
  auto res = vm.DoString("return Host.f100(), Host.f149(), Host.Outer()");
  EXPECT_EQ(*res[0].get_if<double>(), 100);
  EXPECT_EQ(*res[1].get_if<double>(), 149);
  EXPECT_EQ(*res[2].get_if<std::string>(), "outer");
  res = vm.DoString("local h = Host.New(); h.v = 12; return h.v");
  EXPECT_EQ(*res[0].get_if<double>(), 12);
  try {
    vm.DoString("Host.Boom()");
    FAIL();
  } catch (const LuaError& e) {
    EXPECT_THAT(e.what(), HasSubstr("bad argument #1 to 'Boom' (manual failure)"));
  }
}

}  // namespace
}  // namespace engine::lua
