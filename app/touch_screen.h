#pragma once
// The phone's touch screen, stood in for by presses given on the command line: each press puts
// one finger on a screen point at a frame and lifts it a few frames later. As on the phone, the
// finger also drives the pointer: the mouse position follows it and the primary button is held
// while it is down.

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class Runtime;
}

namespace app {

struct TouchPress {
  float x = 0, y = 0;  // screen pixels, origin bottom left
  int64_t frame = 0;   // the first frame the finger is down
};

// Frames a finger stays down: it is lifted at frame + kTouchHoldFrames.
inline constexpr int64_t kTouchHoldFrames = 5;

// Reads "X,Y@FRAME[,X,Y@FRAME...]": points of non-negative numbers, frames positive whole
// numbers, each press starting after the one before it is lifted. False with `error` set.
bool ParseTouches(const std::string& text, std::vector<TouchPress>* out, std::string* error);

// Queues the presses on the runtime's input so that each takes effect on its own frames.
void InstallTouchScreen(engine::Runtime& rt, std::vector<TouchPress> presses);

}  // namespace app
