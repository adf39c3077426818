/*
 * Finds the road point a fish is in by adding up point time spans from its start time, and blends
 * the scale towards the next point. Tick recomputes this from the first point on each call, so the
 * clock may jump either way.
 */
#include "fish/road_clock_core.h"

#include <cmath>

#include "fish/fish_math.h"

namespace fish {
namespace {
glm::vec3 Vec(const vect3& v) { return {v.x(), v.y(), v.z()}; }
}  // namespace

void RoadClockCore::StartMove(SharedPoints points) {
  points_ = std::move(points);
  move = true;
}

void RoadClockCore::reSetAutoMoveLine() {
  points_.reset();
  move = false;
  point_index = -1;
  tm_1 = 0;
  tm_2 = 0;
  dongjieTime = 0;
}

glm::vec3 SegmentScale(const glm::vec3& a, const glm::vec3& b, float tm1, float tm2, float now) {
  // The fraction falls from 1 at tm1 to 0 at tm2. For a span from 1500 to 1800 and now at 1600 it
  // is 2/3, so the scale is a third of the way to b.
  float f = (tm2 - now) / (tm2 - tm1);
  // Spans that overflow the float clock give no usable fraction; hold the segment's start.
  if (!std::isfinite(f)) f = 1.0f;
  glm::vec3 s = b - f * (b - a);
  if (IsFinite(s)) return s;
  // The difference of two huge floats can overflow, so it is taken again in double.
  glm::dvec3 da(a), db(b);
  return glm::vec3(db - double(f) * (db - da));
}

RoadClockTick RoadClockCore::Tick(float roomTime, float startTime) {
  RoadClockTick t;
  float L = roomTime - dongjieTime, S = startTime;
  if (L < S) return t;
  t.started = true;
  point_index = -1;
  const FishPointList* pts = points_.get();
  size_t n = pts ? pts->size() : 0;
  float run = S;
  for (size_t i = 0; i < n; ++i) {
    tm_1 = run;
    run += (*pts)[i].positioninfo().timespan();
    // A point with a span of 0 is never chosen, as the clock has already passed its end.
    if (L < run) {
      point_index = int(i);
      tm_2 = run;
      break;
    }
  }
  t.point_index = point_index;
  t.tm_1 = tm_1;
  t.tm_2 = tm_2;
  if (point_index != -1 && size_t(point_index) + 1 < n) {
    t.scaled = true;
    t.scale = SegmentScale(Vec((*pts)[size_t(point_index)].scaleinfo().scale()),
                           Vec((*pts)[size_t(point_index) + 1].scaleinfo().scale()), tm_1, tm_2, roomTime);
  } else {
    // The last point has no successor to blend to, so removal is requested on entering its span,
    // and at once for an empty road.
    t.removeRequested = true;
  }
  return t;
}

}  // namespace fish
