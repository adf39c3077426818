#pragma once
// The event of a control (clicked, value changed, edit ended): listeners set in the scene
// (persistent) and listeners added at run time. Invoke calls the persistent ones first, then the
// run-time ones in the order they were added; a listener that throws is logged and the others
// still run. Removing all listeners removes only the run-time ones; a run-time listener added
// with a key can be removed by it (the first one with that key).

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "engine/io/log.h"

namespace engine::ui {

template <class... Args>
class ControlEvent {
 public:
  using Listener = std::function<void(Args...)>;

  void AddPersistentListener(Listener fn) { persistent_.push_back(std::move(fn)); }
  void AddListener(Listener fn, const void* key = nullptr) { runtime_.push_back({std::move(fn), key}); }
  bool RemoveListener(const void* key) {
    if (!key) return false;
    for (auto it = runtime_.begin(); it != runtime_.end(); ++it)
      if (it->key == key) {
        runtime_.erase(it);
        return true;
      }
    return false;
  }
  void RemoveAllListeners() { runtime_.clear(); }
  int persistentCount() const { return static_cast<int>(persistent_.size()); }
  int runtimeCount() const { return static_cast<int>(runtime_.size()); }

  void Invoke(Args... args) const {
    // Copies: a listener may add or remove listeners while it runs.
    const std::vector<Listener> p = persistent_;
    const std::vector<Keyed> r = runtime_;
    for (const Listener& fn : p) Call(fn, args...);
    for (const Keyed& k : r) Call(k.fn, args...);
  }

 private:
  static void Call(const Listener& fn, const Args&... args) {
    if (!fn) return;
    try {
      fn(args...);
    } catch (const std::exception& e) {
      Log::Error(std::string("control event listener failed: ") + e.what());
    }
  }
  struct Keyed {
    Listener fn;
    const void* key;
  };
  std::vector<Listener> persistent_;
  std::vector<Keyed> runtime_;
};

}  // namespace engine::ui
