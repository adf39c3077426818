/*
 * Feeds events to Input through a TestRuntime, and orientation changes to a Screen used on its
 * own, then asserts what a reader of each would see. Queued events show up at the next rt.Step(),
 * so the input tests queue, step and assert in turn. The asserts build on state left by earlier
 * steps, so their order matters.
 */
#include <gtest/gtest.h>

#include "engine/core/screen.h"
#include "engine/core/test_runtime.h"

namespace engine {
namespace {

TEST(Input, KeysAndButtonsLastOneFrame) {
  TestRuntime rt;
  Input& in = rt.input();
  in.PressKey(KeyCode::Escape);
  EXPECT_FALSE(in.GetKeyDown(KeyCode::Escape));  // only at the next frame
  rt.Step();
  EXPECT_TRUE(in.GetKeyDown(KeyCode::Escape));
  EXPECT_TRUE(in.GetKey(KeyCode::Escape));
  EXPECT_TRUE(in.anyKeyDown());
  // No new event arrives here: the down edge is gone after its one frame while the key still
  // counts as held.
  rt.Step();
  EXPECT_FALSE(in.GetKeyDown(KeyCode::Escape));
  EXPECT_TRUE(in.GetKey(KeyCode::Escape));
  in.ReleaseKey(KeyCode::Escape);
  rt.Step();
  EXPECT_TRUE(in.GetKeyUp(KeyCode::Escape));
  EXPECT_FALSE(in.anyKey());
  // A click within one frame reads down and up together.
  in.MoveMouse({30, 40});
  in.PressMouseButton(0);
  in.ReleaseMouseButton(0);
  rt.Step();
  EXPECT_TRUE(in.GetMouseButtonDown(0));
  EXPECT_TRUE(in.GetMouseButtonUp(0));
  EXPECT_FALSE(in.GetMouseButton(0));
  EXPECT_EQ(in.mousePosition(), Vector3(30, 40, 0));
  // The pointer had not moved before, so the delta counts from (0, 0).
  EXPECT_EQ(in.mouseDelta(), Vector2(30, 40));
  rt.Step();
  EXPECT_EQ(in.mouseDelta(), Vector2(0, 0));
}

TEST(Input, TouchPhases) {
  TestRuntime rt;
  Input& in = rt.input();
  in.TouchDown(7, {10, 10});
  rt.Step();
  ASSERT_EQ(in.touchCount(), 1);
  EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Began);
  EXPECT_EQ(in.GetTouch(0).fingerId, 7);
  rt.Step();
  EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Stationary);
  in.TouchMove(7, {15, 10});
  in.TouchDown(8, {50, 50});
  rt.Step();
  EXPECT_EQ(in.touchCount(), 2);
  EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Moved);
  // The finger went down at (10, 10) and moved to (15, 10), which gives (5, 0).
  EXPECT_EQ(in.GetTouch(0).deltaPosition, Vector2(5, 0));
  in.TouchUp(7, {15, 10});
  in.TouchCancel(8);
  rt.Step();
  // Finished touches stay listed for one frame, in the order they began, so their last phase can
  // be read.
  EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_EQ(in.GetTouch(1).phase, TouchPhase::Canceled);
  rt.Step();
  EXPECT_EQ(in.touchCount(), 0);
  EXPECT_EQ(in.GetTouch(3).fingerId, 0);  // out of range: a default touch
  // Without multi-touch a second finger is ignored.
  in.multiTouchEnabled = false;
  in.TouchDown(1, {0, 0});
  in.TouchDown(2, {0, 0});
  rt.Step();
  EXPECT_EQ(in.touchCount(), 1);
  rt.SetPaused(true);
  // Pausing drops the touches at once, without a step in between.
  EXPECT_EQ(in.touchCount(), 0);
}

TEST(Screen, OrientationFollowsTheDeviceOnlyWhenAutoRotating) {
  Screen s;
  s.SetResolution(1920, 1080);
  EXPECT_EQ(s.width(), 1920);
  s.set_orientation(ScreenOrientation::LandscapeLeft);
  s.SetDeviceOrientation(DeviceOrientation::LandscapeRight);
  EXPECT_EQ(s.orientation(), ScreenOrientation::LandscapeLeft);
  s.set_orientation(ScreenOrientation::AutoRotation);
  // Auto rotation picks up the LandscapeRight reported earlier, with no new device event.
  EXPECT_EQ(s.orientation(), ScreenOrientation::LandscapeRight);
  s.SetDeviceOrientation(DeviceOrientation::Portrait);  // not allowed
  EXPECT_EQ(s.orientation(), ScreenOrientation::LandscapeRight);
  // FaceUp gives no screen rotation, so the last one stays.
  s.SetDeviceOrientation(DeviceOrientation::FaceUp);
  EXPECT_EQ(s.orientation(), ScreenOrientation::LandscapeRight);
  s.SetDeviceOrientation(DeviceOrientation::LandscapeLeft);
  EXPECT_EQ(s.orientation(), ScreenOrientation::LandscapeLeft);
}

}  // namespace
}  // namespace engine
