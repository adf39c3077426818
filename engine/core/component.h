#pragma once
// A component lives on one scene object. The runtime calls its callbacks in the engine's order:
// Awake when the object is (or becomes) active in the hierarchy, OnEnable after it and whenever
// it is enabled again, Start once before the first Update, then FixedUpdate / Update /
// LateUpdate each frame while active and enabled, OnDisable when disabled or deactivated, and
// OnDestroy when it (or its object) is destroyed after having woken. Only behaviours get the
// per-frame callbacks; other components get the wake, enable, disable and destroy ones.
// A callback that throws is logged at error level and the frame goes on.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/message_arg.h"
#include "engine/core/object.h"

namespace engine {

class SceneObject;
class Transform;
class Runtime;

// Original → clone, filled by SceneObject::Instantiate for every object and component copied.
using ReferenceMap = std::unordered_map<const Object*, Object*>;

class Component : public Object {
 public:
  SceneObject* sceneObject() const { return owner_; }
  const std::string& name() const override;
  void set_name(std::string name) override;
  Transform* transform() const;
  const std::string& tag() const;
  bool CompareTag(std::string_view tag) const;

  // Component lookup on the same object.
  template <class T>
  T* GetComponent() const;

  // Answers a message sent by method name. Returns true when this component has the method
  // (and ran it). Behaviours of higher layers override it; the default knows no method.
  virtual bool ReceiveMessage(std::string_view method, const MessageArg& arg) { return false; }

  // Same as SceneObject's forms, sent from this component's object.
  bool SendMessage(std::string_view method, const MessageArg& arg = {},
                   SendMessageOptions options = SendMessageOptions::RequireReceiver);

  // True for behaviours whose `enabled` is set; plain components are always enabled.
  virtual bool IsEnabledFlag() const { return true; }
  bool isActiveAndEnabled() const;
  bool HasAwoken() const { return awoken_; }
  bool HasStarted() const { return started_; }

  // A copy for SceneObject::Instantiate, without owner; nothing when the type cannot be copied
  // (the clone then lacks it). RemapReferences lets the copy point into the cloned hierarchy.
  virtual std::unique_ptr<Component> Clone() const { return nullptr; }
  virtual void RemapReferences(const ReferenceMap& map) {}

  std::string ToString() const override;

 protected:
  Component() = default;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  // The per-frame callbacks do nothing by default, and the first time the runtime sees this
  // default run for a behaviour it stops calling it for that phase: an override replaces these,
  // it never calls them.
  virtual void FixedUpdate();
  virtual void Update();
  virtual void LateUpdate();
  // Called once per interface event of the frame, after the late update; the event and the
  // controls are Runtime::gui()'s.
  virtual void OnGUI();
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool paused) {}
  virtual void OnApplicationFocus(bool focused) {}
  virtual void OnApplicationQuit() {}

  // Behaviours take part in the per-frame lists.
  virtual bool IsBehaviour() const { return false; }

  void DestroyNow() override;

 private:
  // Starts the interface's layout for this call, then OnGUI.
  void RunOnGUI();
  friend class SceneObject;
  friend class Runtime;
  friend class Behaviour;
  friend class Scene;
  friend struct Lifecycle;

  SceneObject* owner_ = nullptr;
  bool awoken_ = false;
  bool started_ = false;
  bool enabled_called_ = false;  // OnEnable ran without a matching OnDisable
  bool start_queued_ = false;
  uint8_t no_callbacks_ = 0;  // per-frame phases whose callback is the empty default
  size_t update_slot_ = SIZE_MAX;  // index in the runtime's per-frame list
};

// Maps `ref` to its clone when it points into the copied hierarchy.
template <class T>
Ref<T> Remap(const ReferenceMap& map, const Ref<T>& ref) {
  T* p = ref.get();
  if (!p) return ref;
  auto it = map.find(p);
  return it == map.end() ? ref : Ref<T>(dynamic_cast<T*>(it->second));
}

}  // namespace engine
