#include "fish/road_polyline.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace fish {
namespace {

glm::vec3 Pos(const fishPoint& p) {
  const vect3& v = p.positioninfo().position();
  return {v.x(), v.y(), v.z()};
}

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Quadratic curve point in single precision. A curve whose control points lie near the float
// limit can overflow in the differences; the point is a convex combination, so recomputing it in
// double always gives a finite result.
glm::vec3 CurvePoint(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2, float t) {
  glm::vec3 a = p0 + (p1 - p0) * t;
  glm::vec3 b = p1 + (p2 - p1) * t;
  glm::vec3 r = a + (b - a) * t;
  if (Finite(r)) return r;
  glm::dvec3 d0(p0), d1(p1), d2(p2);
  double td = t;
  glm::dvec3 da = d0 + (d1 - d0) * td, db = d1 + (d2 - d1) * td;
  return glm::vec3(da + (db - da) * td);
}

int SaturatingSum(int32_t a, int32_t b) {
  int64_t s = int64_t(a) + int64_t(b);
  if (s > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (s < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int>(s);
}

}  // namespace

SharedPolyline SampleRoad(const FishPointList& points, bool flattenZ, int& lastCount) {
  auto line = std::make_shared<RoadPolyline>();
  size_t n = points.size();
  if (n < 3) return line;
  float z0 = points[0].positioninfo().position().z();
  size_t curves = (n - 1) / 2;
  line->curveTimes.reserve(curves);
  line->curveCounts.reserve(curves);
  size_t total = 0;
  for (size_t k = 0; k < curves; ++k) {
    int a = points[2 * k].curvepointcount(), b = points[2 * k + 1].curvepointcount();
    int count = SaturatingSum(a, b);
    if (count == 0) count = 100;
    if (count > 0) total += size_t(count);
  }
  // Counts come from servers and content; a road that asks for more samples than any field
  // could show is refused rather than allowed to exhaust memory.
  if (total > kMaxRoadSamples)
    throw std::length_error("road asks for " + std::to_string(total) + " samples, more than the limit of " +
                            std::to_string(kMaxRoadSamples));
  line->samples.reserve(total);
  for (size_t k = 0; k < curves; ++k) {
    const fishPoint &q0 = points[2 * k], &q1 = points[2 * k + 1], &q2 = points[2 * k + 2];
    line->curveTimes.push_back(q0.positioninfo().timespan() + q1.positioninfo().timespan());
    int count = SaturatingSum(q0.curvepointcount(), q1.curvepointcount());
    if (count == 0) count = 100;
    lastCount = count;
    line->curveCounts.push_back(count);
    glm::vec3 p0 = Pos(q0), p1 = Pos(q1), p2 = Pos(q2);
    if (flattenZ) p0.z = p1.z = p2.z = z0;
    for (int j = 0; j < count; ++j) {
      float t = float(j) / float(count);
      line->samples.push_back(CurvePoint(p0, p1, p2, t));
    }
  }
  return line;
}

}  // namespace fish
