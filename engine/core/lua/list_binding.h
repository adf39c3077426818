#pragma once
// The members every list class of the scripts shares, declared once over the element type: a
// list `L` holds its entries in `items` and reads one with `At(i)` (throwing for a bad index);
// scripts pass and get entries as `E` (a text, a component pointer). Indices count from 0.

#include <algorithm>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "engine/lua/bind.h"

namespace engine::core_lua {

namespace list_detail {
template <class Item>
decltype(auto) Face(const Item& x) {
  if constexpr (requires { x.get(); }) return x.get();  // a handle: the object, or null once destroyed
  else return (x);
}
template <class L, class A>
auto Find(const L& l, const A& x) {
  return std::find_if(l.items.begin(), l.items.end(), [&](const auto& e) { return Face(e) == x; });
}
}  // namespace list_detail

template <class L, class E>
lua::ClassBuilder<L>& BindListCore(lua::ClassBuilder<L>& c) {
  using Item = typename decltype(L::items)::value_type;
  using Arg = std::conditional_t<std::is_pointer_v<E>, E, const E&>;
  c.Property("Count", [](const L& l) { return static_cast<int>(l.items.size()); })
      // Also what list[i] reads and writes.
      .Method("get_Item", [](const L& l, int i) -> E { return l.At(i); })
      .Method("set_Item", [](L& l, int i, Arg x) {
        l.At(i);
        l.items[static_cast<size_t>(i)] = Item(x);
      })
      .Method("Add", [](L& l, Arg x) { l.items.push_back(Item(x)); })
      .Method("Clear", [](L& l) { l.items.clear(); })
      .Method("Contains", [](const L& l, Arg x) { return list_detail::Find(l, x) != l.items.end(); })
      .Method("IndexOf", [](const L& l, Arg x) {
        auto it = list_detail::Find(l, x);
        return it == l.items.end() ? -1 : static_cast<int>(it - l.items.begin());
      })
      .Method("Insert", [](L& l, int i, Arg x) {
        if (i < 0 || static_cast<size_t>(i) > l.items.size()) throw std::out_of_range("index out of range");
        l.items.insert(l.items.begin() + i, Item(x));
      })
      .Method("Remove", [](L& l, Arg x) {
        auto it = list_detail::Find(l, x);
        if (it == l.items.end()) return false;
        l.items.erase(it);
        return true;
      })
      .Method("RemoveAt", [](L& l, int i) {
        l.At(i);
        l.items.erase(l.items.begin() + i);
      })
      .Method("ToArray", [](const L& l) {
        std::vector<E> out;
        out.reserve(l.items.size());
        for (auto& x : l.items) out.push_back(list_detail::Face(x));
        return out;
      });
  return c;
}

}  // namespace engine::core_lua
