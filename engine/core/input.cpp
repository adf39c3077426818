/*
 * Buffers injected input in a queue and turns it into state that holds for one frame. The
 * injection calls only append; BeginFrame clears the last frame's results, ages the touches and
 * replays the queue in order through Apply. ResetInputAxes is the exception that changes state at
 * once.
 */
#include "engine/core/input.h"

#include <algorithm>

namespace engine {

void Input::PressKey(KeyCode key) { queue_.push_back({EvKind::KeyDown, key, 0, {}}); }
void Input::ReleaseKey(KeyCode key) { queue_.push_back({EvKind::KeyUp, key, 0, {}}); }
// Mouse buttons travel as key events, offset from Mouse0: button 1 becomes key code 324.
void Input::PressMouseButton(int button) { PressKey(MouseKey(button)); }
void Input::ReleaseMouseButton(int button) { ReleaseKey(MouseKey(button)); }
void Input::MoveMouse(Vector2 p) { queue_.push_back({EvKind::MouseMove, KeyCode::None, 0, p}); }
void Input::TouchDown(int id, Vector2 p) { queue_.push_back({EvKind::TouchDown, KeyCode::None, id, p}); }
void Input::TouchMove(int id, Vector2 p) { queue_.push_back({EvKind::TouchMove, KeyCode::None, id, p}); }
void Input::TouchUp(int id, Vector2 p) { queue_.push_back({EvKind::TouchUp, KeyCode::None, id, p}); }
void Input::TouchCancel(int id) { queue_.push_back({EvKind::TouchCancel, KeyCode::None, id, {}}); }

void Input::ResetInputAxes() {
  // Queued events go too, or a press made before the reset would show up in the next frame. The
  // pointer position is kept, and no key reports an "up".
  queue_.clear();
  held_.clear();
  down_.clear();
  up_.clear();
  touches_.clear();
}

Touch Input::GetTouch(int index) const {
  if (index < 0 || index >= touchCount()) return Touch{};
  return touches_[static_cast<size_t>(index)];
}

void Input::ScrollMouse(float delta) { queue_.push_back({EvKind::Scroll, KeyCode::None, 0, Vector2(0, delta)}); }

float Input::GetAxis(std::string_view name) const {
  if (name == "Mouse X") return mouse_delta_.x * kMouseSensitivity;
  if (name == "Mouse Y") return mouse_delta_.y * kMouseSensitivity;
  if (name == "Mouse ScrollWheel") return scroll_delta_.y * 0.1f;
  return 0;
}

void Input::BeginFrame(float frameTime) {
  down_.clear();
  up_.clear();
  mouse_delta_ = Vector2();
  scroll_delta_ = Vector2();
  // Finished touches are dropped one frame late, so that readers can see their last phase.
  touches_.erase(std::remove_if(touches_.begin(), touches_.end(),
                                [](const Touch& t) {
                                  return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
                                }),
                 touches_.end());
  for (Touch& t : touches_) {
    // A touch counts as stationary until a move in this frame's queue says otherwise.
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = Vector2();
    t.deltaTime = frameTime;
  }
  auto events = std::move(queue_);
  // A moved-from vector has unspecified contents, so the clear makes sure the queue is empty.
  queue_.clear();
  for (auto& e : events) Apply(e);
}

void Input::Apply(const Event& e) {
  auto find = [&](int id) {
    return std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.fingerId == id; });
  };
  switch (e.kind) {
    case EvKind::KeyDown:
      // Only a real change counts: pressing a held key again gives no second "down". A press and
      // release queued for the same frame set both "down" and "up", and leave the key not held.
      if (held_.insert(e.key).second) down_.insert(e.key);
      break;
    case EvKind::KeyUp:
      if (held_.erase(e.key)) up_.insert(e.key);
      break;
    case EvKind::Scroll:
      scroll_delta_.y += e.pos.y;
      break;
    case EvKind::MouseMove:
      // Moves add up within a frame: from x 10 to 15 to 12 gives 5 - 3 = 2.
      mouse_delta_ += e.pos - mouse_position_;
      mouse_position_ = e.pos;
      break;
    case EvKind::TouchDown: {
      // With multi-touch off, a new finger is ignored while another touch is still listed.
      if (!multiTouchEnabled && !touches_.empty() && find(e.finger) == touches_.end()) break;
      auto it = find(e.finger);
      if (it == touches_.end()) {
        Touch t;
        t.fingerId = e.finger;
        t.position = e.pos;
        t.phase = TouchPhase::Began;
        touches_.push_back(t);
      } else {
        it->position = e.pos;
        it->phase = TouchPhase::Began;
      }
      break;
    }
    case EvKind::TouchMove: {
      auto it = find(e.finger);
      if (it == touches_.end()) break;
      it->deltaPosition += e.pos - it->position;
      it->position = e.pos;
      // Began outlasts moves in the same frame, so the start of a touch isn't hidden; the movement
      // still counts in deltaPosition.
      if (it->phase != TouchPhase::Began) it->phase = TouchPhase::Moved;
      break;
    }
    case EvKind::TouchUp: {
      auto it = find(e.finger);
      if (it == touches_.end()) break;
      it->deltaPosition += e.pos - it->position;
      it->position = e.pos;
      it->phase = TouchPhase::Ended;
      break;
    }
    case EvKind::TouchCancel: {
      auto it = find(e.finger);
      if (it != touches_.end()) it->phase = TouchPhase::Canceled;
      break;
    }
  }
}

}  // namespace engine
