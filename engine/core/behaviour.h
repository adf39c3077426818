#pragma once
// A component with an `enabled` flag, per-frame callbacks, routines and delayed calls by name.
// Routines stop when the object is deactivated or destroyed (not when only `enabled` is
// cleared); delayed calls are cancelled when the behaviour is destroyed.

#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/routine.h"

namespace engine {

class Behaviour : public Component {
 public:
  bool enabled() const { return enabled_; }
  void set_enabled(bool on);
  bool IsEnabledFlag() const override { return enabled_; }

  // Runs the routine's first step at once. Refused (null, one error line) while the object is
  // not active in the hierarchy.
  RoutineHandle StartRoutine(Routine routine, std::string name = {});
  RoutineHandle StartRoutine(RoutineStep step, std::string name = {});
  void StopRoutine(const RoutineHandle& routine);
  // Stops every routine started with `name`.
  void StopRoutine(std::string_view name);
  void StopAllRoutines();

  // Calls ReceiveMessage(method) after `delay` seconds (scaled time), then every `rate` seconds.
  void Invoke(std::string method, float delay);
  void InvokeRepeating(std::string method, float delay, float rate);
  void CancelInvoke();
  void CancelInvoke(std::string_view method);
  bool IsInvoking() const;
  bool IsInvoking(std::string_view method) const;

 protected:
  Behaviour() = default;
  bool IsBehaviour() const override { return true; }

 private:
  bool enabled_ = true;
};

}  // namespace engine

namespace engine {

// The script component base: a behaviour with nothing of its own, which script-extended
// components build on.
class BehaviourBase : public Behaviour {
 public:
  BehaviourBase() = default;
};

}  // namespace engine
