#pragma once
// A runtime for tests: fixed frame time, stderr log off, every log line captured. Steps frames
// and lets a test assert state frame by frame.
//
//   TestRuntime rt;                 // 1/60 s frames
//   auto* o = SceneObject::Create("A");
//   rt.Step(3);
//   EXPECT_EQ(rt.time().frameCount(), 3);

#include <functional>

#include "engine/core/runtime.h"
#include "engine/io/log.h"

namespace engine {

class TestRuntime : public Runtime {
 public:
  explicit TestRuntime(double frameTime = 1.0 / 60.0) {
    Log::SetStderrEnabled(false);
    SetFixedFrameTime(frameTime);
  }
  ~TestRuntime() { Log::SetStderrEnabled(true); }

  void Step(int frames = 1) { StepFrames(frames); }
  // One frame of `dt` seconds, ignoring the fixed frame time.
  void StepTime(double dt) { Runtime::Step(dt); }
  // Steps until `done` holds (checked after each frame) or `maxFrames` ran; true if it held.
  bool StepUntil(const std::function<bool()>& done, int maxFrames = 10000) {
    for (int i = 0; i < maxFrames; ++i) {
      Runtime::Step();
      if (done()) return true;
    }
    return false;
  }
  // Steps whole frames covering `seconds` of frame time.
  void StepSeconds(double seconds) {
    double dt = fixedFrameTime().value_or(1.0 / 60.0);
    int n = static_cast<int>(seconds / dt + 0.5);
    StepFrames(n);
  }
  CaptureSink& log() { return capture_.sink(); }

 private:
  ScopedLogCapture capture_;
};

}  // namespace engine
