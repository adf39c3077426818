#pragma once
// Arithmetic of the road stepper, free of the scene: which sample a fish stands on, how many
// samples a frame's time buys, the catch-up of a fish created after its start time, and the turn
// towards the next sample. The scene component feeds it the fish's local pose and applies the
// result.

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "fish/road_polyline.h"
#include "fish/road_records.h"

namespace fish {

struct StepperFrame {
  float deltaTime = 0;   // seconds
  float roomTime = 0;    // ms, read by the catch-up only
  float startTime = 0;   // ms on the room clock
  float turnRate = 3;    // fraction of the remaining angle per second
  float rushTurnRate = 20;
  bool skipHeading = false;  // 2D fish that swim upright never turn here
  glm::vec3 position{0};
  glm::quat rotation{1, 0, 0, 0};
};

struct StepperResult {
  bool placed = false;
  glm::vec3 position{0};
  bool rotated = false;
  glm::quat rotation{1, 0, 0, 0};
  bool removeRequested = false;
  // Road point whose span the catch-up landed in (its animation speed applies), or -1.
  int catchUpPoint = -1;
};

class RoadStepperCore {
 public:
  // Gives the fish its road: the line's shared polyline and points.
  void initRoad(SharedPolyline line, SharedPoints points);
  // Back to the pooled state; the shared road data stay with their other holders.
  void ReSetLineMove();

  StepperResult Step(const StepperFrame& frame);

  // Current curve by sample index (the earlier curve at a boundary); keeps time0 and
  // m_curve_index when no curve reaches the index.
  void UpdateTimePerSample();
  void CatchUp(float roomTime, float startTime, int& pointOut);

  const RoadPolyline* line() const { return line_.get(); }
  const SharedPolyline& sharedLine() const { return line_; }
  const SharedPoints& points() const { return points_; }

  bool m_bInitRoad = false;
  float time0 = 0;
  float m_timer = 0;
  int m_point_index = 1;
  int m_curve_index = 0;
  float dongjieTime = 0;
  bool move = false;
  bool isFirstIn = true;
  bool isChangeWave = false;
  bool isTurn = false;

 private:
  SharedPolyline line_;
  SharedPoints points_;
};

}  // namespace fish
