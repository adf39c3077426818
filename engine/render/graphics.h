#pragma once
// Immediate drawing, recorded: the passes activated and the meshes drawn at once. A stopwatch
// source that tests can replace, for code that times its draws.

#include <cstdint>
#include <functional>

#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"

namespace engine {

namespace res {
class Material;
}
class Mesh;

class Graphics {
 public:
  static bool SetPass(res::Material* material, int pass);
  static void DrawMeshNow(const Mesh* mesh, Vector3 position, Quaternion rotation);
  static int64_t setPassCount();
  static int64_t drawMeshNowCount();
  static void ResetCounts();
};

// Measures elapsed time; Start/Stop accumulate like a plain stopwatch and are never reset unless
// asked. The clock (milliseconds) can be replaced.
class Stopwatch {
 public:
  using Clock = std::function<double()>;  // milliseconds
  explicit Stopwatch(Clock clock = DefaultClock()) : clock_(std::move(clock)) {}
  void Start();
  void Stop();
  void Reset();
  int64_t ElapsedMilliseconds() const;
  static Clock DefaultClock();
  // The clock new stopwatches of the host use; tests set a fake one.
  static void SetHostClock(Clock clock);
  static Clock HostClock();

 private:
  Clock clock_;
  double accumulated_ = 0;
  double started_at_ = 0;
  bool running_ = false;
};

}  // namespace engine
