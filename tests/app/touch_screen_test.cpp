/*
 * Checks the scripted touches in two halves: the text of a press list becomes TouchPress entries,
 * and installed presses turn into touches and mouse state on the runtime's input. Both halves rest
 * on the same hold of five frames, which decides how close two presses may follow each other.
 * Stepping a runtime frame by frame shows the state on each frame around two presses.
 */
#include "app/touch_screen.h"

#include <gtest/gtest.h>

#include "engine/core/input.h"
#include "engine/core/test_runtime.h"

namespace app {
namespace {

// A comma separates the coordinates and also the presses, so a press ends only after its frame:
// "0,0@1,1.5,719.25@7" is (0, 0) on frame 1 and (1.5, 719.25) on frame 7. These fractions are
// exact in binary, which allows comparing with EXPECT_EQ.
TEST(TouchScreen, ReadsPressListsStrictly) {
  struct Good {
    const char* text;
    std::vector<TouchPress> presses;
  } good[] = {
      {"640,260@100000", {{640, 260, 100000}}},
      {"0,0@1,1.5,719.25@7", {{0, 0, 1}, {1.5f, 719.25f, 7}}},
  };
  for (const Good& g : good) {
    std::vector<TouchPress> out;
    std::string error;
    ASSERT_TRUE(ParseTouches(g.text, &out, &error)) << g.text << ": " << error;
    ASSERT_EQ(out.size(), g.presses.size()) << g.text;
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].x, g.presses[i].x) << g.text;
      EXPECT_EQ(out[i].y, g.presses[i].y) << g.text;
      EXPECT_EQ(out[i].frame, g.presses[i].frame) << g.text;
    }
  }
  struct Bad {
    const char* text;
    const char* error;
  } bad[] = {
      {"", "--touch needs X,Y@FRAME"},
      {"640", "--touch needs X,Y@FRAME"},
      {"1,2@3,", "--touch needs X,Y@FRAME"},
      {"640,260", "\"640,260\" is not X,Y@FRAME"},
      {"640@5,260", "\"640@5,260\" is not X,Y@FRAME"},
      {"-1,2@3", "\"-1,2@3\" is not X,Y@FRAME"},
      {"1e3,2@3", "\"1e3,2@3\" is not X,Y@FRAME"},
      {"1,2@3@4", "\"1,2@3@4\" is not X,Y@FRAME"},
      {"1,2@0", "the frame of \"1,2@0\" is not a positive whole number"},
      {"1,2@+3", "the frame of \"1,2@+3\" is not a positive whole number"},
      {"1,2@99999999999999999999", "is not a positive whole number"},
      {"1,2@10,3,4@15", "\"3,4@15\" starts before the touch at frame 10 is lifted (a touch is held 5 frames)"},
      {"1,2@10,3,4@2", "\"3,4@2\" starts before the touch at frame 10 is lifted"},
  };
  for (const Bad& b : bad) {
    // Starts with one press in the list, so a parser that cleared or extended it before finding
    // the error would be noticed.
    std::vector<TouchPress> out{{9, 9, 9}};
    std::string error;
    EXPECT_FALSE(ParseTouches(b.text, &out, &error)) << b.text;
    EXPECT_NE(error.find(b.error), std::string::npos) << b.text << ": " << error;
    EXPECT_EQ(out.size(), 1u) << b.text << ": a refused list leaves the old one";
  }
}

// A press is a finger down on its frame and lifted five frames later; the pointer follows it
// and the primary button is held in between, as on the phone. A press on the first frame is
// there on the first frame.
TEST(TouchScreen, PressesTakeEffectOnTheirFrames) {
  for (int64_t first : {int64_t(1), int64_t(4)}) {
    SCOPED_TRACE(first);
    engine::TestRuntime rt(1.0 / 45.0);
    // The second press comes as early as the list rules allow: a touch from frame 10 is lifted on
    // 15, so 15 is refused and 16 is the first free frame.
    InstallTouchScreen(rt, {{10, 20, first}, {30, 40, first + 6}});
    const engine::Input& in = rt.input();
    // Runs to first + 13 to see two idle frames after the second press is lifted on first + 11.
    for (int64_t frame = 1; frame <= first + 13; ++frame) {
      rt.Step();
      ASSERT_EQ(rt.time().frameCount(), frame);
      // With first = 4 the second press starts on frame 10: frame 9 gives k = 5, the lift of the
      // first, and frame 10 gives k = 0 again. Before the first press k is negative.
      const int64_t k = frame >= first + 6 ? frame - first - 6 : frame - first;  // frames into a press
      const bool pressed = frame >= first && k >= 0 && k < kTouchHoldFrames;
      EXPECT_EQ(in.GetMouseButton(0), pressed) << frame;
      EXPECT_EQ(in.GetMouseButtonDown(0), frame >= first && k == 0) << frame;
      EXPECT_EQ(in.GetMouseButtonUp(0), frame >= first && k == kTouchHoldFrames) << frame;
      // The touch is listed one frame longer than the button is held: on k = 5 the button is
      // already up, but the touch is still there with phase Ended.
      const bool touching = frame >= first && k >= 0 && k <= kTouchHoldFrames;
      ASSERT_EQ(in.touchCount(), touching ? 1 : 0) << frame;
      if (!touching) continue;
      const engine::Touch t = in.GetTouch(0);
      const float x = frame >= first + 6 ? 30 : 10, y = frame >= first + 6 ? 40 : 20;
      EXPECT_EQ(t.position.x, x) << frame;
      EXPECT_EQ(t.position.y, y) << frame;
      EXPECT_EQ(in.mousePosition().x, x) << frame;
      EXPECT_EQ(in.mousePosition().y, y) << frame;
      EXPECT_EQ(t.phase, k == 0                    ? engine::TouchPhase::Began
                         : k == kTouchHoldFrames ? engine::TouchPhase::Ended
                                                 : engine::TouchPhase::Stationary)
          << frame;
    }
  }
}

}  // namespace
}  // namespace app
