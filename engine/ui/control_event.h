#pragma once
// The event of a control (clicked, value changed, edit ended): listeners set in the scene
// (persistent) and listeners added at run time. Invoke calls the persistent ones first, then the
// run-time ones in the order they were added; a listener that throws is logged and the others
// still run. Removing all listeners removes only the run-time ones.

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
  void AddListener(Listener fn) { runtime_.push_back(std::move(fn)); }
  void RemoveAllListeners() { runtime_.clear(); }
  int persistentCount() const { return static_cast<int>(persistent_.size()); }
  int runtimeCount() const { return static_cast<int>(runtime_.size()); }

  void Invoke(Args... args) const {
    // Copies: a listener may add or remove listeners while it runs.
    const std::vector<Listener> p = persistent_, r = runtime_;
    for (const Listener& fn : p) Call(fn, args...);
    for (const Listener& fn : r) Call(fn, args...);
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
  std::vector<Listener> persistent_;
  std::vector<Listener> runtime_;
};

}  // namespace engine::ui
