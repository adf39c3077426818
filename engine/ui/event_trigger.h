#pragma once
// A component that hands the pointer events of its object to the entries listening for that
// event type, in the order the entries were added; each listener gets a copy of the event data.

#include <memory>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/ui/engine_event.h"
#include "engine/ui/event_data.h"

namespace engine::ui {

// Ordered as the scenes store them.
enum class EventTriggerType {
  PointerEnter = 0,
  PointerExit = 1,
  PointerDown = 2,
  PointerUp = 3,
  PointerClick = 4,
  Drag = 5,
  Drop = 6,
  Scroll = 7,
  UpdateSelected = 8,
  Select = 9,
  Deselect = 10,
  Move = 11,
  InitializePotentialDrag = 12,
  BeginDrag = 13,
  EndDrag = 14,
  Submit = 15,
  Cancel = 16,
};

// A base for interface components: active means active in the hierarchy and enabled.
class UIBehaviour : public Behaviour {
 public:
  bool IsActive() const { return isActiveAndEnabled(); }
};

class EventTrigger : public Behaviour,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IPointerClickHandler,
                     public IBeginDragHandler,
                     public IDragHandler,
                     public IEndDragHandler {
 public:
  struct Entry {
    EventTriggerType eventID = EventTriggerType::PointerClick;
    std::shared_ptr<TriggerEvent> callback = std::make_shared<TriggerEvent>();
  };
  std::vector<std::shared_ptr<Entry>> triggers;

  void OnPointerDown(PointerEventData& e) override { Run(EventTriggerType::PointerDown, e); }
  void OnPointerUp(PointerEventData& e) override { Run(EventTriggerType::PointerUp, e); }
  void OnPointerClick(PointerEventData& e) override { Run(EventTriggerType::PointerClick, e); }
  void OnBeginDrag(PointerEventData& e) override { Run(EventTriggerType::BeginDrag, e); }
  void OnDrag(PointerEventData& e) override { Run(EventTriggerType::Drag, e); }
  void OnEndDrag(PointerEventData& e) override { Run(EventTriggerType::EndDrag, e); }

 private:
  void Run(EventTriggerType type, const PointerEventData& e);
};

}  // namespace engine::ui
