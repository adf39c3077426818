/*
 * Implements the life of a scene object: activation, component ownership, message delivery, lookup
 * by name or tag, teardown and cloning. Callbacks may change the hierarchy at almost any point, so
 * the methods here work on lists taken beforehand and check for destroyed entries before using
 * them. Two flags steer the callbacks: active_self_, combined along the parent chain, decides
 * whether components are awake, and in_teardown_ blocks waking and repeated destruction. Memory of
 * a destroyed object passes from its scene to the runtime's graveyard, so pointers still held
 * further up the call stack remain readable until the end of the frame.
 */
#include "engine/core/scene_object.h"

#include <algorithm>
#include <functional>

#include "engine/core/behaviour.h"
#include "engine/core/lifecycle.h"
#include "engine/core/runtime.h"
#include "engine/core/scene.h"
#include "engine/io/log.h"

namespace engine {

SceneObject::SceneObject(std::string name) { set_name(std::move(name)); }

SceneObject::~SceneObject() = default;

SceneObject* SceneObject::Create(std::string name, std::unique_ptr<Transform> transform) {
  return Runtime::Get().scenes().GetActiveScene()->CreateObject(std::move(name),
                                                                std::move(transform));
}

// One inactive ancestor is enough to make the whole subtree inactive, whatever the flags below it
// say.
bool SceneObject::activeInHierarchy() const {
  for (const SceneObject* o = this; o; o = o->parentObject())
    if (!o->active_self_) return false;
  return !IsDestroyed();
}

SceneObject* SceneObject::parentObject() const {
  return transform_ && transform_->parent() ? transform_->parent()->sceneObject() : nullptr;
}

void SceneObject::SetActive(bool active) {
  if (active_self_ == active || IsDestroyed()) return;
  // Comparing the state before and after the flag changes keeps callbacks to real transitions.
  // Under an inactive parent, SetActive(true) goes from false to false: the flag is stored and
  // nothing wakes. During teardown, too, only the flag changes.
  bool was = activeInHierarchy();
  active_self_ = active;
  bool now = activeInHierarchy();
  if (was == now || in_teardown_) return;
  if (now) Lifecycle::ActivateTree(this);
  else Lifecycle::DeactivateTree(this);
}

Component* SceneObject::AddComponent(std::unique_ptr<Component> component) {
  if (!component || IsDestroyed()) return nullptr;
  // The transform made by CreateObject goes straight into components_, so this check turns away a
  // second one. A refused component is freed when the unique_ptr goes out of scope.
  if (dynamic_cast<Transform*>(component.get()) && transform_) {
    Log::Error("\"" + name() + "\" already has a transform; a second one is not added.");
    return nullptr;
  }
  Component* c = component.get();
  c->owner_ = this;
  components_.push_back(std::move(component));
  // Cached lookups are dropped before Wake, so code run while waking can already find this
  // component.
  ForgetLookups();
  if (activeInHierarchy() && !in_teardown_) Lifecycle::Wake(c);
  // Waking may destroy the component, in which case the caller gets null instead of a dead
  // pointer.
  return c->IsDestroyed() ? nullptr : c;
}

std::vector<Component*> SceneObject::GetAllComponents() const {
  std::vector<Component*> out;
  GetAllComponents(out);
  return out;
}

// Clears and refills the caller's vector, so a caller that keeps one around reuses its capacity.
void SceneObject::GetAllComponents(std::vector<Component*>& out) const {
  out.clear();
  for (auto& c : components_)
    if (!c->IsDestroyed()) out.push_back(c.get());
}

bool SceneObject::Deliver(SceneObject& o, std::string_view method, const MessageArg& arg) {
  if (!o.activeInHierarchy()) return false;
  // Receivers may add or destroy components: deliver to those present now. The list sits on the
  // stack for the usual handful of components, so a message allocates nothing.
  constexpr size_t kInline = 16;
  Component* inline_list[kInline];
  std::vector<Component*> spilled;
  Component** list = inline_list;
  const size_t n = o.components_.size();
  // Sixteen components still fit on the stack; the seventeenth moves the whole list to the heap.
  if (n > kInline) {
    spilled.resize(n);
    list = spilled.data();
  }
  for (size_t i = 0; i < n; ++i) list[i] = o.components_[i].get();
  bool answered = false;
  for (size_t i = 0; i < n; ++i) {
    Component* c = list[i];
    // An earlier receiver may have destroyed this one. The check reads the component itself, so
    // its memory has to outlast the delivery loop.
    if (c->IsDestroyed()) continue;
    // A receiver that throws is logged and does not count as an answer, and the remaining
    // components still get the message.
    Runtime::Guard("SendMessage", c, [&] {
      if (c->ReceiveMessage(method, arg)) answered = true;
    });
  }
  return answered;
}

namespace {
// Returns false in both cases, so callers can use it directly as their own result.
bool NoReceiver(std::string_view method, SendMessageOptions options) {
  if (options == SendMessageOptions::RequireReceiver)
    Log::Error("SendMessage " + std::string(method) + " has no receiver!");
  return false;
}
}  // namespace

bool SceneObject::SendMessage(std::string_view method, const MessageArg& arg,
                              SendMessageOptions options) {
  Ref<SceneObject> self(this);
  if (Deliver(*this, method, arg)) return true;
  return NoReceiver(method, options);
}

bool SceneObject::SendMessageUpwards(std::string_view method, const MessageArg& arg,
                                     SendMessageOptions options) {
  bool answered = false;
  Ref<SceneObject> cur(this);
  while (cur) {
    // The parent is read before delivery, so a receiver that reparents or destroys its object does
    // not divert the walk. An inactive object on the way gets nothing, but the walk goes on above
    // it.
    Ref<SceneObject> next(cur->parentObject());
    if (Deliver(*cur, method, arg)) answered = true;
    cur = next;
  }
  return answered || NoReceiver(method, options);
}

bool SceneObject::BroadcastMessage(std::string_view method, const MessageArg& arg,
                                   SendMessageOptions options) {
  std::vector<SceneObject*> all;
  Lifecycle::Collect(this, all);
  // The raw pointers become Refs before the first delivery, since a receiver may destroy objects
  // further down the list.
  std::vector<Ref<SceneObject>> refs(all.begin(), all.end());
  bool answered = false;
  for (auto& r : refs)
    if (r && Deliver(*r, method, arg)) answered = true;
  return answered || NoReceiver(method, options);
}

// Visits the active scene first, then the surviving one, until `fn` returns false. Without a
// runtime nothing is visited.
void SceneObject::ForEachObject(const std::function<bool(SceneObject&)>& fn) {
  Runtime* rt = Runtime::Current();
  if (!rt) return;
  bool go = true;
  rt->scenes().ForEachLoadedScene([&](Scene& s) {
    for (SceneObject* o : s.GetAllObjects()) {
      // Returning here leaves only the current scene; `go` is what makes the next scene stop at
      // its first object too.
      if (!go) return;
      if (o->IsDestroyed()) continue;
      if (!fn(*o)) go = false;
    }
  });
}

// A name without a slash matches an object at any depth. With slashes, the first part picks a
// starting object and the rest is resolved below it; a leading slash restricts the start to roots.
// Only an object active in the hierarchy is returned.
SceneObject* SceneObject::Find(std::string_view path) {
  if (path.empty()) return nullptr;
  SceneObject* found = nullptr;
  if (path.find('/') == std::string_view::npos) {
    ForEachObject([&](SceneObject& o) {
      if (o.name() == path && o.activeInHierarchy()) found = &o;
      return found == nullptr;
    });
    return found;
  }
  bool anchored = path.front() == '/';
  if (anchored) path.remove_prefix(1);
  size_t slash = path.find('/');
  std::string_view first = path.substr(0, slash);
  // "/Room/Door/Handle" is anchored and splits into "Room" and "Door/Handle"; "/Room" leaves the
  // rest empty, so the root itself is the hit.
  std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  ForEachObject([&](SceneObject& o) {
    if (o.name() != first) return true;
    if (anchored && o.parentObject()) return true;
    SceneObject* hit = &o;
    if (!rest.empty()) {
      Transform* t = o.transform()->Find(rest);
      hit = t ? t->sceneObject() : nullptr;
    }
    // A starting object without a matching or active descendant does not end the search, since
    // another object of the same name may have one.
    if (hit && hit->activeInHierarchy()) found = hit;
    return found == nullptr;
  });
  return found;
}

// Compares the whole string with the name, so a slash is not treated as a path separator here.
SceneObject* SceneObject::FindIncludingInactive(std::string_view name) {
  SceneObject* found = nullptr;
  ForEachObject([&](SceneObject& o) {
    if (o.name() == name) found = &o;
    return found == nullptr;
  });
  return found;
}

SceneObject* SceneObject::FindWithTag(std::string_view tag) {
  SceneObject* found = nullptr;
  ForEachObject([&](SceneObject& o) {
    if (o.CompareTag(tag) && o.activeInHierarchy()) found = &o;
    return found == nullptr;
  });
  return found;
}

std::vector<SceneObject*> SceneObject::FindObjectsWithTag(std::string_view tag) {
  std::vector<SceneObject*> out;
  ForEachObject([&](SceneObject& o) {
    if (o.CompareTag(tag) && o.activeInHierarchy()) out.push_back(&o);
    return true;
  });
  return out;
}

void SceneObject::KeepAcrossLoads(SceneObject* object) {
  if (!object || object->IsDestroyed()) return;
  Runtime::Get().scenes().MarkSurvive(object);
}

std::string SceneObject::ToString() const { return name() + " (SceneObject)"; }

// Tears down the whole subtree in passes: flag, disable, OnDestroy, detach, mark destroyed, bury.
// Each pass covers the tree before the next begins, so OnDestroy runs while no object of this tree
// has yet been marked destroyed by this call.
void SceneObject::DestroyNow() {
  if (IsDestroyed() || in_teardown_) return;
  Runtime& rt = Runtime::Get();
  std::vector<SceneObject*> all;
  Lifecycle::Collect(this, all);
  // Flagging the tree before any callback runs makes a nested DestroyNow on one of its objects
  // return at once, and keeps components added meanwhile from waking.
  for (SceneObject* o : all) o->in_teardown_ = true;
  // Disable, then destroy, parent before children.
  for (SceneObject* o : all)
    for (size_t i = 0; i < o->components_.size(); ++i) {
      Component* c = o->components_[i].get();
      Lifecycle::Disable(c);
      Lifecycle::StopBehaviourWork(c);
    }
  for (SceneObject* o : all)
    for (size_t i = 0; i < o->components_.size(); ++i) {
      Component* c = o->components_[i].get();
      if (c->awoken_ && !c->IsDestroyed())
        Runtime::Guard("OnDestroy", c, [c] { c->OnDestroy(); });
    }
  // Detach from the parent; callbacks may have added children, so collect again.
  if (Transform* p = transform_->parent()) {
    auto& sib = p->children_;
    // The parent holds a plain pointer to this transform, which would dangle once the object is
    // freed.
    sib.erase(std::remove(sib.begin(), sib.end(), transform_), sib.end());
    transform_->parent_ = nullptr;
  }
  all.clear();
  Lifecycle::Collect(this, all);
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    SceneObject* o = *it;
    o->in_teardown_ = true;
    for (auto& c : o->components_) {
      // Stopped a second time because OnDestroy may have started new work after the first pass.
      Lifecycle::StopBehaviourWork(c.get());
      if (c->enabled_called_ && c->IsBehaviour()) rt.UnregisterBehaviour(c.get());
      c->MarkDestroyed();
    }
    o->ForgetLookups();
    o->MarkDestroyed();
  }
  for (SceneObject* o : all) {
    if (o->scene_) rt.Bury(o->scene_->Release(o));
  }
}

