/*
 * Applies each control's state changes and announces them. The value setters bring a new value
 * into range, return early when it equals the old one, store it, and only then invoke the event,
 * so a listener reads the new state from the control. Clicks and drags end in the same setters
 * that scripts call. Toggles and their group call each other: a toggle turned on has the group
 * turn the others off through their own setters.
 */
#include "engine/ui/controls.h"

#include <cmath>

#include "engine/math/mathf.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/utf16.h"

namespace engine::ui {

bool Selectable::IsInteractable() const { return interactable_ && GroupStateOf(transform()).interactable; }

void Button::Press() {
  if (IsActive() && IsInteractable()) onClick.Invoke();
}

void Button::OnPointerClick(PointerEventData& e) {
  if (e.button == InputButton::Left) Press();
}

void Toggle::set_isOn(bool on) {
  if (on == is_on_) return;
  is_on_ = on;
  // The others go off before this toggle's own event fires, so its listeners find the group
  // settled. Turning off never notifies the group, which ends the recursion.
  if (on && group_) group_->NotifyToggleOn(this);
  onValueChanged.Invoke(on);
}

void Toggle::OnPointerClick(PointerEventData& e) {
  if (e.button != InputButton::Left || !IsActive() || !IsInteractable()) return;
  // Only clicks are held back here; set_isOn(false) can still turn off the last toggle that is on.
  if (is_on_ && group_ && !group_->allowSwitchOff) return;
  set_isOn(!is_on_);
}

void Toggle::set_group(ToggleGroup* g) {
  if (group_.get() == g) return;
  if (group_) group_->Leave(this);
  group_ = Ref<ToggleGroup>(g);
  if (!g) return;
  g->Join(this);
  if (is_on_) g->NotifyToggleOn(this);
}

void Toggle::OnDestroy() {
  if (group_) group_->Leave(this);
}

void ToggleGroup::Join(Toggle* t) { toggles_.push_back(Ref<Toggle>(t)); }

void ToggleGroup::Leave(Toggle* t) {
  // Members that have since been destroyed are dropped in the same pass.
  std::erase_if(toggles_, [t](const Ref<Toggle>& r) { return !r || r.get() == t; });
}

int ToggleGroup::toggleCount() const {
  int n = 0;
  for (auto& t : toggles_) n += t ? 1 : 0;
  return n;
}

bool ToggleGroup::AnyTogglesOn() const {
  for (auto& t : toggles_)
    if (t && t->isOn()) return true;
  return false;
}

void ToggleGroup::SetAllTogglesOff() {
  // Iterates a copy, because set_isOn runs listeners that may join or leave the group and so
  // change toggles_.
  const auto members = toggles_;
  for (auto& t : members)
    if (t) t->set_isOn(false);
}

void ToggleGroup::NotifyToggleOn(Toggle* on) {
  const auto members = toggles_;
  for (auto& t : members)
    if (t && t.get() != on) t->set_isOn(false);
}

void Slider::set_value(float v) {
  // The bounds are set one at a time and may be reversed for a while: with min 5 and max 1 the
  // range is still 1 to 5.
  const float lo = std::min(min_, max_), hi = std::max(min_, max_);
  float n = Mathf::Clamp(v, lo, hi);
  if (wholeNumbers) n = std::round(n);
  if (n == value_) return;
  value_ = n;
  onValueChanged.Invoke(n);
}

float Slider::normalizedValue() const { return max_ == min_ ? 0 : Mathf::InverseLerp(min_, max_, value_); }

void Scrollbar::set_value(float v) {
  const float n = Mathf::Clamp01(v);
  if (n == value_) return;
  value_ = n;
  onValueChanged.Invoke(n);
}

void InputField::set_text(std::string t) {
  if (characterLimit > 0) {
    std::u16string u = ToUtf16(t);
    if (u.size() > static_cast<size_t>(characterLimit)) t = ToUtf8(u.substr(0, static_cast<size_t>(characterLimit)));
  }
  if (t == text_) return;
  text_ = std::move(t);
  if (Text* shown = textComponent.get()) shown->set_text(text_);
  onValueChanged.Invoke(text_);
}

void InputField::DeactivateInputField() { onEndEdit.Invoke(text_); }

void Dropdown::ClearOptions() {
  // The selection goes back to 0 without onValueChanged.
  options.clear();
  value_ = 0;
  RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
  for (const std::string& t : texts) options.push_back({t});
  RefreshShownValue();
}

void Dropdown::set_value(int v) {
  // The cast comes before the subtraction, so an empty list gives -1 and selects 0. With three
  // options, 7 becomes 2.
  const int last = static_cast<int>(options.size()) - 1;
  const int n = last < 0 ? 0 : Mathf::Clamp(v, 0, last);
  if (n == value_) return;
  value_ = n;
  RefreshShownValue();
  onValueChanged.Invoke(n);
}

void Dropdown::RefreshShownValue() {
  Text* caption = captionText.get();
  if (!caption) return;
  caption->set_text(value_ < static_cast<int>(options.size()) ? options[static_cast<size_t>(value_)].text : "");
}

void ScrollRect::set_verticalNormalizedPosition(float v) {
  const float n = Mathf::Clamp01(v);
  if (n == normalized_.y) return;
  normalized_.y = n;
  Changed();
}

void ScrollRect::set_horizontalNormalizedPosition(float v) {
  const float n = Mathf::Clamp01(v);
  if (n == normalized_.x) return;
  normalized_.x = n;
  Changed();
}

void ScrollRect::Changed() {
  if (Scrollbar* h = horizontalScrollbar.get()) h->set_value(normalized_.x);
  if (Scrollbar* v = verticalScrollbar.get()) v->set_value(normalized_.y);
  onValueChanged.Invoke(normalized_);
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {}

void ScrollRect::OnDrag(PointerEventData& e) {
  RectTransform* c = content.get();
  RectTransform* v = viewport.get();
  if (!c || !v) return;
  const Rect cr = c->rect(), vr = v->rect();
  const float rx = cr.width - vr.width, ry = cr.height - vr.height;
  // Divides by the overflow, so content follows the pointer: with content 500 wide in a viewport
  // of 300, a delta of -20 adds 0.1. Content that fits doesn't scroll, which also avoids dividing
  // by zero.
  if (horizontal && rx > 0) set_horizontalNormalizedPosition(normalized_.x - e.delta.x / rx);
  if (vertical && ry > 0) set_verticalNormalizedPosition(normalized_.y - e.delta.y / ry);
}

void ScrollRect::OnEndDrag(PointerEventData& e) {}

}  // namespace engine::ui
