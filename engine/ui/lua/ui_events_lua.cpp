/*
 * Makes the interface's events usable from Lua: event objects with listeners, event data, event
 * triggers and the delegate types that carry the callbacks. EventClass generates the listener
 * methods for one argument list, and the events nested under controls only add a type and a
 * constructor on top of those bases. RegisterEngineEventsLua therefore has to run before the
 * functions whose event classes derive from its own. RegisterUiDelegateTypes separately fills the
 * delegate table, where the first registration of a signature wins.
 */
#include "engine/ui/lua/ui_events_lua.h"

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/lua/core_lua.h"
#include "engine/core/scene_object.h"
#include "engine/lua/bind.h"
#include "engine/lua/delegate.h"
#include "engine/ui/engine_event.h"
#include "engine/ui/event_trigger.h"

namespace engine::ui_lua {

using core_lua::AsComponent;
using lua::Delegate;
using lua::Registry;
namespace ui = engine::ui;

namespace {
// The engine module is registered before the class library and the tweening module, which name
// the signatures they share with it (Core.Action, Tween.Core.Setter_float); `names` is false
// for those, so they keep their names.
template <class S>
void Ctor(Registry& r, const char* name, bool names = true) {
  // A constructor names its signature only if it is allowed to and no earlier type holds the name.
  // Passing false keeps the name free for a module that registers later.
  lua::DelegateCtor<S>(r, name, names && meta::TypeOf<Delegate<S>>() == nullptr);
}

// The listener members of an event with arguments A...; a Lua function is keyed by its
// delegate, which the delegate table makes once per function, so RemoveListener finds it.
template <class E, class... A>
void EventClass(Registry& r, const char* name) {
  // The argument pack A must match what the event's Invoke takes, since the same pack types the
  // delegate and the Invoke arguments. An event without arguments passes an empty pack.
  r.Class<E>(name)
      .template Base<ui::EngineEventBase>()
      .template Ctor<>()
      .Method("AddListener",
              [](E& e, Delegate<void(A...)> d) {
                // A nil function is ignored instead of being stored as a listener that fails on
                // Invoke. The closure holds its own copy of the delegate, and the delegate's data
                // pointer serves as the key that RemoveListener passes again.
                if (d) e.AddListener([d](A... a) { d(a...); }, d.data().get());
              })
      .Method("RemoveListener", [](E& e, Delegate<void(A...)> d) { if (d) e.RemoveListener(d.data().get()); })
      .Method("Invoke", [](E& e, A... a) { e.Invoke(a...); });
}
}  // namespace

void RegisterEngineEventsLua(Registry& r) {
  // The members that do not depend on the argument types sit on this base, which is registered
  // before the typed events that inherit them.
  r.Class<ui::EngineEventBase>("EngineEventBase")
      .Method("GetPersistentEventCount", &ui::EngineEventBase::GetPersistentEventCount)
      .Method("RemoveAllListeners", &ui::EngineEventBase::RemoveAllListeners);
  EventClass<ui::EngineEvent>(r, "EngineEvent");
  EventClass<ui::EngineEvent_bool, bool>(r, "EngineEvent_bool");
  EventClass<ui::EngineEvent_float, float>(r, "EngineEvent_float");
  EventClass<ui::EngineEvent_BaseEventData, ui::EventDataPtr>(r, "EngineEvent_BaseEventData");
  // void() and void(float) pass false because the class library and the tweening module name those
  // two signatures. The three between them may take their names here.
  Ctor<void()>(r, "EngineAction", false);
  Ctor<void(int, SceneObject*)>(r, "EngineAction_int_SceneObject");
  Ctor<void(ui::EventDataPtr)>(r, "EngineAction_BaseEventData");
  Ctor<void(bool)>(r, "EngineAction_bool");
  Ctor<void(float)>(r, "EngineAction_float", false);
}

void RegisterEventDataLua(Registry& r) {
  r.Class<ui::AbstractEventData>("AbstractEventData")
      .Field("used", &ui::AbstractEventData::used)
      .Method("Use", &ui::AbstractEventData::Use)
      .Method("Reset", &ui::AbstractEventData::Reset);
  // This type adds nothing of its own, but pointer events and EngineEvent_BaseEventData refer to
  // it, so scripts need it as a class.
  r.Class<ui::BaseEventData>("BaseEventData").Base<ui::AbstractEventData>();
}

void RegisterEventTriggerLua(Registry& r) {
  using T = ui::EventTriggerType;
  r.Class<ui::UIBehaviour>("UIBehaviour").Base<Behaviour>().Method("IsActive", &ui::UIBehaviour::IsActive);
  // The trigger list is exposed as a field, so a script reaches the entries directly. EventTrigger
  // derives from Behaviour here and not from UIBehaviour, so IsActive does not come with it.
  r.Class<ui::EventTrigger>("EventTrigger")
      .Base<Behaviour>()
      .With(AsComponent<ui::EventTrigger>())
      .Field("triggers", &ui::EventTrigger::triggers);
  r.Enum<T>("EventTriggerType")
      .Value("PointerEnter", T::PointerEnter)
      .Value("PointerExit", T::PointerExit)
      .Value("PointerDown", T::PointerDown)
      .Value("PointerUp", T::PointerUp)
      .Value("PointerClick", T::PointerClick)
      .Value("Drag", T::Drag)
      .Value("Drop", T::Drop)
      .Value("Scroll", T::Scroll)
      .Value("UpdateSelected", T::UpdateSelected)
      .Value("Select", T::Select)
      .Value("Deselect", T::Deselect)
      .Value("Move", T::Move)
      .Value("InitializePotentialDrag", T::InitializePotentialDrag)
      .Value("BeginDrag", T::BeginDrag)
      .Value("EndDrag", T::EndDrag)
      .Value("Submit", T::Submit)
      .Value("Cancel", T::Cancel);
  // The module has the same name as the class above, so scripts reach the nested types as
  // EventTrigger.Entry and EventTrigger.TriggerEvent.
  r.Module("EventTrigger", [](Registry& m) {
    using E = ui::EventTrigger::Entry;
    m.Class<E>("Entry")
        .Ctor<>()
        .Field("eventID", &E::eventID)
        .Field("callback", &E::callback);
    // The listener methods come from EngineEvent_BaseEventData, so a listener on a trigger
    // receives the event data as its one argument.
    m.Class<ui::TriggerEvent>("TriggerEvent").Base<ui::EngineEvent_BaseEventData>().Ctor<>();
  });
}

// Each of these classes inherits its listener methods from the event with the matching argument:
// bool for a toggle, float for a scrollbar and none for a button. The default constructor lets
// scripts create one without a control.
void RegisterControlEventsLua(Registry& r) {
  r.Module("Toggle", [](Registry& m) {
    m.Class<ui::ToggleEvent>("ToggleEvent").Base<ui::EngineEvent_bool>().Ctor<>();
  });
  r.Module("Scrollbar", [](Registry& m) {
    m.Class<ui::ScrollEvent>("ScrollEvent").Base<ui::EngineEvent_float>().Ctor<>();
  });
  r.Module("Button", [](Registry& m) {
    m.Class<ui::ButtonClickedEvent>("ButtonClickedEvent").Base<ui::EngineEvent>().Ctor<>();
  });
}

void RegisterUiDelegateTypes(const std::string& engineModule) {
  using Table = lua::DelegateFactory;
  // A function type cannot be passed by value, so the signature travels inside std::type_identity
  // and is unwrapped through decltype.
  auto add = [&](auto sig, const std::string& name) {
    using S = typename decltype(sig)::type;
    // Signatures that already have a maker are skipped, so this is harmless to run after a module
    // that registered void() or void(float) under another name.
    if (!Table::Find(typeid(S))) Table::Register<S>(engineModule + "." + name);
  };
  add(std::type_identity<void()>{}, "Events.EngineAction");
  add(std::type_identity<void(int, SceneObject*)>{}, "Events.EngineAction_int_SceneObject");
  add(std::type_identity<void(ui::EventDataPtr)>{}, "Events.EngineAction_BaseEventData");
  add(std::type_identity<void(bool)>{}, "Events.EngineAction_bool");
  add(std::type_identity<void(float)>{}, "Events.EngineAction_float");
  // The constructor for this signature is made in RegisterUiLua. The last part of the name matches
  // the InputField module there.
  add(std::type_identity<int(std::string, int, int)>{}, "UI.InputField.OnValidateInput");
}

}  // namespace engine::ui_lua
