/*
 * Turns UI handler calls into lookups in one list of callbacks. Each handler override passes its
 * event kind and data to Raise, which calls the entries whose eventID matches. The list is public
 * and shared: AddListener appends to it, and code or content may edit it directly, so Raise
 * accepts null entries. An entry added during a raise is first seen by the next one.
 */
#pragma once
// EventTrigger: answers every event kind and raises the callbacks listed for
// it, so content wires events without a component of its own.
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/ui/EventHandlers.h"

namespace engine::ui {

// The values are written out, so reordering the names doesn't change the number that stands for a
// kind.
enum class EventTriggerType {
  PointerEnter = 0, PointerExit = 1, PointerDown = 2, PointerUp = 3, PointerClick = 4, Drag = 5, Drop = 6,
  Scroll = 7, UpdateSelected = 8, Select = 9, Deselect = 10, Move = 11, InitializePotentialDrag = 12,
  BeginDrag = 13, EndDrag = 14, Submit = 15, Cancel = 16,
};

// Implementing a handler interface makes this component a receiver of that event, even while no
// entry listens for it.
class EventTrigger : public Component,
                     public IPointerEnterHandler, public IPointerExitHandler, public IPointerDownHandler,
                     public IPointerUpHandler, public IPointerClickHandler, public IInitializePotentialDragHandler,
                     public IBeginDragHandler, public IDragHandler, public IEndDragHandler, public IDropHandler,
                     public IScrollHandler, public IUpdateSelectedHandler, public ISelectHandler,
                     public IDeselectHandler, public ISubmitHandler, public ICancelHandler {
 public:
  struct Entry {
    // An entry made without a kind listens for clicks; AddListener overwrites this.
    EventTriggerType eventID = EventTriggerType::PointerClick;
    Event<BaseEventData*> callback;
  };
  // In the order added; every entry of the kind is raised, in order.
  std::vector<std::shared_ptr<Entry>> triggers;
  // Adds an entry of the kind with the callback; returns the handler id.
  HandlerId AddListener(EventTriggerType type, std::function<void(BaseEventData*)> fn);

  // Pointer handlers pass their PointerEventData as the base type, so a callback that needs the
  // position or button has to cast it back.
  void OnPointerEnter(PointerEventData& e) override { Raise(EventTriggerType::PointerEnter, e); }
  void OnPointerExit(PointerEventData& e) override { Raise(EventTriggerType::PointerExit, e); }
  void OnPointerDown(PointerEventData& e) override { Raise(EventTriggerType::PointerDown, e); }
  void OnPointerUp(PointerEventData& e) override { Raise(EventTriggerType::PointerUp, e); }
  void OnPointerClick(PointerEventData& e) override { Raise(EventTriggerType::PointerClick, e); }
  void OnInitializePotentialDrag(PointerEventData& e) override { Raise(EventTriggerType::InitializePotentialDrag, e); }
  void OnBeginDrag(PointerEventData& e) override { Raise(EventTriggerType::BeginDrag, e); }
  void OnDrag(PointerEventData& e) override { Raise(EventTriggerType::Drag, e); }
  void OnEndDrag(PointerEventData& e) override { Raise(EventTriggerType::EndDrag, e); }
  void OnDrop(PointerEventData& e) override { Raise(EventTriggerType::Drop, e); }
  void OnScroll(PointerEventData& e) override { Raise(EventTriggerType::Scroll, e); }
  // These handlers carry plain BaseEventData, so a callback shared with pointer kinds can't assume
  // pointer fields.
  void OnUpdateSelected(BaseEventData& e) override { Raise(EventTriggerType::UpdateSelected, e); }
  void OnSelect(BaseEventData& e) override { Raise(EventTriggerType::Select, e); }
  void OnDeselect(BaseEventData& e) override { Raise(EventTriggerType::Deselect, e); }
  void OnSubmit(BaseEventData& e) override { Raise(EventTriggerType::Submit, e); }
  void OnCancel(BaseEventData& e) override { Raise(EventTriggerType::Cancel, e); }

 private:
  // Matches on eventID alone; with no matching entry the event is dropped silently.
  void Raise(EventTriggerType type, BaseEventData& e);
};

}  // namespace engine::ui
