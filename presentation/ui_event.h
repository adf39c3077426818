#pragma once
// Binding Lua functions to the interface: the pointer listener components (one per pointer
// event, each calling its `func` with its transform and the event record), the listener that
// installs them, the scroll-end listener and the static helpers for control events.

#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/lua/convert.h"
#include "engine/meta/value.h"
#include "engine/ui/controls.h"
#include "engine/ui/event_data.h"

namespace presentation {

using engine::lua::LuaCallback;
using engine::ui::PointerEventData;

class BaseEventListener : public engine::Behaviour {
 public:
  LuaCallback func;
  // Calls func(transform, record) when the function is set and still valid.
  void OnFunc(PointerEventData& e);
};

class OnClickFunc : public BaseEventListener, public engine::ui::IPointerClickHandler {
 public:
  engine::Ref<engine::ui::Selectable> selectable;
  void OnPointerClick(PointerEventData& e) override;

 protected:
  void Awake() override;
};

class OnDownFunc : public BaseEventListener, public engine::ui::IPointerDownHandler {
 public:
  void OnPointerDown(PointerEventData& e) override { OnFunc(e); }
};

class OnUpFunc : public BaseEventListener, public engine::ui::IPointerUpHandler {
 public:
  void OnPointerUp(PointerEventData& e) override { OnFunc(e); }
};

class OnDragFunc : public BaseEventListener, public engine::ui::IDragHandler {
 public:
  void OnDrag(PointerEventData& e) override { OnFunc(e); }
};

// Also takes the drag moves (so drags start on its object) and ignores them.
class OnBeginDragFunc : public BaseEventListener, public engine::ui::IBeginDragHandler, public engine::ui::IDragHandler {
 public:
  void OnBeginDrag(PointerEventData& e) override { OnFunc(e); }
  void OnDrag(PointerEventData& e) override {}
};

class OnEndDragFunc : public BaseEventListener, public engine::ui::IEndDragHandler {
 public:
  void OnEndDrag(PointerEventData& e) override { OnFunc(e); }
};

// Moves its object with the pointer (through the press camera, at depth 0), then calls func.
class OnMoveFunc : public BaseEventListener, public engine::ui::IDragHandler {
 public:
  void OnDrag(PointerEventData& e) override;
};

// Write-only members that find or add the listener components of its object.
class PointerEventListener : public engine::Component {
 public:
  void set_onClick(LuaCallback f);
  void set_onDown(LuaCallback f);
  void set_onUp(LuaCallback f);
  void set_onDrag(LuaCallback f);
  void set_onBeginDrag(LuaCallback f);
  void set_onEndDrag(LuaCallback f);
  void set_onMove(LuaCallback f);
  // The listener of any component's object (added when missing).
  static PointerEventListener* Of(engine::Component* c);
};

class scrollViewListener : public engine::Behaviour,
                           public engine::ui::IBeginDragHandler,
                           public engine::ui::IEndDragHandler {
 public:
  engine::Ref<engine::ui::ScrollRect> m_ScrollView;
  engine::Ref<engine::ui::Scrollbar> m_bar;
  bool canCallFunc = false;
  LuaCallback EndCallOld;
  LuaCallback EndCallNew;
  void OnBeginDrag(PointerEventData& e) override {}
  void OnEndDrag(PointerEventData& e) override;
};

// Static helpers; each runs under a guard that writes "function <name> is error: <failure>" at
// info level instead of failing.
class UIEvent {
 public:
  static void AddToggleValueChange(engine::Transform* tf, LuaCallback fn);
  static void RemoveToggleValueChange(engine::Transform* tf);
  static void AddSliderOnValueChange(engine::Transform* tf, LuaCallback fn);
  static void AddInputFieldOnValueChange(engine::Transform* tf, LuaCallback fn);
  static void AddInputFieldOnEndEdit(engine::Transform* tf, LuaCallback fn);
  static void SetVerticalLayoutGroupSpacing(engine::Transform* tf, float spacing);
  static void SetHorizontalLayoutGroupSpacing(engine::Transform* tf, float spacing);
  static void SetScrollRectVerticalNormalizedPosition(engine::Transform* tf, float position);
  static void SetScrollRectHorizontalNormalizedPosition(engine::Transform* tf, float position);
  static void AddDropdownValueChange(engine::Transform* tf, LuaCallback fn);
  static void ClearDropdownOptions(engine::Transform* tf);
  // `options`: a Lua array of texts.
  static void AddDropdownOptions(engine::Transform* tf, const engine::lua::Value& options);
};

}  // namespace presentation
