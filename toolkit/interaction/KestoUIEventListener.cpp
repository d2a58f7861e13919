/*
 * Turns pointer notifications into touch events, with mPointerEventData marking a touch in
 * progress from press to release. Each notification runs Init first, updates the offsets, raises
 * this object's event and then calls the same method on the parent listener, which keeps its own
 * state and may pass it further up. Handlers read the offsets from the listener, so these are set
 * before an event is raised.
 */
#include "toolkit/interaction/KestoUIEventListener.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/tween/TweenExtensions.h"
#include "toolkit/utils/KestoCSUtils.h"

using engine::ui::PointerEventData;

KestoUIEventListener* KestoUIEventListener::Get(engine::GameObject* go) {
  if (!go) return nullptr;
  auto* l = go->GetComponent<KestoUIEventListener>();
  return l ? l : go->AddComponent<KestoUIEventListener>();
}

void KestoUIEventListener::Start() { Init(); }

// Also on the first notification, which may come before the first frame.
void KestoUIEventListener::Init() {
  if (initialised_) return;
  initialised_ = true;
  mThisGo = gameObject();
  mPixelSize = KestoCSUtils::GetPixelSizeAdjustment();
  mParentEvent = nullptr;
  // Starts above this object, so it never finds itself. The search runs once, so a later change of
  // parent goes unnoticed.
  for (engine::Transform* t = transform()->parent(); t; t = t->parent()) {
    if (auto* l = t->gameObject()->GetComponent<KestoUIEventListener>()) {
      mParentEvent = l;
      break;
    }
  }
}

KestoUIEventListener* KestoUIEventListener::Parent() const {
  return IsRaycastToParentEvent ? mParentEvent.get() : nullptr;
}

bool KestoUIEventListener::IsClickWithMovingThing() const {
  // Compares the net offset, not the path: a finger that wanders off and comes back still taps.
  // With mPixelSize 0.5, a move of 30 screen pixels is 15 and a tap; 50 is 25 and not.
  return PixelTotalOffsetPos.x >= -kTapSlop && PixelTotalOffsetPos.x <= kTapSlop &&
         PixelTotalOffsetPos.y >= -kTapSlop && PixelTotalOffsetPos.y <= kTapSlop;
}

engine::Vector3 KestoUIEventListener::TouchWorldPosition(const PointerEventData& e) const {
  const engine::Vector2 at = e.position + TouchOffsetPos;
  engine::Vector3 p(at.x, at.y, 0.f);
  if (engine::Camera* cam = engine::Camera::main()) p = cam->ScreenToWorldPoint(p);
  // Keeps the object's own depth, so following the finger moves it in x and y alone.
  p.z = transform()->position().z;
  return p;
}

void KestoUIEventListener::Track(const PointerEventData& e) {
  PixelOffsetPos = e.delta * mPixelSize;
  PixelLastTouchPos = e.position * mPixelSize;
  PixelTotalOffsetPos = PixelLastTouchPos - PixelTouchBeginPos;
  if (AutoMoveFollowTouch) transform()->set_position(TouchWorldPosition(e));
}

void KestoUIEventListener::OnPointerDown(PointerEventData& e) {
  Init();
  if (!TouchEnabled) return;
  mPointerEventData = &e;
  PixelTouchBeginPos = PixelLastTouchPos = e.position * mPixelSize;
  PixelOffsetPos = PixelTotalOffsetPos = engine::Vector2::zero;
  if (AutoMoveFollowTouch) {
    // Stops an earlier tween that would compete with the new one for the position.
    engine::DOKill(transform());
    engine::DOMove(transform(), TouchWorldPosition(e), OffsetPosAniMoveTime);
  }
  OnTouchBegin.Raise(gameObject(), &e);
  if (auto* p = Parent()) p->OnPointerDown(e);
}

void KestoUIEventListener::OnBeginDrag(PointerEventData& e) {
  Init();
  if (!InTouch()) return;
  PixelOffsetPos = e.delta * mPixelSize;
  OnWillMoveTo.Raise(gameObject(), &e);
  if (auto* p = Parent()) p->OnBeginDrag(e);
  mPointerEventData = &e;
  mIsDrag = true;
  mIsClick = false;
}

void KestoUIEventListener::OnDrag(PointerEventData& e) {
  Init();
  if (!InTouch()) return;
  Track(e);
  OnMoving.Raise(gameObject(), &e);
  if (auto* p = Parent()) p->OnDrag(e);
}

void KestoUIEventListener::OnPointerUp(PointerEventData& e) {
  Init();
  if (!InTouch()) return;
  // Takes in the release position first, since the tap test below reads the total offset.
  Track(e);
  if (IsClickWithMovingThing()) {
    mIsDrag = false;
    mIsClick = true;
    OnSingleClick.Raise(gameObject(), &e);
  } else {
    OnTouchEnd.Raise(gameObject(), &e);
  }
  if (auto* p = Parent()) p->OnPointerUp(e);
  // Cleared after the handlers and the parent have run, so GetIsClick and the pointer data hold
  // during them.
  mPointerEventData = nullptr;
  mIsDrag = false;
  mIsClick = false;
}

void KestoUIEventListener::OnEndDrag(PointerEventData& e) {
  Init();
  // Not guarded by InTouch, because the release may already have cleared the pointer data.
  if (auto* p = Parent()) p->OnEndDrag(e);
  mIsDrag = false;
}

void KestoUIEventListener::EndThisTouch() {
  PointerEventData* e = mPointerEventData.get();
  if (!e) return;
  if (mIsDrag) OnEndDrag(*e);
  // Clears mPointerEventData, so a second call returns early.
  OnPointerUp(*e);
}

void KestoUIEventListener::SetTouchEnabled(bool enabled) {
  // Must come before the flag changes: OnPointerUp returns early once TouchEnabled is false, which
  // would leave the touch open.
  if (!enabled) EndThisTouch();
  TouchEnabled = enabled;
}
