/*
 * Decides which component callbacks run and in what order. Flags on the component make Awake run
 * once and pair each OnDisable with an earlier OnEnable. Wake leads into Enable, which also
 * registers behaviours with the runtime and queues their Start; the tree walks apply this to a
 * hierarchy, parents first. Callbacks may change the hierarchy, so state is checked again after
 * them.
 */
#include "engine/core/lifecycle.h"

#include "engine/core/behaviour.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"

namespace engine {

void Lifecycle::Wake(Component* c) {
  if (c->IsDestroyed()) return;
  if (!c->awoken_) {
    // Set before the callback, so that a nested Wake can't run Awake twice.
    c->awoken_ = true;
    Runtime::Guard("Awake", c, [c] { c->Awake(); });
  }
  // Awake may have destroyed, disabled or deactivated the component, and then OnEnable must not
  // follow.
  if (!c->IsDestroyed() && c->IsEnabledFlag() && c->owner_ && c->owner_->activeInHierarchy())
    Enable(c);
}

void Lifecycle::Enable(Component* c) {
  if (c->enabled_called_ || c->IsDestroyed()) return;
  c->enabled_called_ = true;
  if (c->IsBehaviour()) {
    Runtime& rt = Runtime::Get();
    rt.RegisterBehaviour(c);
    // A behaviour disabled and enabled again while its Start is pending isn't queued twice.
    if (!c->started_ && !c->start_queued_) rt.QueueStart(c);
  }
  Runtime::Guard("OnEnable", c, [c] { c->OnEnable(); });
}

void Lifecycle::Disable(Component* c) {
  if (!c->enabled_called_) return;
  c->enabled_called_ = false;
  if (c->IsBehaviour()) Runtime::Get().UnregisterBehaviour(c);
  Runtime::Guard("OnDisable", c, [c] { c->OnDisable(); });
}

void Lifecycle::Collect(SceneObject* root, std::vector<SceneObject*>& out) {
  out.push_back(root);
  for (Transform* t : root->transform()->children()) Collect(t->sceneObject(), out);
}

void Lifecycle::ActivateTree(SceneObject* root) {
  if (!root->activeInHierarchy() || root->IsDestroyed()) return;
  // Components added during a callback are woken by AddComponent itself; walk by index.
  for (size_t i = 0; i < root->components_.size(); ++i) {
    Component* c = root->components_[i].get();
    // An earlier component's callback may have deactivated the object; the rest then stay asleep.
    if (!root->activeInHierarchy()) return;
    if (!c->awoken_) Wake(c);
    else if (c->IsEnabledFlag()) Enable(c);
  }
  // A copy, since callbacks can add, move or destroy children during the walk.
  std::vector<Transform*> kids = root->transform()->children();
  for (Transform* t : kids)
    if (!t->IsDestroyed() && t->parent() == root->transform()) ActivateTree(t->sceneObject());
}

void Lifecycle::DeactivateTree(SceneObject* root) {
  if (root->IsDestroyed()) return;
  for (size_t i = 0; i < root->components_.size(); ++i) {
    Component* c = root->components_[i].get();
    Disable(c);
    // Done even for a behaviour already disabled, because clearing its flag leaves its routines
    // running.
    if (c->IsBehaviour()) Runtime::Get().routines().StopOwner(static_cast<Behaviour*>(c));
  }
  std::vector<Transform*> kids = root->transform()->children();
  for (Transform* t : kids)
    if (!t->IsDestroyed() && t->sceneObject()->activeSelf()) DeactivateTree(t->sceneObject());
}

void Lifecycle::StopBehaviourWork(Component* c) {
  if (!c->IsBehaviour()) return;
  auto* b = static_cast<Behaviour*>(c);
  Runtime& rt = Runtime::Get();
  rt.routines().StopOwner(b);
  rt.CancelInvokes(b);
}

}  // namespace engine
