/*
 * Answers whether the UI holds the pointer and merges mouse button 0 with the first touch into one
 * set of press, hold, release and position queries, all read from the current frame's input.
 */
#include "toolkit/interaction/InputTool.h"

#include "engine/core/Input.h"
#include "engine/ui/EventSystem.h"

using engine::Input;
using engine::TouchPhase;

bool InputTool::CheckMouseOnUI() { return isOnUI || CheckMouseOnVui(); }

bool InputTool::CheckMouseOnVui() {
  auto* es = engine::ui::EventSystem::current();
  if (!es) return false;
  // The event system tracks each finger under its own id, so the mouse id would not answer for a
  // touch.
  if (Input::touchSupported() && Input::touchCount() > 0) return es->IsPointerOverGameObject(Input::GetTouch(0).fingerId);
  return es->IsPointerOverGameObject(engine::ui::PointerEventData::kMouseLeftId);
}

namespace PointerButton {

bool Down() {
  if (Input::GetMouseButtonDown(0)) return true;
  return Input::touchCount() > 0 && Input::GetTouch(0).phase == TouchPhase::Began;
}

bool Held() {
  if (Input::GetMouseButton(0)) return true;
  if (Input::touchCount() == 0) return false;
  const TouchPhase p = Input::GetTouch(0).phase;
  // A finger resting still counts as held.
  return p != TouchPhase::Ended && p != TouchPhase::Canceled;
}

bool Up() {
  if (Input::GetMouseButtonUp(0)) return true;
  if (Input::touchCount() == 0) return false;
  const TouchPhase p = Input::GetTouch(0).phase;
  // A cancelled touch also counts as a release, so a press does not stay open.
  return p == TouchPhase::Ended || p == TouchPhase::Canceled;
}

engine::Vector2 Position() {
  if (Input::touchCount() > 0) return Input::GetTouch(0).position;
  const engine::Vector3 m = Input::mousePosition();
  return {m.x, m.y};
}

}  // namespace PointerButton
