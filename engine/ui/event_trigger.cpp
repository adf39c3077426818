#include "engine/ui/event_trigger.h"

namespace engine::ui {

void EventTrigger::Run(EventTriggerType type, const PointerEventData& e) {
  // A snapshot: a listener may add or remove entries while it runs.
  const auto entries = triggers;
  for (const auto& entry : entries) {
    if (!entry || entry->eventID != type || !entry->callback) continue;
    entry->callback->Invoke(std::make_shared<PointerEventData>(e));
  }
}

}  // namespace engine::ui
