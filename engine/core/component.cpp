/*
 * Answers for a component by asking its owning object, with fallbacks while it has no owner, and
 * carries out its destruction. Name, tag and transform are the owner's, so renaming a component
 * renames its object. DestroyNow disables first, then stops routines and delayed calls, runs
 * OnDestroy, marks the component and takes it off the owner's list.
 */
#include "engine/core/component.h"

#include "engine/core/lifecycle.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/io/log.h"

namespace engine {

void Component::FixedUpdate() { Runtime::NoteDefaultCallback(); }
void Component::Update() { Runtime::NoteDefaultCallback(); }
void Component::LateUpdate() { Runtime::NoteDefaultCallback(); }
void Component::OnGUI() { Runtime::NoteDefaultCallback(); }
void Component::RunOnGUI() {
  Runtime::Get().gui().BeginCall();
  OnGUI();
}

Transform* Component::transform() const { return owner_ ? owner_->transform() : nullptr; }

const std::string& Component::tag() const {
  // Static, because the function returns a reference that must outlive the call.
  static const std::string kNone;
  return owner_ ? owner_->tag() : kNone;
}

bool Component::CompareTag(std::string_view t) const { return owner_ && owner_->CompareTag(t); }

bool Component::SendMessage(std::string_view method, const MessageArg& arg,
                            SendMessageOptions options) {
  return owner_ && owner_->SendMessage(method, arg, options);
}

bool Component::isActiveAndEnabled() const {
  return !IsDestroyed() && owner_ && owner_->activeInHierarchy() && IsEnabledFlag();
}

const std::string& Component::name() const { return owner_ ? owner_->name() : Object::name(); }

void Component::set_name(std::string name) {
  if (owner_) owner_->set_name(std::move(name));
  else Object::set_name(std::move(name));
}

std::string Component::ToString() const { return name() + " (Component)"; }

void Component::DestroyNow() {
  if (IsDestroyed()) return;
  SceneObject* o = owner_;
  // A transform goes only with its object: during teardown it is just marked and stays in the
  // list, otherwise the request is logged and refused.
  if (o && o->transform() == this) {
    if (o->in_teardown_) {
      MarkDestroyed();
      return;
    }
    Log::Error("Destroying the transform of \"" + o->name() +
               "\" is not permitted; destroy the object instead.");
    return;
  }
  Lifecycle::Disable(this);
  Lifecycle::StopBehaviourWork(this);
  // A component that never woke gets no OnDestroy.
  if (awoken_) Runtime::Guard("OnDestroy", this, [this] { OnDestroy(); });
  MarkDestroyed();
  if (!o) return;
  o->ForgetLookups();
  for (auto it = o->components_.begin(); it != o->components_.end(); ++it) {
    if (it->get() == this) {
      // Ownership is moved out before the erase, otherwise erasing the slot would delete this
      // component while its own method is still running.
      std::unique_ptr<Component> self = std::move(*it);
      o->components_.erase(it);
      Runtime::Get().Bury(std::move(self));
      return;
    }
  }
}

}  // namespace engine
