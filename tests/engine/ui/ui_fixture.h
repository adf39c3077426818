/*
 * Sets up the scene that UI tests stand on: the fixture fixes the resolution and then creates the
 * canvas and event system, and tests hang objects below root() with NewUiObject or Box.
 */
#pragma once
// A screen-space canvas on a 1280 x 720 screen with an event system; helpers add UI objects.

#include <memory>
#include <string>

#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui::testing {

inline SceneObject* NewUiObject(const std::string& name, Transform* parent, Vector2 size = {100, 100},
                                Vector2 pos = {0, 0}) {
  // The RectTransform goes in at creation, which is what makes the static_cast below, and those in
  // the tests, valid.
  SceneObject* o = SceneObject::Create(name, std::make_unique<RectTransform>());
  auto* rt = static_cast<RectTransform*>(o->transform());
  if (parent) o->transform()->SetParent(parent, false);
  rt->sizeDelta = size;
  rt->set_anchoredPosition(pos);
  return o;
}

struct UiFixture {
  // Declared first, so it exists before the constructor body creates any scene object.
  TestRuntime rt;
  SceneObject* canvasObject;
  Canvas* canvas;
  EventSystem* events;
  UiFixture() {
    rt.screen().SetResolution(1280, 720);
    canvasObject = NewUiObject("Canvas", nullptr);
    canvas = canvasObject->AddComponent<Canvas>();
    canvasObject->AddComponent<GraphicRaycaster>();
    SceneObject* es = SceneObject::Create("EventSystem");
    events = es->AddComponent<EventSystem>();
    events->processEngineInput = false;
  }
  Transform* root() const { return canvasObject->transform(); }
  // An image-like graphic at the screen position (the canvas is centred at 640, 360).
  template <class G = Image>
  SceneObject* Box(const std::string& name, Vector2 screenCentre, Vector2 size = {100, 100}, Transform* parent = nullptr) {
    // Screen point (650, 350) becomes offset (10, -10). The same subtraction is used under another
    // parent, so the point is then relative to that parent's anchor.
    SceneObject* o = NewUiObject(name, parent ? parent : root(), size, screenCentre - Vector2(640, 360));
    o->AddComponent<G>();
    return o;
  }
};

}  // namespace engine::ui::testing
