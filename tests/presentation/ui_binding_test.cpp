// Pointer listeners and the scroll-end listener driven by injected pointer events.

#include <gtest/gtest.h>

#include "presentation/ui_event.h"
#include "tests/presentation/lua_fixture.h"

namespace {

using presentation::testing::PresentationLua;
namespace ui = engine::ui;

TEST_F(PresentationLua, ClickFilter) {
  vm.DoString("n = 0");
  auto* click = button->sceneObject()->AddComponent<presentation::OnClickFunc>();
  click->func = Function("function() n = n + 1 end");
  auto* plainObject = f.Box("plain", {100, 100});
  plainObject->AddComponent<presentation::OnClickFunc>()->func = Function("function() n = n + 100 end");
  struct Case {
    const char* name;
    bool dragging, enabled, interactable;
    int added;
  };
  const Case cases[] = {
      {"plain click", false, true, true, 1},
      {"while dragging", true, true, true, 0},
      {"disabled", false, false, true, 0},
      {"not interactable", false, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vm.DoString("n = 0");
    button->set_enabled(c.enabled);
    button->set_interactable(c.interactable);
    ui::PointerEventData e;
    e.dragging = c.dragging;
    click->OnPointerClick(e);
    EXPECT_EQ(Eval("n"), std::to_string(c.added));
  }
  // A canvas group above that is not interactable silences it too.
  button->set_enabled(true);
  button->set_interactable(true);
  vm.DoString("n = 0");
  button->sceneObject()->AddComponent<ui::CanvasGroup>()->interactable = false;
  f.events->Click({640, 360});
  EXPECT_EQ(Eval("n"), "0");
  // An object without a selectable reports every click; a drag that ends on it does not.
  f.events->Click({100, 100});
  EXPECT_EQ(Eval("n"), "100");
  plainObject->AddComponent<presentation::OnBeginDragFunc>();
  f.events->PointerDown({100, 100});
  f.events->PointerMove({130, 100});
  f.events->PointerUp({101, 100});
  EXPECT_EQ(Eval("n"), "100");
}

TEST_F(PresentationLua, DragMovesThroughThePressCamera) {
  auto* cam = engine::SceneObject::Create("cam")->AddComponent<engine::Camera>();
  cam->orthographic = true;
  cam->orthographicSize = 3.6f;  // 720 pixels = 7.2 units: 0.01 per pixel
  engine::SceneObject* thing = engine::SceneObject::Create("thing");
  thing->transform()->set_position({1, 1, 5});
  auto* move = thing->AddComponent<presentation::OnMoveFunc>();  // no function: it still moves
  f.events->PointerDownOn(thing, {100, 100}, cam);
  f.events->PointerMove({110, 100});  // ten pixels: the drag starts and moves
  EXPECT_EQ(thing->transform()->position(), engine::Vector3(1.1f, 1, 5));
  vm.DoString("moved_to = nil");
  move->func = Function("function(tf, e) moved_to = tf.position.x end");
  f.events->PointerMove({120, 100});
  EXPECT_EQ(Eval("math.abs(moved_to - 1.2) < 1e-5"), "true");  // Lua runs after the move
  f.events->PointerUpOn(thing, {120, 100});

  // A perspective camera maps depth 0 to its own position: no move.
  cam->orthographic = false;
  f.events->PointerDownOn(thing, {100, 100}, cam);
  f.events->PointerMove({150, 100});
  EXPECT_EQ(thing->transform()->position(), engine::Vector3(1.2f, 1, 5));
  f.events->PointerUpOn(thing, {150, 100});
  // Without a press camera nothing moves and Lua is not called.
  vm.DoString("moved_to = nil");
  f.events->PointerDownOn(thing, {100, 100}, nullptr);
  f.events->PointerMove({150, 100});
  EXPECT_EQ(Eval("moved_to"), "nil");
  EXPECT_EQ(thing->transform()->position(), engine::Vector3(1.2f, 1, 5));
}

TEST_F(PresentationLua, ScrollEndCallsAtExactEnds) {
  engine::SceneObject* view = f.Box("view", {300, 300}, {200, 200});
  view->AddComponent<ui::ScrollRect>();
  auto* bar = ui::testing::NewUiObject("bar", f.root())->AddComponent<ui::Scrollbar>();
  auto* l = view->AddComponent<presentation::scrollViewListener>();
  l->m_bar = engine::Ref<ui::Scrollbar>(bar);
  l->EndCallOld = Function("function() calls = (calls or '') .. 'old' end");
  l->EndCallNew = Function("function() calls = (calls or '') .. 'new' end");
  struct Case {
    float value;
    bool can;
    const char* expected;
  };
  const Case cases[] = {{0, true, "old"}, {1, true, "new"}, {0.999f, true, "nil"}, {1, false, "nil"}, {0, false, "nil"}};
  for (const Case& c : cases) {
    vm.DoString("calls = nil");
    bar->set_value(c.value);
    l->canCallFunc = c.can;
    f.events->PointerDown({300, 300});
    f.events->PointerMove({300, 330});
    f.events->PointerUp({300, 330});
    EXPECT_EQ(Eval("calls"), c.expected) << c.value << " " << c.can;
  }
}

}  // namespace
