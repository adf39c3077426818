/*
 * Turns one frame of input into a list of interface events and resolves buttons against the event
 * being handled. CollectEvents builds the list, and each event is then set between BeginEvent and
 * EndEvent while the controls run. Press and release are separate events, often frames apart, so
 * the press is kept in pressed_ and matched at the release by text and rectangle.
 */
#include "engine/core/immediate_gui.h"

namespace engine {

namespace {
constexpr int kMouseFirst = static_cast<int>(KeyCode::Mouse0);
constexpr int kMouseLast = static_cast<int>(KeyCode::Mouse6);
bool IsMouse(KeyCode k) { return static_cast<int>(k) >= kMouseFirst && static_cast<int>(k) <= kMouseLast; }
}  // namespace

const std::vector<GuiEvent>& ImmediateGui::CollectEvents(const Input& input, float screenHeight, double now) {
  screen_height_ = screenHeight;
  events_.clear();
  const Vector3 p = input.mousePosition();
  GuiEvent base;
  // Flips y to a top-left origin: on a screen 600 high, an input y of 580 becomes 20.
  base.mousePosition = Vector2(p.x, screenHeight - p.y);
  for (KeyCode k : input.keysDown()) {
    if (IsMouse(k) || k == KeyCode::None) continue;
    GuiEvent e = base;
    e.type = GuiEventType::KeyDown;
    e.keyCode = k;
    events_.push_back(e);
  }
  for (KeyCode k : input.keysDown()) {
    if (!IsMouse(k)) continue;
    GuiEvent e = base;
    e.type = GuiEventType::MouseDown;
    e.button = static_cast<int>(k) - kMouseFirst;
    // The gap is measured from the previous press, not the first: with 0.3 seconds allowed,
    // presses at 1.0, 1.2 and 1.6 count 1, 2 and 1.
    click_count_ = e.button == last_button_ && now - last_press_ <= doubleClickSeconds ? click_count_ + 1 : 1;
    last_button_ = e.button;
    last_press_ = now;
    e.clickCount = click_count_;
    events_.push_back(e);
  }
  for (KeyCode k : input.keysUp()) {
    if (!IsMouse(k)) continue;
    GuiEvent e = base;
    e.type = GuiEventType::MouseUp;
    e.button = static_cast<int>(k) - kMouseFirst;
    e.clickCount = e.button == last_button_ ? click_count_ : 1;
    events_.push_back(e);
  }
  GuiEvent repaint = base;
  repaint.type = GuiEventType::Repaint;
  events_.push_back(repaint);
  return events_;
}

void ImmediateGui::BeginEvent(const GuiEvent& e) {
  current_ = e;
  // Noted now because Button may turn the event into Used, and EndEvent could then no longer tell
  // that it was a primary release.
  releasing_ = e.type == GuiEventType::MouseUp && e.button == 0;
  column_y_ = kColumnTop;
  if (e.type == GuiEventType::Repaint) drawn_.clear();
}

void ImmediateGui::EndEvent() {
  // A release ends the press wherever it lands.
  if (releasing_) pressed_.active = false;
  releasing_ = false;
  current_ = GuiEvent{};
}

bool ImmediateGui::Button(const Rect& rect, std::string_view text) {
  switch (current_.type) {
    case GuiEventType::Repaint:
      drawn_.push_back({std::string(text), rect});
      return false;
    case GuiEventType::MouseDown:
      if (current_.button == 0 && rect.Contains(current_.mousePosition)) {
        pressed_ = {true, std::string(text), rect};
        // Using up the press keeps an overlapping button called later from claiming it too.
        current_.Use();
      }
      return false;
    case GuiEventType::MouseUp:
      if (current_.button == 0 && pressed_.active && pressed_.rect == rect && pressed_.text == text) {
        pressed_.active = false;
        current_.Use();
        // A release outside the rectangle still ends the press and uses the event, but is no
        // click.
        return rect.Contains(current_.mousePosition);
      }
      return false;
    default:
      return false;
  }
}

bool ImmediateGui::Button(std::string_view text) {
  const Rect rect(kColumnLeft, column_y_, kButtonWidth, kButtonHeight);
  // Slots start at 10, 44, 78 and so on. The column advances in every kind of event, so a button
  // gets the same rectangle for press, release and repaint.
  column_y_ += kButtonHeight + kSpacing;
  return Button(rect, text);
}

const GuiDrawn* ImmediateGui::Find(std::string_view text) const {
  for (const GuiDrawn& d : drawn_)
    if (d.text == text) return &d;
  return nullptr;
}

}  // namespace engine
