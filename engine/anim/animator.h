#pragma once
// An animator as data: the states of its controller with their clip lengths and events, and the
// playing clock of layer 0. Normalized time grows by frame time / length; a looping state wraps
// its events each cycle, one that does not loop keeps counting past 1 (as readers of "has it
// ended" expect). An event sends its message to the components of the animator's object once
// each time the clock passes its time. Boolean parameters are plain named flags: the content's
// transitions are not modelled, so whoever drives the animator reads them.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/behaviour.h"

namespace engine {

struct AnimatorState {
  struct Event {
    float normalizedTime = 1;  // within one cycle, 0..1
    std::string message;
  };
  std::string name;
  float length = 1;  // seconds; 0 or less reads as ended at once
  bool loop = false;
  std::vector<Event> events;
};

struct AnimatorStateInfo {
  std::string name;
  float normalizedTime = 0;
  float length = 0;
  bool loop = false;
};

// A clip of the controller's clip list.
struct AnimatorClip {
  std::string name;
  float length = 0;  // seconds
};

class Animator : public Behaviour {
 public:
  std::vector<AnimatorState> states;  // the first is the entry state
  std::vector<AnimatorClip> clips;    // the controller's clip list
  float speed = 1;

  // An animator without states or clips has no controller.
  bool hasController() const { return !states.empty() || !clips.empty(); }
  // Unset parameters read false. Setting a known one allocates nothing.
  void SetBool(std::string_view name, bool value);
  bool GetBool(std::string_view name) const;
  // The name of the current state of layer 0; empty when there is none.
  std::string_view currentStateName() const;

  bool HasState(const std::string& name) const;
  // Layer 0 is the only layer; another layer or no state at all throws std::out_of_range.
  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
  // Plays `state` (empty: the current one) from `normalizedTime`; an unknown state throws
  // std::out_of_range naming it.
  void Play(const std::string& state, int layer = 0, float normalizedTime = 0);
  std::unique_ptr<Component> Clone() const override;

 protected:
  void Update() override;

 private:
  const AnimatorState* Current() const;
  std::vector<std::pair<std::string, bool>> bools_;
  int current_ = 0;
  float normalized_ = 0;
};

}  // namespace engine
