/*
 * Sends pointer input to UI objects and checks which object gets which callbacks, and in what
 * order. Input comes through direct calls on the event system, through the runtime's input and
 * frames, or aimed at a named object. The first two have to find the target by position, then pass
 * the event up to an object that handles it. A small recording component writes the callbacks into
 * a log shared by the objects of a test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/controls.h"
#include "tests/engine/ui/ui_fixture.h"

namespace engine::ui {
namespace {

using testing::UiFixture;

// Records every pointer callback it gets, with the dragging flag.
class Recorder : public Behaviour,
                 public IPointerClickHandler,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IBeginDragHandler,
                 public IDragHandler,
                 public IEndDragHandler {
 public:
  // Has to be set before the first event, because Note uses it without a null check. The test owns
  // the vector.
  std::vector<std::string>* log = nullptr;
  void Note(const char* what, const PointerEventData& e) {
    // The star marks calls made while the dragging flag is set. It is still missing at the begin
    // callback and still there for the release, click and end of the same drag.
    log->push_back(sceneObject()->name() + "." + what + (e.dragging ? "*" : ""));
  }
  void OnPointerClick(PointerEventData& e) override { Note("click", e); }
  void OnPointerDown(PointerEventData& e) override { Note("down", e); }
  void OnPointerUp(PointerEventData& e) override { Note("up", e); }
  void OnBeginDrag(PointerEventData& e) override { Note("begin", e); }
  void OnDrag(PointerEventData& e) override { Note("drag", e); }
  void OnEndDrag(PointerEventData& e) override { Note("end", e); }
};

TEST(EventSystem, PressMoveReleaseSequences) {
  UiFixture f;
  std::vector<std::string> log;
  SceneObject* a = f.Box("a", {300, 300});
  SceneObject* b = f.Box("b", {600, 300});
  a->AddComponent<Recorder>()->log = &log;
  b->AddComponent<Recorder>()->log = &log;
  struct Case {
    const char* name;
    std::vector<Vector2> path;  // press at the first point, move through, release at the last
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"click", {{300, 300}, {305, 302}}, {"a.down", "a.up", "a.click"}},
      {"drag", {{300, 300}, {320, 300}, {330, 300}},
       {"a.down", "a.begin", "a.drag*", "a.drag*", "a.up*", "a.click*", "a.end*"}},
      {"release elsewhere", {{300, 300}, {600, 300}}, {"a.down", "a.begin", "a.drag*", "a.up*", "a.end*"}},
      {"miss", {{900, 600}, {900, 600}}, {}},
  };
  for (const Case& c : cases) {
    // The click case moves by 5 and 2, about 5.4 units, which stays a click, while 20 units start
    // a drag. A drag released over the pressed object still clicks; released over b, it sends the
    // up and end to a and nothing to b.
    SCOPED_TRACE(c.name);
    log.clear();
    f.events->PointerDown(c.path.front());
    // Visits only the points between the first and the last, so a path of two points skips this
    // loop.
    for (size_t i = 1; i + 1 < c.path.size(); ++i) f.events->PointerMove(c.path[i]);
    // The last point gets its own move only if its x differs from the first, so the miss case
    // sends just a press and a release.
    if (c.path.size() > 1 && c.path.back().x != c.path.front().x) f.events->PointerMove(c.path.back());
    f.events->PointerUp(c.path.back());
    EXPECT_EQ(log, c.expected);
  }
}

TEST(EventSystem, TopmostGraphicWinsAndHandlersBubbleUp) {
  UiFixture f;
  std::vector<std::string> log;
  SceneObject* under = f.Box("under", {640, 360});
  SceneObject* over = f.Box("over", {640, 360});  // later sibling: on top
  under->AddComponent<Recorder>()->log = &log;
  over->AddComponent<Recorder>()->log = &log;
  f.events->Click({640, 360});
  EXPECT_EQ(log, (std::vector<std::string>{"over.down", "over.up", "over.click"}));

  // A canvas with a higher order puts its graphics above.
  log.clear();
  SceneObject* popup = testing::NewUiObject("popup", f.root(), {200, 200});
  auto* pc = popup->AddComponent<Canvas>();
  pc->overrideSorting = true;
  // The higher order has to win even though over is made the last sibling further down: canvas
  // order counts before sibling order.
  pc->sortingOrder = 5;
  SceneObject* child = f.Box("leaf", {640, 360}, {50, 50}, popup->transform());
  child->GetComponent<Graphic>()->raycastTarget = true;
  popup->AddComponent<Recorder>()->log = &log;  // the leaf has no handler: its parent takes it
  over->transform()->SetAsLastSibling();
  f.events->Click({640, 360});
  EXPECT_EQ(log, (std::vector<std::string>{"popup.down", "popup.up", "popup.click"}));

  // A canvas group that does not block ray casts lets the pointer through.
  log.clear();
  // The group sits on the popup but also covers the leaf below it, so the click falls through to
  // over, now the topmost box.
  popup->AddComponent<CanvasGroup>()->blocksRaycasts = false;
  f.events->Click({640, 360});
  EXPECT_EQ(log, (std::vector<std::string>{"over.down", "over.up", "over.click"}));
}

TEST(EventSystem, ButtonsClickOnlyWhenInteractableAndFromEngineInput) {
  UiFixture f;
  SceneObject* o = f.Box("button", {100, 100});
  auto* button = o->AddComponent<Button>();
  int clicks = 0;
  button->onClick.AddListener([&] { ++clicks; });
  f.events->Click({100, 100});
  button->set_interactable(false);
  f.events->Click({100, 100});
  button->set_interactable(true);
  // The button's own flag is on again by now, so only the group can block this click.
  o->AddComponent<CanvasGroup>()->interactable = false;
  f.events->Click({100, 100});
  EXPECT_EQ(clicks, 1);
  o->GetComponent<CanvasGroup>()->interactable = true;
  // From here on the click comes from the runtime's input instead of a direct call. Press and
  // release each get a frame of their own, so the event system can see the button go down and then
  // up.
  f.events->processEngineInput = true;
  f.rt.input().MoveMouse({100, 100});
  f.rt.input().PressMouseButton(0);
  f.rt.Step();
  f.rt.input().ReleaseMouseButton(0);
  f.rt.Step();
  EXPECT_EQ(clicks, 2);
}

TEST(EventSystem, PressOnAGivenObjectCarriesTheCamera) {
  UiFixture f;
  auto* cam = SceneObject::Create("cam")->AddComponent<Camera>();
  std::vector<std::string> log;
  SceneObject* target = SceneObject::Create("thing");
  target->AddComponent<Recorder>()->log = &log;
  // The target is named, so no position search is needed: this object was given no graphic and no
  // place under the fixture's root.
  f.events->PointerDownOn(target, {10, 10}, cam);
  // Read between press and release, while the press is still in progress. The id -1 is the pointer
  // used when the call names none.
  EXPECT_EQ(f.events->pointer(-1)->pressEventCamera.get(), cam);
  f.events->PointerUpOn(target, {10, 10});
  EXPECT_EQ(log, (std::vector<std::string>{"thing.down", "thing.up", "thing.click"}));
}

}  // namespace
}  // namespace engine::ui
