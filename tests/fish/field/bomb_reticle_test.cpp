// The bomb reticle on its panel: presses and drags through the event system put the reticle
// under the pointer, kept inside the panel; a reticle larger than the panel, a panel without
// its reticle, and a press seen through a camera.

#include <gtest/gtest.h>

#include "engine/render/camera.h"
#include "fish/field/bomb_reticle.h"
#include "tests/engine/ui/ui_fixture.h"

namespace fish {
namespace {

using engine::SceneObject;
using engine::Vector2;
using engine::Vector3;
using engine::ui::testing::NewUiObject;
using engine::ui::testing::UiFixture;

struct Reticle : ::testing::Test, UiFixture {
  // A full-screen panel with its reticle of the given size.
  SceneObject* Panel(Vector2 aimSize, const char* aimName = "Aim") {
    SceneObject* panel = Box("HeBoomPanel", {640, 360}, {1280, 720});
    panel->AddComponent<HeBoomPanelCtrl>();
    NewUiObject(aimName, panel->transform(), aimSize);
    rt.Step();  // the panel finds its reticle before its first frame
    return panel;
  }
  static Vector3 AimAt(SceneObject* panel) { return panel->transform()->Find("Aim")->localPosition(); }
};

TEST_F(Reticle, FollowsThePointerInsideThePanel) {
  SceneObject* panel = Panel({100, 100});
  auto* ctrl = panel->GetComponent<HeBoomPanelCtrl>();
  ASSERT_TRUE(ctrl->Aim && ctrl->AimRectTransform && ctrl->parentRectTransform);
  enum Act { Down, Move };
  struct Step {
    Act act;
    Vector2 screen;
    Vector2 want;
  };
  const std::vector<Step> steps = {
      {Down, {640, 360}, {0, 0}},         // the pivot under the finger
      {Move, {900, 500}, {260, 140}},     // dragged
      {Move, {1275, 360}, {590, 0}},      // past the right edge: flush with it
      {Move, {1275, -100}, {590, -310}},  // past the corner
      {Move, {700, 400}, {60, 40}},       // back inside: follows again
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    if (steps[i].act == Down) events->PointerDown(steps[i].screen);
    else events->PointerMove(steps[i].screen);
    const Vector3 p = AimAt(panel);
    EXPECT_FLOAT_EQ(p.x, steps[i].want.x);
    EXPECT_FLOAT_EQ(p.y, steps[i].want.y);
    EXPECT_FLOAT_EQ(p.z, 0);
  }
  events->PointerUp({700, 400});
  // Hidden and shown again, the reticle stays where it was left.
  panel->SetActive(false);
  panel->SetActive(true);
  rt.Step();
  EXPECT_FLOAT_EQ(AimAt(panel).x, 60);
}

TEST_F(Reticle, LargerThanThePanelStillHasAPlace) {
  // 2000 wide in a 1280 wide panel: the bounds cross (lower 360, upper -360); a value below the
  // lower bound takes it, any other one above the upper bound takes that.
  SceneObject* panel = Panel({2000, 100});
  events->PointerDown({640, 360});
  EXPECT_FLOAT_EQ(AimAt(panel).x, 360);
  events->PointerUp({640, 360});
  events->PointerDown({1200, 360});
  EXPECT_FLOAT_EQ(AimAt(panel).x, -360);
}

TEST_F(Reticle, PanelWithoutItsReticleIgnoresPresses) {
  SceneObject* panel = Panel({100, 100}, "Other");
  auto* ctrl = panel->GetComponent<HeBoomPanelCtrl>();
  EXPECT_FALSE(ctrl->Aim);
  events->PointerDown({900, 500});
  events->PointerMove({1000, 600});
  const Vector3 p = panel->transform()->Find("Other")->localPosition();
  EXPECT_FLOAT_EQ(p.x, 0);
  EXPECT_FLOAT_EQ(p.y, 0);
}

TEST_F(Reticle, PressSeenThroughTheEventCamera) {
  // A panel in the world, seen by an orthographic camera with one world unit a pixel.
  auto* camObj = SceneObject::Create("cam");
  camObj->transform()->set_position({0, 0, -10});
  auto* cam = camObj->AddComponent<engine::Camera>();
  cam->orthographic = true;
  cam->orthographicSize = 360;
  SceneObject* panel = NewUiObject("world panel", nullptr, {1280, 720});
  auto* ctrl = panel->AddComponent<HeBoomPanelCtrl>();
  NewUiObject("Aim", panel->transform(), {100, 100});
  rt.Step();
  engine::ui::PointerEventData e;
  e.position = {740, 410};
  e.pressEventCamera = cam;
  ctrl->OnPointerDown(e);
  // Without the camera the screen point would be taken as a world point and clamped to (590, 310).
  EXPECT_NEAR(AimAt(panel).x, 100, 1e-3);
  EXPECT_NEAR(AimAt(panel).y, 50, 1e-3);
}

}  // namespace
}  // namespace fish
