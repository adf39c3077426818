/*
 * Reads finger presses from text and plays them into the runtime's input. ParseTouches checks the
 * syntax and the spacing of the presses; InstallTouchScreen then compares each press with the
 * coming frame, once before the loop and again in each frame's input phase. One finger, index 0,
 * serves all presses, which is why they may not overlap.
 */
#include "app/touch_screen.h"

#include <charconv>
#include <cmath>
#include <memory>

#include "engine/core/input.h"
#include "engine/core/runtime.h"

namespace app {

namespace {

// Keeps empty pieces: "1,,2" gives three, and an empty text gives one empty piece, so callers can
// rely on one more piece than separators.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> out(1);
  for (char c : text) {
    if (c == sep) out.emplace_back();
    else out.back() += c;
  }
  return out;
}

// The character filter shuts out signs, exponents and "inf", which from_chars would accept in
// part. A text such as "1.2.3" passes the filter but fails because parsing stops at the second
// point.
bool Coordinate(const std::string& text, float* out) {
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
  double v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size() || !std::isfinite(v)) return false;
  *out = static_cast<float>(v);
  return true;
}

// Digits only, so no sign gets through; zero and numbers too large for int64_t are refused as
// well.
bool Frame(const std::string& text, int64_t* out) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && p == text.data() + text.size() && *out > 0;
}

}  // namespace

bool ParseTouches(const std::string& text, std::vector<TouchPress>* out, std::string* error) {
  const std::vector<std::string> parts = Split(text, ',');
  std::vector<TouchPress> presses;
  // Splitting at each comma makes two parts per press: "10,20@3,30,40@9" gives "10", "20@3", "30"
  // and "40@9". An odd count means an incomplete press.
  if (parts.size() % 2 != 0) {
    *error = "--touch needs X,Y@FRAME[,X,Y@FRAME...], not \"" + text + "\"";
    return false;
  }
  for (size_t i = 0; i < parts.size(); i += 2) {
    const std::string one = parts[i] + "," + parts[i + 1];
    const std::vector<std::string> at = Split(parts[i + 1], '@');
    TouchPress p;
    if (at.size() != 2 || !Coordinate(parts[i], &p.x) || !Coordinate(at[0], &p.y)) {
      *error = "--touch: \"" + one + "\" is not X,Y@FRAME with X and Y non-negative numbers";
      return false;
    }
    if (!Frame(at[1], &p.frame)) {
      *error = "--touch: the frame of \"" + one + "\" is not a positive whole number";
      return false;
    }
    // With a hold of 5, a press at frame 10 is lifted at frame 15, so the next may start at 16; 15
    // is refused because the same finger would go up and down on one frame.
    if (!presses.empty() && p.frame <= presses.back().frame + kTouchHoldFrames) {
      *error = "--touch: \"" + one + "\" starts before the touch at frame " +
               std::to_string(presses.back().frame) + " is lifted (a touch is held " +
               std::to_string(kTouchHoldFrames) + " frames)";
      return false;
    }
    presses.push_back(p);
  }
  *out = std::move(presses);
  return true;
}

void InstallTouchScreen(engine::Runtime& rt, std::vector<TouchPress> presses) {
  if (presses.empty()) return;
  // Input queued during a frame's input phase takes effect on the next frame; what is due on
  // the first frame is queued before it.
  auto queue = [&rt](const TouchPress& p, int64_t frame) {
    engine::Input& in = rt.input();
    const engine::Vector2 at(p.x, p.y);
    if (frame == p.frame) {
      in.TouchDown(0, at);
      in.MoveMouse(at);
      in.PressMouseButton(0);
    } else if (frame == p.frame + kTouchHoldFrames) {
      in.TouchUp(0, at);
      in.ReleaseMouseButton(0);
    }
  };
  // Shared with the hook, which goes on reading the list after this function has returned.
  auto list = std::make_shared<std::vector<TouchPress>>(std::move(presses));
  for (const TouchPress& p : *list) queue(p, rt.time().frameCount() + 1);
  rt.AddHook(engine::FramePhase::Input, [&rt, list, queue] {
    // The phase of frame 9 queues what is due on frame 10. Since queue tests for equality, each
    // press and each lift is queued on one frame only.
    const int64_t next = rt.time().frameCount() + 1;
    for (const TouchPress& p : *list) queue(p, next);
  });
}

}  // namespace app
