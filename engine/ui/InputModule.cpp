/*
 * Turns touches, mouse state and two keys into messages for the objects under the pointer or
 * selected. Process runs once per update: it first sends the update message to the selected
 * object, then handles touches or else the mouse, then submit and cancel. Each pointer keeps a
 * data record across frames, holding what it hovers, pressed and drags. A frame refreshes that
 * record with a raycast, applies press and release, and then, for a pointer still present, hover
 * and drag. Handlers run in the midst of these steps and may change the record or the selection.
 */
#include "engine/ui/InputModule.h"

#include <algorithm>

#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace engine::ui {

namespace {
// Compared with the time between two presses on one object; a gap of exactly this length already
// starts a new count.
constexpr float kDoubleClickTime = 0.3f;
}

// ---------------------------------------------------------------- base

bool BaseInputModule::IsPointerOverGameObject(int) const { return false; }

// Walks up from a and, at each step, searches the whole parent chain of b, so the first match is
// the deepest shared object, which may be a or b itself. Null when either is null or the trees are
// separate.
GameObject* BaseInputModule::FindCommonRoot(GameObject* a, GameObject* b) {
  for (GameObject* x = a; x; x = ParentObject(x))
    for (GameObject* y = b; y; y = ParentObject(y))
      if (x == y) return x;
  return nullptr;
}

// Keeps the order of the list and skips entries whose object is gone; with none left the result is
// a default one.
RaycastResult BaseInputModule::FindFirstRaycast(const std::vector<RaycastResult>& results) {
  for (const RaycastResult& r : results)
    if (r.gameObject) return r;
  return {};
}

// Only the parts of the two parent chains below the common object get messages. Going from child B
// to child C of the same parent A, B exits and C enters, while A hears nothing.
void BaseInputModule::HandlePointerExitAndEnter(PointerEventData& data, GameObject* newEnter) {
  if (!newEnter || !data.pointerEnter()) {
    // Looped over as a copy because the handlers receive data and could change its list during the
    // walk.
    auto hovered = data.hovered;
    for (auto& h : hovered) ExecuteEvents::Execute<IPointerExitHandler>(h.get(), data, &IPointerExitHandler::OnPointerExit);
    data.hovered.clear();
    if (!newEnter) {
      data.set_pointerEnter(nullptr);
      return;
    }
  }
  if (data.pointerEnter() == newEnter) return;
  GameObject* common = FindCommonRoot(data.pointerEnter(), newEnter);
  if (GameObject* old = data.pointerEnter()) {
    for (GameObject* t = old; t && t != common; t = ParentObject(t)) {
      ExecuteEvents::Execute<IPointerExitHandler>(t, data, &IPointerExitHandler::OnPointerExit);
      // Also drops entries whose object no longer exists.
      data.hovered.erase(std::remove_if(data.hovered.begin(), data.hovered.end(),
                                        [t](const Ref<GameObject>& h) { return h.get() == t || !h; }),
                         data.hovered.end());
    }
  }
  // Set before the enter messages, so their handlers already read the new object.
  data.set_pointerEnter(newEnter);
  for (GameObject* t = newEnter; t && t != common; t = ParentObject(t)) {
    ExecuteEvents::Execute<IPointerEnterHandler>(t, data, &IPointerEnterHandler::OnPointerEnter);
    data.hovered.emplace_back(t);
  }
}

// ---------------------------------------------------------------- pointer module

PointerEventData* PointerInputModule::FindPointerData(int id) const {
  auto it = pointerData_.find(id);
  return it == pointerData_.end() ? nullptr : it->second.get();
}

// The map owns the record and the caller gets a plain pointer, valid until RemovePointerData or
// ClearSelection erases it. With create false, an unknown id gives null.
PointerEventData* PointerInputModule::GetPointerData(int id, bool create, bool& created) {
  created = false;
  if (PointerEventData* d = FindPointerData(id)) return d;
  if (!create) return nullptr;
  auto d = std::make_unique<PointerEventData>();
  d->pointerId = id;
  PointerEventData* raw = d.get();
  pointerData_[id] = std::move(d);
  created = true;
  return raw;
}

void PointerInputModule::RemovePointerData(PointerEventData* data) {
  if (data) pointerData_.erase(data->pointerId);
}

bool PointerInputModule::IsPointerOverGameObject(int pointerId) const {
  PointerEventData* d = FindPointerData(pointerId);
  return d && d->pointerEnter();
}

