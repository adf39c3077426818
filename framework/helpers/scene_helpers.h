#pragma once
// Two scene components: Delay hides its object and shows it again after a delay; ss keeps its
// object on the ground plane (height 0) under or over another object.

#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/scene_object.h"

namespace framework {

class Delay : public engine::Behaviour {
 public:
  float delayTime = 1;

 protected:
  void Start() override;
  bool ReceiveMessage(std::string_view method, const engine::MessageArg& arg) override;

 private:
  // Only what was active before is shown again; descendants hidden in the scene stay hidden.
  std::vector<engine::Ref<engine::SceneObject>> hidden_;
};

class ss : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> go;

 protected:
  void Update() override;
};

}  // namespace framework
