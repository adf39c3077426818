#pragma once
// The two variants of the fish field: 3D and the 2D twin. Every difference between twin classes
// is a constant here, so each twin is one template instantiated twice.

#include <functional>

namespace fish {

class FishAttrBase;

struct Fish3D {
  static constexpr bool is3D = true;
  static constexpr float turnRate = 3.0f;
  static constexpr float rushTurnRate = 20.0f;
  static constexpr bool flattenZ = false;
  // Line table files of the 3D field carry roads only; the 2D ones also line entries and waves.
  static constexpr bool fileLinesWithWaves = false;
  static constexpr const char* modelName = "FishModel";
};

struct Fish2D {
  static constexpr bool is3D = false;
  static constexpr float turnRate = 24.0f;
  static constexpr float rushTurnRate = 24.0f;
  static constexpr bool flattenZ = true;
  static constexpr bool fileLinesWithWaves = true;
  static constexpr const char* modelName = "FishModel2D";
};

// Where a mover sends a fish whose road has ended: the variant's fish manager installs its
// removal (with no delay). Until one does, the fish's movers are reset and switched off, which
// is what that removal does to them.
template <class V>
struct FishRoadEnd {
  static inline std::function<void(FishAttrBase&)> removeFish;
};

}  // namespace fish
