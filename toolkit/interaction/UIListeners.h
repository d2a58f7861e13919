/*
 * Offers two ways to react to UI pointer input. The listener components implement the handler
 * interfaces and raise a public event for each notification, passing their own game object and
 * dropping the pointer data. The UIExtFun helpers work on an existing event trigger instead and
 * can also hand over the event data. Code that needs the pointer position therefore has to take
 * the second way, with a DataCall.
 */
#pragma once
// Small listeners that turn one object's UI pointer notifications into
// events with the object, reached through Get (added when missing), and
// helpers that add callbacks to the UI event trigger by event type.
#include <functional>
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/EventTrigger.h"

// Each of the six handler interfaces has one override and one event, so a new notification needs
// all three: the base class, the event and the override that raises it.
class UIEventListener : public engine::Component,
                        public engine::ui::IPointerClickHandler,
                        public engine::ui::IPointerDownHandler,
                        public engine::ui::IPointerUpHandler,
                        public engine::ui::IBeginDragHandler,
                        public engine::ui::IDragHandler,
                        public engine::ui::IEndDragHandler {
 public:
  using UIEvent = engine::Event<engine::GameObject*>;
  UIEvent OnClick;
  UIEvent OnClickDown;
  UIEvent OnClickUp;
  UIEvent OnDragBegin;
  // A C++ class cannot have a field and a method of the same name, and OnDrag is the handler
  // below. OnDragBegin and OnDragEnd differ from their handlers for the same reason.
  UIEvent Drag;
  UIEvent OnDragEnd;

  // Returns null for a null object. Repeated calls on one object give the same listener, so
  // subscribing twice through Get means being called twice.
  static UIEventListener* Get(engine::GameObject* go);

  void OnPointerClick(engine::ui::PointerEventData&) override { OnClick.Raise(gameObject()); }
  void OnPointerDown(engine::ui::PointerEventData&) override { OnClickDown.Raise(gameObject()); }
  void OnPointerUp(engine::ui::PointerEventData&) override { OnClickUp.Raise(gameObject()); }
  void OnBeginDrag(engine::ui::PointerEventData&) override { OnDragBegin.Raise(gameObject()); }
  void OnDrag(engine::ui::PointerEventData&) override { Drag.Raise(gameObject()); }
  void OnEndDrag(engine::ui::PointerEventData&) override { OnDragEnd.Raise(gameObject()); }
};

// The toolkit's listener: the panels' one of the same name hands its
// subscribers the pointer data too; this one only the object.
class EventTriggerListener : public engine::Component,
                             public engine::ui::IPointerClickHandler,
                             public engine::ui::IPointerDownHandler,
                             public engine::ui::IPointerEnterHandler,
                             public engine::ui::IPointerExitHandler,
                             public engine::ui::IPointerUpHandler,
                             public engine::ui::IDragHandler,
                             public engine::ui::IBeginDragHandler,
                             public engine::ui::IEndDragHandler,
                             public engine::ui::IInitializePotentialDragHandler {
 public:
  using VoidDelegate1 = engine::Event<engine::GameObject*>;
  // The fields from here to OnInitializePotentialDragging pair up with the nine handler
  // interfaces, one event each. Their names avoid those of the handlers, which the class could not
  // declare twice.
  VoidDelegate1 OnClick;
  VoidDelegate1 OnDown;
  VoidDelegate1 OnEnter;
  VoidDelegate1 OnExit;
  VoidDelegate1 OnUp;
  VoidDelegate1 OnDragging;
  VoidDelegate1 OnBeginDragging;
  VoidDelegate1 OnEndDragging;
  VoidDelegate1 OnInitializePotentialDragging;
  // Raised after OnClick when set; Get gives every listener it adds an empty one.
  std::shared_ptr<engine::Event<>> OnOrvaneClick;

  // The way to obtain a listener with OnOrvaneClick filled in; one added directly with
  // AddComponent has it null until somebody sets it.
  static EventTriggerListener* Get(engine::GameObject* go);

  // The one handler defined in the .cpp, as it raises two events: OnClick with the object first,
  // then OnOrvaneClick without arguments.
  void OnPointerClick(engine::ui::PointerEventData&) override;
  void OnPointerDown(engine::ui::PointerEventData&) override { OnDown.Raise(gameObject()); }
  void OnPointerEnter(engine::ui::PointerEventData&) override { OnEnter.Raise(gameObject()); }
  void OnPointerExit(engine::ui::PointerEventData&) override { OnExit.Raise(gameObject()); }
  void OnPointerUp(engine::ui::PointerEventData&) override { OnUp.Raise(gameObject()); }
  void OnDrag(engine::ui::PointerEventData&) override { OnDragging.Raise(gameObject()); }
  void OnBeginDrag(engine::ui::PointerEventData&) override { OnBeginDragging.Raise(gameObject()); }
  void OnEndDrag(engine::ui::PointerEventData&) override { OnEndDragging.Raise(gameObject()); }
  void OnInitializePotentialDrag(engine::ui::PointerEventData&) override {
    OnInitializePotentialDragging.Raise(gameObject());
  }
};

