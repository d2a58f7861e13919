/*
 * Decides whether a pointer may reach what lies under a mask, by bringing the screen point into
 * the mask's local space and testing its rectangle. A mask that is not in effect lets each point
 * through. RectMask2D tests the padded rectangle, while Mask tests the full rectangle and not its
 * graphic's shape.
 */
#include "engine/ui/Mask.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

RectTransform* RectMask2D::rectTransform() const { return RectOf(this); }

Rect RectMask2D::canvasRect() const {
  RectTransform* rt = rectTransform();
  if (!rt) return Rect();
  Rect r = rt->rect();
  // A rectangle from (0, 0) to (100, 50) with padding (10, 5, 20, 0) becomes (10, 5) to (80, 50).
  return Rect::MinMaxRect(r.xMin() + padding.x, r.yMin() + padding.y, r.xMax() - padding.z, r.yMax() - padding.w);
}

bool RectMask2D::IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) {
  if (!isActiveAndEnabled()) return true;
  Vector2 local;
  if (!ScreenPointToLocalPointInRectangle(rectTransform(), screenPoint, eventCamera, local)) return false;
  Rect r = canvasRect();
  return local.x >= r.xMin() && local.x <= r.xMax() && local.y >= r.yMin() && local.y <= r.yMax();
}

RectTransform* Mask::rectTransform() const { return RectOf(this); }
Graphic* Mask::graphic() const { return GetComponent<Graphic>(); }
bool Mask::MaskEnabled() const { return isActiveAndEnabled() && graphic(); }

bool Mask::IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) {
  if (!MaskEnabled()) return true;
  return RectangleContainsScreenPoint(rectTransform(), screenPoint, eventCamera);
}

}  // namespace engine::ui