float PointerInputModule::DragThreshold() const {
  EventSystem* es = eventSystem();
  return es ? es->ScaledDragThreshold() : 10.f;
}

PointerEventData* PointerInputModule::GetTouchPointerEventData(const Touch& touch, bool& pressed, bool& released) {
  bool created = false;
  PointerEventData* d = GetPointerData(touch.fingerId, true, created);
  d->Reset();
  // A finger seen for the first time counts as pressed even if its phase is past Began, so a press
  // always precedes its drag or release.
  pressed = created || touch.phase == TouchPhase::Began;
  released = touch.phase == TouchPhase::Canceled || touch.phase == TouchPhase::Ended;
  if (created) d->position = touch.position;
  // Must come before position is overwritten: from (10, 10) to (14, 13) the delta is (4, 3). A
  // press has no movement.
  d->delta = pressed ? Vector2::zero : touch.position - d->position;
  d->position = touch.position;
  d->button = InputButton::Left;
  if (EventSystem* es = eventSystem()) {
    es->RaycastAll(*d, raycastResultCache_);
    d->pointerCurrentRaycast = FindFirstRaycast(raycastResultCache_);
  } else {
    d->pointerCurrentRaycast.Clear();
  }
  raycastResultCache_.clear();
  return d;
}

PointerEventData* PointerInputModule::GetMousePointerEventData(bool& pressed, bool& released) {
  bool created = false;
  PointerEventData* d = GetPointerData(PointerEventData::kMouseLeftId, true, created);
  d->Reset();
  Vector3 m = Input::mousePosition();
  Vector2 pos(m.x, m.y);
  // Makes the first delta zero instead of a jump from the default position.
  if (created) d->position = pos;
  d->delta = pos - d->position;
  d->position = pos;
  d->scrollDelta = Vector2::zero;
  d->button = InputButton::Left;
  pressed = Input::GetMouseButtonDown(0);
  released = Input::GetMouseButtonUp(0);
  if (EventSystem* es = eventSystem()) {
    es->RaycastAll(*d, raycastResultCache_);
    d->pointerCurrentRaycast = FindFirstRaycast(raycastResultCache_);
  }
  raycastResultCache_.clear();
  return d;
}

void PointerInputModule::ProcessMove(PointerEventData& data) {
  HandlePointerExitAndEnter(data, data.pointerCurrentRaycast.gameObject.get());
}

// Compares squares to avoid a root. With a threshold of 10, a move of (6, 8) gives 100 >= 100 and
// starts the drag.
bool PointerInputModule::ShouldStartDrag(Vector2 pressPos, Vector2 currentPos, float threshold, bool useDragThreshold) {
  if (!useDragThreshold) return true;
  return (pressPos - currentPos).sqrMagnitude() >= threshold * threshold;
}

void PointerInputModule::ProcessDrag(PointerEventData& data) {
  if (!data.IsPointerMoving() || !data.pointerDrag()) return;
  if (!data.dragging && ShouldStartDrag(data.pressPosition, data.position, DragThreshold(), data.useDragThreshold)) {
    ExecuteEvents::Execute<IBeginDragHandler>(data.pointerDrag(), data, &IBeginDragHandler::OnBeginDrag);
    data.dragging = true;
  }
  // The object is asked for again because the begin handler may have cleared it.
  if (data.dragging && data.pointerDrag()) {
    // A drag cancels the click of a different pressed object.
    if (data.pointerPress() != data.pointerDrag()) {
      ExecuteEvents::Execute<IPointerUpHandler>(data.pointerPress(), data, &IPointerUpHandler::OnPointerUp);
      data.eligibleForClick = false;
      data.set_pointerPress(nullptr);
      data.set_rawPointerPress(nullptr);
    }
    ExecuteEvents::Execute<IDragHandler>(data.pointerDrag(), data, &IDragHandler::OnDrag);
  }
}

// Clears the selection unless the press landed on the object that already holds it; selecting the
// new object is left to the handlers.
void PointerInputModule::DeselectIfSelectionChanged(GameObject* currentOverGo, BaseEventData& data) {
  EventSystem* es = eventSystem();
  if (!es) return;
  GameObject* selectHandler = ExecuteEvents::GetEventHandler<ISelectHandler>(currentOverGo);
  if (selectHandler != es->currentSelectedGameObject()) es->SetSelectedGameObject(nullptr, &data);
}

