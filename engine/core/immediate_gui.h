#pragma once
// The immediate-mode interface pass. Once per frame, after the late update, the runtime turns
// the frame's input into interface events (each key that went down, in key code order; each
// mouse button that went down, then each that went up; then a repaint) and, for each event,
// calls OnGUI on the enabled behaviours of active objects in the order of the per-frame list
// (the order in which they were enabled). Controls are headless: they hit-test the current
// event, and in the repaint event record what they draw, so a caller can find a control by its
// text and click it through the injected input.
//
// Interface positions are pixels with the origin at the top left (y grows downwards); pointer
// positions of the input have theirs at the bottom left.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/input.h"
#include "engine/math/rect.h"
#include "engine/math/vector2.h"

namespace engine {

enum class GuiEventType { None, MouseDown, MouseUp, KeyDown, Repaint, Used };

struct GuiEvent {
  GuiEventType type = GuiEventType::None;
  Vector2 mousePosition;  // interface pixels
  int button = 0;
  int clickCount = 0;  // presses of `button` in a row, each within the double-click time
  KeyCode keyCode = KeyCode::None;
  bool isKey() const { return type == GuiEventType::KeyDown; }
  bool isMouse() const { return type == GuiEventType::MouseDown || type == GuiEventType::MouseUp; }
  // Marks the event as taken: later controls and callbacks of this event see Used.
  void Use() { type = GuiEventType::Used; }
};

// One control drawn in a repaint.
struct GuiDrawn {
  std::string text;
  Rect rect;
};

class ImmediateGui {
 public:
  // Presses of the same button at most this far apart raise the click count.
  double doubleClickSeconds = 0.3;
  // The button column of one OnGUI call.
  static constexpr float kColumnLeft = 10, kColumnTop = 10, kButtonWidth = 200, kButtonHeight = 30,
                         kSpacing = 4;

  // The event being handled; type None outside the pass.
  GuiEvent& current() { return current_; }
  const GuiEvent& current() const { return current_; }

  // True in the event where a primary-button click lands on the button: the press and the
  // release both inside `rect`.
  bool Button(const Rect& rect, std::string_view text);
  // The same in the next slot of the calling OnGUI's column.
  bool Button(std::string_view text);

  // The controls of the last repaint, in drawing order.
  const std::vector<GuiDrawn>& drawn() const { return drawn_; }
  // The first control of the last repaint showing `text`, or null.
  const GuiDrawn* Find(std::string_view text) const;
  // The input pointer position of an interface position, for the screen of the last pass.
  Vector2 ToPointer(Vector2 gui) const { return {gui.x, screen_height_ - gui.y}; }

  // The runtime's side: the events of this frame, then each one framed by Begin/EndEvent, and
  // every OnGUI call announced by BeginCall.
  const std::vector<GuiEvent>& CollectEvents(const Input& input, float screenHeight, double now);
  void BeginEvent(const GuiEvent& e);
  void BeginCall() { column_y_ = kColumnTop; }
  void EndEvent();

 private:
  struct Pressed {
    bool active = false;
    std::string text;
    Rect rect;
  };

  GuiEvent current_;
  std::vector<GuiEvent> events_;
  std::vector<GuiDrawn> drawn_;
  Pressed pressed_;
  bool releasing_ = false;
  float column_y_ = kColumnTop;
  float screen_height_ = 0;
  int last_button_ = -1;
  int click_count_ = 0;
  double last_press_ = 0;
};

}  // namespace engine
