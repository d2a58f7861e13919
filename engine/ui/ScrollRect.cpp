/*
 * Scrolls a content rectangle inside a viewport by working out corrected anchored positions for
 * it. UpdateBounds measures the content in the viewport's space, and CalculateOffset turns that
 * into the shift that brings it back to the edges; dragging, the wheel and the per-frame step all
 * build on these two. OnBeginDrag records the start points that OnDrag measures from, so it has to
 * run first. LateUpdate springs and glides the content while no drag is on, and gathers velocity
 * during one so that a release can glide.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

RectTransform* ScrollRect::viewRect() const {
  if (RectTransform* v = viewport.get()) return v;
  return RectOf(this);
}

void ScrollRect::UpdateBounds(Rect& view, Rect& bounds) const {
  RectTransform* v = viewRect();
  RectTransform* c = content.get();
  view = v ? v->rect() : Rect();
  // Without content or a view rectangle the bounds equal the view, so nothing counts as hidden and
  // offsets come out zero.
  if (!c || !v) {
    bounds = view;
    return;
  }
  // The content's corners in the viewport's space.
  Matrix4x4 m = v->worldToLocalMatrix() * c->localToWorldMatrix();
  Rect r = c->rect();
  Vector3 corners[4] = {{r.xMin(), r.yMin(), 0}, {r.xMin(), r.yMax(), 0}, {r.xMax(), r.yMax(), 0}, {r.xMax(), r.yMin(), 0}};
  // The extremes start inverted so that the first corner replaces them. Using all four corners
  // gives the enclosing box even when the content is rotated.
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  for (auto& p : corners) {
    Vector3 q = m.MultiplyPoint3x4(p);
    x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
  }
  bounds = Rect::MinMaxRect(x0, y0, x1, y1);
  // Content smaller than the view behaves as if it filled it, placed by its pivot.
  Vector2 pivot = c->pivot();
  // With a view 200 wide, content 100 wide and pivot 0.5, diff is 100 and each side grows by 50.
  // With pivot 0 all 100 go to the right, so the content rests at the left edge.
  for (int a = 0; a < 2; ++a) {
    float diff = view.size()[a] - bounds.size()[a];
    if (diff > 0.f) {
      float lo = bounds.min()[a] - diff * pivot[a];
      float hi = bounds.max()[a] + diff * (1.f - pivot[a]);
      if (a == 0) bounds = Rect::MinMaxRect(lo, bounds.yMin(), hi, bounds.yMax());
      else bounds = Rect::MinMaxRect(bounds.xMin(), lo, bounds.xMax(), hi);
    }
  }
}

// delta is a move not made yet. For a view from 0 to 100 and bounds from -50 to 150, a delta of 70
// puts the left edge at 20, so the offset is -20.
Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
  Vector2 offset = Vector2::zero;
  if (movementType == MovementType::Unrestricted) return offset;
  Rect view, bounds;
  UpdateBounds(view, bounds);
  if (horizontal) {
    float lo = bounds.xMin() + delta.x, hi = bounds.xMax() + delta.x;
    if (lo > view.xMin()) offset.x = view.xMin() - lo;
    else if (hi < view.xMax()) offset.x = view.xMax() - hi;
  }
  if (vertical) {
    float lo = bounds.yMin() + delta.y, hi = bounds.yMax() + delta.y;
    if (hi < view.yMax()) offset.y = view.yMax() - hi;
    else if (lo > view.yMin()) offset.y = view.yMin() - lo;
  }
  return offset;
}

// The result keeps the sign of over and nears viewSize as over grows. For 100 past the edge of a
// 200 view: 100 * 0.55 / 200 + 1 = 1.275, and (1 - 1 / 1.275) * 200 is about 43.
float ScrollRect::RubberDelta(float over, float viewSize) {
  if (!(viewSize > 0.f)) return 0.f;
  return (1.f - 1.f / (std::fabs(over) * 0.55f / viewSize + 1.f)) * viewSize * (over < 0 ? -1.f : 1.f);
}

void ScrollRect::SetContentAnchoredPosition(Vector2 position) {
  RectTransform* c = content.get();
  if (!c) return;
  Vector2 now = c->anchoredPosition();
  if (!horizontal) position.x = now.x;
  if (!vertical) position.y = now.y;
  // One non-finite component drops the whole move, so it never reaches the content's transform.
  if (!std::isfinite(position.x) || !std::isfinite(position.y)) return;
  if (position.x != now.x || position.y != now.y) c->set_anchoredPosition(position);
}

float ScrollRect::horizontalNormalizedPosition() const {
  Rect view, bounds;
  UpdateBounds(view, bounds);
  if (bounds.width <= view.width || bounds.width == view.width) return view.xMin() > bounds.xMin() ? 1.f : 0.f;
  return (view.xMin() - bounds.xMin()) / (bounds.width - view.width);
}

float ScrollRect::verticalNormalizedPosition() const {
  Rect view, bounds;
  UpdateBounds(view, bounds);
  if (bounds.height <= view.height) return view.yMin() > bounds.yMin() ? 1.f : 0.f;
  return (view.yMin() - bounds.yMin()) / (bounds.height - view.height);
}

void ScrollRect::SetNormalizedPosition(float value, int axis) {
  RectTransform* c = content.get();
  if (!c || !std::isfinite(value)) return;
  Rect view, bounds;
  UpdateBounds(view, bounds);
  float hidden = bounds.size()[axis] - view.size()[axis];
  // For a view starting at 0 with 100 hidden, value 0.5 wants the bounds to start at -50; if they
  // start at -20, the content moves by -30. The value is not clamped, so one outside 0 to 1 goes
  // past the edge.
  float minPos = view.min()[axis] - value * hidden;
  Vector3 local = c->localPosition();
  float moved = local[axis] + minPos - bounds.min()[axis];
  if (std::fabs(local[axis] - moved) > 0.01f) {
    local[axis] = moved;
    c->set_localPosition(local);
    // A glide still running would carry the content away from the position just set.
    velocity_[axis] = 0.f;
    onValueChanged.Raise(normalizedPosition());
  }
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData& e) {
  if (e.button != InputButton::Left) return;
  // The press alone stops a glide, before a drag has begun.
  velocity_ = Vector2::zero;
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
  if (e.button != InputButton::Left || !isActiveAndEnabled() || !content) return;
  // Both cursor points are taken in the viewport's space, because the content's own space moves
  // with the drag.
  pointerStartLocalCursor_ = Vector2::zero;
  ScreenPointToLocalPointInRectangle(viewRect(), e.position, e.pressEventCamera(), pointerStartLocalCursor_);
  contentStartPosition_ = content->anchoredPosition();
  dragging_ = true;
}

void ScrollRect::OnEndDrag(PointerEventData& e) {
  if (e.button != InputButton::Left) return;
  dragging_ = false;
}

void ScrollRect::OnDrag(PointerEventData& e) {
  if (!dragging_ || e.button != InputButton::Left || !isActiveAndEnabled() || !content) return;
  Vector2 local;
  if (!ScreenPointToLocalPointInRectangle(viewRect(), e.position, e.pressEventCamera(), local)) return;
  // Worked out from the start of the drag, not added up per event, so edge corrections do not
  // accumulate.
  Vector2 position = contentStartPosition_ + (local - pointerStartLocalCursor_);
  // Past the edges, elastic content follows the finger less and less.
  Vector2 offset = CalculateOffset(position - content->anchoredPosition());
  // This puts the content at the edge; the elastic branch then gives part of the overshoot back.
  // Being 100 too far gives offset -100, and subtracting -43 (200 view) leaves 43 showing.
  position = position + offset;
  if (movementType == MovementType::Elastic) {
    Rect view, bounds;
    UpdateBounds(view, bounds);
    if (offset.x != 0) position.x = position.x - RubberDelta(offset.x, view.width);
    if (offset.y != 0) position.y = position.y - RubberDelta(offset.y, view.height);
  }
  SetContentAnchoredPosition(position);
}

void ScrollRect::OnScroll(PointerEventData& e) {
  if (!isActiveAndEnabled() || !content) return;
  Vector2 delta = e.scrollDelta;
  delta.y *= -1.f;
  if (vertical && !horizontal) {
    // A view that scrolls one way takes the larger delta, so a sideways wheel still moves a
    // vertical list.
    if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
    delta.x = 0;
  }
  if (horizontal && !vertical) {
    if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
    delta.y = 0;
  }
  Vector2 position = content->anchoredPosition() + delta * scrollSensitivity;
  if (movementType == MovementType::Clamped) position = position + CalculateOffset(position - content->anchoredPosition());
  SetContentAnchoredPosition(position);
}

void ScrollRect::OnDisable() {
  dragging_ = false;
  velocity_ = Vector2::zero;
}

void ScrollRect::LateUpdate() {
  RectTransform* c = content.get();
  if (!c) return;
  // Unscaled time keeps the movement independent of the game's time scale.
  float dt = static_cast<float>(Time::unscaledDeltaTime());
  Vector2 before = c->anchoredPosition();
  Vector2 offset = CalculateOffset(Vector2::zero);
  if (!dragging_ && (offset.x != 0 || offset.y != 0 || velocity_.x != 0 || velocity_.y != 0)) {
    Vector2 position = c->anchoredPosition();
    for (int a = 0; a < 2; ++a) {
      if (movementType == MovementType::Elastic && offset[a] != 0) {
        float speed = velocity_[a];
        float smooth = elasticity;
        position[a] = Mathf::SmoothDamp(c->anchoredPosition()[a], c->anchoredPosition()[a] + offset[a], speed, smooth,
                                        Mathf::Infinity, dt);
        if (std::fabs(speed) < 1.f) speed = 0.f;
        velocity_[a] = speed;
      } else if (inertia) {
        // decelerationRate is the share of speed left after one second, whatever the frame rate:
        // at 0.135, 1000 falls to 135. Speeds below 1 become zero, which ends the glide.
        velocity_[a] *= std::pow(decelerationRate, dt);
        if (std::fabs(velocity_[a]) < 1.f) velocity_[a] = 0.f;
        position[a] += velocity_[a] * dt;
      } else {
        velocity_[a] = 0.f;
      }
    }
    if (movementType == MovementType::Clamped) {
      // The glide may cross an edge within this step, so the offset is taken again for the new
      // position.
      offset = CalculateOffset(position - c->anchoredPosition());
      position = position + offset;
    }
    SetContentAnchoredPosition(position);
  }
  if (dragging_ && inertia && dt > 0.f) {
    Vector2 now = c->anchoredPosition();
    // Without a previous position the first difference would read as a huge speed, so it counts as
    // zero.
    Vector2 fresh = hasPrev_ ? (now - prevPosition_) / dt : Vector2::zero;
    velocity_ = Vector2::Lerp(velocity_, fresh, dt * 10.f);
  }
  Vector2 after = c->anchoredPosition();
  prevPosition_ = after;
  hasPrev_ = true;
  if (after.x != before.x || after.y != before.y) onValueChanged.Raise(normalizedPosition());
}

}  // namespace engine::ui
