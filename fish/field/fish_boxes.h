#pragma once
// Hit boxes and the bullet trigger. A hit box is a collider object of a fish template carrying
// FishBoxParent (2D: FishBoxParent2D) that leads back to its fish; a bullet carries a
// BulletTrigger that reports every collider entering it with a code for what it touched.
// In 3D two touching big fish spread over the depth holders.

#include <functional>

#include "engine/core/behaviour.h"
#include "engine/meta/value.h"
#include "engine/physics/physics.h"
#include "fish/field/fish_attr.h"

namespace fish {

// 1 "BorderHigh", 2 "BorderWidth", 3 "Fish", else 0: by the tag of the touched object.
int TriggerCode(const engine::SceneObject& other);

class FishBoxParent : public engine::Behaviour, public engine::physics::TriggerListener {
 public:
  engine::Ref<FishAttr> FishParent;

  void OnTriggerEnter(engine::physics::Collider& other) override;
  std::unique_ptr<engine::Component> Clone() const override;
  void RemapReferences(const engine::ReferenceMap& map) override { FishParent = engine::Remap(map, FishParent); }
};

class FishBoxParent2D : public engine::Behaviour {
 public:
  engine::Ref<FishAttr2D> FishParent;

  std::unique_ptr<engine::Component> Clone() const override;
  void RemapReferences(const engine::ReferenceMap& map) override { FishParent = engine::Remap(map, FishParent); }
};

class BulletTrigger : public engine::Behaviour, public engine::physics::TriggerListener {
 public:
  using Callback = std::function<void(int code, engine::SceneObject* other)>;
  Callback TriggerCallback;
  // The scripts' function behind TriggerCallback, handed back as it was set.
  engine::lua::LuaCallback luaCallback;

  // A null listener leaves the current callback in place.
  void AddTriggerListener(Callback listener) {
    if (listener) TriggerCallback = std::move(listener);
  }
  void SetLuaCallback(const engine::lua::LuaCallback& f);

  void OnTriggerEnter(engine::physics::Collider& other) override;
  std::unique_ptr<engine::Component> Clone() const override;
};

}  // namespace fish
