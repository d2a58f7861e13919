/*
 * Finds or adds the listener components and attaches callbacks to an event trigger. The Get
 * functions return the component already on the object, so separate callers share one listener and
 * its subscribers. The AddOn functions differ only in the event type they pass to AddCall, which
 * does the checking and the adding.
 */
#include "toolkit/interaction/UIListeners.h"

#include "engine/core/GameObject.h"

using engine::ui::EventTrigger;
using Type = engine::ui::EventTriggerType;

namespace {
template <typename T>
T* GetOrAdd(engine::GameObject* go) {
  // A null object gives a null listener, so callers must test the result before subscribing.
  if (!go) return nullptr;
  auto* c = go->GetComponent<T>();
  return c ? c : go->AddComponent<T>();
}
}  // namespace

UIEventListener* UIEventListener::Get(engine::GameObject* go) { return GetOrAdd<UIEventListener>(go); }

// Does not use GetOrAdd because OnOrvaneClick must be created along with a new component. One that
// is found is returned unchanged.
EventTriggerListener* EventTriggerListener::Get(engine::GameObject* go) {
  if (!go) return nullptr;
  if (auto* l = go->GetComponent<EventTriggerListener>()) return l;
  auto* l = go->AddComponent<EventTriggerListener>();
  l->OnOrvaneClick = std::make_shared<engine::Event<>>();
  return l;
}

void EventTriggerListener::OnPointerClick(engine::ui::PointerEventData&) {
  OnClick.Raise(gameObject());
  // Null when the component was added without Get, hence the test.
  if (OnOrvaneClick) OnOrvaneClick->Raise();
}

PointerClickListener* PointerClickListener::Get(engine::GameObject* go) { return GetOrAdd<PointerClickListener>(go); }

namespace UIExtFun {

void AddCall(EventTrigger* trigger, const Call& call, Type type) {
  // An empty std::function would throw bad_function_call when the event fires, so it is dropped
  // here.
  if (!trigger || !call) return;
  // The lambda holds its own copy of call, since the reference may not outlive this function. The
  // event data is discarded.
  trigger->AddListener(type, [call](engine::ui::BaseEventData*) { call(); });
}
void AddCall(EventTrigger* trigger, const DataCall& call, Type type) {
  if (!trigger || !call) return;
  // The signature already fits the trigger, so the callback goes in without a wrapper and receives
  // the event data.
  trigger->AddListener(type, call);
}
void AddOnPointerEnter(EventTrigger* t, const Call& c) { AddCall(t, c, Type::PointerEnter); }
void AddOnPointerExit(EventTrigger* t, const Call& c) { AddCall(t, c, Type::PointerExit); }
void AddOnPointerDown(EventTrigger* t, const Call& c) { AddCall(t, c, Type::PointerDown); }
void AddOnPointerUp(EventTrigger* t, const Call& c) { AddCall(t, c, Type::PointerUp); }
void AddOnPointerClick(EventTrigger* t, const Call& c) { AddCall(t, c, Type::PointerClick); }
void AddOnDrag(EventTrigger* t, const Call& c) { AddCall(t, c, Type::Drag); }
void AddOnDrop(EventTrigger* t, const Call& c) { AddCall(t, c, Type::Drop); }
void AddOnScroll(EventTrigger* t, const Call& c) { AddCall(t, c, Type::Scroll); }
void AddOnUpdateSelect(EventTrigger* t, const Call& c) { AddCall(t, c, Type::UpdateSelected); }
void AddOnSelect(EventTrigger* t, const Call& c) { AddCall(t, c, Type::Select); }
void AddOnDeselect(EventTrigger* t, const Call& c) { AddCall(t, c, Type::Deselect); }
void AddOnMove(EventTrigger* t, const Call& c) { AddCall(t, c, Type::Move); }
void AddOnMove(EventTrigger* t, const DataCall& c) { AddCall(t, c, Type::Move); }
void AddOnInitializePotentialDrag(EventTrigger* t, const Call& c) { AddCall(t, c, Type::InitializePotentialDrag); }
void AddOnBeginDrag(EventTrigger* t, const Call& c) { AddCall(t, c, Type::BeginDrag); }
void AddOnEndDrag(EventTrigger* t, const Call& c) { AddCall(t, c, Type::EndDrag); }
void AddOnSubmit(EventTrigger* t, const Call& c) { AddCall(t, c, Type::Submit); }
void AddOnCancel(EventTrigger* t, const Call& c) { AddCall(t, c, Type::Cancel); }

}  // namespace UIExtFun
