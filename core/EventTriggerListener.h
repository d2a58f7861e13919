#pragma once
// A component that turns the UI event system's pointer and drag notifications
// for its object into multicast callbacks with (this object, pointer data), so
// code subscribes to one object's events without a component of its own.
// Notifications pass through as the event system orders them.
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/ui/EventHandlers.h"

namespace engine::ui {
class Graphic;
}

namespace TAMSEL::MODULE {

class EventTriggerListener : public engine::Component,
                             public engine::ui::IPointerClickHandler,
                             public engine::ui::IPointerDownHandler,
                             public engine::ui::IPointerEnterHandler,
                             public engine::ui::IDragHandler,
                             public engine::ui::IEndDragHandler,
                             public engine::ui::IBeginDragHandler,
                             public engine::ui::IInitializePotentialDragHandler,
                             public engine::ui::IPointerExitHandler,
                             public engine::ui::IPointerUpHandler {
 public:
  using PointerEvent = engine::Event<engine::GameObject*, engine::ui::PointerEventData*>;
  using Callback = PointerEvent::Handler;

  PointerEvent OnClick;
  PointerEvent OnDown;
  PointerEvent OnEnter;
  PointerEvent OnExit;
  PointerEvent OnUp;
  PointerEvent OnDragging;
  PointerEvent OnBeginDragging;
  PointerEvent OnEndDragging;
  PointerEvent OnInitializePotentialDragging;
  // Raised after OnClick when set: Get gives every listener it adds an empty
  // one; a listener placed by a layout has one only when the layout set it.
  std::shared_ptr<engine::Event<>> OnOrvaneClick;

  // The object's listener, added (with an empty OnOrvaneClick) when missing.
  static EventTriggerListener* Get(engine::GameObject* go);
  // Destroys the object's listener when it has one.
  static void Remove(engine::GameObject* go);
  static void Remove(engine::ui::Graphic* graphic);

  // Replaces every OnDown and OnUp subscription with the two callbacks.
  void SetCommonClick(Callback onPointDown, Callback onPointUp);

  void OnPointerClick(engine::ui::PointerEventData& e) override;
  void OnPointerDown(engine::ui::PointerEventData& e) override;
  void OnPointerEnter(engine::ui::PointerEventData& e) override;
  void OnDrag(engine::ui::PointerEventData& e) override;
  void OnEndDrag(engine::ui::PointerEventData& e) override;
  void OnBeginDrag(engine::ui::PointerEventData& e) override;
  void OnInitializePotentialDrag(engine::ui::PointerEventData& e) override;
  void OnPointerExit(engine::ui::PointerEventData& e) override;
  void OnPointerUp(engine::ui::PointerEventData& e) override;

 private:
  void RaiseWith(const PointerEvent& event, engine::ui::PointerEventData& e);
};

}  // namespace TAMSEL::MODULE
