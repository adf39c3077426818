// Pointer events dispatched through an interface of 1,000 elements (ten panels of a hundred
// buttons) beside a bare loop testing the same rectangles, and a layout rebuild of 1,000 elements
// beside a bare loop computing the same positions.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/ui/canvas.h"
#include "engine/ui/controls.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "bench/common/best_of_reporter.h"

namespace {

using engine::SceneObject;
using engine::Vector2;
namespace ui = engine::ui;

constexpr int kPanels = 10;
constexpr int kPerPanel = 100;

// The object is created with a RectTransform as its transform, which is what makes the static_cast
// valid. A null parent leaves it at the top level, as the canvas needs.
ui::RectTransform* NewRect(const char* name, engine::Transform* parent, Vector2 size, Vector2 pos) {
  SceneObject* o = SceneObject::Create(name, std::make_unique<ui::RectTransform>());
  auto* rt = static_cast<ui::RectTransform*>(o->transform());
  if (parent) rt->SetParent(parent, false);
  rt->sizeDelta = size;
  rt->set_anchoredPosition(pos);
  return rt;
}

// The runtime is the first member, so it exists before the constructor creates any scene object
// and is destroyed after the other members. The pointers do not own what they point to.
struct Screen {
  engine::TestRuntime rt;
  ui::EventSystem* events;
  ui::RectTransform* root;
  int clicks = 0;
  Screen() {
    // Log output to stderr would otherwise end up in the measured time and between the results.
    engine::Log::SetStderrEnabled(false);
    rt.screen().SetResolution(1280, 720);
    root = NewRect("Canvas", nullptr, {100, 100}, {0, 0});
    root->sceneObject()->AddComponent<ui::Canvas>();
    root->sceneObject()->AddComponent<ui::GraphicRaycaster>();
    events = SceneObject::Create("events")->AddComponent<ui::EventSystem>();
    // Leaves the bench's own Click calls as the source of pointer events.
    events->processEngineInput = false;
    rt.Step();
  }
};

// Ten panels side by side, each a 10 x 10 grid of 12 x 7 pixel buttons.
void BuildButtons(Screen& s, std::vector<engine::Rect>& screenRects) {
  for (int p = 0; p < kPanels; ++p) {
    // Panel centres run from -576 to 576 in steps of 128, so ten panels of width 128 fill the 1280
    // pixels from edge to edge.
    ui::RectTransform* panel = NewRect("panel", s.root, {128, 720}, {-640 + 64 + 128.0f * p, 0});
    panel->sceneObject()->AddComponent<ui::Image>();
    for (int k = 0; k < kPerPanel; ++k) {
      // Relative to the panel's centre: k = 0 lies at (-57.5, -324) and k = 99 at (50.5, 306).
      // Columns are 12 apart and so touch, while rows are 70 apart.
      const Vector2 pos{-64 + 6 + 12.0f * (k % 10) + 0.5f, -360 + 36 + 70.0f * (k / 10)};
      ui::RectTransform* b = NewRect("button", panel, {12, 7}, pos);
      b->sceneObject()->AddComponent<ui::Image>();
      // The listener keeps a reference to s, so the Screen must not move or go away while its
      // buttons can be clicked.
      b->sceneObject()->AddComponent<ui::Button>()->onClick.AddListener([&s] { ++s.clicks; });
      engine::Vector3 c[4];
      b->GetWorldCorners(c);
      // Corners 0 and 2 are opposite, and serve as the minimum and maximum of the rectangle. The
      // order of the list is the order of creation, which the bare hit test relies on.
      screenRects.push_back(engine::Rect::MinMaxRect(c[0].x, c[0].y, c[2].x, c[2].y));
    }
  }
}

void BM_PointerClick(benchmark::State& state) {
  Screen s;
  std::vector<engine::Rect> rects;
  BuildButtons(s, rects);
  size_t i = 0;
  for (auto _ : state) {
    // Walks through all 1,000 buttons in turn, so the figure averages over near and far places in
    // the tree.
    const engine::Rect& r = rects[i++ % rects.size()];
    s.events->Click(r.center());
  }
  // Each iteration has to reach exactly one listener. A miss would make the dispatch look cheaper
  // than it is, so the run is marked as failed.
  if (s.clicks != static_cast<int>(state.iterations())) state.SkipWithError("a click missed its button");
}
BENCHMARK(BM_PointerClick);

// The same press and release as two passes over the rectangles, topmost first.
void BM_BareHitTest(benchmark::State& state) {
  Screen s;
  std::vector<engine::Rect> rects;
  BuildButtons(s, rects);
  size_t i = 0;
  int hits = 0;
  for (auto _ : state) {
    const Vector2 p = rects[i++ % rects.size()].center();
    // The inner loop compares before it decrements, so the unsigned k ends cleanly after 0. Button
    // 999 is found at the first test and button 0 at the thousandth, about 500 on average.
    for (int pass = 0; pass < 2; ++pass)
      for (size_t k = rects.size(); k-- > 0;)
        if (rects[k].Contains(p)) {
          ++hits;
          break;
        }
  }
  // Using the count keeps the compiler from dropping the passes as dead code.
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_BareHitTest);

void BM_LayoutRebuild(benchmark::State& state) {
  Screen s;
  ui::RectTransform* list = NewRect("list", s.root, {200, 720}, {0, 0});
  auto* group = list->sceneObject()->AddComponent<ui::VerticalLayoutGroup>();
  group->set_spacing(2);
  // Heights cycle through 10 to 14, and BM_BareLayout repeats the same formula. The two must
  // change together, or they no longer place the same items.
  for (int k = 0; k < kPanels * kPerPanel; ++k) NewRect("item", list, {50, 10.0f + k % 5}, {0, 0});
  for (auto _ : state) ui::LayoutRebuilder::ForceRebuildLayoutImmediate(list);
}
BENCHMARK(BM_LayoutRebuild);

// The same placement into a plain array.
void BM_BareLayout(benchmark::State& state) {
  const int n = kPanels * kPerPanel;
  std::vector<float> heights(n), ys(n);
  for (int k = 0; k < n; ++k) heights[k] = 10.0f + k % 5;
  for (auto _ : state) {
    // Starts at the top edge of a list 720 high with its origin in the centre. The first item, 10
    // high, gets y = 355; after the gap of 2 the second, 11 high, gets 348 - 5.5 = 342.5.
    float pen = 360;
    for (int k = 0; k < n; ++k) {
      if (k) pen -= 2;
      ys[k] = pen - heights[k] / 2;
      pen -= heights[k];
    }
    benchmark::DoNotOptimize(ys.data());
  }
}
BENCHMARK(BM_BareLayout);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fhbench::BestOfReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto& s = reporter.seconds;
  std::printf("\nsummary\n");
  // Both figures must be present: looking up a filtered benchmark gives 0, which would otherwise
  // end up as the divisor.
  if (s["BM_PointerClick"] > 0 && s["BM_BareHitTest"] > 0)
    std::printf("a click through 1,000 elements %.1f us, bare rectangle tests %.1f us: ratio %.1f\n",
                s["BM_PointerClick"] * 1e6, s["BM_BareHitTest"] * 1e6, s["BM_PointerClick"] / s["BM_BareHitTest"]);
  if (s["BM_LayoutRebuild"] > 0 && s["BM_BareLayout"] > 0)
    std::printf("layout rebuild of 1,000 elements %.1f us, bare placement %.2f us: ratio %.1f\n",
                s["BM_LayoutRebuild"] * 1e6, s["BM_BareLayout"] * 1e6, s["BM_LayoutRebuild"] / s["BM_BareLayout"]);
  return 0;
}