// Copies the tree in three steps: clone everything asleep, redirect references inside the copy,
// then activate from the root. Components therefore wake only once the whole copy is wired up.
SceneObject* SceneObject::Instantiate(const SceneObject* original, Transform* parent) {
  if (!original || original->IsDestroyed()) {
    Log::Error("The object to instantiate is null.");
    return nullptr;
  }
  Runtime& rt = Runtime::Get();
  Scene* scene = parent && parent->sceneObject() && parent->sceneObject()->scene()
                     ? parent->sceneObject()->scene()
                     : rt.scenes().GetActiveScene();
  ReferenceMap map;
  std::vector<Component*> clones;

  std::function<SceneObject*(const SceneObject*, Transform*, bool)> copy =
      [&](const SceneObject* src, Transform* under, bool isRoot) -> SceneObject* {
    std::unique_ptr<Transform> t;
    if (auto c = src->transform_->Clone()) {
      if (auto* tt = dynamic_cast<Transform*>(c.get())) {
        // Ownership moves from the Component pointer to the Transform pointer; without release()
        // both would delete the same object.
        c.release();
        t.reset(tt);
      }
    }
    if (!t) {
      t = std::make_unique<Transform>();
      t->CopyLocalFrom(*src->transform_);
    }
    SceneObject* o = scene->CreateObject(isRoot ? src->name() + "(Clone)" : src->name(), std::move(t));
    // Keep the copy asleep until it is complete.
    o->active_self_ = false;
    o->tag_ = src->tag_;
    o->layer_ = src->layer_;
    map[src] = o;
    map[src->transform_] = o->transform_;
    for (auto& c : src->components_) {
      if (c.get() == src->transform_ || c->IsDestroyed()) continue;
      auto cc = c->Clone();
      if (!cc) continue;
      // The enabled state is copied before the clone has an owner.
      if (auto* sb = dynamic_cast<const Behaviour*>(c.get()))
        if (auto* db = dynamic_cast<Behaviour*>(cc.get())) db->set_enabled(sb->enabled());
      Component* added = o->AddComponent(std::move(cc));
      if (added) {
        map[c.get()] = added;
        clones.push_back(added);
      }
    }
    clones.push_back(o->transform_);
    if (under) o->transform_->SetParent(under, false);
    for (Transform* ch : src->transform_->children()) copy(ch->sceneObject(), o->transform_, false);
    // Children get their own flags back but stay asleep under the inactive root.
    o->active_self_ = isRoot ? false : src->active_self_;
    return o;
  };
  SceneObject* root = copy(original, parent, true);
  // Remapping waits for the full map, since a component may refer to an object copied after it.
  for (Component* c : clones)
    Runtime::Guard("RemapReferences", c, [&] { c->RemapReferences(map); });
  // Uses the original's own flag, so a copy of an inactive object stays inactive, and one placed
  // under an inactive parent waits for that parent.
  root->SetActive(original->active_self_);
  return root;
}

}  // namespace engine
