/*
 * Each AddListener call appends its own entry; Raise walks a copied list, whose shared pointers
 * keep entries alive even if a callback removes them from triggers.
 */
#include "engine/ui/EventTrigger.h"

namespace engine::ui {

HandlerId EventTrigger::AddListener(EventTriggerType type, std::function<void(BaseEventData*)> fn) {
  auto entry = std::make_shared<Entry>();
  entry->eventID = type;
  HandlerId id = entry->callback.Add(std::move(fn));
  triggers.push_back(std::move(entry));
  return id;
}

void EventTrigger::Raise(EventTriggerType type, BaseEventData& e) {
  auto entries = triggers;  // a callback may add or remove entries
  for (auto& entry : entries)
    if (entry && entry->eventID == type) entry->callback.Raise(&e);
}

}  // namespace engine::ui