// Exit messages go out before the records are destroyed, so hovered objects are not left believing
// a pointer is over them.
void PointerInputModule::ClearSelection() {
  for (auto& [id, d] : pointerData_) HandlePointerExitAndEnter(*d, nullptr);
  pointerData_.clear();
  if (EventSystem* es = eventSystem()) es->SetSelectedGameObject(nullptr);
}

// ---------------------------------------------------------------- standalone

void StandaloneInputModule::UpdateModule() {
  Vector3 m = Input::mousePosition();
  lastMousePosition_ = {m.x, m.y};
}

void StandaloneInputModule::Process() {
  if (!gameObject()) return;
  // Runs before the navigation keys so that a selected object that consumes typing, such as a
  // focused input field, can hold back submit and cancel.
  bool usedEvent = SendUpdateEventToSelectedObject();
  if (!ProcessTouchEvents()) ProcessMouseEvent();
  EventSystem* es = eventSystem();
  if (es && es->sendNavigationEvents && !usedEvent) {
    if (Input::GetKeyDown(KeyCode::Return)) SendSubmitEventToSelectedObject();
    if (Input::GetKeyDown(KeyCode::Escape)) SendCancelEventToSelectedObject();
  }
  // Comes last, so the next ProcessMouseEvent compares against the position of this frame.
  UpdateModule();
}

bool StandaloneInputModule::ProcessTouchEvents() {
  auto touches = Input::touches();
  for (const Touch& touch : touches) {
    bool pressed = false, released = false;
    PointerEventData* d = GetTouchPointerEventData(touch, pressed, released);
    // Copied beforehand, since d may dangle once the handlers have run.
    int id = d->pointerId;
    ProcessTouchPress(*d, pressed, released);
    d = FindPointerData(id);  // handlers may have cleared the pointers
    if (!d) continue;
    if (!released) {
      ProcessMove(*d);
      ProcessDrag(*d);
    } else {
      RemovePointerData(d);
    }
  }
  // True while a finger is down, even a still one, which keeps the mouse out of that frame.
  return !touches.empty();
}

void StandaloneInputModule::PressStep(PointerEventData& data, GameObject* currentOverGo) {
  data.eligibleForClick = true;
  data.delta = Vector2::zero;
  data.dragging = false;
  data.useDragThreshold = true;
  data.pressPosition = data.position;
  data.pointerPressRaycast = data.pointerCurrentRaycast;
  DeselectIfSelectionChanged(currentOverGo, data);
  // Brings hover up to date first, so a new touch sends enter before down.
  if (data.pointerEnter() != currentOverGo) {
    HandlePointerExitAndEnter(data, currentOverGo);
    data.set_pointerEnter(currentOverGo);
  }
  GameObject* newPressed = ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(currentOverGo, data, &IPointerDownHandler::OnPointerDown);
  // An object that handles clicks but not presses still becomes the pressed one, or its click
  // could not match on release.
  if (!newPressed) newPressed = ExecuteEvents::GetEventHandler<IPointerClickHandler>(currentOverGo);
  float time = static_cast<float>(Time::unscaledTime());
  if (newPressed && newPressed == data.lastPress()) {
    // The window runs from the previous press, not the first: presses on one object at 1.0, 1.2
    // and 1.6 count 1, 2, 1.
    if (time - data.clickTime < kDoubleClickTime) ++data.clickCount;
    else data.clickCount = 1;
  } else {
    data.clickCount = 1;
  }
  data.clickTime = time;
  data.set_pointerPress(newPressed);
  data.set_rawPointerPress(currentOverGo);
  data.set_pointerClick(ExecuteEvents::GetEventHandler<IPointerClickHandler>(currentOverGo));
}

void StandaloneInputModule::ReleaseStep(PointerEventData& data, GameObject* currentOverGo) {
  ExecuteEvents::Execute<IPointerUpHandler>(data.pointerPress(), data, &IPointerUpHandler::OnPointerUp);
  GameObject* clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(currentOverGo);
  // A click needs the release to resolve to the pressed object, so sliding off cancels it. Drop is
  // sent only when no click was, and before the end of the drag.
  if (data.pointerPress() && data.pointerPress() == clickHandler && data.eligibleForClick) {
    ExecuteEvents::Execute<IPointerClickHandler>(data.pointerPress(), data, &IPointerClickHandler::OnPointerClick);
  } else if (data.pointerDrag() && data.dragging) {
    ExecuteEvents::ExecuteHierarchy<IDropHandler>(currentOverGo, data, &IDropHandler::OnDrop);
  }
  data.eligibleForClick = false;
  data.set_pointerPress(nullptr);
  data.set_rawPointerPress(nullptr);
  data.set_pointerClick(nullptr);
  if (data.pointerDrag() && data.dragging)
    ExecuteEvents::Execute<IEndDragHandler>(data.pointerDrag(), data, &IEndDragHandler::OnEndDrag);
  // Cleared after OnEndDrag, whose handler therefore still sees the drag as running.
  data.dragging = false;
  data.set_pointerDrag(nullptr);
}

