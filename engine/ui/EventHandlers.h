#pragma once
// Event handler interfaces: a component implements the ones it answers, and
// ExecuteEvents delivers to every enabled component of an active object
// that implements the interface.
#include <functional>

#include "engine/ui/EventData.h"

namespace engine::ui {

struct IEventSystemHandler {
  virtual ~IEventSystemHandler() = default;
};
struct IPointerEnterHandler : virtual IEventSystemHandler {
  virtual void OnPointerEnter(PointerEventData& e) = 0;
};
struct IPointerExitHandler : virtual IEventSystemHandler {
  virtual void OnPointerExit(PointerEventData& e) = 0;
};
struct IPointerDownHandler : virtual IEventSystemHandler {
  virtual void OnPointerDown(PointerEventData& e) = 0;
};
struct IPointerUpHandler : virtual IEventSystemHandler {
  virtual void OnPointerUp(PointerEventData& e) = 0;
};
struct IPointerClickHandler : virtual IEventSystemHandler {
  virtual void OnPointerClick(PointerEventData& e) = 0;
};
struct IPointerMoveHandler : virtual IEventSystemHandler {
  virtual void OnPointerMove(PointerEventData& e) = 0;
};
struct IInitializePotentialDragHandler : virtual IEventSystemHandler {
  virtual void OnInitializePotentialDrag(PointerEventData& e) = 0;
};
struct IBeginDragHandler : virtual IEventSystemHandler {
  virtual void OnBeginDrag(PointerEventData& e) = 0;
};
struct IDragHandler : virtual IEventSystemHandler {
  virtual void OnDrag(PointerEventData& e) = 0;
};
struct IEndDragHandler : virtual IEventSystemHandler {
  virtual void OnEndDrag(PointerEventData& e) = 0;
};
struct IDropHandler : virtual IEventSystemHandler {
  virtual void OnDrop(PointerEventData& e) = 0;
};
struct IScrollHandler : virtual IEventSystemHandler {
  virtual void OnScroll(PointerEventData& e) = 0;
};
struct IUpdateSelectedHandler : virtual IEventSystemHandler {
  virtual void OnUpdateSelected(BaseEventData& e) = 0;
};
struct ISelectHandler : virtual IEventSystemHandler {
  virtual void OnSelect(BaseEventData& e) = 0;
};
struct IDeselectHandler : virtual IEventSystemHandler {
  virtual void OnDeselect(BaseEventData& e) = 0;
};
struct ISubmitHandler : virtual IEventSystemHandler {
  virtual void OnSubmit(BaseEventData& e) = 0;
};
struct ICancelHandler : virtual IEventSystemHandler {
  virtual void OnCancel(BaseEventData& e) = 0;
};

namespace ExecuteEvents {

// Calls fn on every enabled handler of the object (none when it is inactive);
// each call is caught and logged. True when at least one handler ran.
template <typename H, typename D>
bool Execute(GameObject* go, D& data, void (H::*fn)(D&)) {
  if (!go || !go->IsAlive() || !go->activeInHierarchy()) return false;
  std::vector<Ref<Component>> targets;
  for (auto& c : go->components())
    if (dynamic_cast<H*>(c.get()) && c->IsAlive() && c->enabled()) targets.emplace_back(c.get());
  for (auto& ref : targets) {
    Component* c = ref.get();
    if (!c || !c->enabled()) continue;
    H* h = dynamic_cast<H*>(c);
    World::Guard(c, "event", [&] { (h->*fn)(data); });
  }
  return !targets.empty();
}

template <typename H>
bool CanHandle(const GameObject* go) {
  if (!go || !go->IsAlive() || !go->activeInHierarchy()) return false;
  for (auto& c : go->components())
    if (dynamic_cast<H*>(c.get()) && c->IsAlive() && c->enabled()) return true;
  return false;
}

// The object at or above go with a handler of the kind; null when none.
template <typename H>
GameObject* GetEventHandler(GameObject* go) {
  for (; go; go = ParentObject(go))
    if (CanHandle<H>(go)) return go;
  return nullptr;
}

// Executes on the first object at or above go with a handler; returns it.
template <typename H, typename D>
GameObject* ExecuteHierarchy(GameObject* go, D& data, void (H::*fn)(D&)) {
  GameObject* target = GetEventHandler<H>(go);
  if (target) Execute<H>(target, data, fn);
  return target;
}

}  // namespace ExecuteEvents

}  // namespace engine::ui
