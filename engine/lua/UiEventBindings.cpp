/*
 * Gives Lua the event system: raycast results, event data, input modules, raycasters and event
 * triggers. Scripts start from the static current property of EventSystem, pass pointer event data
 * to its raycast and get a list of result records back. The same event data types reach scripts
 * through trigger listeners. Base classes are bound ahead of the classes that name them, so the
 * data, module and raycaster families each read from base to derived.
 */
#include "engine/lua/Lua.h"
#include "engine/lua/UiBindings.h"
#include "engine/render/Camera.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/InputModule.h"

namespace engine::lua {

using namespace engine::ui;

void RegisterUiEventBindings() {
  // The marker is PointerEventData, which is bound after the record, the enum and its own base.
  // Its presence is taken to mean that the full set was registered.
  if (detail::Registry::Get().FindClass(typeid(PointerEventData))) return;
  // Registered with Record and not Bind, and it has fields only. RaycastAll returns these by value
  // inside a vector, so a result is a copy of what was hit at that moment.
  Record<RaycastResult>("engine.EventSystems.RaycastResult")
      .Field("gameObject", &RaycastResult::gameObject)
      .Field("distance", &RaycastResult::distance)
      .Field("index", &RaycastResult::index)
      .Field("depth", &RaycastResult::depth)
      .Field("sortingLayer", &RaycastResult::sortingLayer)
      .Field("sortingOrder", &RaycastResult::sortingOrder)
      .Field("worldPosition", &RaycastResult::worldPosition)
      .Field("worldNormal", &RaycastResult::worldNormal)
      .Field("screenPosition", &RaycastResult::screenPosition);
  Enum<InputButton>("engine.EventSystems.PointerEventData.InputButton")
      .Value("Left", InputButton::Left)
      .Value("Right", InputButton::Right)
      .Value("Middle", InputButton::Middle);
  // Event data has no Component base, so these objects carry none of the component members. used
  // has no setter; scripts mark an event through Use.
  Bind<BaseEventData>("engine.EventSystems.BaseEventData")
      .Property("used", &BaseEventData::used)
      .Method("Use", &BaseEventData::Use)
      .Property("selectedObject", &BaseEventData::selectedObject, &BaseEventData::set_selectedObject);
  // Most of the pointer state is bound as writable fields, so a script that changes position or
  // dragging alters the very object that later handlers may read. The object references go through
  // setters, except lastPress, which is read-only like the two event cameras.
  Bind<PointerEventData>("engine.EventSystems.PointerEventData")
      .Base<BaseEventData>()
      .Field("pointerId", &PointerEventData::pointerId)
      .Field("position", &PointerEventData::position)
      .Field("delta", &PointerEventData::delta)
      .Field("pressPosition", &PointerEventData::pressPosition)
      .Field("clickTime", &PointerEventData::clickTime)
      .Field("clickCount", &PointerEventData::clickCount)
      .Field("scrollDelta", &PointerEventData::scrollDelta)
      .Field("useDragThreshold", &PointerEventData::useDragThreshold)
      .Field("dragging", &PointerEventData::dragging)
      .Field("eligibleForClick", &PointerEventData::eligibleForClick)
      .Field("button", &PointerEventData::button)
      .Field("pointerCurrentRaycast", &PointerEventData::pointerCurrentRaycast)
      .Field("pointerPressRaycast", &PointerEventData::pointerPressRaycast)
      .Property("pointerEnter", &PointerEventData::pointerEnter, &PointerEventData::set_pointerEnter)
      .Property("pointerPress", &PointerEventData::pointerPress, &PointerEventData::set_pointerPress)
      .Property("lastPress", &PointerEventData::lastPress)
      .Property("rawPointerPress", &PointerEventData::rawPointerPress, &PointerEventData::set_rawPointerPress)
      .Property("pointerDrag", &PointerEventData::pointerDrag, &PointerEventData::set_pointerDrag)
      .Property("pointerClick", &PointerEventData::pointerClick, &PointerEventData::set_pointerClick)
      .Property("enterEventCamera", &PointerEventData::enterEventCamera)
      .Property("pressEventCamera", &PointerEventData::pressEventCamera)
      .Method("IsPointerMoving", &PointerEventData::IsPointerMoving)
      .Method("IsScrolling", &PointerEventData::IsScrolling);
  // current has a getter only, so scripts cannot replace the active system. Selection is likewise
  // changed through SetSelectedGameObject and not by assigning currentSelectedGameObject.
  Bind<EventSystem>("engine.EventSystems.EventSystem")
      .Base<Component>()
      .StaticProperty("current", &EventSystem::current)
      .Field("pixelDragThreshold", &EventSystem::pixelDragThreshold)
      .Field("sendNavigationEvents", &EventSystem::sendNavigationEvents)
      .Property("currentSelectedGameObject", &EventSystem::currentSelectedGameObject)
      .Property("firstSelectedGameObject", &EventSystem::firstSelectedGameObject)
      .Property("alreadySelecting", &EventSystem::alreadySelecting)
      .Method("SetSelectedGameObject", [](EventSystem& es, GameObject* go) { es.SetSelectedGameObject(go); })
      .Method("RaycastAll", [](EventSystem& es, PointerEventData* data) {
        // The C++ call appends to or fills a caller's vector; here it is a fresh local, so results
        // never carry over from one call to the next.
        std::vector<RaycastResult> out;
        // With null data the raycast is skipped and the script receives an empty list, so it can
        // loop over the result without a check.
        if (data) es.RaycastAll(*data, out);
        return out;
      })
      .Method("IsPointerOverGameObject", [](EventSystem& es, std::optional<int> id) {
        // Without an id the left mouse pointer is assumed. The default applies only when the
        // argument is absent, so an id of 0 is passed on as 0.
        return es.IsPointerOverGameObject(id.value_or(PointerEventData::kMouseLeftId));
      });
  // Has no members of its own; it is registered so that StandaloneInputModule can name it as base
  // and scripts have a type for it.
  Bind<BaseInputModule>("engine.EventSystems.BaseInputModule").Base<Component>();
  Bind<StandaloneInputModule>("engine.EventSystems.StandaloneInputModule")
      .Base<BaseInputModule>()
      .Field("forceModuleActive", &StandaloneInputModule::forceModuleActive)
      .Field("inputActionsPerSecond", &StandaloneInputModule::inputActionsPerSecond)
      .Field("repeatDelay", &StandaloneInputModule::repeatDelay);
  // eventCamera is bound once here and reaches the graphic and physics raycasters through Base.
  Bind<BaseRaycaster>("engine.EventSystems.BaseRaycaster")
      .Base<Component>()
      .Property("eventCamera", &BaseRaycaster::eventCamera);
  // Its script name lies under engine.UI, although its base is under engine.EventSystems, so
  // scripts must look for it there.
  Bind<GraphicRaycaster>("engine.UI.GraphicRaycaster")
      .Base<BaseRaycaster>()
      .Field("ignoreReversedGraphics", &GraphicRaycaster::ignoreReversedGraphics)
      .Field("blockingMask", &GraphicRaycaster::blockingMask);
  Bind<PhysicsRaycaster>("engine.EventSystems.PhysicsRaycaster")
      .Base<BaseRaycaster>()
      .Field("eventMask", &PhysicsRaycaster::eventMask);
  // Derives from PhysicsRaycaster, not straight from BaseRaycaster, and so gets eventMask as well
  // as eventCamera without binding either again.
  Bind<Physics2DRaycaster>("engine.EventSystems.Physics2DRaycaster").Base<PhysicsRaycaster>();

  // Scripts pass these values to EventTrigger's AddListener to choose which event a callback is
  // for.
  Enum<EventTriggerType>("engine.EventSystems.EventTriggerType")
      .Value("PointerEnter", EventTriggerType::PointerEnter)
      .Value("PointerExit", EventTriggerType::PointerExit)
      .Value("PointerDown", EventTriggerType::PointerDown)
      .Value("PointerUp", EventTriggerType::PointerUp)
      .Value("PointerClick", EventTriggerType::PointerClick)
      .Value("Drag", EventTriggerType::Drag)
      .Value("Drop", EventTriggerType::Drop)
      .Value("Scroll", EventTriggerType::Scroll)
      .Value("UpdateSelected", EventTriggerType::UpdateSelected)
      .Value("Select", EventTriggerType::Select)
      .Value("Deselect", EventTriggerType::Deselect)
      .Value("Move", EventTriggerType::Move)
      .Value("InitializePotentialDrag", EventTriggerType::InitializePotentialDrag)
      .Value("BeginDrag", EventTriggerType::BeginDrag)
      .Value("EndDrag", EventTriggerType::EndDrag)
      .Value("Submit", EventTriggerType::Submit)
      .Value("Cancel", EventTriggerType::Cancel);
  // The callback is declared with a BaseEventData pointer for every trigger type, pointer events
  // and others such as Submit or Cancel alike.
  Bind<EventTrigger>("engine.EventSystems.EventTrigger")
      .Base<Component>()
      .Method("AddListener", [](EventTrigger& t, EventTriggerType type, std::function<void(BaseEventData*)> fn) {
        // The function object arrives by value and is moved on, which avoids a second copy of the
        // wrapped callback. The result of AddListener goes back to the script.
        return t.AddListener(type, std::move(fn));
      });

}

}  // namespace engine::lua