void StandaloneInputModule::PressAndNoteDrag(PointerEventData& data, GameObject* currentOverGo) {
  PressStep(data, currentOverGo);
  // The drag target is fixed at the press, though dragging starts later in ProcessDrag. PressStep
  // has already set useDragThreshold, so a handler that turns it off here keeps that choice for
  // this press.
  data.set_pointerDrag(ExecuteEvents::GetEventHandler<IDragHandler>(currentOverGo));
  if (data.pointerDrag())
    ExecuteEvents::Execute<IInitializePotentialDragHandler>(data.pointerDrag(), data,
                                                            &IInitializePotentialDragHandler::OnInitializePotentialDrag);
}

// A touch that begins and ends in one frame goes through both steps, press first.
void StandaloneInputModule::ProcessTouchPress(PointerEventData& data, bool pressed, bool released) {
  GameObject* currentOverGo = data.pointerCurrentRaycast.gameObject.get();
  if (pressed) PressAndNoteDrag(data, currentOverGo);
  if (released) {
    ReleaseStep(data, currentOverGo);
    // A lifted finger leaves everything it was over.
    HandlePointerExitAndEnter(data, nullptr);
    data.set_pointerEnter(nullptr);
  }
}

void StandaloneInputModule::ProcessMousePress(PointerEventData& data, bool pressed, bool released) {
  GameObject* currentOverGo = data.pointerCurrentRaycast.gameObject.get();
  if (pressed) PressAndNoteDrag(data, currentOverGo);
  if (released) {
    ReleaseStep(data, currentOverGo);
    // The mouse stays: it is over whatever lies under it now.
    if (currentOverGo != data.pointerEnter()) {
      HandlePointerExitAndEnter(data, nullptr);
      HandlePointerExitAndEnter(data, currentOverGo);
    }
  }
}

void StandaloneInputModule::ProcessMouseEvent() {
  // The mouse takes part once it has moved or pressed: a headless run has
  // no cursor resting at the origin.
  Vector3 m = Input::mousePosition();
  // Once set, the flag skips this test, so a resting mouse goes on hovering.
  if (!mouseSeen_) {
    if (!(Input::GetMouseButton(0) || Input::GetMouseButtonDown(0) || Input::GetMouseButtonUp(0) ||
          m.x != lastMousePosition_.x || m.y != lastMousePosition_.y))
      return;
    mouseSeen_ = true;
  }
  bool pressed = false, released = false;
  PointerEventData* d = GetMousePointerEventData(pressed, released);
  ProcessMousePress(*d, pressed, released);
  ProcessMove(*d);
  ProcessDrag(*d);
}

// Returns whether a handler used the event; with nothing selected it is false, and the navigation
// keys stay active.
bool StandaloneInputModule::SendUpdateEventToSelectedObject() {
  EventSystem* es = eventSystem();
  if (!es || !es->currentSelectedGameObject()) return false;
  BaseEventData data;
  ExecuteEvents::Execute<IUpdateSelectedHandler>(es->currentSelectedGameObject(), data,
                                                 &IUpdateSelectedHandler::OnUpdateSelected);
  return data.used();
}

// Reached only if the update event went unused, which is how Return focuses a selected input field
// that is not being edited.
bool StandaloneInputModule::SendSubmitEventToSelectedObject() {
  EventSystem* es = eventSystem();
  if (!es || !es->currentSelectedGameObject()) return false;
  BaseEventData data;
  ExecuteEvents::Execute<ISubmitHandler>(es->currentSelectedGameObject(), data, &ISubmitHandler::OnSubmit);
  return data.used();
}

// While a writable input field is focused its update uses the event, so Escape does not get this
// far.
bool StandaloneInputModule::SendCancelEventToSelectedObject() {
  EventSystem* es = eventSystem();
  if (!es || !es->currentSelectedGameObject()) return false;
  BaseEventData data;
  ExecuteEvents::Execute<ICancelHandler>(es->currentSelectedGameObject(), data, &ICancelHandler::OnCancel);
  return data.used();
}

}  // namespace engine::ui
