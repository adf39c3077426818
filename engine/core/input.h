#pragma once
// Injected input. Host code and tests queue key, pointer and touch events at any time on the
// main thread; they take effect at the input phase of the next frame, so "down" and "up" read
// true for exactly one frame. Pointer positions are pixels with the origin at the bottom left.

#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

namespace engine {

enum class KeyCode : int {
  None = 0,
  Backspace = 8,
  Tab = 9,
  Return = 13,
  Escape = 27,
  Space = 32,
  Alpha0 = 48, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  A = 97, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Delete = 127,
  UpArrow = 273, DownArrow = 274, RightArrow = 275, LeftArrow = 276,
  Home = 278, End = 279, PageUp = 280, PageDown = 281,
  F1 = 282, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  RightShift = 303, LeftShift = 304, RightControl = 305, LeftControl = 306,
  RightAlt = 307, LeftAlt = 308,
  Menu = 319,
  Mouse0 = 323, Mouse1, Mouse2, Mouse3, Mouse4, Mouse5, Mouse6,
};

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Touch {
  int fingerId = 0;
  Vector2 position;
  Vector2 deltaPosition;
  float deltaTime = 0;
  int tapCount = 1;
  TouchPhase phase = TouchPhase::Began;
};

class Input {
 public:
  // Queued injection.
  void PressKey(KeyCode key);
  void ReleaseKey(KeyCode key);
  // Mouse buttons 0 (primary), 1, 2; they also read as KeyCode::Mouse0...
  void PressMouseButton(int button);
  void ReleaseMouseButton(int button);
  void MoveMouse(Vector2 position);
  // Turns the scroll wheel by `delta` notches (positive away from the user).
  void ScrollMouse(float delta);
  void TouchDown(int fingerId, Vector2 position);
  void TouchMove(int fingerId, Vector2 position);
  void TouchUp(int fingerId, Vector2 position);
  void TouchCancel(int fingerId);
  // Forgets every held key, button and touch (application pause).
  void ResetInputAxes();

  bool GetKey(KeyCode key) const { return held_.count(key) > 0; }
  bool GetKeyDown(KeyCode key) const { return down_.count(key) > 0; }
  bool GetKeyUp(KeyCode key) const { return up_.count(key) > 0; }
  bool GetMouseButton(int button) const { return GetKey(MouseKey(button)); }
  bool GetMouseButtonDown(int button) const { return GetKeyDown(MouseKey(button)); }
  bool GetMouseButtonUp(int button) const { return GetKeyUp(MouseKey(button)); }
  bool anyKey() const { return !held_.empty(); }
  bool anyKeyDown() const { return !down_.empty(); }
  // The keys and mouse buttons that went down / up in this frame, in key code order.
  const std::set<KeyCode>& keysDown() const { return down_; }
  const std::set<KeyCode>& keysUp() const { return up_; }
  Vector3 mousePosition() const { return Vector3(mouse_position_.x, mouse_position_.y, 0); }
  Vector2 mouseDelta() const { return mouse_delta_; }
  Vector2 mouseScrollDelta() const { return scroll_delta_; }
  // The pointer axes of this frame: "Mouse X" and "Mouse Y" are the pointer's movement in
  // pixels times kMouseSensitivity, "Mouse ScrollWheel" the wheel's notches times 0.1; any other
  // name reads 0.
  static constexpr float kMouseSensitivity = 0.1f;
  float GetAxis(std::string_view name) const;
  int touchCount() const { return static_cast<int>(touches_.size()); }
  // A copy of touch `index`; a default touch when out of range.
  Touch GetTouch(int index) const;
  const std::vector<Touch>& touches() const { return touches_; }
  bool multiTouchEnabled = true;
  bool touchSupported = true;

  // Called by the runtime at the input phase.
  void BeginFrame(float frameTime);

 private:
  static KeyCode MouseKey(int button) { return static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + button); }
  enum class EvKind { KeyDown, KeyUp, MouseMove, Scroll, TouchDown, TouchMove, TouchUp, TouchCancel };
  struct Event {
    EvKind kind;
    KeyCode key = KeyCode::None;
    int finger = 0;
    Vector2 pos;
  };
  void Apply(const Event& e);

  std::vector<Event> queue_;
  std::set<KeyCode> held_, down_, up_;
  Vector2 mouse_position_, mouse_delta_, scroll_delta_;
  std::vector<Touch> touches_;
  std::set<int> touched_this_frame_;
};

}  // namespace engine
