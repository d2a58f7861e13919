/*
 * Carries the state of one input event between raycasters, the event system and handlers.
 * Raycasters read the pointer position and fill RaycastResults, whose module later leads back to
 * the camera that saw the hit. The selected object is not stored here but asked of the current
 * event system.
 */
#pragma once
// Event data handed to event handlers: the base (with Use), pointer data per
// finger or mouse button, and raycast results.
#include <limits>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"

namespace engine {
class Camera;
}

namespace engine::ui {

class BaseRaycaster;
class EventSystem;

struct RaycastResult {
  Ref<GameObject> gameObject;
  BaseRaycaster* module = nullptr;
  float distance = 0.f;
  // Length of the result list when this hit was added; the last tie-break in sorting.
  float index = 0.f;
  // Drawing order within one canvas, so it is compared only between hits of the same module.
  int depth = 0;
  int sortingLayer = 0;
  int sortingOrder = 0;
  Vector3 worldPosition;
  Vector3 worldNormal;
  Vector2 screenPosition;
  int displayIndex = 0;
  // Also turns false once gameObject no longer refers to an object, so check it before using a
  // stored result.
  bool isValid() const { return module != nullptr && gameObject; }
  void Clear() { *this = RaycastResult{}; }
};

class BaseEventData : public Object {
 public:
  bool used() const { return used_; }
  // Only sets a flag. Delivery in ExecuteEvents does not look at it, so handlers that care must
  // test used() themselves.
  void Use() { used_ = true; }
  void Reset() { used_ = false; }
  GameObject* selectedObject() const;
  void set_selectedObject(GameObject* go);

 private:
  bool used_ = false;
};

enum class InputButton { Left = 0, Right = 1, Middle = 2 };
enum class FramePressState { Pressed = 0, Released = 1, PressedAndReleased = 2, NotChanged = 3 };

class PointerEventData : public BaseEventData {
 public:
  // The mouse's pointer ids; touches use their finger ids.
  static constexpr int kMouseLeftId = -1, kMouseRightId = -2, kMouseMiddleId = -3;

  int pointerId = kMouseLeftId;
  Vector2 position;
  Vector2 delta;
  Vector2 pressPosition;
  float clickTime = 0.f;
  int clickCount = 0;
  Vector2 scrollDelta;
  bool useDragThreshold = true;
  bool dragging = false;
  bool eligibleForClick = false;
  InputButton button = InputButton::Left;
  RaycastResult pointerCurrentRaycast;
  RaycastResult pointerPressRaycast;
  std::vector<Ref<GameObject>> hovered;

  GameObject* pointerEnter() const { return pointerEnter_.get(); }
  void set_pointerEnter(GameObject* go) { pointerEnter_ = go; }
  // The object that got the press (down or click handler); setting it keeps the previous one as lastPress.
  GameObject* pointerPress() const { return pointerPress_.get(); }
  void set_pointerPress(GameObject* go);
  GameObject* lastPress() const { return lastPress_.get(); }
  GameObject* rawPointerPress() const { return rawPointerPress_.get(); }
  void set_rawPointerPress(GameObject* go) { rawPointerPress_ = go; }
  GameObject* pointerDrag() const { return pointerDrag_.get(); }
  void set_pointerDrag(GameObject* go) { pointerDrag_ = go; }
  GameObject* pointerClick() const { return pointerClick_.get(); }
  void set_pointerClick(GameObject* go) { pointerClick_ = go; }

  Camera* enterEventCamera() const;
  Camera* pressEventCamera() const;
  bool IsPointerMoving() const { return delta.sqrMagnitude() > 0.f; }
  bool IsScrolling() const { return scrollDelta.sqrMagnitude() > 0.f; }

 private:
  // Held as Refs, so the getters go through get() each time instead of keeping raw pointers.
  Ref<GameObject> pointerEnter_, pointerPress_, lastPress_, rawPointerPress_, pointerDrag_, pointerClick_;
};

}  // namespace engine::ui
