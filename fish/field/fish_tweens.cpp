/*
 * Builds both tweens on the current tween manager from a getter and a setter. The lambdas hold
 * engine references and test them on each call, so a target that disappears midway is skipped. The
 * path move animates a plain number from 0 to 1 and maps it to a distance along a sampled curve.
 */
#include "fish/field/fish_tweens.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/tween/ease.h"
#include "engine/ui/text.h"

namespace fish {
namespace {

using engine::Vector3;
constexpr int kSamplesPerSegment = 10;

// Gives p1 at t = 0 and p2 at t = 1, so adjoining segments meet exactly at the given points; p0
// and p3 only shape the bend.
Vector3 CatmullRom(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, float t) {
  const float t2 = t * t, t3 = t2 * t;
  return (p1 * 2.0f + (p2 - p0) * t + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * t2 +
          (p1 * 3.0f - p0 - p2 * 3.0f + p3) * t3) *
         0.5f;
}

// The path through `points` as a polyline, the end points repeated as their own controls.
struct Polyline {
  std::vector<Vector3> points;
  std::vector<float> along;  // distance from the start to each point
  float length = 0;

  explicit Polyline(const std::vector<Vector3>& via) {
    const size_t n = via.size();
    // Needs at least one point. Each segment then adds samples 1 to 10, its start being present
    // already, so three points give 1 + 2 × 10 = 21.
    points.push_back(via[0]);
    for (size_t i = 0; i + 1 < n; ++i) {
      const Vector3& p0 = via[i == 0 ? 0 : i - 1];
      const Vector3& p3 = via[i + 2 < n ? i + 2 : n - 1];
      for (int s = 1; s <= kSamplesPerSegment; ++s)
        points.push_back(CatmullRom(p0, via[i], via[i + 1], p3, float(s) / kSamplesPerSegment));
    }
    along.push_back(0);
    for (size_t i = 1; i < points.size(); ++i) along.push_back(along.back() + Vector3::Distance(points[i - 1], points[i]));
    length = along.back();
  }

  Vector3 At(float f) const {
    // When all the points coincide there is no distance to measure, and the end point is the
    // answer.
    if (length <= 0) return points.back();
    // Going by distance evens out the speed, as samples are not equally spaced. With length 20 and
    // f = 0.25, d is 5; between samples at 4 and 6 that is halfway.
    const float d = f * length;
    for (size_t i = 1; i < points.size(); ++i)
      if (d <= along[i]) {
        const float seg = along[i] - along[i - 1];
        // Two coinciding samples make a zero-length piece, which would otherwise divide by zero.
        return seg > 0 ? Vector3::Lerp(points[i - 1], points[i], (d - along[i - 1]) / seg) : points[i];
      }
    return points.back();
  }
};

}  // namespace

engine::tween::TweenRef TweenTextColor(engine::ui::Text* text, engine::Color color, float time) {
  if (!text) throw std::invalid_argument("TweenColor: the text field is missing");
  engine::Ref<engine::ui::Text> field(text);
  return engine::tween::Manager::Current().To<engine::Color>(
      [field] { return field ? field->color() : engine::Color(); },
      [field](const engine::Color& c) {
        if (field) field->set_color(c);
      },
      color, time, text);
}

engine::tween::TweenRef TweenPathMove(engine::Transform* t, float x1, float x2, float y1, float y2, float time,
                                      std::function<void()> done) {
  if (!t) throw std::invalid_argument("TweenPath: the transform is missing");
  // Shared ownership lets every copy of the lambdas see the same progress and the same path, which
  // stays unset until the first step.
  auto path = std::make_shared<std::unique_ptr<Polyline>>();
  auto progress = std::make_shared<float>(0.0f);
  engine::Ref<engine::Transform> target(t);
  const Vector3 via1(x1, x2, 0), via2(y1, y2, 0);
  engine::tween::TweenRef tw = engine::tween::Manager::Current().To<float>(
      [progress] { return *progress; },
      [progress, path, target, via1, via2](const float& f) {
        *progress = f;
        if (!target) return;
        // The path starts where the transform is when the move begins.
        if (!*path) *path = std::make_unique<Polyline>(std::vector<Vector3>{target->position(), via1, via2});
        target->set_position((*path)->At(f));
      },
      1.0f, time, t);
  // Linear progress over a distance-based path is what keeps the speed even; another ease would
  // bend it.
  tw.SetEase(engine::tween::Ease::Linear);
  if (done) tw.OnComplete(std::move(done));
  return tw;
}

}  // namespace fish
