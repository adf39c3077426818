#pragma once
// FishOutLocal: plays the waves of the 2D line table without a server. It spawns the oldest
// wave's lines one per frame through the 2D fish manager and, 300 seconds after the wave began,
// rushes every fish out and takes the next wave.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/behaviour.h"
#include "fish/line_table.h"

namespace fish {

class FishOutLocal : public engine::Behaviour {
 public:
  static inline engine::Ref<FishOutLocal> Instance;

  // The current wave's lines still to spawn; none once the table has no wave left.
  std::optional<WaveLines> curFishLineWave = WaveLines{};
  std::vector<int32_t> roadIds;
  float timer = 0;
  bool isLocalFishOut = false;

  void StartFishOut();

 protected:
  void Awake() override;
  void Update() override;
};

}  // namespace fish
