#pragma once
// The play field's pool front: a component beside the pooling library's pool component. Every
// call goes to the front that woke last, so templates registered from anywhere share one pool.

#include "engine/core/behaviour.h"
#include "engine/pool/spawn_pool.h"

namespace framework {

class PoolCtrl : public engine::Behaviour {
 public:
  // The front that woke last; reads null once it is destroyed.
  static inline engine::Ref<PoolCtrl> Instance;
  // The pool component found on this object at wake.
  engine::Ref<engine::pool::SpawnPool> spawner;

  // Registers the template with the current front's pool component (once per template; a later
  // call changes nothing). Throws for no template.
  void SetThePool(engine::Transform* Trans, int LimitNum, int CullaboveNum, int CullDelayNum,
                  int CullMaxPerPassNum);
  // An instance of the template, or null: no front, no pool component, no pool for it, or at
  // its limit.
  engine::Transform* SpawnFromPool(engine::Transform* prefab);
  // Returns the instance after Distime seconds when positive, else at once.
  void DespawnPool(engine::Transform* instance, float Distime);
  // Collects the host's garbage; the pools are left as they are.
  void GcAndClearPool();

 protected:
  void Awake() override;
};

}  // namespace framework
