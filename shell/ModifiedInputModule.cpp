#include "shell/ModifiedInputModule.h"

#include "engine/core/Input.h"

using engine::ui::PointerEventData;

PointerEventData* ModifiedInputModule::m_FocusedPointer() const {
  return focusedId_ ? FindPointerData(*focusedId_) : nullptr;
}

PointerEventData* ModifiedInputModule::m_InputPointerEvent() const {
  return inputPointerId_ ? FindPointerData(*inputPointerId_) : nullptr;
}

void ModifiedInputModule::Process() {
  engine::Vector3 m = engine::Input::mousePosition();
  m_LastMousePosition = m_MousePosition;
  m_MousePosition = {m.x, m.y};
  StandaloneInputModule::Process();
  PointerEventData* mouse = FindPointerData(PointerEventData::kMouseLeftId);
  m_CurrentFocusedGameObject = mouse ? mouse->pointerCurrentRaycast.gameObject.get() : nullptr;
}

bool ModifiedInputModule::ProcessTouchEvents() {
  auto touches = engine::Input::touches();
  for (const engine::Touch& touch : touches) {
    bool pressed = false, released = false;
    PointerEventData* d = GetTouchPointerEventData(touch, pressed, released);
    int id = d->pointerId;
    PointerEventData* focused = m_FocusedPointer();
    if (!focused) focusedId_.reset();  // its data went away without a release (a cleared module)
    if (pressed && !focused && !released) {
      focusedId_ = id;
    } else if (focused && focused != d) {
      // Every further finger reports what lies under the first one.
      d->pointerCurrentRaycast = focused->pointerCurrentRaycast;
    }
    if (pressed || released) inputPointerId_ = id;
    ProcessTouchPress(*d, pressed, released);
    d = FindPointerData(id);  // handlers may have cleared the pointers
    if (released) {
      if (focusedId_ == id) focusedId_.reset();
      if (d) RemovePointerData(d);
      continue;
    }
    if (!d) continue;
    ProcessMove(*d);
    ProcessDrag(*d);
  }
  return !touches.empty();
}

void ModifiedInputModule::ProcessTouchPress(PointerEventData& data, bool pressed, bool released) {
  PointerEventData* focused = m_FocusedPointer();
  if (pressed && focused && focused != &data) {
    // A further finger drags what the first finger drags, and no one is told a drag may begin.
    PressStep(data, data.pointerCurrentRaycast.gameObject.get());
    data.set_pointerDrag(focused->pointerDrag());
    pressed = false;
  }
  StandaloneInputModule::ProcessTouchPress(data, pressed, released);
}
