#pragma once
// The registry of live fish: fish id to fish handle, walked in insertion order except that an
// add after removals takes the most recently freed slot. Lookups are by hash; walks skip free
// slots. Callers that may re-enter while walking take a snapshot first.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fish {

template <class Handle>
class OrderedRegistry {
 public:
  struct Entry {
    int32_t id = 0;
    Handle value{};
    bool used = false;
  };

  bool Contains(int32_t id) const { return index_.count(id) != 0; }
  size_t size() const { return index_.size(); }
  bool empty() const { return index_.empty(); }

  // False when the id is already held (the held value stays).
  bool Add(int32_t id, Handle value) {
    if (Contains(id)) return false;
    uint32_t slot;
    if (!free_.empty()) {
      slot = free_.back();
      free_.pop_back();
    } else {
      slot = uint32_t(slots_.size());
      slots_.emplace_back();
    }
    slots_[slot] = Entry{id, std::move(value), true};
    index_.emplace(id, slot);
    return true;
  }

  const Handle* Find(int32_t id) const {
    auto it = index_.find(id);
    return it == index_.end() ? nullptr : &slots_[it->second].value;
  }

  bool Remove(int32_t id) {
    auto it = index_.find(id);
    if (it == index_.end()) return false;
    slots_[it->second] = Entry{};
    free_.push_back(it->second);
    index_.erase(it);
    return true;
  }

  void Clear() {
    slots_.clear();
    free_.clear();
    index_.clear();
  }

  template <class F>
  void ForEach(F&& f) const {
    for (const Entry& e : slots_)
      if (e.used) f(e.id, e.value);
  }

  // (id, handle) pairs in walking order, into `out` (its capacity is kept between calls).
  void Snapshot(std::vector<std::pair<int32_t, Handle>>& out) const {
    out.clear();
    for (const Entry& e : slots_)
      if (e.used) out.emplace_back(e.id, e.value);
  }

 private:
  std::vector<Entry> slots_;
  std::vector<uint32_t> free_;
  std::unordered_map<int32_t, uint32_t> index_;
};

}  // namespace fish
