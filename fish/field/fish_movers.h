#pragma once
// The two movers every fish carries. DrawLine_move (2D: DrawLine_move2D), the road stepper,
// places the fish on the samples of its line's polyline by elapsed time and turns it;
// EF_AutoMoveLine_Time (2D: EF_AutoMoveLine_Time2D), the road clock, follows the room clock for
// animation speed, turn flag and scale. Either one ends the fish at the end of its road.
// Positions, rotations and scales are local to the fish's depth holder.

#include "engine/core/behaviour.h"
#include "fish/field/fish_attr_base.h"
#include "fish/field/fish_variant.h"
#include "fish/road_clock_core.h"
#include "fish/road_stepper_core.h"

namespace fish {

template <class V>
class DrawLineMoveT : public engine::Behaviour, public RoadStepperCore {
 public:
  float startTime() const;
  std::unique_ptr<engine::Component> Clone() const override;

 protected:
  void Start() override;
  void Update() override;

 private:
  FishAttrBase* Fish() const;
  engine::Ref<FishAttrBase> fishAttr_;  // 2D: taken before the first frame
};

template <class V>
class AutoMoveLineTimeT : public engine::Behaviour, public RoadClockCore {
 public:
  float startTime() const;
  std::unique_ptr<engine::Component> Clone() const override;

 protected:
  void Update() override;
};

// Ends a fish whose road is over: the manager's removal when one is installed, else the movers
// are reset and switched off.
template <class V>
void EndFishRoad(engine::Component& mover);

using DrawLine_move = DrawLineMoveT<Fish3D>;
using DrawLine_move2D = DrawLineMoveT<Fish2D>;
using EF_AutoMoveLine_Time = AutoMoveLineTimeT<Fish3D>;
using EF_AutoMoveLine_Time2D = AutoMoveLineTimeT<Fish2D>;

extern template class DrawLineMoveT<Fish3D>;
extern template class DrawLineMoveT<Fish2D>;
extern template class AutoMoveLineTimeT<Fish3D>;
extern template class AutoMoveLineTimeT<Fish2D>;

}  // namespace fish
