#pragma once
// A named object in a scene: a transform, a list of components, a tag, a layer and an active
// flag. Owned by its scene; hold Ref<SceneObject> elsewhere.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/transform.h"

namespace engine {

class Scene;

class SceneObject final : public Object {
 public:
  // Creates an active object at the root of the active scene of the current runtime. A custom
  // transform type (a rect transform) may be given.
  static SceneObject* Create(std::string name = "New Object",
                             std::unique_ptr<Transform> transform = nullptr);
  // Deep copy of `original` with every component that can be copied; references inside the
  // copied hierarchy are remapped to the clones. The copy is named "<name>(Clone)", placed under
  // `parent` (local values kept) or at the root, and wakes after it is complete.
  static SceneObject* Instantiate(const SceneObject* original, Transform* parent = nullptr);

  ~SceneObject() override;

  Transform* transform() const { return transform_; }
  Scene* scene() const { return scene_; }

  bool activeSelf() const { return active_self_; }
  bool activeInHierarchy() const;
  void SetActive(bool active);

  const std::string& tag() const { return tag_; }
  void set_tag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  void set_layer(int layer) { layer_ = layer; }

  // Adds a component; it wakes (and is enabled) at once when the object is active in the
  // hierarchy, and starts before its first update.
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    return static_cast<T*>(AddComponent(std::unique_ptr<Component>(std::move(c))));
  }
  // Null (one error line) for a second transform.
  Component* AddComponent(std::unique_ptr<Component> component);

  template <class T>
  T* GetComponent() const {
    // Components look each other up every frame: the last answers per type are kept until the
    // component list changes.
    const std::type_info* type = &typeid(T);
    for (const Lookup& l : lookups_)
      if (l.type == type) return static_cast<T*>(l.found);
    T* found = nullptr;
    for (auto& c : components_)
      if (!c->IsDestroyed())
        if ((found = dynamic_cast<T*>(c.get()))) break;
    Remember(type, found);
    return found;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (!c->IsDestroyed())
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  template <class T>
  T* GetOrAddComponent() {
    if (T* t = GetComponent<T>()) return t;
    return AddComponent<T>();
  }
  // Depth first, this object included; inactive objects only when asked.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    T* found = nullptr;
    VisitHierarchy(includeInactive, [&](const SceneObject& o) {
      found = o.GetComponent<T>();
      return found == nullptr;
    });
    return found;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    VisitHierarchy(includeInactive, [&](const SceneObject& o) {
      for (T* t : o.GetComponents<T>()) out.push_back(t);
      return true;
    });
    return out;
  }
  // This object, then its parents.
  template <class T>
  T* GetComponentInParent() const {
    for (const SceneObject* o = this; o; o = o->parentObject())
      if (T* t = o->GetComponent<T>()) return t;
    return nullptr;
  }
  // Every live component in order (the transform first).
  std::vector<Component*> GetAllComponents() const;
  // The same into `out` (emptied first), for callers that keep one buffer across calls.
  void GetAllComponents(std::vector<Component*>& out) const;

  SceneObject* parentObject() const;

  // Calls ReceiveMessage(method, arg) on every component of this object. Nothing is delivered
  // to an object that is not active in the hierarchy. With RequireReceiver, a message no
  // component answers logs "SendMessage <method> has no receiver!". Returns true if answered.
  bool SendMessage(std::string_view method, const MessageArg& arg = {},
                   SendMessageOptions options = SendMessageOptions::RequireReceiver);
  // This object, then each parent up to the root.
  bool SendMessageUpwards(std::string_view method, const MessageArg& arg = {},
                          SendMessageOptions options = SendMessageOptions::RequireReceiver);
  // This object and every active descendant.
  bool BroadcastMessage(std::string_view method, const MessageArg& arg = {},
                        SendMessageOptions options = SendMessageOptions::RequireReceiver);

  // An active object by name, or by "a/b" path from a root ("/a/b" anchors at a root), in
  // every loaded scene. Null when none.
  static SceneObject* Find(std::string_view nameOrPath);
  // Any object (inactive too) by name; for host code that must reach hidden objects.
  static SceneObject* FindIncludingInactive(std::string_view name);
  static SceneObject* FindWithTag(std::string_view tag);
  static std::vector<SceneObject*> FindObjectsWithTag(std::string_view tag);
  template <class T>
  static T* FindObjectOfType(bool includeInactive = false) {
    T* found = nullptr;
    ForEachObject([&](SceneObject& o) {
      if (!includeInactive && !o.activeInHierarchy()) return true;
      found = o.GetComponent<T>();
      return found == nullptr;
    });
    return found;
  }
  template <class T>
  static std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
    std::vector<T*> out;
    ForEachObject([&](SceneObject& o) {
      if (!includeInactive && !o.activeInHierarchy()) return true;
      for (T* t : o.GetComponents<T>()) out.push_back(t);
      return true;
    });
    return out;
  }
  // Marks the object's root to survive scene loads.
  static void KeepAcrossLoads(SceneObject* object);

  std::string ToString() const override;

  // Visits this object and its descendants depth first while `fn` returns true.
  template <class Fn>
  bool VisitHierarchy(bool includeInactive, Fn&& fn) const {
    if (!includeInactive && !activeInHierarchy()) return true;
    if (!fn(*this)) return false;
    for (Transform* c : transform_->children())
      if (!c->sceneObject()->VisitHierarchy(includeInactive, fn)) return false;
    return true;
  }
  // Every object of every loaded scene, in creation order, while `fn` returns true.
  static void ForEachObject(const std::function<bool(SceneObject&)>& fn);

 protected:
  void DestroyNow() override;

 private:
  friend class Scene;
  friend class Transform;
  friend class Component;
  friend class SceneManager;
  friend struct Lifecycle;
  explicit SceneObject(std::string name);
  // Hands a message to the components of `o` (when active); true when one had the method.
  static bool Deliver(SceneObject& o, std::string_view method, const MessageArg& arg);

  struct Lookup {
    const std::type_info* type = nullptr;
    void* found = nullptr;  // a T*, or null when the object has no T
  };
  void Remember(const std::type_info* type, void* found) const {
    lookups_[next_lookup_] = {type, found};
    next_lookup_ = static_cast<uint8_t>((next_lookup_ + 1) % kLookups);
  }
  // Called whenever a component is added, destroyed or removed.
  void ForgetLookups() {
    for (Lookup& l : lookups_) l = {};
  }

  Transform* transform_ = nullptr;
  Scene* scene_ = nullptr;
  std::vector<std::unique_ptr<Component>> components_;
  static constexpr int kLookups = 3;
  mutable Lookup lookups_[kLookups];
  mutable uint8_t next_lookup_ = 0;
  size_t scene_slot_ = 0;  // position in the scene's object list
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool active_self_ = true;
  bool in_teardown_ = false;
};

template <class T>
T* Component::GetComponent() const {
  return owner_ ? owner_->GetComponent<T>() : nullptr;
}

}  // namespace engine
