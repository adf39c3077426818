#pragma once
// DrawLine / DrawLine2D: the sampler on a pooled fish line object. Init samples the road's
// points once per spawned line; every fish of the line shares the result.

#include "engine/core/component.h"
#include "fish/field/fish_variant.h"
#include "fish/road_polyline.h"

namespace fish {

template <class V>
class DrawLineT : public engine::Component {
 public:
  int pointCount = 50;
  SharedPoints fishPoints;  // the road's own point list, shared with the line table

  // Samples fishPoints into a new polyline; the previous one stays with whoever holds it.
  void Init() {
    static const FishPointList empty;
    line_ = SampleRoad(fishPoints ? *fishPoints : empty, V::flattenZ, pointCount);
  }

  const SharedPolyline& line() const { return line_; }

  std::unique_ptr<engine::Component> Clone() const override {
    auto c = std::make_unique<DrawLineT>();
    c->pointCount = pointCount;
    c->fishPoints = fishPoints;
    c->line_ = line_;
    return c;
  }
  const std::vector<glm::vec3>& line_pointList() const { return Line().samples; }
  const std::vector<float>& line_times() const { return Line().curveTimes; }
  const std::vector<int>& curve_point_count() const { return Line().curveCounts; }

 private:
  const RoadPolyline& Line() const {
    static const RoadPolyline empty;
    return line_ ? *line_ : empty;
  }
  SharedPolyline line_ = std::make_shared<const RoadPolyline>();
};

using DrawLine = DrawLineT<Fish3D>;
using DrawLine2D = DrawLineT<Fish2D>;

}  // namespace fish
