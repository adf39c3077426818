#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/lua/bind.h"
#include "engine/lua/delegate.h"
#include "engine/lua/reflection.h"
#include "engine/lua/vm.h"

namespace engine::lua {
namespace {

// Fixture classes: an engine object hierarchy and a plain host class.
class Thing : public Object {
 public:
  int hp = 10;
  std::string label = "t";
  int Add(int a, int b) const { return a + b; }
  int Pick(int a) { return a; }
  std::string Pick(const std::string& s) { return "s:" + s; }
  int Pick(int a, int b) { return a * b; }
  int Fail() { throw std::runtime_error("host failure"); }
  Thing* Self() { return this; }
  int level() const { return level_; }
  void set_level(int v) { level_ = v; }
  static int Twice(int x) { return 2 * x; }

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
};

enum class Mode { Off = 0, On = 1, Auto = 7 };

void RegisterFixture(Registry& r) {
  r.Module("Test", [](Registry& r) {
    r.Class<Thing>("Thing")
        .Method("Add", &Thing::Add)
        .Overloads("Pick", static_cast<int (Thing::*)(int)>(&Thing::Pick),
                   static_cast<std::string (Thing::*)(const std::string&)>(&Thing::Pick),
                   static_cast<int (Thing::*)(int, int)>(&Thing::Pick))
        .Method("Fail", &Thing::Fail)
        .Method("Self", &Thing::Self)
        .Method("Twice", &Thing::Twice)
        .Field("hp", &Thing::hp)
        .Field("label", &Thing::label, true)
        .Property("level", &Thing::level, &Thing::set_level)
        .Const("MaxHp", 100);
    r.Class<BigThing>("BigThing").Base<Thing>().Field("big", &BigThing::big);
    r.Class<Point>("Point")
        .Ctor<>()
        .Ctor<double, double>()
        .Field("x", &Point::x)
        .Field("y", &Point::y)
        .Method("Len2", &Point::Len2);
    r.Enum<Mode>("Mode").Value("Off", Mode::Off).Value("On", Mode::On).Value("Auto", Mode::Auto);
  });
}

TEST(Binding, Compiles) {
  LuaVm vm;
  Registry r(&vm);
  RegisterFixture(r);
  RegisterReflection(r);
  Thing t;
  vm.SetGlobal("t", Value(&t));
  auto res = vm.DoString("return t:Add(2, 3), t:Pick(4), t:Pick('x'), t:Pick(2, 5)");
  ASSERT_EQ(res.size(), 4u);
}

}  // namespace
}  // namespace engine::lua
