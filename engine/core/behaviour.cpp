/*
 * Checks whether the owning object can take the request, then hands the work to the Runtime
 * singleton, where routines and delayed calls are looked up by the behaviour they belong to.
 * Changes of the enabled flag go through Lifecycle, which raises OnEnable and OnDisable.
 */
#include "engine/core/behaviour.h"

#include "engine/core/lifecycle.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/io/log.h"

namespace engine {

void Behaviour::set_enabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  // On an inactive object only the flag is stored; Lifecycle::ActivateTree reads it once the
  // object becomes active.
  if (IsDestroyed() || !sceneObject() || !sceneObject()->activeInHierarchy()) return;
  // Wake instead of Enable, because it runs a still outstanding Awake before OnEnable.
  if (on) Lifecycle::Wake(this);
  else Lifecycle::Disable(this);
}

RoutineHandle Behaviour::StartRoutine(Routine routine, std::string name) {
  if (!routine) return nullptr;
  return StartRoutine(std::move(routine).ToStep(this), std::move(name));
}

RoutineHandle Behaviour::StartRoutine(RoutineStep step, std::string name) {
  if (IsDestroyed() || !sceneObject() || !sceneObject()->activeInHierarchy()) {
    Log::Error("Routine " + (name.empty() ? std::string() : "\"" + name + "\" ") +
               "couldn't be started because \"" +
               (sceneObject() ? sceneObject()->name() : std::string()) + "\" is inactive!");
    return nullptr;
  }
  return Runtime::Get().routines().Start(this, std::move(step), std::move(name));
}

void Behaviour::StopRoutine(const RoutineHandle& routine) {
  // A null handle, or one that belongs to another behaviour, is ignored.
  if (routine && routine->ownerKey() == this) Runtime::Get().routines().Stop(routine);
}

void Behaviour::StopRoutine(std::string_view name) { Runtime::Get().routines().StopOwner(this, name); }

void Behaviour::StopAllRoutines() { Runtime::Get().routines().StopOwner(this); }

void Behaviour::Invoke(std::string method, float delay) {
  Runtime::Get().AddInvoke(this, std::move(method), delay, -1);
}

void Behaviour::InvokeRepeating(std::string method, float delay, float rate) {
  Runtime::Get().AddInvoke(this, std::move(method), delay, rate);
}

void Behaviour::CancelInvoke() { Runtime::Get().CancelInvokes(this); }
void Behaviour::CancelInvoke(std::string_view method) {
  // An empty name cancels nothing; dropping every call is left to the overload without a name.
  if (!method.empty()) Runtime::Get().CancelInvokes(this, method);
}
bool Behaviour::IsInvoking() const { return Runtime::Get().IsInvoking(this); }
bool Behaviour::IsInvoking(std::string_view method) const {
  return !method.empty() && Runtime::Get().IsInvoking(this, method);
}

}  // namespace engine
