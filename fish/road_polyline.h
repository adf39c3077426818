#pragma once
// The road polyline: samples of the chain of quadratic curves through a road's points (points
// 2k, 2k+1, 2k+2 form curve k), with each curve's duration and sample count. Immutable once
// made and shared by every fish of a line; re-sampling makes a new one.

#include <glm/vec3.hpp>
#include <memory>
#include <vector>

#include "fish/road_records.h"

namespace fish {

struct RoadPolyline {
  std::vector<glm::vec3> samples;   // line_pointList
  std::vector<float> curveTimes;    // line_times, ms per curve
  std::vector<int> curveCounts;     // curve_point_count, samples per curve (may be negative)
};
using SharedPolyline = std::shared_ptr<const RoadPolyline>;

// Most samples one road may have (12 MB of positions).
inline constexpr size_t kMaxRoadSamples = size_t(1) << 20;

// Samples `points`; throws std::length_error when the counts ask for more than kMaxRoadSamples. flattenZ puts every sample at the z of point 0 (the 2D field).
// lastCount receives the sample count of the last curve sampled and is left alone for roads of
// fewer than three points.
SharedPolyline SampleRoad(const FishPointList& points, bool flattenZ, int& lastCount);

}  // namespace fish
