/*
 * Lets a press on the object's own collider pick up a target transform, carry it along with the
 * pointer and put it down again. Update polls the pointer: a press only sets m_isDown, the next
 * held frame goes through DragStep to BeginDrag, later ones move the target, and Release ends the
 * carry. BeginDrag stores position, scale and rotation in the m_cache fields, and Release and
 * BackPosition restore from them, so a pickup has to come before either. The m_default fields are
 * separate: Start fills them once, for the SetDefault methods.
 */
#include "toolkit/interaction/SpriteDrag.h"

#include <any>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Time.h"
#include "engine/physics/Overlap2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/tween/TweenExtensions.h"
#include "toolkit/interaction/DragTargets.h"
#include "toolkit/interaction/GameViewInputManager.h"
#include "toolkit/interaction/InputTool.h"

namespace KPLibraryOrvaneVui {

using engine::Vector2;
using engine::Vector3;

namespace {
constexpr float kQueryDepth = 100.f;
constexpr float kGrowTime = 0.25f, kTurnTime = 0.4f, kBackTime = 0.25f;

// A null root visits nothing, so callers need no check of their own.
void ForRenderers(engine::Transform* root, const std::function<void(engine::SpriteRenderer*)>& fn) {
  if (!root) return;
  for (auto* r : root->gameObject()->GetComponentsInChildren<engine::SpriteRenderer>(true)) fn(r);
}
}  // namespace

// Lists the settings by name. The m_ state, the events and DragValidCheckEvent are left out, so a
// new setting needs a line here as well as in the class.
void SpriteDrag::Describe(engine::Fields<SpriteDrag>& f) {
  f.Field("dragTarget", &SpriteDrag::dragTarget)
      .Field("rayCastCamera", &SpriteDrag::rayCastCamera)
      .Field("dragRayCastMask", &SpriteDrag::dragRayCastMask)
      .Field("dropRayCastMask", &SpriteDrag::dropRayCastMask)
      .Field("dragCheckVui", &SpriteDrag::dragCheckVui)
      .Field("dragIgnoreTop", &SpriteDrag::dragIgnoreTop)
      .Field("dropIgnoreBottom", &SpriteDrag::dropIgnoreBottom)
      .Field("isDragOriginPoint", &SpriteDrag::isDragOriginPoint)
      .Field("dragOffset", &SpriteDrag::dragOffset)
      .Field("dragOffsetZ", &SpriteDrag::dragOffsetZ)
      .Field("dragChangeScale", &SpriteDrag::dragChangeScale)
      .Field("dragChangeRotate", &SpriteDrag::dragChangeRotate)
      .Field("dragSortLayerName", &SpriteDrag::dragSortLayerName)
      .Field("dragChangeOrder", &SpriteDrag::dragChangeOrder)
      .Field("triggerPos", &SpriteDrag::triggerPos)
      .Field("triggerType", &SpriteDrag::triggerType)
      .Field("triggerRadius", &SpriteDrag::triggerRadius)
      .Field("triggerRange", &SpriteDrag::triggerRange)
      .Field("sendHoverEvent", &SpriteDrag::sendHoverEvent)
      .Field("onHoverMethodName", &SpriteDrag::onHoverMethodName)
      .Field("onHoverOutMethodName", &SpriteDrag::onHoverOutMethodName)
      .Field("onDropMethodName", &SpriteDrag::onDropMethodName)
      .Field("releaseAutoBack", &SpriteDrag::releaseAutoBack)
      .Field("backEffect", &SpriteDrag::backEffect)
      .Field("backDuring", &SpriteDrag::backDuring)
      .Field("tweenEase", &SpriteDrag::tweenEase);
}

// The main camera is looked up again whenever rayCastCamera is empty. The result can still be
// null, which WorldAt and both WorldToScreenPoint calls allow for.
engine::Camera* SpriteDrag::Cam() const { return rayCastCamera ? rayCastCamera.get() : engine::Camera::main(); }

// depth is the distance from the camera at which the screen point is placed. Without a camera the
// screen coordinates are used as world coordinates, with z 0 and depth ignored.
Vector3 SpriteDrag::WorldAt(Vector2 screen, float depth) const {
  engine::Camera* cam = Cam();
  return cam ? cam->ScreenToWorldPoint({screen.x, screen.y, depth}) : Vector3(screen.x, screen.y, 0.f);
}

void SpriteDrag::Start() {
  if (!dragTarget) dragTarget = transform();
  // Has to follow the line above, since the trigger point falls back to whatever dragTarget was
  // settled on.
  if (!triggerPos) triggerPos = dragTarget;
  if (!rayCastCamera) rayCastCamera = engine::Camera::main();
  // Update does nothing until started_ is set below, so these are the values from before any drag.
  // Position is in world space, scale and rotation are local.
  m_defaultScale = dragTarget->localScale();
  m_defaultRotation = dragTarget->localEulerAngles();
  m_defaultPosition = dragTarget->position();
  if (auto* r = dragTarget->gameObject()->GetComponentInChildren<engine::SpriteRenderer>(true))
    m_sortLayerName = r->sortingLayerName;
  // An empty setting means that the carried sprite stays in its own layer.
  if (dragSortLayerName.empty()) dragSortLayerName = m_sortLayerName;
  started_ = true;
}

// Both flags are dropped here and in OnDisable, so a button held across a switch off and on does
// not resume the drag; it takes a new press.
void SpriteDrag::OnEnable() { m_isDown = m_isDragging = false; }
void SpriteDrag::OnDisable() { m_isDown = m_isDragging = false; }

void SpriteDrag::set_canDrag(bool can) {
  m_canDrag = can;
  if (!can) m_isDown = m_isDragging = false;
}

Vector3 SpriteDrag::orginToTriggerOffset() const {
  if (!dragTarget || !triggerPos) return Vector3::zero;
  return dragTarget->position() - triggerPos->position();
}

void SpriteDrag::SetDefaultPosition() {
  if (dragTarget) dragTarget->set_position(m_defaultPosition);
}
void SpriteDrag::SetDefaultRotation() {
  if (dragTarget) dragTarget->set_localEulerAngles(m_defaultRotation);
}
void SpriteDrag::SetDefaultScale() {
  if (dragTarget) dragTarget->set_localScale(m_defaultScale);
}

// Walks the colliders under the point in the order the query returns them. With dragIgnoreTop set
// only the first one counts, and a press whose first collider belongs to another object is
// refused; without it a match anywhere in the list will do.
bool SpriteDrag::PressHitsSelf(Vector2 screen) const {
  const Vector3 p = ScreenToWorld2D(Cam(), screen);
  for (engine::Collider2D* c : engine::Overlap2D::Point({p.x, p.y}, dragRayCastMask)) {
    if (c->gameObject() == gameObject()) return true;
    if (dragIgnoreTop) return false;
  }
  return false;
}

void SpriteDrag::Update() {
  // With a second finger down the drag is frozen, not ended: flags and position stay as they are
  // until at most one touch is left.
  if (!started_ || !dragTarget || engine::Input::touchCount() > 1) return;
  if (PointerButton::Down()) {
    // InputTool::isOnUI refuses the press in every case, CheckMouseOnUI only when dragCheckVui is
    // set.
    if (m_isDown || InputTool::isOnUI || (dragCheckVui && InputTool::CheckMouseOnUI())) return;
    const Vector2 p = PointerButton::Position();
    if (!PressHitsSelf(p)) return;
    m_isDown = true;
    m_downTime = static_cast<float>(engine::Time::realtimeSinceStartup());
    m_mousePressPosition = {p.x, p.y, 0.f};
    // Lifting waits for the next frame with the button still held. A tap let go by then reaches
    // Release with m_isDragging false and raises no drag event.
    return;
  }
  if (!m_isDown) return;
  if (PointerButton::Up()) Release();
  else if (PointerButton::Held()) DragStep();
}

void SpriteDrag::DragStep() {
  if (!m_isDragging) {
    BeginDrag();
    // m_isDown stays set after a refusal, which is what makes the next held frame try again.
    if (!m_isDragging) return;
  } else {
    // The follow factor starts at 0.3 and gains 0.01 per step whatever the frame time, so it needs
    // about 70 steps to reach 1. The first move uses 0.31: a goal 1 unit away is then still 0.69
    // away.
    if (m_dragMoveDamp < 1.f) m_dragMoveDamp += 0.01f;
    engine::Camera* cam = Cam();
    // The depth is read back from the target at each step, so that the pointer is projected to the
    // distance the target has now.
    m_screenPosition = cam ? cam->WorldToScreenPoint(dragTarget->position()) : dragTarget->position();
    const Vector2 p = PointerButton::Position();
    // The goal is the pointer plus either the fixed dragOffset or the offset measured at the grab.
    // With the target at x 5 grabbed at x 4.8 the latter is 0.2, so a pointer at x 6 gives a goal
    // of 6.2.
    m_currentPosition = WorldAt(p, m_screenPosition.z) +
                        (isDragOriginPoint ? Vector3(dragOffset.x, dragOffset.y, 0.f) : m_dragOffset);
    dragTarget->set_position(Vector3::Lerp(dragTarget->position(), m_currentPosition, m_dragMoveDamp));
  }
  if (sendHoverEvent) {
    const auto found = QueryTargets();
    // Sent again on each step that finds nothing, so a receiver must stand repeats.
    if (found.empty()) gameObject()->SendMessage(onHoverOutMethodName);
    else Tell(found, onHoverMethodName);
  }
  OnDragAction.Raise(this);
}

void SpriteDrag::BeginDrag() {
  if (DragValidCheckEvent && !DragValidCheckEvent()) {
    m_canDrag = false;
    return;
  }
  OnPrevBeginDragAction.Raise(this);
  // A subscriber of the event above may have removed the target, so it is tested again.
  if (!dragTarget) return;
  engine::Transform* t = dragTarget.get();
  m_dragMoveDamp = 0.3f;
  m_isDragging = true;
  m_canDrag = true;
  // Ends tweens still running on the target, such as those Release starts, which would pull
  // against the new ones.
  engine::DOKill(t);
  // Must be read before the scale, rotation and z changes below, as the way back leads to these
  // values.
  m_cachePosition = t->position();
  m_cacheScale = t->localScale();
  m_cacheRotation = t->localEulerAngles();
  if (dragChangeScale != 1.f) engine::DOScale(t, m_cacheScale * dragChangeScale, kGrowTime);
  if (dragChangeRotate != 0.f) engine::DOLocalRotate(t, m_cacheRotation + Vector3(0, 0, dragChangeRotate), kTurnTime);
  Vector3 p = t->position();
  p.z += dragOffsetZ;
  t->set_position(p);
  m_currentPosition = m_cachePosition;
  m_dragOffset = Vector3::zero;
  // Adding to the order keeps the renderers sorted among themselves: with a change of 10, orders 1
  // and 2 become 11 and 12, and subtracting 10 later brings them back.
  ForRenderers(t, [&](engine::SpriteRenderer* r) {
    r->sortingLayerName = dragSortLayerName;
    r->sortingOrder += dragChangeOrder;
  });
  engine::Camera* cam = Cam();
  m_screenPosition = cam ? cam->WorldToScreenPoint(t->position()) : t->position();
  // Measured after the z shift and at the target's own depth, so the sprite keeps the point it was
  // grabbed at under the pointer and its centre does not jump there.
  if (!isDragOriginPoint) m_dragOffset = t->position() - WorldAt(PointerButton::Position(), m_screenPosition.z);
  OnBeginDragAction.Raise(this);
}

void SpriteDrag::Release() {
  m_isDown = false;
  // m_isDown is cleared even when no drag had begun; everything below needs one.
  if (!isActiveAndEnabled() || !m_isDragging || !dragTarget) return;
  m_isDragging = false;
  engine::Transform* t = dragTarget.get();
  engine::DOKill(t);
  // Back to the size it had whenever carrying changed it (a factor of 0 included).
  if (dragChangeScale != 1.f) engine::DOScale(t, m_cacheScale, kBackTime);
  if (dragChangeRotate != 0.f) engine::DOLocalRotate(t, m_cacheRotation, kBackTime);
  if (releaseAutoBack) {
    BackPosition();
  } else {
    // Takes back only the lift in z; x and y stay where the sprite was dropped.
    Vector3 p = t->position();
    p.z -= dragOffsetZ;
    t->set_position(p);
    ForRenderers(t, [&](engine::SpriteRenderer* r) {
      r->sortingLayerName = m_sortLayerName;
      r->sortingOrder -= dragChangeOrder;
    });
  }
  if (sendHoverEvent && dragTarget) {
    const auto found = QueryTargets();
    if (!found.empty()) Tell(found, onDropMethodName);
  }
  OnEndDragAction.Raise(this);
}

void SpriteDrag::OnApplicationFocus(bool focused) {
  // The button can come up while the application is out of focus, so losing focus counts as
  // letting go.
  if (!focused && m_canDrag && m_isDragging) Release();
}

std::vector<engine::Collider2D*> SpriteDrag::QueryTargets() const {
  engine::Transform* at = triggerPos ? triggerPos.get() : dragTarget.get();
  if (!at) return {};
  const Vector3 p = at->position();
  switch (triggerType) {
    case TriggerType::Circle:
      return engine::Overlap2D::Circle({p.x, p.y}, triggerRadius, dropRayCastMask, -kQueryDepth, kQueryDepth);
    case TriggerType::Range: {
      // Two opposite corners turned with the trigger (unit scale).
      const engine::Quaternion r = at->rotation();
      // triggerRange holds half sizes: unrotated at (2, 3) with (0.5, 0.5), the corners are (1.5,
      // 3.5) and (2.5, 2.5).
      const Vector3 a = p + r * Vector3(-triggerRange.x, triggerRange.y, 0.f);
      const Vector3 b = p + r * Vector3(triggerRange.x, -triggerRange.y, 0.f);
      return engine::Overlap2D::Area({a.x, a.y}, {b.x, b.y}, dropRayCastMask, -kQueryDepth, kQueryDepth);
    }
    case TriggerType::Point:
    default:
      return engine::Overlap2D::Point({p.x, p.y}, dropRayCastMask, -kQueryDepth, kQueryDepth);
  }
}

void SpriteDrag::Tell(const std::vector<engine::Collider2D*>& found, const std::string& message) {
  drag::TellTargets(gameObject(), dragTarget ? dragTarget->gameObject() : gameObject(), found, message, dropIgnoreBottom);
}

void SpriteDrag::RestoreRenderers() {
  ForRenderers(transform(), [&](engine::SpriteRenderer* r) {
    r->sortingLayerName = m_sortLayerName;
    r->sortingOrder -= dragChangeOrder;
  });
}

// Subscribers of OnTweenStartAction run first and may remove the target. OnTweenBackAction follows
// only the effects that take time; Destroy and the immediate ones end without it.
void SpriteDrag::BackPosition() {
  OnTweenStartAction.Raise(this);
  if (!dragTarget) return;
  engine::Transform* t = dragTarget.get();
  // The tween callbacks may run after this component is gone, so they hold a Ref and test it.
  engine::Ref<SpriteDrag> self(this);
  auto halt = [this] {
    set_enabled(false);
    m_canDrag = false;
  };
  switch (backEffect) {
    case DragBackEffect::TweenPosition: {
      halt();
      engine::DOLocalRotate(t, m_cacheRotation, backDuring).SetEase(tweenEase);
      engine::DOScale(t, m_cacheScale, backDuring).SetEase(tweenEase);
      // The flight keeps the current z, and only the callback sets the stored one. Lifted from z 0
      // to -1, the sprite flies at -1 and lands at 0; layer and order are also put back only then.
      engine::DOMove(t, Vector3(m_cachePosition.x, m_cachePosition.y, t->position().z), backDuring)
          .SetEase(tweenEase)
          .OnComplete([self] {
            SpriteDrag* d = self.get();
            if (!d) return;
            d->set_enabled(true);
            d->m_canDrag = true;
            if (d->dragTarget) d->dragTarget->set_position(d->m_cachePosition);
            d->RestoreRenderers();
            d->OnTweenBackAction.Raise(d);
          });
      break;
    }
    case DragBackEffect::TweenScale: {
      halt();
      // Here the sprite is already home before the tween starts, so sorting is restored at once
      // and only the growth from zero takes time.
      RestoreRenderers();
      t->set_position(m_cachePosition);
      t->set_localScale(Vector3::zero);
      t->set_localEulerAngles(m_cacheRotation);
      engine::DOScale(t, m_cacheScale, backDuring).SetEase(tweenEase).OnComplete([self] {
        SpriteDrag* d = self.get();
        if (!d) return;
        d->set_enabled(true);
        d->m_canDrag = true;
        d->OnTweenBackAction.Raise(d);
      });
      break;
    }
    case DragBackEffect::ScaleDestroy:
    case DragBackEffect::FadeOutDestroy:
      halt();
      // One call serves both effects, the flag choosing the fade. The component is not enabled
      // again, as its target is about to go.
      drag::TweenAway(t, backEffect == DragBackEffect::FadeOutDestroy, backDuring, [self](const drag::Destroyer& destroy) {
        SpriteDrag* d = self.get();
        destroy();
        if (d) d->OnTweenBackAction.Raise(d);
      });
      break;
    case DragBackEffect::Destroy:
      engine::Destroy(t->gameObject());
      break;
    case DragBackEffect::None:
    case DragBackEffect::Immediately:
    default:
      RestoreRenderers();
      t->set_position(m_cachePosition);
      t->set_localEulerAngles(m_cacheRotation);
      t->set_localScale(m_cacheScale);
      break;
  }
}

}  // namespace KPLibraryOrvaneVui
