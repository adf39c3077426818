#pragma once
// The legacy clip player as data: named clips with their lengths, one playing at a time, each
// with its own speed. A clip that does not loop stops playing once its time reaches its length.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/behaviour.h"

namespace engine {

struct AnimationState {
  std::string name;
  float length = 0;  // seconds
  float speed = 1;
  bool loop = false;
  float time = 0;    // seconds into the clip
};

class Animation : public Behaviour {
 public:
  std::vector<AnimationState> states;

  AnimationState* GetState(std::string_view name);
  // Plays the clip from its start; false (and nothing changes) when there is no such clip.
  bool Play(std::string_view name);
  bool IsPlaying(std::string_view name) const;
  bool isPlaying() const { return playing_ >= 0; }
  void Stop() { playing_ = -1; }
  std::unique_ptr<Component> Clone() const override;

 protected:
  void Update() override;

 private:
  int playing_ = -1;
};

}  // namespace engine
