/*
 * Checks the type registry and the calls that create objects, invoke methods and access members by
 * name. Declare registers a few classes without a Lua VM, and each test calls it first so that it
 * can run alone. One test covers name lookup and its cache. The other creates objects from
 * argument values, then sets members from JSON as scene data would, and ends with inputs that must
 * be refused with a message naming the type or member.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/lua/bind.h"
#include "engine/meta/type_info.h"

namespace engine::meta {
namespace {

struct Pos {
  float x = 0, y = 0;
};

struct Shape {
  Pos at;
  int sides = 0;
  std::string label;
  bool filled = false;
  std::vector<int> marks;
  double area = 0;
  Shape() = default;
  explicit Shape(int s) : sides(s) {}
  explicit Shape(double a) : area(a) {}
  std::string Name() const { return label + "/" + std::to_string(sides); }
  // The int version works on sides and the double version on area, so the result reveals which
  // overload ran.
  int Scale(int k) const { return sides * k; }
  double Scale(double k) const { return area * k; }
};
struct CoreThing {};
struct PluginThing {};

// Runs once per test in the same process, so registering the same classes again has to be
// harmless.
void Declare() {
  lua::Registry r(nullptr);
  r.BeginModule("Geo");
  r.Class<Pos>("Pos").Ctor<>().Field("x", &Pos::x).Field("y", &Pos::y);
  r.Class<Shape>("Shape")
      .Ctor<>()
      .Ctor<int>()
      .Ctor<double>()
      .Method("Name", &Shape::Name)
      .Overloads("Scale", static_cast<int (Shape::*)(int) const>(&Shape::Scale),
                 static_cast<double (Shape::*)(double) const>(&Shape::Scale))
      .Field("at", &Shape::at)
      .Field("sides", &Shape::sides)
      .Field("label", &Shape::label)
      .Field("filled", &Shape::filled)
      .Field("marks", &Shape::marks)
      .Property("area", [](const Shape& s) { return s.area; });
  r.EndModule();
  // The group applies to the classes registered after this call, and it changes how they are
  // found: Dictionary is known by its bare name although it is declared inside Sys.
  r.SetGroup(Group::corelib);
  r.BeginModule("Sys");
  r.Class<CoreThing>("Dictionary");
  r.EndModule();
  r.SetGroup(Group::plugins);
  // Registered outside any module, with the dot already in the name.
  r.Class<PluginThing>("Plugin.Widget");
}

TEST(TypeRegistry, LookupOrderAndCache) {
  Declare();
  auto& reg = Registry::Get();
  EXPECT_EQ(reg.GetType("Geo.Shape"), reg.Find(typeid(Shape)));
  EXPECT_EQ(reg.GetType("Dictionary"), reg.Find(typeid(CoreThing)));  // core library by bare name
  EXPECT_EQ(reg.GetType("Sys.Dictionary"), nullptr);                   // ...and only by it
  EXPECT_EQ(reg.GetType("Plugin.Widget"), reg.Find(typeid(PluginThing)));
  // Both names have been asked for above, so the next two calls must not add to the count.
  const size_t before = reg.lookups();
  EXPECT_EQ(reg.GetType("Geo.Shape"), reg.Find(typeid(Shape)));
  EXPECT_EQ(reg.GetType("Sys.Dictionary"), nullptr);
  EXPECT_EQ(reg.lookups(), before);  // cached, null results too
}

TEST(TypeRegistry, CreateCallAndMembersByValue) {
  Declare();
  const TypeInfo& t = *Registry::Get().FindByName("Geo.Shape");
  // The constructor and overload fitting the values best: an integer picks (int), a real (double).
  Value a = Create(t, std::vector<Value>{Value(int64_t{4})});
  Value b = Create(t, std::vector<Value>{Value(2.5)});
  // These pointers refer to the objects held by a and b, which therefore have to stay in scope for
  // the rest of the test.
  Shape* sa = a.get_if<HostObject>()->As<Shape>();
  Shape* sb = b.get_if<HostObject>()->As<Shape>();
  ASSERT_TRUE(sa && sb);
  EXPECT_EQ(sa->sides, 4);
  EXPECT_DOUBLE_EQ(sb->area, 2.5);
  // No constructor accepts a string, and none is picked as a fallback.
  EXPECT_THROW(Create(t, std::vector<Value>{Value("x")}), std::runtime_error);
  // The integer 3 selects the int overload, 4 * 3 = 12; below, 2.0 selects the double one, 2.5 *
  // 2.0 = 5.
  EXPECT_EQ(*Call(t, sa, "Scale", std::vector<Value>{Value(int64_t{3})}).get_if<int64_t>(), 12);
  EXPECT_DOUBLE_EQ(*Call(t, sb, "Scale", std::vector<Value>{Value(2.0)}).get_if<double>(), 5.0);

  // Scene values from JSON: numbers, texts, booleans and lists; errors name the member.
  SetMember(t, sa, "sides", nlohmann::json(7.0));
  SetMember(t, sa, "label", nlohmann::json("hex"));
  SetMember(t, sa, "filled", nlohmann::json(true));
  SetMember(t, sa, "marks", nlohmann::json::array({1, 2, 3}));
  EXPECT_EQ(sa->Name(), "hex/7");
  EXPECT_TRUE(sa->filled);
  EXPECT_EQ(sa->marks, (std::vector<int>{1, 2, 3}));
  // area was registered with a getter alone, so it can be read here but is refused as read-only in
  // the table below.
  EXPECT_DOUBLE_EQ(*GetMember(t, sb, "area").get_if<double>(), 2.5);
  // Value classes from a JSON array (members in order) or object (by name).
  SetMember(t, sa, "at", nlohmann::json::array({1.5, 2}));
  EXPECT_FLOAT_EQ(sa->at.x, 1.5f);
  EXPECT_FLOAT_EQ(sa->at.y, 2.0f);
  // An object that names only some members starts from a fresh value: x was 1.5 and falls back to
  // 0 instead of being kept.
  SetMember(t, sa, "at", nlohmann::json{{"y", 9}});
  EXPECT_FLOAT_EQ(sa->at.x, 0.0f);
  EXPECT_FLOAT_EQ(sa->at.y, 9.0f);
  SetMember(t, sa, "sides", nlohmann::json(7.9));  // truncates toward zero
  EXPECT_EQ(sa->sides, 7);
  // The rows cover a wrong JSON type, a number too large for int, a read-only member, unknown
  // names at both levels, an object given for a list, and three values for a class with two
  // members.
  struct Bad {
    const char* member;
    nlohmann::json value;
    const char* error;
  } bad[] = {
      {"sides", nlohmann::json("7"), "Geo.Shape.sides: number expected"},
      {"sides", nlohmann::json(1e12), "number out of range for int"},
      {"area", nlohmann::json(1), "Geo.Shape.area is read-only"},
      {"nope", nlohmann::json(1), "Geo.Shape has no member nope"},
      {"marks", nlohmann::json::object(), "JSON objects cannot be member values"},
      {"at", nlohmann::json::array({1, 2, 3}), "Geo.Shape.at: too many values for Geo.Pos"},
      {"at", nlohmann::json{{"z", 1}}, "Geo.Pos has no member z"},
  };
  for (auto& c : bad) {
    try {
      SetMember(t, sa, c.member, c.value);
      ADD_FAILURE() << c.member;
    } catch (const std::runtime_error& e) {
      // Only part of the message is compared, so text around the expected words does not matter.
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace engine::meta
