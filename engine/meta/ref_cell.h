#pragma once
// Registry references owned by one VM. A handle may be dropped on any thread; the reference is
// queued and released on the main thread at the VM's next safe point. Once the VM is closed the
// handles are inert.

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace engine::lua::detail {

struct VmShared {
  std::atomic<bool> open{true};
  std::mutex mu;
  std::vector<int> pending;  // references waiting for release
  std::atomic<bool> has_pending{false};
  std::thread::id main_thread = std::this_thread::get_id();
  void* owner = nullptr;  // the LuaVm, valid while open
};

struct RefCell {
  std::shared_ptr<VmShared> vm;
  int ref;
  const void* identity;  // lua_topointer of the value, for identity checks without the state

  RefCell(std::shared_ptr<VmShared> v, int r, const void* id)
      : vm(std::move(v)), ref(r), identity(id) {}
  RefCell(const RefCell&) = delete;
  RefCell& operator=(const RefCell&) = delete;
  ~RefCell() {
    if (!vm || !vm->open.load()) return;
    std::lock_guard<std::mutex> lock(vm->mu);
    vm->pending.push_back(ref);
    vm->has_pending.store(true, std::memory_order_release);
  }
};

}  // namespace engine::lua::detail
