/*
 * Gives engine objects their memory, identity and end of life. Small allocations come from
 * per-size pools behind one mutex and larger ones from the global heap; both operators must pick
 * the same branch for the same size. The constructor links the object to a shared ObjectLife
 * record, and marking it destroyed nulls that record, so handles read null while the memory still
 * exists. Destroy goes through the current Runtime's queue, or acts at once when no runtime
 * exists.
 */
#include "engine/core/object.h"

#include <atomic>
#include <mutex>

namespace engine {

namespace {
std::atomic<uint64_t> g_next_id{1};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kPooled = false;  // the sanitizers watch each object's own allocation
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

constexpr std::size_t kGranule = 16;
constexpr std::size_t kLargestPooled = 512;
constexpr std::size_t kPerBlock = 64;

// Free slots (a list threaded through the slots themselves) are reused first; blocks are kept for
// the life of the process.
struct FreeSlot {
  FreeSlot* next;
};

struct SizePool {
  FreeSlot* free = nullptr;
  char* next = nullptr;
  char* end = nullptr;
};

struct Pools {
  std::mutex mu;
  SizePool by_size[kLargestPooled / kGranule];
};

Pools& GetPools() {
  static Pools* pools = new Pools;  // never destroyed: objects may die during static teardown
  return *pools;
}
}  // namespace

void* Object::operator new(std::size_t size) {
  if (!kPooled || size == 0 || size > kLargestPooled) return ::operator new(size);
  // Rounds up to a multiple of 16: 40 bytes gives 55 / 16 * 16 = 48, whose pool is index 48 / 16 -
  // 1 = 2.
  const std::size_t slot = (size + kGranule - 1) / kGranule * kGranule;
  Pools& pools = GetPools();
  std::lock_guard<std::mutex> lock(pools.mu);
  SizePool& pool = pools.by_size[slot / kGranule - 1];
  if (FreeSlot* f = pool.free) {
    pool.free = f->next;
    return f;
  }
  // Both pointers start null, so the first allocation of a size also lands here.
  if (pool.next == pool.end) {
    pool.next = static_cast<char*>(::operator new(slot * kPerBlock));
    pool.end = pool.next + slot * kPerBlock;
  }
  void* p = pool.next;
  pool.next += slot;
  return p;
}

void Object::operator delete(void* p, std::size_t size) noexcept {
  if (!p) return;
  if (!kPooled || size == 0 || size > kLargestPooled) {
    ::operator delete(p);
    return;
  }
  const std::size_t slot = (size + kGranule - 1) / kGranule * kGranule;
  Pools& pools = GetPools();
  std::lock_guard<std::mutex> lock(pools.mu);
  SizePool& pool = pools.by_size[slot / kGranule - 1];
  // The link overwrites the dead object's own bytes; the smallest slot, 16 bytes, has room for it.
  pool.free = new (p) FreeSlot{pool.free};
}

Object::Object() : id_(g_next_id.fetch_add(1)), life_(std::make_shared<ObjectLife>()) {
  life_->object = this;
}

Object::~Object() { MarkDestroyed(); }

void Object::MarkDestroyed() {
  destroyed_ = true;
  if (life_) life_->object = nullptr;
}

std::string Object::ToString() const { return name_ + " (Object)"; }

}  // namespace engine

#include "engine/core/runtime.h"

namespace engine {

void Object::Destroy(Object* object, float delay) {
  if (!object || object->IsDestroyed()) return;
  Runtime* rt = Runtime::Current();
  if (!rt) {
    DestroyImmediate(object);
    return;
  }
  if (delay > 0) {
    rt->QueueDestroy(object, delay);
    return;
  }
  // Repeated requests in one frame queue once. The delayed path leaves the flag unset, so an
  // undelayed Destroy can still overtake a delayed one.
  if (object->destroy_pending_) return;
  object->destroy_pending_ = true;
  rt->QueueDestroy(object, 0);
}

void Object::DestroyImmediate(Object* object) {
  if (!object || object->IsDestroyed()) return;
  object->DestroyNow();
}

}  // namespace engine
