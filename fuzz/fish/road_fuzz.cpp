// Road strings and line tables from servers and content: decoding must fail cleanly or give
// finite points, and sampling and both movers must never produce a non-finite pose.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "engine/io/log.h"
#include "fish/fish_math.h"
#include "fish/line_table_load.h"
#include "fish/road_clock_core.h"
#include "fish/road_codec.h"
#include "fish/road_polyline.h"
#include "fish/road_stepper_core.h"

namespace {

// Aborting, unlike throwing, can't be swallowed by the catch blocks around the calls to Drive.
void Check(bool ok) {
  if (!ok) std::abort();
}

// Samples one road, then runs both movers over it frame by frame until either asks for removal or
// 300 frames pass. At 45 frames a second that is about 6.7 seconds of movement.
void Drive(const fish::SharedPoints& points, bool flat) {
  int count = 50;
  fish::SharedPolyline line;
  try {
    line = fish::SampleRoad(*points, flat, count);
  } catch (const std::length_error&) {
    return;  // a road asking for more samples than the limit is refused: a defined result
  }
  for (const auto& s : line->samples) Check(fish::IsFinite(s));
  fish::RoadStepperCore stepper;
  fish::RoadClockCore clock;
  stepper.initRoad(line, points);
  clock.StartMove(points);
  fish::StepperFrame f;
  f.deltaTime = 1.0f / 45.0f;
  f.roomTime = 1500;
  // The stepper's pose is written back into the frame only where it reports a change, so each step
  // starts from where the last one ended. roomTime grows by 1000/45, about 22.2, the same frame
  // length as deltaTime but in milliseconds.
  for (int i = 0; i < 300; ++i) {
    auto r = stepper.Step(f);
    if (r.placed) f.position = r.position;
    if (r.rotated) f.rotation = r.rotation;
    Check(fish::IsFinite(f.position) && fish::IsFinite(f.rotation));
    auto t = clock.Tick(f.roomTime, 0);
    if (t.scaled) Check(fish::IsFinite(t.scale));
    if (r.removeRequested || t.removeRequested) break;
    f.roomTime += 1000.0f / 45.0f;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    engine::Log::SetStderrEnabled(false);
    return true;
  }();
  (void)quiet;
  if (size == 0) return 0;
  // The first byte holds switches and is kept out of the text. Bit 0 picks the line table form,
  // bit 1 goes to the batched loader and bit 2 asks for flat sampling, so 5 means a line table
  // driven flat.
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) {
    // A line table document.
    try {
      auto records = fish::ParseLineTableXml(text);
      fish::FishOutLine table;
      fish::BatchedLineLoad load(records, 51, data[0] & 2, [&]() -> fish::FishOutLine& { return table; });
      // Pause only means that one batch ended, so stepping goes on until another state comes back,
      // and the table is driven after that.
      while (load.Step() == fish::BatchedLineLoad::State::Pause) {
      }
      for (const auto& [id, pts] : table.fishline()) Drive(pts, data[0] & 4);
    } catch (const std::exception&) {
    }
    return 0;
  }
  fish::SharedPoints points;
  try {
    points = std::make_shared<const fish::FishPointList>(fish::DecodeFishRoad::getPoints(text));
  } catch (const fish::RoadFormatError&) {
    // Only the format error counts as a clean refusal here. Another exception type from the
    // decoder would escape and end the run as a failure.
    return 0;
  }
  for (const auto& p : *points) {
    Check(std::isfinite(p.positioninfo().timespan()));
    Check(std::isfinite(p.positioninfo().position().x()));
  }
  Drive(points, data[0] & 4);
  return 0;
}
