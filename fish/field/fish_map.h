#pragma once
// The fish manager's registry as scripts see it: a map from fish id to fish, read and written
// in place (a view of the manager's own registry, not a copy). Keys and Values walk it in
// registry order.

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "fish/field/fish_manager.h"

namespace fish {

template <class V>
class FishMapT {
 public:
  using Manager = FishManagerT<V>;
  using Fish = FishOf<V>;

  explicit FishMapT(Manager* m) : mgr_(m) {}

  int Count() const { return int(reg().size()); }
  bool ContainsKey(int32_t id) const { return reg().Contains(id); }
  // Null when the id is not held (or its fish is destroyed).
  Fish* Get(int32_t id) const {
    const auto* f = reg().Find(id);
    return f ? f->get() : nullptr;
  }
  // Adds, or replaces in place: a replaced fish keeps its place in the walking order.
  void Set(int32_t id, Fish* fish) {
    Need(fish);
    auto& r = reg();
    r.Remove(id);  // the freed slot is the one the add takes
    r.Add(id, engine::Ref<Fish>(fish));
  }
  void Add(int32_t id, Fish* fish) {
    Need(fish);
    if (!reg().Add(id, engine::Ref<Fish>(fish)))
      throw std::invalid_argument("An item with the same key has already been added.");
  }
  bool Remove(int32_t id) { return reg().Remove(id); }
  void Clear() { reg().Clear(); }
  std::vector<int32_t> Keys() const {
    std::vector<int32_t> out;
    reg().ForEach([&](int32_t id, const engine::Ref<Fish>&) { out.push_back(id); });
    return out;
  }
  std::vector<Fish*> Values() const {
    std::vector<Fish*> out;
    reg().ForEach([&](int32_t, const engine::Ref<Fish>& f) { out.push_back(f.get()); });
    return out;
  }
  // The entries of `other` in its order; this map's own are dropped.
  void Assign(const FishMapT& other) {
    if (&reg() == &other.reg()) return;
    std::vector<std::pair<int32_t, engine::Ref<Fish>>> entries;
    other.reg().Snapshot(entries);
    auto& r = reg();
    r.Clear();
    for (auto& [id, f] : entries) r.Add(id, f);
  }

 private:
  static void Need(Fish* fish) {
    if (!fish) throw std::invalid_argument("a fish is expected");
  }
  typename Manager::Registry& reg() const {
    Manager* m = mgr_.get();
    if (!m) throw std::runtime_error("the fish manager is destroyed");
    return m->FishList;
  }
  engine::Ref<Manager> mgr_;
};

}  // namespace fish
