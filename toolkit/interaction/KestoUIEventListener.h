/*
 * Declares a listener whose public fields double as the state of the current touch, which
 * subscribers read inside their handlers. Positions are scaled by mPixelSize on the way in, so the
 * tap limit and the drag-out tests use one unit on any screen. Subscribers attach to the events,
 * while the pointer overrides feed them and keep the drag and click flags.
 */
#pragma once
// UI pointer notifications of one object turned into touch events in
// reference pixels, telling a tap (within 20 reference pixels) from a drag,
// optionally following the finger and handing each step to the nearest
// listener above it.
#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/RaycastFilter.h"

// The interfaces make it a target for the UI's pointer notifications; the click one is left empty
// because OnPointerUp decides taps itself.
class KestoUIEventListener : public engine::Component,
                             public engine::ui::IPointerDownHandler,
                             public engine::ui::IPointerUpHandler,
                             public engine::ui::IPointerClickHandler,
                             public engine::ui::IBeginDragHandler,
                             public engine::ui::IDragHandler,
                             public engine::ui::IEndDragHandler,
                             public engine::ui::RaycastFilter {
 public:
  using EventParams = engine::Event<engine::GameObject*, engine::ui::PointerEventData*>;
  // A release this far (reference pixels, each axis) from the press is a tap.
  static constexpr float kTapSlop = 20.f;

  // Change it through SetTouchEnabled while a touch may be running; writing it directly does not
  // end that touch.
  bool TouchEnabled = true;
  bool AutoMoveFollowTouch = false;
  // Added to the pointer position in raw screen pixels, before the conversion to world space and
  // without mPixelSize.
  engine::Vector2 TouchOffsetPos = engine::Vector2(-20.f, 20.f);
  // Seconds the object takes to glide to the finger after a press; later moves place it at once.
  float OffsetPosAniMoveTime = 0.1f;
  bool IsRaycastToParentEvent = false;
  EventParams OnTouchBegin;
  // Not raised for a tap, which raises OnSingleClick instead, so a subscriber that must see every
  // release needs both.
  EventParams OnTouchEnd;
  EventParams OnMoving;
  // Raised once as a drag begins, before mIsDrag is set.
  EventParams OnWillMoveTo;
  EventParams OnSingleClick;
  engine::Vector2 PixelTouchBeginPos;
  engine::Vector2 PixelLastTouchPos;
  // The latest step only, replaced by each notification.
  engine::Vector2 PixelOffsetPos;
  // Measured from the press. It keeps its value after the release until the next press zeroes it.
  engine::Vector2 PixelTotalOffsetPos;
  engine::Ref<engine::GameObject> mThisGo;
  // The pointer data of the touch in progress; empty between touches.
  engine::Ref<engine::ui::PointerEventData> mPointerEventData;
  bool mIsDrag = false;
  // True only while a tap's release is being handled, here and in the parent.
  bool mIsClick = false;
  // Reference pixels per screen pixel, read once in Init, so a later change of resolution is not
  // picked up.
  float mPixelSize = 1.f;
  engine::Ref<KestoUIEventListener> mParentEvent;

  // The object's listener, added when missing.
  static KestoUIEventListener* Get(engine::GameObject* go);

  void Start() override;
  void SetTouchEnabled(bool enabled);
  bool GetTouchEnabled() const { return TouchEnabled; }
  bool GetIsClick() const { return mIsClick; }
  bool IsEndThisTouch() const { return !mPointerEventData; }
  bool IsClickWithMovingThing() const;
  void EndThisTouch();
  // With minDistance 50, a total x of -60 passes and exactly -50 does not.
  bool IsDragOutLeft(float minDistance) const { return PixelTotalOffsetPos.x < -minDistance; }
  bool IsDragOutRight(float minDistance) const { return PixelTotalOffsetPos.x > minDistance; }
  bool IsDragOutUp(float minDistance) const { return PixelTotalOffsetPos.y > minDistance; }
  bool IsDragOutDown(float minDistance) const { return PixelTotalOffsetPos.y < -minDistance; }

  void OnPointerDown(engine::ui::PointerEventData& e) override;
  void OnPointerUp(engine::ui::PointerEventData& e) override;
  void OnPointerClick(engine::ui::PointerEventData&) override {}
  void OnBeginDrag(engine::ui::PointerEventData& e) override;
  void OnDrag(engine::ui::PointerEventData& e) override;
  void OnEndDrag(engine::ui::PointerEventData& e) override;
  // A disabled listener refuses every location, so the pointer does not hit it.
  bool IsRaycastLocationValid(engine::Vector2, const engine::Camera*) override { return TouchEnabled; }

  static void Describe(engine::Fields<KestoUIEventListener>& f) {
    f.Field("TouchEnabled", &KestoUIEventListener::TouchEnabled)
        .Field("AutoMoveFollowTouch", &KestoUIEventListener::AutoMoveFollowTouch)
        .Field("TouchOffsetPos", &KestoUIEventListener::TouchOffsetPos)
        .Field("OffsetPosAniMoveTime", &KestoUIEventListener::OffsetPosAniMoveTime)
        .Field("IsRaycastToParentEvent", &KestoUIEventListener::IsRaycastToParentEvent);
  }

 private:
  void Init();
  // Also false after a press that arrived while disabled, so that touch's later moves and release
  // are ignored.
  bool InTouch() const { return TouchEnabled && mPointerEventData; }
  void Track(const engine::ui::PointerEventData& e);
  engine::Vector3 TouchWorldPosition(const engine::ui::PointerEventData& e) const;
  KestoUIEventListener* Parent() const;
  bool initialised_ = false;
};
