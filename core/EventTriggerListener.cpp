/*
 * Passes each pointer or drag notification of an object on to the matching multicast event,
 * together with the object and the address of the caller's own event data, so handlers share that
 * data instead of getting a copy. Callers obtain a listener through Get, subscribe to its events,
 * and drop it again with Remove.
 */
#include "core/EventTriggerListener.h"

#include <utility>

#include "engine/core/GameObject.h"
#include "engine/ui/Graphic.h"

namespace TAMSEL::MODULE {

// A null or dead object gives null, so callers must check the result. An existing listener comes
// back unchanged, even when its OnOrvaneClick is null.
EventTriggerListener* EventTriggerListener::Get(engine::GameObject* go) {
  if (!go || !go->IsAlive()) return nullptr;
  if (auto* existing = go->GetComponent<EventTriggerListener>()) return existing;
  auto* listener = go->AddComponent<EventTriggerListener>();
  listener->OnOrvaneClick = std::make_shared<engine::Event<>>();
  return listener;
}

void EventTriggerListener::Remove(engine::GameObject* go) {
  if (!go || !go->IsAlive()) return;
  if (auto* listener = go->GetComponent<EventTriggerListener>()) engine::Destroy(listener);
}

void EventTriggerListener::Remove(engine::ui::Graphic* graphic) {
  if (graphic && graphic->IsAlive()) Remove(graphic->gameObject());
}

// Both events are cleared first, so repeated calls leave one callback each instead of piling up,
// and subscriptions made elsewhere are lost.
void EventTriggerListener::SetCommonClick(Callback onPointDown, Callback onPointUp) {
  OnDown.Clear();
  OnUp.Clear();
  OnDown.Add(std::move(onPointDown));
  OnUp.Add(std::move(onPointUp));
}

void EventTriggerListener::RaiseWith(const PointerEvent& event, engine::ui::PointerEventData& e) {
  if (!event.Empty()) event.Raise(gameObject(), &e);
}

void EventTriggerListener::OnPointerClick(engine::ui::PointerEventData& e) {
  // OnClick runs before OnOrvaneClick is read, so an event that a click handler puts there is
  // raised by this same click.
  RaiseWith(OnClick, e);
  // Kept alive for the raise: a handler may replace or drop it.
  if (auto after = OnOrvaneClick) after->Raise();
}
void EventTriggerListener::OnPointerDown(engine::ui::PointerEventData& e) { RaiseWith(OnDown, e); }
void EventTriggerListener::OnPointerEnter(engine::ui::PointerEventData& e) { RaiseWith(OnEnter, e); }
void EventTriggerListener::OnDrag(engine::ui::PointerEventData& e) { RaiseWith(OnDragging, e); }
void EventTriggerListener::OnEndDrag(engine::ui::PointerEventData& e) { RaiseWith(OnEndDragging, e); }
void EventTriggerListener::OnBeginDrag(engine::ui::PointerEventData& e) { RaiseWith(OnBeginDragging, e); }
void EventTriggerListener::OnInitializePotentialDrag(engine::ui::PointerEventData& e) {
  RaiseWith(OnInitializePotentialDragging, e);
}
void EventTriggerListener::OnPointerExit(engine::ui::PointerEventData& e) { RaiseWith(OnExit, e); }
void EventTriggerListener::OnPointerUp(engine::ui::PointerEventData& e) { RaiseWith(OnUp, e); }

}  // namespace TAMSEL::MODULE
