/*
 * Publishes the two script bridge components to Lua. Each function builds one class description on
 * the registry it is given: the base class first, then the members scripts may reach. LuaBehaviour
 * offers its click binding calls; LuaEventTrigger offers its listener setters, its pointer
 * handlers and the callback fields themselves. The quoted strings are the names scripts use, so
 * changing one breaks scripts even when the C++ member keeps its name.
 */
#include "framework/behaviour/behaviour_lua.h"

#include "engine/core/lua/core_lua.h"
#include "engine/lua/bind.h"
#include "framework/behaviour/lua_behaviour.h"

namespace framework {

using engine::lua::LuaCallback;
using engine::lua::Value;

void RegisterLuaBehaviourLua(engine::lua::Registry& r) {
  // OnDestroy is not listed here; a script lets its clicks go through RemoveClick or ClearClick.
  r.Class<LuaBehaviour>("LuaBehaviour")
      .Base<View>()
      .With(engine::core_lua::AsComponent<LuaBehaviour>())
      .Method("AddClick", [](LuaBehaviour& b, engine::SceneObject* go, const LuaCallback& fn) { b.AddClick(go, fn); })
      .Method("RemoveClick", [](LuaBehaviour& b, engine::SceneObject* go) { b.RemoveClick(go); })
      .Method("ClearClick", &LuaBehaviour::ClearClick);
}

void RegisterLuaEventTriggerLua(engine::lua::Registry& r) {
  using T = LuaEventTrigger;
  // The handlers take a non-const reference, so each lambda needs a named event object to pass. A
  // default one is enough because no handler of LuaEventTrigger reads it; a handler that starts to
  // must not expect real pointer data from script calls.
  r.Class<T>("LuaEventTrigger")
      .Base<engine::Behaviour>()
      .With(engine::core_lua::AsComponent<T>())
      .Method("AddDownAddListener", &T::AddDownAddListener)
      .Method("AddUpAddListener", &T::AddUpAddListener)
      .Method("AddDragAddListener", &T::AddDragAddListener)
      .Method("AddBeginDragAddListener", &T::AddBeginDragAddListener)
      .Method("AddEndDragAddListener", &T::AddEndDragAddListener)
      // From scripts the event data is not passed on, so any value (or none) will do.
      .Overloads("OnPointerDown", [](T& t) { engine::ui::PointerEventData e; t.OnPointerDown(e); },
                 [](T& t, const Value&) { engine::ui::PointerEventData e; t.OnPointerDown(e); })
      .Overloads("OnPointerUp", [](T& t) { engine::ui::PointerEventData e; t.OnPointerUp(e); },
                 [](T& t, const Value&) { engine::ui::PointerEventData e; t.OnPointerUp(e); })
      .Overloads("OnDrag", [](T& t) { engine::ui::PointerEventData e; t.OnDrag(e); },
                 [](T& t, const Value&) { engine::ui::PointerEventData e; t.OnDrag(e); })
      .Overloads("OnBeginDrag", [](T& t) { engine::ui::PointerEventData e; t.OnBeginDrag(e); },
                 [](T& t, const Value&) { engine::ui::PointerEventData e; t.OnBeginDrag(e); })
      .Overloads("OnEndDrag", [](T& t) { engine::ui::PointerEventData e; t.OnEndDrag(e); },
                 [](T& t, const Value&) { engine::ui::PointerEventData e; t.OnEndDrag(e); })
      .Field("DownCallback", &T::DownCallback)
      .Field("UpCallback", &T::UpCallback)
      .Field("DragCallback", &T::DragCallback)
      .Field("BeginDragCallback", &T::BeginDragCallback)
      .Field("EndDragCallback", &T::EndDragCallback);
}

}  // namespace framework
