#pragma once
// The list of fish components the target queries hand to the scripts; predicates, actions and
// comparisons are Lua functions. Entries are weak handles: a destroyed fish reads as nil.

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/object.h"

namespace fish {

template <class T>
struct FishListT {
  std::vector<engine::Ref<T>> items;

  int Count() const { return int(items.size()); }
  T* At(int i) const {
    if (i < 0 || size_t(i) >= items.size()) throw std::out_of_range("index " + std::to_string(i) + " is out of range");
    return items[size_t(i)].get();
  }
};

}  // namespace fish
