#include "fish/road_stepper_core.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "fish/fish_math.h"

namespace fish {
namespace {
const RoadPolyline& EmptyLine() {
  static const RoadPolyline empty;
  return empty;
}
}  // namespace

void RoadStepperCore::initRoad(SharedPolyline line, SharedPoints points) {
  line_ = std::move(line);
  points_ = std::move(points);
  m_bInitRoad = true;
  move = true;
}

void RoadStepperCore::ReSetLineMove() {
  line_.reset();
  points_.reset();
  m_bInitRoad = false;
  time0 = 0;
  m_timer = 0;
  m_point_index = 1;
  m_curve_index = 0;
  dongjieTime = 0;
  move = false;
  isFirstIn = true;
  isChangeWave = false;
  isTurn = false;
}

void RoadStepperCore::UpdateTimePerSample() {
  const RoadPolyline& l = line_ ? *line_ : EmptyLine();
  int64_t run = 0;
  for (size_t c = 0; c < l.curveCounts.size(); ++c) {
    run += l.curveCounts[c];
    if (run >= m_point_index) {
      // A zero count cannot come from sampling; guard it anyway rather than divide by zero.
      time0 = l.curveCounts[c] != 0 ? l.curveTimes[c] / float(l.curveCounts[c]) : 0.0f;
      m_curve_index = int(c);
      return;
    }
  }
}

void RoadStepperCore::CatchUp(float roomTime, float startTime, int& pointOut) {
  pointOut = -1;
  float L = roomTime - dongjieTime, S = startTime;
  if (L < S) return;
  const FishPointList* pts = points_.get();
  int m = 0;
  float D = 0;
  if (pts) {
    float run = S;
    for (size_t i = 0; i < pts->size(); ++i) {
      run += (*pts)[i].positioninfo().timespan();
      if (L < run) {
        pointOut = int(i);
        m = (*pts)[i].curvepointcount();
        D = (*pts)[i].positioninfo().timespan();
        break;
      }
    }
  }
  const RoadPolyline& l = line_ ? *line_ : EmptyLine();
  size_t c = size_t(std::max(0, m_curve_index));
  float T = 0;
  if (c < l.curveCounts.size() && l.curveCounts[c] != 0) T = l.curveTimes[c] / float(l.curveCounts[c]);
  // A curve without duration, or a room clock set to NaN or beyond the road, gives no usable
  // quotient: the fish starts from sample 1, or stands past the end when the clock is beyond it.
  double q = double(D - (L - S)) / double(T);
  if (!(T > 0) || !std::isfinite(q)) {
    m_point_index = 1;
    return;
  }
  double idx = double(m) - std::nearbyint(q);
  // Past the end stays past the end (the road clock then ends the fish); never beyond int range.
  double limit = std::max(1.0, double(l.samples.size()));
  m_point_index = int(std::clamp(idx, 1.0, limit));
}

StepperResult RoadStepperCore::Step(const StepperFrame& f) {
  StepperResult r;
  if (!move || !m_bInitRoad || !line_ || line_->samples.empty()) return r;
  if (isFirstIn) {
    isFirstIn = false;
    CatchUp(f.roomTime, f.startTime, r.catchUpPoint);
  }
  UpdateTimePerSample();
  m_timer += f.deltaTime * 1000.0f;
  const auto& samples = line_->samples;
  const int64_t count = int64_t(samples.size());
  if (m_point_index >= count || m_point_index < 0) return r;

  int64_t advance;
  if (time0 > 0 && std::isfinite(time0)) {
    if (m_timer <= time0) return r;
    // Samples this frame's time buys, capped at what is left of the road.
    double k = std::floor(double(m_timer) / double(time0));
    if (!std::isfinite(k)) k = double(count);
    k = std::min(k, double(count));
    m_timer -= time0 * float(k);
    advance = isChangeWave ? 20 : int64_t(k);
  } else {
    // A curve without duration (or a negative sample count) takes no time: cross it in one
    // step to the first sample of the next curve, keeping the time account.
    const auto& counts = line_->curveCounts;
    int64_t run = 0;
    for (size_t c = 0; c <= size_t(m_curve_index) && c < counts.size(); ++c) run += counts[c];
    advance = isChangeWave ? 20 : std::max<int64_t>(1, run + 1 - m_point_index);
  }

  const int64_t m = m_point_index;
  const float rate = isChangeWave ? f.rushTurnRate : f.turnRate;
  if (!f.skipHeading) {
    glm::vec3 d;
    bool have = true;
    if (isTurn)
      d = f.position - samples[size_t(m)];
    else if (m < count - 1)
      d = samples[size_t(m)] - f.position;
    else
      have = false;
    glm::quat target;
    if (have && LookRotation(d, target)) {
      r.rotated = true;
      r.rotation = Slerp(f.rotation, target, rate * f.deltaTime);
    }
  }
  r.placed = true;
  r.position = samples[size_t(m)];
  int64_t next = std::min<int64_t>(m + advance, INT32_MAX);
  m_point_index = int(next);
  if (next >= count - 1) r.removeRequested = true;
  return r;
}

}  // namespace fish
