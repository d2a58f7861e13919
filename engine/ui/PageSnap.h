#pragma once
// The arithmetic of scroll views that snap to whole pages: which way a
// released drag turns, and one frame of the damped glide to a page.
#include "engine/math/Math.h"

namespace engine::ui {

class PointerEventData;
class RectTransform;

enum class PageTurn { None, Next, Previous };

// A quick swipe (over 50 pixels of pointer travel from the press within
// 0.2 s) turns by its direction; otherwise a move of the content since
// `contentStart` past half the view does. Horizontal views turn forwards to
// the left, vertical ones upwards. Without content or view only a swipe turns.
PageTurn ReleasedPageTurn(bool horizontal, const PointerEventData& release, float heldSeconds,
                          const RectTransform* content, Vector2 contentStart, const RectTransform* view);

// Moves `position` along `axis` by `damp` of the way to `end`; within one unit
// it lands exactly. True when it landed.
bool PageGlideStep(Vector2& position, Vector2 end, int axis, float damp);

// Keeps what a later release needs of a drag event.
void CopyDragEvent(const PointerEventData& from, PointerEventData& to);

}  // namespace engine::ui
