/*
 * Gives the binding tests small host types and one function, RegisterFixture, that declares them
 * to a Registry. Thing carries the overloads, callbacks, properties and static field, so a script
 * call such as SetAction stores a value that the C++ side of a test can then inspect or invoke.
 * RegisterFixture puts the types in module Test, except Root, which goes straight on the registry,
 * and Lazy, which is preloaded as Test.Lazy. Thing::count and lazy_opened are shared by the whole
 * test program, so a value left by one test is seen by the next one in the same process.
 */
#pragma once
// Host classes that the binding tests declare to scripts.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/lua/bind.h"
#include "engine/lua/delegate.h"

namespace engine::lua::test {

enum class Mode { Off = 0, On = 1, Auto = 7 };

class Thing : public Object {
 public:
  int hp = 10;
  std::string label = "t";
  uint8_t small = 0;
  Mode mode = Mode::Off;
  LuaCallback callback;
  Delegate<void(int)> action;
  Delegate<int(int, int)> compare;
  // Must be set before a script calls CloseVm, since invoking an empty std::function throws
  // std::bad_function_call.
  std::function<void()> on_close;
  static inline int count = 0;

  int Add(int a, int b) const { return a + b; }
  int Pick(int a) { return a; }
  std::string Pick(const std::string& s) { return "s:" + s; }
  int Pick(int a, int b) { return a * b; }
  int Fail() { throw std::runtime_error("host failure"); }
  Thing* Self() { return this; }
  bool IsNil(Thing* other) const { return other == nullptr; }
  int level() const { return level_; }
  void set_level(int v) { level_ = v; }
  static int Twice(int x) { return 2 * x; }
  void Kill() { MarkDestroyed(); }

 private:
  int level_ = 1;
};

class BigThing : public Thing {
 public:
  bool big = true;
};

struct Point {
  double x = 0, y = 0;
  Point() = default;
  Point(double a, double b) : x(a), y(b) {}
  double Len2() const { return x * x + y * y; }
  friend bool operator==(const Point&, const Point&) = default;
};

struct Root {
  explicit Root(int) {}
};

class Lazy : public Object {
 public:
  int Get() const { return 42; }
};
inline int lazy_opened = 0;

inline void RegisterFixture(Registry& r) {
  r.Module("Test", [](Registry& r) {
    // The casts on Pick are needed because &Thing::Pick alone names three functions. Each overload
    // leaves a distinct result: 4 gives 4, 'a' gives "s:a", and 3 with 4 gives 12.
    r.Class<Thing>("Thing")
        .Method("Add", &Thing::Add)
        .Overloads("Pick", static_cast<int (Thing::*)(int)>(&Thing::Pick),
                   static_cast<std::string (Thing::*)(const std::string&)>(&Thing::Pick),
                   static_cast<int (Thing::*)(int, int)>(&Thing::Pick))
        .Method("Fail", &Thing::Fail)
        .Method("Self", &Thing::Self)
        .Method("IsNil", &Thing::IsNil)
        .Method("Twice", &Thing::Twice)
        .Method("SetMode", [](Thing& t, Mode m) { t.mode = m; })
        .Method("GetMode", [](const Thing& t) { return t.mode; })
        .Method("SetCallback", [](Thing& t, LuaCallback cb) { t.callback = std::move(cb); })
        .Method("RunCallback", [](Thing& t) { t.callback.Call(); })
        .Method("Echo", [](Thing&, LuaBytes b) { return b; })
        .Method("Same", [](Thing&, LuaTableRef t) { return t; })
        .Method("CloseVm", [](Thing& t) { t.on_close(); })
        .Method("SetAction", [](Thing& t, Delegate<void(int)> d) { t.action = std::move(d); })
        .Method("SetCompare", [](Thing& t, Delegate<int(int, int)> d) { t.compare = std::move(d); })
        .Field("hp", &Thing::hp)
        .Field("label", &Thing::label, true)
        .Field("small", &Thing::small)
        .Property("level", &Thing::level, &Thing::set_level)
        .Property("broken", [](const Thing&) -> int { throw std::runtime_error("getter failure"); })
        .StaticField("count", &Thing::count)
        .Const("MaxHp", 100);
    r.Class<BigThing>("BigThing").Base<Thing>().Field("big", &BigThing::big);
    r.Class<Point>("Point")
        .Ctor<>()
        .Ctor<double, double>()
        .Field("x", &Point::x)
        .Field("y", &Point::y)
        .Method("Len2", &Point::Len2);
    r.Enum<Mode>("Mode").Value("Off", Mode::Off).Value("On", Mode::On).Value("Auto", Mode::Auto);
    r.Preload<Lazy>("Test.Lazy", [](Registry& r) {
      // Counts only when the registry has a VM, so a registration pass without one leaves the
      // counter alone.
      if (r.vm()) ++lazy_opened;
      r.Class<Lazy>("Lazy").Method("Get", &Lazy::Get);
    });
  });
  r.Class<Root>("Root").Ctor<int>();
}

}  // namespace engine::lua::test
