/*
 * Hands out copies of templates and takes them back, keeping each template's instances in a slot
 * array with a list of idle slot indices. Spawn reuses the newest idle slot before MakeInstance
 * copies the template; every despawn goes through PutAside, which also arms culling. instances_
 * maps an instance id to its pool and slot, and RemoveSlot keeps map, idle list and slots in step.
 * Update handles delayed despawns before cull timers. A template needs CreatePrefabPool before
 * Spawn.
 */
#include "engine/pool/spawn_pool.h"

#include <algorithm>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/io/log.h"

namespace engine::pool {

namespace {
std::string NameOf(const Transform* t) { return t ? t->sceneObject()->name() : std::string("null"); }
}  // namespace

SpawnPool::~SpawnPool() = default;

PrefabPool* SpawnPool::FindPool(const Transform* prefab) const {
  if (!prefab) return nullptr;
  auto it = by_prefab_.find(prefab->GetInstanceID());
  return it == by_prefab_.end() ? nullptr : it->second;
}

// The pointer leads into instances_. It outlasts insertions, since an unordered_map does not move
// its elements, but ends when RemoveSlot erases that instance.
const SpawnPool::Where* SpawnPool::Locate(const Transform* instance) const {
  if (!instance) return nullptr;
  auto it = instances_.find(instance->GetInstanceID());
  return it == instances_.end() ? nullptr : &it->second;
}

bool SpawnPool::CreatePrefabPool(const PrefabPoolOptions& options) {
  Transform* prefab = options.prefab.get();
  if (!prefab) {
    Log::Warning("SpawnPool " + sceneObject()->name() + ": no template given; no pool made");
    return false;
  }
  if (FindPool(prefab)) {
    Log::Warning("SpawnPool " + sceneObject()->name() + ": template " + NameOf(prefab) +
                 " already has a pool; the first one stays");
    return false;
  }
  // Held by unique_ptr so that the pool's address stays the same when pools_ grows; by_prefab_ and
  // instances_ keep raw pointers to it.
  auto p = std::make_unique<PrefabPool>();
  p->prefab_ = options.prefab;
  p->prefab_id_ = prefab->GetInstanceID();
  p->settings_ = options.settings;
  PrefabPool& pool = *p;
  pools_.push_back(std::move(p));
  by_prefab_[pool.prefab_id_] = &pool;
  perPrefabPoolOptions.push_back(options);
  int preload = pool.settings_.preloadAmount;
  // A preload of 20 under a limit of 8 makes 8. Preloading does not arm culling, which waits for a
  // despawn.
  if (pool.settings_.limitInstances) preload = std::min(preload, pool.settings_.limitAmount);
  for (int i = 0; i < preload; ++i)
    if (!MakeInstance(pool, false)) break;
  return true;
}

Transform* SpawnPool::MakeInstance(PrefabPool& p, bool live) {
  Transform* prefab = p.prefab();
  if (!prefab) {
    Log::Error("SpawnPool " + sceneObject()->name() + ": the template of a pool is gone; nothing spawned");
    return nullptr;
  }
  SceneObject* copy = SceneObject::Instantiate(prefab->sceneObject(), transform());
  if (!copy) return nullptr;
  copy->SetActive(live);
  const auto index = static_cast<uint32_t>(p.slots_.size());
  p.slots_.push_back({Ref<Transform>(copy->transform()), copy->transform()->GetInstanceID(), live});
  instances_[copy->transform()->GetInstanceID()] = {&p, index};
  if (live) ++p.live_;
  else p.idle_.push_back(index);
  return copy->transform();
}

Transform* SpawnPool::Spawn(Transform* prefab) {
  PrefabPool* p = FindPool(prefab);
  if (!p) {
    Log::Error("SpawnPool " + sceneObject()->name() + ": template " + NameOf(prefab) +
               " has no pool; nothing spawned");
    return nullptr;
  }
  while (!p->idle_.empty()) {
    const uint32_t i = p->idle_.back();
    p->idle_.pop_back();
    PrefabPool::Slot& s = p->slots_[i];
    Transform* t = s.instance.get();
    if (!t) {  // destroyed while idle
      RemoveSlot(*p, i);
      continue;
    }
    s.live = true;
    ++p->live_;
    // A reused instance comes back as a new one would: under the pool, at the template's placement.
    if (t->parent() != transform()) t->SetParent(transform(), false);
    t->set_localPosition(prefab->localPosition());
    t->set_localRotation(prefab->localRotation());
    t->set_localScale(prefab->localScale());
    t->sceneObject()->SetActive(true);
    return t;
  }
  const PrefabSettings& st = p->settings_;
  // No idle slot is left here, so at the limit only dead slots can make room. With a limit of 10
  // and 10 slots, one of them dead, DropDead brings the total to 9 and a new copy is made.
  if (st.limitInstances && p->totalCount() >= st.limitAmount && !(DropDead(*p) && p->totalCount() < st.limitAmount)) {
    Log::Warning("SpawnPool " + sceneObject()->name() + ": template " + NameOf(prefab) + " is at its limit of " +
                 std::to_string(st.limitAmount) + " instances; nothing spawned");
    return nullptr;
  }
  return MakeInstance(*p, true);
}

bool SpawnPool::IsSpawned(const Transform* instance) const {
  const Where* w = Locate(instance);
  return w && w->pool->slots_[w->slot].live;
}

bool SpawnPool::CheckDespawn(Transform* instance, const char* what) const {
  const Where* w = Locate(instance);
  if (!w) {
    Log::Warning("SpawnPool " + sceneObject()->name() + ": " + NameOf(instance) +
                 " is not an instance of this pool; nothing " + what);
    return false;
  }
  if (!w->pool->slots_[w->slot].live) {
    Log::Warning("SpawnPool " + sceneObject()->name() + ": " + NameOf(instance) +
                 " is already despawned; nothing " + what);
    return false;
  }
  return true;
}

bool SpawnPool::Despawn(Transform* instance) {
  if (!CheckDespawn(instance, "despawned")) return false;
  PutAside(instance, nullptr, nullptr);
  return true;
}

bool SpawnPool::Despawn(Transform* instance, Transform* parent, Vector3 localPosition) {
  if (!CheckDespawn(instance, "despawned")) return false;
  PutAside(instance, parent, &localPosition);
  return true;
}

bool SpawnPool::Despawn(Transform* instance, float seconds) {
  return Despawn(instance, seconds, nullptr, Vector3());
}

bool SpawnPool::Despawn(Transform* instance, float seconds, Transform* parent, Vector3 localPosition) {
  if (!CheckDespawn(instance, seconds > 0 ? "scheduled" : "despawned")) return false;
  const bool park = parent != nullptr;
  if (seconds <= 0) {
    PutAside(instance, parent, park ? &localPosition : nullptr);
    return true;
  }
  const Where* w = Locate(instance);
  PrefabPool::Slot& s = w->pool->slots_[w->slot];
  const uint64_t id = s.id;
  // The flag spares a search of delayed_ when no request is pending. An existing entry is
  // overwritten in place, so an instance has at most one.
  if (s.delayed) {
    for (Delayed& d : delayed_)
      if (d.id == id) {
        d = {s.instance, id, seconds, park, Ref<Transform>(parent), localPosition};
        return true;
      }
  }
  s.delayed = true;
  delayed_.push_back({s.instance, id, seconds, park, Ref<Transform>(parent), localPosition});
  return true;
}

void SpawnPool::CancelDelayed(uint64_t id) {
  for (size_t i = 0; i < delayed_.size(); ++i)
    if (delayed_[i].id == id) {
      if (i + 1 != delayed_.size()) delayed_[i] = std::move(delayed_.back());
      delayed_.pop_back();
      return;
    }
}

void SpawnPool::PutAside(Transform* instance, Transform* parent, const Vector3* localPosition) {
  const Where* w = Locate(instance);
  PrefabPool& p = *w->pool;
  const uint32_t index = w->slot;
  PrefabPool::Slot& s = p.slots_[index];
  // Without this, the old request could later put aside an instance that had been spawned again in
  // the meantime.
  if (s.delayed) {
    s.delayed = false;
    CancelDelayed(s.id);
  }
  s.live = false;
  --p.live_;
  // Appending keeps idle_ ordered by age: Spawn takes from the back, CullPass from the front.
  p.idle_.push_back(index);
  instance->sceneObject()->SetActive(false);
  Transform* to = parent ? parent : transform();
  if (instance->parent() != to) instance->SetParent(to, false);
  if (localPosition) instance->set_localPosition(*localPosition);
  ArmCull(p);
}

// Fills the gap with the last slot. With slots 0 to 4 and slot 1 removed, slot 4 moves to 1, so
// its map entry and its number in idle_ change from 4 to 1. The order of idle_ is kept, but slot
// indices and references held across this call may be stale.
void SpawnPool::RemoveSlot(PrefabPool& p, uint32_t index) {
  PrefabPool::Slot& gone = p.slots_[index];
  if (gone.live) --p.live_;
  if (gone.delayed) CancelDelayed(gone.id);
  instances_.erase(gone.id);
  p.idle_.erase(std::remove(p.idle_.begin(), p.idle_.end(), index), p.idle_.end());
  const auto last = static_cast<uint32_t>(p.slots_.size() - 1);
  if (index != last) {
    p.slots_[index] = std::move(p.slots_[last]);
    instances_[p.slots_[index].id].slot = index;
    std::replace(p.idle_.begin(), p.idle_.end(), last, index);
  }
  p.slots_.pop_back();
}

bool SpawnPool::DropDead(PrefabPool& p) {
  bool any = false;
  // Runs from the end so that the slot RemoveSlot moves into i has already been checked.
  for (size_t i = p.slots_.size(); i-- > 0;)
    if (!p.slots_[i].instance) {
      RemoveSlot(p, static_cast<uint32_t>(i));
      any = true;
    }
  return any;
}

void SpawnPool::ArmCull(PrefabPool& p) {
  const PrefabSettings& st = p.settings_;
  // An armed pool returns here, so further despawns do not restart its timer. With cullAbove at
  // 50, a total of 50 does not arm it and 51 does.
  if (!st.cullDespawned || p.cull_armed_ || p.totalCount() <= st.cullAbove || p.idle_.empty()) return;
  p.cull_armed_ = true;
  p.cull_timer_ = 0;
  ++armed_culls_;
}

void SpawnPool::CullPass(PrefabPool& p) {
  const PrefabSettings& st = p.settings_;
  int culled = 0;
  // With 53 instances, cullAbove 50 and at most 5 per pass, three idle ones go and the total stops
  // at 50. Slots already dead lower the total but do not count towards the pass.
  while (culled < st.cullMaxPerPass && p.totalCount() > st.cullAbove && !p.idle_.empty()) {
    const uint32_t i = p.idle_.front();  // the instance idle the longest goes first
    Transform* t = p.slots_[i].instance.get();
    RemoveSlot(p, i);
    if (!t) continue;
    Object::Destroy(t->sceneObject());
    ++culled;
  }
}

void SpawnPool::Update() {
  const double dt = Runtime::Get().time().deltaTime();
  for (size_t i = 0; i < delayed_.size();) {
    Delayed& d = delayed_[i];
    d.remaining -= dt;
    if (d.remaining > 0) {
      ++i;
      continue;
    }
    // Due entries are moved out first, so that no object is deactivated while delayed_ is being
    // walked. The index stays put, so the entry swapped in is counted down this frame too.
    due_.push_back(std::move(d));
    if (i + 1 != delayed_.size()) delayed_[i] = std::move(delayed_.back());
    delayed_.pop_back();
  }
  for (Delayed& d : due_) {
    // Looked up again by id, as the slot may have moved or gone since the request was made.
    auto it = instances_.find(d.id);
    if (it == instances_.end()) continue;
    PrefabPool& p = *it->second.pool;
    PrefabPool::Slot& s = p.slots_[it->second.slot];
    // Cleared first: the entry has already left delayed_, so PutAside and RemoveSlot need not
    // search for it.
    s.delayed = false;
    Transform* t = d.instance.get();
    if (!t) {
      RemoveSlot(p, it->second.slot);
      continue;
    }
    if (!s.live) continue;
    // Counted on frame time whether or not the instance stayed active, so none is lost.
    PutAside(t, d.park ? d.parent.get() : nullptr, d.park ? &d.localPosition : nullptr);
  }
  due_.clear();
  if (armed_culls_ == 0) return;
  for (auto& up : pools_) {
    PrefabPool& p = *up;
    if (!p.cull_armed_) continue;
    p.cull_timer_ += dt;
    // The small margin lets frame times that sum to just under the delay through rounding count as
    // reaching it.
    if (p.cull_timer_ + 1e-9 < p.settings_.cullDelay) continue;
    p.cull_timer_ = 0;
    CullPass(p);
    // The counter must fall together with the flag, because the early return above relies on it. A
    // pool still over its count stays armed and waits another cullDelay.
    if (p.totalCount() <= p.settings_.cullAbove || p.idle_.empty()) {
      p.cull_armed_ = false;
      --armed_culls_;
    }
  }
}

void SpawnPool::OnDestroy() {
  // Idle instances are children of this object and go with it; live ones belong to the scene.
  delayed_.clear();
  instances_.clear();
  by_prefab_.clear();
  pools_.clear();
  armed_culls_ = 0;
}

}  // namespace engine::pool
