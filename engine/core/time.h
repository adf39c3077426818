#pragma once
// Frame time, written by the runtime at the start of each frame. Inside fixed steps deltaTime
// reads fixedDeltaTime, as the engine does.

#include <cstdint>
#include <functional>

namespace engine {

class Time {
 public:
  float deltaTime() const { return in_fixed_ ? fixed_delta_time_ : delta_time_; }
  float unscaledDeltaTime() const { return unscaled_delta_time_; }
  float fixedDeltaTime() const { return fixed_delta_time_; }
  void set_fixedDeltaTime(float dt) { fixed_delta_time_ = dt > 0.0001f ? dt : 0.0001f; }
  float timeScale() const { return time_scale_; }
  void set_timeScale(float s) { time_scale_ = s < 0 ? 0 : s; }
  // A frame longer than this is cut to it (scaled time only), so a stall does not burst.
  float maximumDeltaTime() const { return maximum_delta_time_; }
  void set_maximumDeltaTime(float s) { maximum_delta_time_ = s; }
  // Frames begun since start-up; 0 before the first Step.
  int64_t frameCount() const { return frame_count_; }
  // Scaled seconds since start-up at the start of this frame.
  float time() const { return in_fixed_ ? static_cast<float>(fixed_time_) : static_cast<float>(time_); }
  double timeAsDouble() const { return time_; }
  float unscaledTime() const { return static_cast<float>(unscaled_time_); }
  float fixedTime() const { return static_cast<float>(fixed_time_); }
  // Real seconds since the runtime was created, read live from the clock (so it measures work
  // within a frame); in fixed frame time mode the sum of frame times.
  float realtimeSinceStartup() const { return static_cast<float>(realtimeAsDouble()); }
  double realtimeAsDouble() const { return live_realtime_ ? live_realtime_() : realtime_; }
  bool inFixedTimeStep() const { return in_fixed_; }

 private:
  friend class Runtime;
  float delta_time_ = 0;
  float unscaled_delta_time_ = 0;
  float fixed_delta_time_ = 0.02f;
  float time_scale_ = 1;
  float maximum_delta_time_ = 1.0f / 3.0f;
  int64_t frame_count_ = 0;
  double time_ = 0;
  double unscaled_time_ = 0;
  double fixed_time_ = 0;
  double realtime_ = 0;
  bool in_fixed_ = false;
  std::function<double()> live_realtime_;
};

}  // namespace engine
