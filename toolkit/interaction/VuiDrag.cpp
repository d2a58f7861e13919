/*
 * Drags a UI rectangle under the pointer, driven by pointer notifications and not by polling.
 * Begin stores the local position, scale, rotation, sibling index and parent and may move the
 * target under another parent; DragStep only works out the goal m_worldPos, and Update eases the
 * target towards it. Release undoes the lift and may call BackPosition, which returns the target
 * to the stored state or removes it. The stored position is local to the old parent, so the target
 * has to be back under that parent before the position is applied.
 */
#include "toolkit/interaction/VuiDrag.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/physics/Overlap2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/tween/TweenExtensions.h"
#include "engine/ui/Graphic.h"
#include "toolkit/interaction/DragTargets.h"

namespace KPLibraryOrvaneVui {

using engine::Vector2;
using engine::Vector3;
using engine::ui::PointerEventData;

namespace {
constexpr float kLiftTime = 0.4f, kBackTime = 0.25f;
// An offset of (50, -20) moves the goal by (0.5, -0.2).
constexpr float kOffsetUnit = 0.01f;     // dragOffset is in hundredths
constexpr float kStillDistance = 0.001f;
}  // namespace

void VuiDrag::Describe(engine::Fields<VuiDrag>& f) {
  f.Field("dragTarget", &VuiDrag::dragTarget)
      .Field("dragOnPointerDown", &VuiDrag::dragOnPointerDown)
      .Field("dragingParentNode", &VuiDrag::dragingParentNode)
      .Field("dragingParent", &VuiDrag::dragingParent)
      .Field("rayCastMask", &VuiDrag::rayCastMask)
      .Field("raycastDepth", &VuiDrag::raycastDepth)
      .Field("isDragOriginPoint", &VuiDrag::isDragOriginPoint)
      .Field("dragOffset", &VuiDrag::dragOffset)
      .Field("dragOffsetZ", &VuiDrag::dragOffsetZ)
      .Field("dragChangeScale", &VuiDrag::dragChangeScale)
      .Field("dragChangeRotate", &VuiDrag::dragChangeRotate)
      .Field("triggerPos", &VuiDrag::triggerPos)
      .Field("triggerType", &VuiDrag::triggerType)
      .Field("triggerRadius", &VuiDrag::triggerRadius)
      .Field("triggerRange", &VuiDrag::triggerRange)
      .Field("sendHoverEvent", &VuiDrag::sendHoverEvent)
      .Field("onHoverMethodName", &VuiDrag::onHoverMethodName)
      .Field("onHoverOutMethodName", &VuiDrag::onHoverOutMethodName)
      .Field("onDropMethodName", &VuiDrag::onDropMethodName)
      .Field("releaseAutoBack", &VuiDrag::releaseAutoBack)
      .Field("backEffect", &VuiDrag::backEffect)
      .Field("backDuring", &VuiDrag::backDuring)
      .Field("tweenEase", &VuiDrag::tweenEase);
}

void VuiDrag::Start() { Init(); }

// Also on the first notification, which may come before the first frame.
void VuiDrag::Init() {
  // Keeps a later Start from overwriting the defaults with values read in the middle of a drag.
  if (started_) return;
  started_ = true;
  if (!dragTarget) dragTarget = engine::ui::RectOf(gameObject());
  if (!triggerPos && dragTarget) triggerPos = dragTarget.get();
  if (!dragTarget) return;
  m_defaultPosition = dragTarget->localPosition();
  m_defaultScale = dragTarget->localScale();
  m_defaultRotation = dragTarget->localEulerAngles();
  m_defaultIndex = dragTarget->GetSiblingIndex();
  m_parent = dragTarget->parent();
}

Vector3 VuiDrag::orginToTriggerOffset() const {
  if (!dragTarget || !triggerPos) return Vector3::zero;
  return dragTarget->position() - triggerPos->position();
}

void VuiDrag::SetDefaultPosition() {
  if (dragTarget) dragTarget->set_localPosition(m_defaultPosition);
}
void VuiDrag::SetDefaultRotation() {
  if (dragTarget) dragTarget->set_localEulerAngles(m_defaultRotation);
}
void VuiDrag::SetDefaultScale() {
  if (dragTarget) dragTarget->set_localScale(m_defaultScale);
}
void VuiDrag::SetDefaultIndex() {
  if (dragTarget) dragTarget->SetSiblingIndex(m_defaultIndex);
}

// out is meaningful only when this returns true; callers keep their previous goal or use a zero
// offset otherwise.
bool VuiDrag::PointerWorld(const PointerEventData& e, Vector3& out) const {
  return dragTarget && engine::ui::ScreenPointToWorldPointInRectangle(dragTarget.get(), e.position, e.pressEventCamera(), out);
}

// An assigned node wins over the name. The name is looked up anew on each call, and null means
// that the target stays under its own parent.
engine::Transform* VuiDrag::DraggingParent() const {
  if (dragingParentNode) return dragingParentNode.get();
  engine::GameObject* go = engine::GameObject::Find(dragingParent);
  return go ? go->transform() : nullptr;
}

// Affects only the graphic on this object, not those of its children. Off while carrying, so that
// the dragged graphic does not cover what lies beneath it for UI raycasts.
void VuiDrag::SetCatchesHits(bool on) {
  if (auto* g = GetComponent<engine::ui::Graphic>()) g->raycastTarget = on;
}

bool VuiDrag::Valid(PointerEventData& e) {
  // Without a check installed each drag is allowed. A refusal clears m_canDrag, which the next
  // successful Begin sets again.
  if (DragValidCheckEvent && !DragValidCheckEvent(&e)) {
    m_canDrag = false;
    return false;
  }
  return true;
}

void VuiDrag::OnPointerDown(PointerEventData& e) {
  Init();
  if (!dragOnPointerDown || !Valid(e)) return;
  Begin(e);
  // Begin can return without lifting, for example when a carry is already under way.
  if (!m_isDragging) return;
  // DragStep reads the pointer only while this flag is set, and at a bare press it may not be yet.
  e.dragging = true;
  DragStep(e);
}

void VuiDrag::OnBeginDrag(PointerEventData& e) {
  Init();
  if (!Valid(e)) return;
  Begin(e);
}

void VuiDrag::Begin(PointerEventData& e) {
  // With dragOnPointerDown the same gesture can arrive twice, from the press and from the drag's
  // beginning. The second call must not store the lifted state over the original one.
  if (m_isDown || !dragTarget) return;
  OnPrevBeginDragAction.Raise(this, &e);
  if (!dragTarget) return;
  engine::ui::RectTransform* t = dragTarget.get();
  lastData_ = &e;
  m_isDown = true;
  m_dragMoveDamp = 0.3f;
  m_isDragging = true;
  m_canDrag = true;
  engine::DOKill(t);
  // Position, scale and rotation are local and the index counts among siblings, so all four must
  // be read before the reparenting below.
  m_cachePosition = t->localPosition();
  m_cacheScale = t->localScale();
  m_cacheRotation = t->localEulerAngles();
  m_cacheIndex = t->GetSiblingIndex();
  SetCatchesHits(false);
  // A factor of 0 means that the size is left alone; Release tests the same way.
  if (dragChangeScale != 0.f) engine::DOScale(t, m_cacheScale * dragChangeScale, kLiftTime);
  if (dragChangeRotate != 0.f) engine::DOLocalRotate(t, m_cacheRotation + Vector3(0, 0, dragChangeRotate), kLiftTime);
  Vector3 p = t->position();
  p.z += dragOffsetZ;
  t->set_position(p);
  Vector3 finger;
  // If the pointer cannot be projected onto the rectangle the offset is zero, and the target will
  // centre its pivot on the pointer.
  m_touchDownTargetOffset = PointerWorld(e, finger) ? t->position() - finger : Vector3::zero;
  m_worldPos = t->position();
  // Replaces the parent noted by Init, as the target may have been moved since; BackUnderParent
  // returns to this one.
  m_parent = t->parent();
  if (engine::Transform* lift = DraggingParent(); lift && lift != t) t->SetParent(lift, true);
  OnBeginDragAction.Raise(this, &e);
}

void VuiDrag::DragStep(PointerEventData& e) {
  if (!m_isDragging || !dragTarget) return;
  lastData_ = &e;
  engine::Transform* lift = DraggingParent();
  // Puts the target back under the dragging parent if something moved it away during the carry.
  if (lift && dragTarget->parent() != lift) dragTarget->SetParent(lift, true);
  Vector3 finger;
  if (e.dragging && PointerWorld(e, finger)) {
    // Without isDragOriginPoint the grab distance is kept: grabbed 0.2 to the left of the pivot, a
    // pointer at x 3 gives 3.2. dragOffset is added in both cases.
    m_worldPos = finger + (isDragOriginPoint ? Vector3::zero : m_touchDownTargetOffset) +
                 Vector3(dragOffset.x, dragOffset.y, 0.f) * kOffsetUnit;
  }
  if (sendHoverEvent) {
    const auto found = QueryTargets();
    if (found.empty()) gameObject()->SendMessage(onHoverOutMethodName);
    else Tell(found, onHoverMethodName);
  }
  OnDragAction.Raise(this, &e);
}

void VuiDrag::Update() {
  if (!m_canDrag || !m_isDragging || !dragTarget) return;
  // Grows by 0.01 a frame from 0.3, independent of frame time, and is capped so that the factor
  // ends at exactly 1, where the target sits on the goal.
  if (m_dragMoveDamp < 1.f) m_dragMoveDamp = std::min(m_dragMoveDamp + 0.01f, 1.f);
  engine::Transform* t = dragTarget.get();
  t->set_position(Vector3::Lerp(t->position(), m_worldPos, m_dragMoveDamp));
  const Vector3 left = m_worldPos - t->position();
  // Raised while the target still trails its goal in x or y; z is not counted. One unit away, the
  // first frame at 0.31 leaves 0.69, far above the limit of 0.001.
  if (Vector2(left.x, left.y).magnitude() > kStillDistance) OnDragTargetMoveAction.Raise(this);
}

void VuiDrag::OnApplicationFocus(bool focused) {
  // No pointer event comes with the loss of focus, so the last one seen is passed on to the
  // subscribers.
  if (!focused && m_canDrag && m_isDragging) Release(lastData_.get());
}

void VuiDrag::BackUnderParent() {
  if (dragTarget && m_parent && dragTarget->parent() != m_parent.get()) dragTarget->SetParent(m_parent.get(), true);
}

void VuiDrag::Release(PointerEventData* e) {
  if (!m_isDown && !m_isDragging) return;
  // Cleared before any subscriber runs, so a second Release for the same gesture, say after a loss
  // of focus, returns at the top.
  m_isDown = m_isDragging = false;
  lastData_ = nullptr;
  if (!dragTarget) return;
  engine::ui::RectTransform* t = dragTarget.get();
  engine::DOKill(t);
  if (dragChangeScale != 0.f) engine::DOScale(t, m_cacheScale, kBackTime);
  if (dragChangeRotate != 0.f) engine::DOLocalRotate(t, m_cacheRotation, kBackTime);
  // Asked before BackPosition, which may move the target and with it the trigger point away from
  // where it was dropped.
  if (sendHoverEvent) {
    const auto found = QueryTargets();
    if (!found.empty()) Tell(found, onDropMethodName);
  }
  if (releaseAutoBack) BackPosition(backEffect);
  if (!dragTarget) return;  // a back effect destroyed it
  Vector3 p = t->position();
  p.z -= dragOffsetZ;
  t->set_position(p);
  BackUnderParent();
  // Must follow BackUnderParent, because the index is a place among the original parent's
  // children.
  t->SetSiblingIndex(m_cacheIndex);
  m_canDrag = true;
  OnEndDragAction.Raise(this, e);
  SetCatchesHits(true);
}

std::vector<engine::Collider2D*> VuiDrag::QueryTargets() const {
  engine::Transform* at = triggerPos ? triggerPos.get() : static_cast<engine::Transform*>(dragTarget.get());
  if (!at) return {};
  const Vector3 p = at->position();
  const float lo = -raycastDepth, hi = raycastDepth;
  switch (triggerType) {
    case TriggerType::Circle:
      return engine::Overlap2D::Circle({p.x, p.y}, triggerRadius, rayCastMask, lo, hi);
    case TriggerType::Range:
      // triggerRange holds half sizes and the box wants full ones: (0.5, 0.5) gives a box of 1 by
      // 1, turned by the trigger's z angle.
      return engine::Overlap2D::Box({p.x, p.y}, triggerRange * 2.f, at->eulerAngles().z, rayCastMask, lo, hi);
    case TriggerType::Point:
    default:
      return engine::Overlap2D::Point({p.x, p.y}, rayCastMask, lo, hi);
  }
}

void VuiDrag::Tell(const std::vector<engine::Collider2D*>& found, const std::string& message) {
  drag::TellTargets(gameObject(), dragTarget ? dragTarget->gameObject() : gameObject(), found, message, false);
}

void VuiDrag::BackPosition(DragBackEffect effect) {
  OnTweenStartAction.Raise(this);
  if (!dragTarget) return;
  // The stored local values only make sense under the original parent, so this comes before any
  // effect uses them.
  BackUnderParent();
  engine::ui::RectTransform* t = dragTarget.get();
  // The tween callbacks may outlive the component, so they go through this Ref and test it.
  engine::Ref<VuiDrag> self(this);
  auto halt = [this] {
    set_enabled(false);
    m_canDrag = false;
  };
  // The end of a tweened effect: back in its place in the order.
  auto over = [self](bool resume) {
    VuiDrag* d = self.get();
    if (!d) return;
    if (resume) {
      d->set_enabled(true);
      d->m_canDrag = true;
    }
    if (d->dragTarget) d->dragTarget->SetSiblingIndex(d->m_cacheIndex);
    d->OnTweenOverAction.Raise(d);
  };
  switch (effect) {
    case DragBackEffect::TweenPosition:
      halt();
      engine::DOLocalRotate(t, m_cacheRotation, backDuring).SetEase(tweenEase);
      engine::DOScale(t, m_cacheScale, backDuring).SetEase(tweenEase);
      engine::DOLocalMove(t, m_cachePosition, backDuring).SetEase(tweenEase).OnComplete([self, over] {
        // Sets the exact end position before the order is restored and OnTweenOverAction is
        // raised.
        if (VuiDrag* d = self.get(); d && d->dragTarget) d->dragTarget->set_localPosition(d->m_cachePosition);
        over(true);
      });
      break;
    case DragBackEffect::TweenScale:
      halt();
      // Placed at home at once but with no size, so the target seems to grow there instead of
      // travelling.
      t->set_localPosition(m_cachePosition);
      t->set_localScale(Vector3::zero);
      t->set_localEulerAngles(m_cacheRotation);
      engine::DOScale(t, m_cacheScale, backDuring).SetEase(tweenEase).OnComplete([over] { over(true); });
      break;
    case DragBackEffect::ScaleDestroy:
    case DragBackEffect::FadeOutDestroy:
      halt();
      drag::TweenAway(t, effect == DragBackEffect::FadeOutDestroy, backDuring, [self](const drag::Destroyer& destroy) {
        VuiDrag* d = self.get();
        destroy();
        if (d) d->OnTweenOverAction.Raise(d);
      });
      break;
    case DragBackEffect::Destroy:
      engine::Destroy(t->gameObject());
      break;
    case DragBackEffect::None:
    case DragBackEffect::Immediately:
    default:
      // No tween and no halt, so OnTweenOverAction is not raised for these or for Destroy.
      t->set_localPosition(m_cachePosition);
      t->set_localEulerAngles(m_cacheRotation);
      t->set_localScale(m_cacheScale);
      break;
  }
}

}  // namespace KPLibraryOrvaneVui
