#pragma once
// Event objects scripts hold: a control's own event (a button's click, a toggle's or scroll
// bar's value change) seen through its component, or a free-standing event with listeners of
// its own. Listeners added with a key can be removed by that key. An event of a destroyed
// component fails with a clear error instead of reaching freed memory.

#include <functional>
#include <memory>
#include <stdexcept>

#include "engine/core/object.h"
#include "engine/ui/control_event.h"
#include "engine/ui/event_data.h"

namespace engine::ui {

class EngineEventBase {
 public:
  virtual ~EngineEventBase() = default;
  virtual int GetPersistentEventCount() const = 0;
  virtual void RemoveAllListeners() = 0;
};

template <class... A>
class EngineEventOf : public EngineEventBase {
 public:
  using Event = ControlEvent<A...>;
  EngineEventOf() : own_(std::make_shared<Event>()) {}
  // The event `ev` of `owner`, valid while the owner lives.
  EngineEventOf(Object* owner, Event* ev) : owner_(owner), ev_(ev) {}

  void AddListener(std::function<void(A...)> fn, const void* key) { event().AddListener(std::move(fn), key); }
  bool RemoveListener(const void* key) { return event().RemoveListener(key); }
  void Invoke(A... a) const { event().Invoke(a...); }
  int GetPersistentEventCount() const override { return event().persistentCount(); }
  void RemoveAllListeners() override { event().RemoveAllListeners(); }
  int listenerCount() const { return event().runtimeCount(); }

 private:
  Event& event() const {
    if (own_) return *own_;
    if (!owner_) throw std::runtime_error("the event's object is destroyed");
    return *ev_;
  }
  std::shared_ptr<Event> own_;
  Ref<Object> owner_;
  Event* ev_ = nullptr;
};

// Event data reaches listeners as a shared copy, so a listener may keep it.
using EventDataPtr = std::shared_ptr<BaseEventData>;

struct EngineEvent : EngineEventOf<> {
  using EngineEventOf::EngineEventOf;
};
struct EngineEvent_bool : EngineEventOf<bool> {
  using EngineEventOf::EngineEventOf;
};
struct EngineEvent_float : EngineEventOf<float> {
  using EngineEventOf::EngineEventOf;
};
struct EngineEvent_BaseEventData : EngineEventOf<EventDataPtr> {
  using EngineEventOf::EngineEventOf;
};

struct ButtonClickedEvent : EngineEvent {
  using EngineEvent::EngineEvent;
};
struct ToggleEvent : EngineEvent_bool {
  using EngineEvent_bool::EngineEvent_bool;
};
struct ScrollEvent : EngineEvent_float {
  using EngineEvent_float::EngineEvent_float;
};
struct TriggerEvent : EngineEvent_BaseEventData {
  using EngineEvent_BaseEventData::EngineEvent_BaseEventData;
};

}  // namespace engine::ui