// The click-only variant, for objects that should not handle presses and drags as well: the
// component implements no other handler interface.
class PointerClickListener : public engine::Component, public engine::ui::IPointerClickHandler {
 public:
  engine::Event<engine::GameObject*> onClick;
  // Same contract as the other listeners: null in, null out, and an existing component is reused.
  static PointerClickListener* Get(engine::GameObject* go);
  void OnPointerClick(engine::ui::PointerEventData&) override { onClick.Raise(gameObject()); }
};

// Each appends one trigger entry of its event type calling `call`; an empty
// call adds nothing.
namespace UIExtFun {
using Call = std::function<void()>;
using DataCall = std::function<void(engine::ui::BaseEventData*)>;
// Shared by the AddOn helpers that take a Call; usable directly for an event type that has no
// helper. A null trigger is ignored without notice.
void AddCall(engine::ui::EventTrigger* trigger, const Call& call, engine::ui::EventTriggerType type);
// For callbacks that read the event. They receive the base type and must cast it to the data class
// that belongs to the event type.
void AddCall(engine::ui::EventTrigger* trigger, const DataCall& call, engine::ui::EventTriggerType type);
void AddOnPointerEnter(engine::ui::EventTrigger* trigger, const Call& call);
void AddOnPointerExit(engine::ui::EventTrigger* trigger, const Call& call);
void AddOnPointerDown(engine::ui::EventTrigger* trigger, const Call& call);
void AddOnPointerUp(engine::ui::EventTrigger* trigger, const Call& call);
void AddOnPointerClick(engine::ui::EventTrigger* trigger, const Call& call);
void AddOnDrag(engine::ui::EventTrigger* trigger, const Call& call);
void AddOnDrop(engine::ui::EventTrigger* trigger, const Call& call);
void AddOnScroll(engine::ui::EventTrigger* trigger, const Call& call);
void AddOnUpdateSelect(engine::ui::EventTrigger* trigger, const Call& call);
void AddOnSelect(engine::ui::EventTrigger* trigger, const Call& call);
void AddOnDeselect(engine::ui::EventTrigger* trigger, const Call& call);
void AddOnMove(engine::ui::EventTrigger* trigger, const Call& call);
// The overload is picked by the callable's parameters: a lambda without any converts only to Call,
// one taking a BaseEventData pointer only to DataCall. A bare nullptr fits both and does not
// compile.
void AddOnMove(engine::ui::EventTrigger* trigger, const DataCall& call);
void AddOnInitializePotentialDrag(engine::ui::EventTrigger* trigger, const Call& call);
void AddOnBeginDrag(engine::ui::EventTrigger* trigger, const Call& call);
void AddOnEndDrag(engine::ui::EventTrigger* trigger, const Call& call);
void AddOnSubmit(engine::ui::EventTrigger* trigger, const Call& call);
void AddOnCancel(engine::ui::EventTrigger* trigger, const Call& call);
}  // namespace UIExtFun
