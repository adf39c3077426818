// Classes whose declarations refer to each other (a base, a property's class) reach scripts and
// the type registry the same whatever order they are declared in, in one state or across several,
// and after a bare early declaration of one of them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/lua/bind.h"
#include "engine/lua/vm.h"
#include "engine/meta/type_info.h"

namespace engine::lua {
namespace {

// One set of classes per case (the type registry lives as long as the process): a base, an item
// on it, and a holder whose property gives the item.
template <int N>
struct Shape : Object {
  int size = 3;
};
template <int N>
struct Item : Shape<N> {
  int weight = 5;
};
template <int N>
struct Holder : Object {
  Item<N>* item = nullptr;
};

// Each letter declares one class in the current state: 'b' the base, 'i' the item on it, 'h' the
// holder, 's' the item bare (no base, no members, as a test declares the little it needs);
// '|' goes on in a new state.
template <int N>
void Declare(const std::string& order, std::vector<std::unique_ptr<LuaVm>>& vms) {
  vms.push_back(std::make_unique<LuaVm>());
  auto r = std::make_unique<Registry>(vms.back().get());
  const std::string n = std::to_string(N);
  for (char c : order) {
    switch (c) {
      case 'b': r->Class<Shape<N>>("Shape" + n).Field("size", &Shape<N>::size); break;
      case 'i': r->Class<Item<N>>("Item" + n).template Base<Shape<N>>().Field("weight", &Item<N>::weight); break;
      case 's': r->Class<Item<N>>("Item" + n); break;
      case 'h': r->Class<Holder<N>>("Holder" + n).Property("item", [](const Holder<N>& h) { return h.item; }); break;
      case '|':
        r.reset();
        vms.push_back(std::make_unique<LuaVm>());
        r = std::make_unique<Registry>(vms.back().get());
        break;
    }
  }
}

// What a script and the type registry read of a holder's item.
template <int N>
std::string Read(const std::string& order) {
  std::vector<std::unique_ptr<LuaVm>> vms;
  Declare<N>(order, vms);
  Item<N> item;
  Holder<N> holder;
  holder.item = &item;
  LuaVm& vm = *vms.back();
  vm.SetGlobal("h", Value(&holder));
  auto res = vm.DoString(
      "local it = h.item\n"
      "local ok, text = pcall(function() return it.weight .. ',' .. it.size end)\n"
      "return tostring(text)");
  const meta::TypeInfo* t = meta::TypeOf<Item<N>>();
  std::string meta_side = "-";
  if (t) {
    const meta::Member* w = t->FindMember("weight");
    const meta::Member* s = t->FindMember("size");
    meta_side = std::string(w ? "weight" : "") + (s ? "+size" : "") +
                (meta::CastTo(t, &item, meta::TypeOf<Shape<N>>()) == static_cast<Shape<N>*>(&item) ? " cast" : "");
  }
  const std::string* text = res.at(0).get_if<std::string>();
  return (text ? *text : "?") + " | " + meta_side;
}

template <int... N>
std::vector<std::string (*)(const std::string&)> Readers(std::integer_sequence<int, N...>) {
  return {&Read<N>...};
}

TEST(DeclarationOrderTest, MembersOfAReferredClassAreReadableInAnyOrder) {
  const char* orders[] = {
      "bih",    // each class after the ones it names
      "hib",    // the holder first, the base last
      "ihb",    // the item before its base
      "b|ih",   // the base declared in another state first
      "h|bi",   // the holder in another state first
      "sbih",   // a bare item first, then the full declarations in the same state
      "s|bih",  // a bare item in another state first
      "s|hib",  // ... and the rest in reverse
  };
  auto readers = Readers(std::make_integer_sequence<int, std::size(orders)>{});
  for (size_t i = 0; i < std::size(orders); ++i)
    EXPECT_EQ(readers[i](orders[i]), "5,3 | weight+size cast") << orders[i];
}

}  // namespace
}  // namespace engine::lua
