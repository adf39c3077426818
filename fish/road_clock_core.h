#pragma once
// Arithmetic of the road clock, free of the scene: the road point whose span the room clock is
// in (the segment), and the fish's scale within it. The component applies the segment's
// settings (animation speed, boss laugh, turn flag) and removes the fish at the end of the road.

#include <glm/vec3.hpp>

#include "fish/road_records.h"

namespace fish {

struct RoadClockTick {
  bool started = false;      // false before the fish's start time: nothing to do
  bool removeRequested = false;
  int point_index = -1;
  float tm_1 = 0, tm_2 = 0;
  bool scaled = false;
  glm::vec3 scale{1};
};

class RoadClockCore {
 public:
  void StartMove(SharedPoints points);
  // Back to the pooled state. isBossSkill is kept on purpose: it survives pooling.
  void reSetAutoMoveLine();

  RoadClockTick Tick(float roomTime, float startTime);

  const SharedPoints& points() const { return points_; }

  bool move = false;
  int point_index = -1;
  float tm_1 = 0;
  float tm_2 = 0;
  bool isBossSkill = false;
  float dongjieTime = 0;

 private:
  SharedPoints points_;
};

// Scale at room time `now` in a segment [tm1, tm2) going from a to b.
glm::vec3 SegmentScale(const glm::vec3& a, const glm::vec3& b, float tm1, float tm2, float now);

}  // namespace fish
