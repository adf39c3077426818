#pragma once
// The object pooling library: a pool component that keeps, per object template, instances that
// are put aside and handed out again instead of being destroyed and made anew. Each template has
// its own settings: instances made up front, a limit on live plus idle instances, and culling of
// idle instances above a count.
//
// Instances are identified by instance id, never by address, so an instance destroyed behind the
// pool's back is simply dropped from it. Spawning and despawning an instance that exists allocate
// nothing: the pool's lists keep their capacity.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/transform.h"
#include "engine/math/vector3.h"

namespace engine::pool {

struct PrefabSettings {
  int preloadAmount = 0;
  bool limitInstances = false;
  int limitAmount = 100;  // live plus idle instances at most, when limitInstances
  bool cullDespawned = false;
  int cullAbove = 50;      // idle instances are culled while live plus idle exceed this
  int cullDelay = 60;      // seconds before the first pass and between passes
  int cullMaxPerPass = 5;  // idle instances destroyed per pass at most
};

// One per-template entry of the pool component's option list.
struct PrefabPoolOptions {
  Ref<Transform> prefab;
  PrefabSettings settings;
};

class SpawnPool;

// The instances of one template.
class PrefabPool {
 public:
  Transform* prefab() const { return prefab_.get(); }
  const PrefabSettings& settings() const { return settings_; }
  int liveCount() const { return live_; }
  int idleCount() const { return static_cast<int>(idle_.size()); }
  int totalCount() const { return static_cast<int>(slots_.size()); }

 private:
  friend class SpawnPool;
  struct Slot {
    Ref<Transform> instance;
    uint64_t id = 0;
    bool live = false;
    bool delayed = false;  // a delayed despawn is pending
  };
  Ref<Transform> prefab_;
  uint64_t prefab_id_ = 0;
  PrefabSettings settings_;
  std::vector<Slot> slots_;
  std::vector<uint32_t> idle_;  // slot indices, the oldest first; reuse takes the newest
  int live_ = 0;
  double cull_timer_ = 0;
  bool cull_armed_ = false;
};

class SpawnPool : public Behaviour {
 public:
  SpawnPool() = default;
  ~SpawnPool() override;

  // The per-template options in the order their pools were made.
  std::vector<PrefabPoolOptions> perPrefabPoolOptions;

  // Makes the pool of a template (and its preloaded instances). False, with a warning, for a
  // template that already has one (its pool and settings stay) or for no template.
  bool CreatePrefabPool(const PrefabPoolOptions& options);
  bool IsPooled(const Transform* prefab) const { return FindPool(prefab) != nullptr; }
  const PrefabPool* GetPrefabPool(const Transform* prefab) const { return FindPool(prefab); }

  // An idle instance of the template made live again (the newest idle one first), else a new
  // copy; active, under this pool's transform, at the template's local placement. Null with one
  // line for a template without a pool or at the template's limit.
  Transform* Spawn(Transform* prefab);

  // Puts a live instance aside at once: inactive, under this pool's transform (or under
  // `parent` at `localPosition`), local values kept otherwise. An instance this pool does not
  // hold, or one already despawned, is a warning and nothing changes.
  bool Despawn(Transform* instance);
  bool Despawn(Transform* instance, Transform* parent, Vector3 localPosition);
  // The same after `seconds` of frame time; the instance stays live until then. A second
  // request for the same instance replaces the first; an immediate despawn cancels it.
  bool Despawn(Transform* instance, float seconds);
  bool Despawn(Transform* instance, float seconds, Transform* parent, Vector3 localPosition);

  // True for a live instance of one of this pool's templates.
  bool IsSpawned(const Transform* instance) const;
  int pendingDespawns() const { return static_cast<int>(delayed_.size()); }

 protected:
  void Update() override;
  void OnDestroy() override;

 private:
  struct Where {
    PrefabPool* pool;
    uint32_t slot;
  };
  struct Delayed {
    Ref<Transform> instance;
    uint64_t id;
    double remaining;
    bool park;
    Ref<Transform> parent;
    Vector3 localPosition;
  };

  PrefabPool* FindPool(const Transform* prefab) const;
  // The slot of a live or idle instance; null when this pool does not hold it.
  const Where* Locate(const Transform* instance) const;
  Transform* MakeInstance(PrefabPool& p, bool live);
  bool CheckDespawn(Transform* instance, const char* what) const;
  void PutAside(Transform* instance, Transform* parent, const Vector3* localPosition);
  void CancelDelayed(uint64_t id);
  void RemoveSlot(PrefabPool& p, uint32_t index);
  // Forgets instances destroyed elsewhere; true when any went.
  bool DropDead(PrefabPool& p);
  void CullPass(PrefabPool& p);
  void ArmCull(PrefabPool& p);

  std::vector<std::unique_ptr<PrefabPool>> pools_;
  std::unordered_map<uint64_t, PrefabPool*> by_prefab_;
  std::unordered_map<uint64_t, Where> instances_;
  std::vector<Delayed> delayed_;
  std::vector<Delayed> due_;  // reused each frame
  int armed_culls_ = 0;
};

}  // namespace engine::pool
