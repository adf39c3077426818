/*
 * Counts passes and mesh draws in process-wide counters instead of drawing, and sums running time
 * from a replaceable clock.
 */
#include "engine/render/graphics.h"

#include <chrono>
#include <cmath>

namespace engine {

namespace {
int64_t g_set_pass = 0;
int64_t g_draws = 0;
// A function-local static is built on first use, so a clock can be set even during static
// initialisation.
Stopwatch::Clock& HostClockCell() {
  static Stopwatch::Clock clock;
  return clock;
}
}  // namespace

bool Graphics::SetPass(res::Material* material, int pass) {
  if (!material || pass < 0) return false;
  ++g_set_pass;
  return true;
}

void Graphics::DrawMeshNow(const Mesh* mesh, Vector3 position, Quaternion rotation) {
  if (mesh) ++g_draws;
}

int64_t Graphics::setPassCount() { return g_set_pass; }
int64_t Graphics::drawMeshNowCount() { return g_draws; }
void Graphics::ResetCounts() { g_set_pass = g_draws = 0; }

void Stopwatch::Start() {
  // A second start would move `started_at_` forward and lose the time already running.
  if (running_) return;
  started_at_ = clock_();
  running_ = true;
}

void Stopwatch::Stop() {
  if (!running_) return;
  accumulated_ += clock_() - started_at_;
  running_ = false;
}

void Stopwatch::Reset() {
  accumulated_ = 0;
  running_ = false;
}

int64_t Stopwatch::ElapsedMilliseconds() const {
  // Started at 100, stopped at 130, started again at 200 and read at 215, this gives 30 + 15 = 45.
  const double total = accumulated_ + (running_ ? clock_() - started_at_ : 0.0);
  return static_cast<int64_t>(std::floor(total));
}

Stopwatch::Clock Stopwatch::DefaultClock() {
  return [] {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
  };
}

// An empty function brings the default clock back.
void Stopwatch::SetHostClock(Clock clock) { HostClockCell() = std::move(clock); }

Stopwatch::Clock Stopwatch::HostClock() {
  const Clock& c = HostClockCell();
  return c ? c : DefaultClock();
}

}  // namespace engine
