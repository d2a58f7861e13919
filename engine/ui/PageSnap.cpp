/*
 * Turns a released drag into a page turn and moves a position towards its page frame by frame. The
 * functions keep no state: the caller supplies the start position and held time, and repeats
 * PageGlideStep until it returns true.
 */
#include "engine/ui/PageSnap.h"

#include <cmath>

#include "engine/ui/EventData.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

PageTurn ReleasedPageTurn(bool horizontal, const PointerEventData& release, float heldSeconds,
                          const RectTransform* content, Vector2 contentStart, const RectTransform* view) {
  const int a = horizontal ? 0 : 1;
  const float d = release.position[a] - release.pressPosition[a];
  // A swipe is judged by the pointer alone: 60 pixels to the left in 0.1 s means Next, however
  // little the content moved.
  if (std::fabs(d) > 50.f && heldSeconds < 0.2f) {
    if (horizontal ? d <= -0.5f : d >= 0.5f) return PageTurn::Next;
    if (horizontal ? d >= 0.5f : d <= -0.5f) return PageTurn::Previous;
    return PageTurn::None;
  }
  if (!content || !view) return PageTurn::None;
  const float m = content->anchoredPosition()[a] - contentStart[a];
  const float h = view->rect().size()[a] / 2.f;
  // In a 300 unit wide view, content moved by -160 is past -150 and turns to the next page.
  if (m > h) return horizontal ? PageTurn::Previous : PageTurn::Next;
  if (m < -h) return horizontal ? PageTurn::Next : PageTurn::Previous;
  return PageTurn::None;
}

bool PageGlideStep(Vector2& position, Vector2 end, int axis, float damp) {
  if (std::fabs(position[axis] - end[axis]) > 1.f) {
    // With a damp of 0.2, 100 units to go become 80, then 64; the steps keep shrinking, which is
    // why the last unit is jumped.
    position[axis] = position[axis] + (end[axis] - position[axis]) * damp;
    return false;
  }
  position[axis] = end[axis];
  return true;
}

void CopyDragEvent(const PointerEventData& from, PointerEventData& to) {
  to.pointerId = from.pointerId;
  to.position = from.position;
  to.delta = from.delta;
  to.pressPosition = from.pressPosition;
  to.button = from.button;
  to.pointerPressRaycast = from.pointerPressRaycast;
  to.pointerCurrentRaycast = from.pointerCurrentRaycast;
}

}  // namespace engine::ui
