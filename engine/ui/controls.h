#pragma once
// Selectable controls as data: enabled and interactable flags that parent canvas groups can
// overrule, and the value events of each control.

#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/math/vector2.h"
#include "engine/ui/control_event.h"
#include "engine/ui/event_data.h"

namespace engine::ui {

class RectTransform;
class Text;

class Selectable : public Behaviour {
 public:
  bool interactable() const { return interactable_; }
  void set_interactable(bool on) { interactable_ = on; }
  // Interactable itself and under every canvas group above it.
  bool IsInteractable() const;
  bool IsActive() const { return isActiveAndEnabled(); }

 private:
  bool interactable_ = true;
};

class Button : public Selectable, public IPointerClickHandler {
 public:
  ControlEvent<> onClick;
  void OnPointerClick(PointerEventData& e) override;
  void Press();
};

class ToggleGroup;

class Toggle : public Selectable, public IPointerClickHandler {
 public:
  ControlEvent<bool> onValueChanged;
  ToggleGroup* group() const { return group_.get(); }
  // Leaves the old group and joins the new one; joining while on turns the group's others off.
  void set_group(ToggleGroup* g);
  bool isOn() const { return is_on_; }
  void set_isOn(bool on);
  // Without the event.
  void SetIsOnWithoutNotify(bool on) { is_on_ = on; }
  void OnPointerClick(PointerEventData& e) override;

 protected:
  void OnDestroy() override;

 private:
  bool is_on_ = true;
  Ref<ToggleGroup> group_;
};

// At most one of its toggles on; with `allowSwitchOff` false a click cannot turn the one that is
// on off.
class ToggleGroup : public Behaviour {
 public:
  bool allowSwitchOff = false;
  bool AnyTogglesOn() const;
  void SetAllTogglesOff();
  // Turns every member but `on` off (with their events).
  void NotifyToggleOn(Toggle* on);
  int toggleCount() const;

 private:
  friend class Toggle;
  void Join(Toggle* t);
  void Leave(Toggle* t);
  std::vector<Ref<Toggle>> toggles_;
};

class Slider : public Selectable {
 public:
  ControlEvent<float> onValueChanged;
  float minValue() const { return min_; }
  float maxValue() const { return max_; }
  void set_minValue(float v) { min_ = v; set_value(value_); }
  void set_maxValue(float v) { max_ = v; set_value(value_); }
  bool wholeNumbers = false;
  float value() const { return value_; }
  // Clamped to the range (rounded with whole numbers); the event fires on a change.
  void set_value(float v);
  float normalizedValue() const;

 private:
  float min_ = 0, max_ = 1, value_ = 0;
};

class Scrollbar : public Selectable {
 public:
  ControlEvent<float> onValueChanged;
  float value() const { return value_; }
  void set_value(float v);  // clamped to 0..1
  float size = 0.2f;
  int numberOfSteps = 0;

 private:
  float value_ = 0;
};

class InputField : public Selectable {
 public:
  ControlEvent<std::string> onValueChanged;
  ControlEvent<std::string> onEndEdit;
  const std::string& text() const { return text_; }
  // Cut to the character limit (UTF-16 units) when one is set; the event fires on a change.
  void set_text(std::string t);
  int characterLimit = 0;
  Ref<Text> textComponent;
  // Ends the edit: onEndEdit with the text.
  void DeactivateInputField();

 private:
  std::string text_;
};

class Dropdown : public Selectable {
 public:
  struct OptionData {
    std::string text;
  };
  ControlEvent<int> onValueChanged;
  std::vector<OptionData> options;
  Ref<Text> captionText;
  void ClearOptions();
  void AddOptions(const std::vector<std::string>& texts);
  int value() const { return value_; }
  // Clamped to the options; the event fires on a change.
  void set_value(int v);
  void RefreshShownValue();

 private:
  int value_ = 0;
};

// A scroll view: normalised positions of its content, linked to its scroll bars; it receives
// drags like the real one, moving the content.
class ScrollRect : public Behaviour, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
 public:
  Ref<RectTransform> content;
  Ref<RectTransform> viewport;
  bool horizontal = true;
  bool vertical = true;
  Ref<Scrollbar> horizontalScrollbar;
  Ref<Scrollbar> verticalScrollbar;
  ControlEvent<Vector2> onValueChanged;

  float verticalNormalizedPosition() const { return normalized_.y; }
  void set_verticalNormalizedPosition(float v);
  float horizontalNormalizedPosition() const { return normalized_.x; }
  void set_horizontalNormalizedPosition(float v);
  Vector2 normalizedPosition() const { return normalized_; }

  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;

 private:
  void Changed();
  Vector2 normalized_{0, 1};
};

}  // namespace engine::ui
