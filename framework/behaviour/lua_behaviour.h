#pragma once
// Components that connect scene objects to script functions: LuaBehaviour binds the clicks of a
// panel's buttons to Lua functions by button name and lets them go when the panel is destroyed;
// LuaEventTrigger passes five pointer events to parameterless callbacks. Main thread only.

#include <map>
#include <memory>
#include <string>

#include "engine/lua/delegate.h"
#include "engine/meta/value.h"
#include "engine/ui/event_data.h"
#include "framework/core/base.h"

namespace framework {

class LuaBehaviour : public View {
 public:
  // Button name -> its handler. The button's listener shares the handle, so releasing it here
  // leaves the listener attached and inert.
  std::map<std::string, std::shared_ptr<engine::lua::LuaCallback>> buttons;

  // Nothing for a null or destroyed object or a null function. A name bound already, or an
  // object without a button, throws std::runtime_error (the name stays recorded in the latter).
  void AddClick(engine::SceneObject* go, const engine::lua::LuaCallback& luafunc);
  void RemoveClick(engine::SceneObject* go);
  void ClearClick();

 protected:
  void OnDestroy() override;
};

class LuaEventTrigger : public engine::Behaviour,
                        public engine::ui::IPointerDownHandler,
                        public engine::ui::IPointerUpHandler,
                        public engine::ui::IDragHandler,
                        public engine::ui::IBeginDragHandler,
                        public engine::ui::IEndDragHandler {
 public:
  using Action = engine::lua::Delegate<void()>;
  Action DownCallback, UpCallback, DragCallback, BeginDragCallback, EndDragCallback;

  // A null action leaves the callback as it was.
  void AddDownAddListener(const Action& action);
  void AddUpAddListener(const Action& action);
  void AddDragAddListener(const Action& action);
  void AddBeginDragAddListener(const Action& action);
  void AddEndDragAddListener(const Action& action);

  void OnPointerDown(engine::ui::PointerEventData& e) override;
  void OnPointerUp(engine::ui::PointerEventData& e) override;
  void OnDrag(engine::ui::PointerEventData& e) override;
  void OnBeginDrag(engine::ui::PointerEventData& e) override;
  void OnEndDrag(engine::ui::PointerEventData& e) override;
};

}  // namespace framework
