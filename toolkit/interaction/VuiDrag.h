/*
 * Declares a component that turns pointer and drag callbacks into one pick-up, carry and release
 * sequence. Drag notifications go on to DragStep, while pointer-up and end-drag both end in
 * Release. The carry state is spread over the m_ fields, which these steps share with the public
 * getters, so a change to one step has to keep the flags consistent for the others. Settings are
 * plain public fields with no setter, so a write from code or script takes place without any check
 * or notification.
 */
#pragma once
// Picking up a UI element: driven by the UI system's pointer and drag
// notifications, the element is lifted under the dragging parent (the
// canvas by default) while carried, follows the finger, tells the 2D
// colliders around its trigger point ("OnHover", "OnHoverOut", "OnDrop"),
// and at release goes back under its parent at its place in the order, or
// flies back, shrinks or fades away.
#include <functional>
#include <string>
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/tween/Ease.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/RectTransform.h"
#include "toolkit/interaction/SpriteDrag.h"

namespace KPLibraryOrvaneVui {

class VuiDrag : public engine::Component,
                public engine::ui::IPointerDownHandler,
                public engine::ui::IPointerUpHandler,
                public engine::ui::IBeginDragHandler,
                public engine::ui::IDragHandler,
                public engine::ui::IEndDragHandler {
 public:
  using PointerDragEvent = engine::Event<VuiDrag*, engine::ui::PointerEventData*>;
  using DragEvent = engine::Event<VuiDrag*>;
  using DragValidCheck = std::function<bool(engine::ui::PointerEventData*)>;

  float m_dragMoveDamp = 0.3f;
  // Two separate sets of position, scale, rotation and order index are kept, cache and default.
  // The public SetDefault methods are named for the second set only, so do not merge the two.
  engine::Vector3 m_cachePosition, m_cacheScale, m_cacheRotation;
  int m_cacheIndex = 0;
  engine::Vector3 m_defaultPosition, m_defaultScale, m_defaultRotation;
  int m_defaultIndex = 0;
  engine::Vector3 m_touchDownTargetOffset;
  engine::Vector3 m_worldPos;
  // isDragging() needs this flag and m_isDragging together. With m_isDown true and m_isDragging
  // false, as for a press that has not become a drag, it returns false.
  bool m_isDown = false;
  bool m_isDragging = false;
  bool m_canDrag = true;
  engine::Ref<engine::Transform> m_parent;

  engine::Ref<engine::ui::RectTransform> dragTarget;
  bool dragOnPointerDown = true;
  engine::Ref<engine::Transform> dragingParentNode;
  std::string dragingParent = "Canvas";
  // The initial 0 has no layer bit set; a mask for layer 5 alone would be 1 << 5, which is 32.
  int rayCastMask = 0;  // layer mask
  float raycastDepth = 100.f;
  bool isDragOriginPoint = false;
  engine::Vector2 dragOffset;
  float dragOffsetZ = 0.f;
  float dragChangeScale = 1.f;
  float dragChangeRotate = 0.f;
  engine::Ref<engine::Transform> triggerPos;
  TriggerType triggerType = TriggerType::Point;
  float triggerRadius = 1.f;
  engine::Vector2 triggerRange = engine::Vector2(1.f, 1.f);
  bool sendHoverEvent = false;
  std::string onHoverMethodName = "OnHover";
  std::string onHoverOutMethodName = "OnHoverOut";
  std::string onDropMethodName = "OnDrop";
  bool releaseAutoBack = false;
  DragBackEffect backEffect = DragBackEffect::None;
  float backDuring = 0.5f;
  engine::Ease tweenEase = engine::Ease::Linear;

  PointerDragEvent OnPrevBeginDragAction;
  PointerDragEvent OnBeginDragAction;
  PointerDragEvent OnDragAction;
  PointerDragEvent OnEndDragAction;
  DragEvent OnDragTargetMoveAction;
  DragEvent OnTweenStartAction;
  DragEvent OnTweenOverAction;
  // Empty until someone assigns it. Calling an empty std::function throws std::bad_function_call,
  // so test it before each call.
  DragValidCheck DragValidCheckEvent;

  // Hands out a plain pointer without passing on ownership; callers must expect null when m_parent
  // refers to nothing.
  engine::Transform* prevParent() const { return m_parent.get(); }
  bool isDragging() const { return m_isDown && m_isDragging; }
  bool canDrag() const { return m_canDrag; }
  // Only stores the flag. It does not touch m_isDown or m_isDragging, so it does not by itself end
  // a carry under way.
  void set_canDrag(bool can) { m_canDrag = can; }
  engine::Vector3 dragTargetWorldPos() const { return m_worldPos; }
  engine::Vector3 orginToTriggerOffset() const;

  void SetDefaultPosition();
  void SetDefaultRotation();
  void SetDefaultScale();
  void SetDefaultIndex();
  // Reads backEffect at the moment of the call, so a change to the setting counts from the next
  // call on.
  void BackPosition() { BackPosition(backEffect); }
  // Runs the given effect once; the configured one stays.
  void BackPosition(DragBackEffect effect);

  void Start() override;
  void Update() override;
  void OnApplicationFocus(bool focused) override;

  void OnPointerDown(engine::ui::PointerEventData& e) override;
  // Shares Release with OnEndDrag. A gesture that brings both notifications calls Release twice,
  // so it must cope with a second call after the carry has ended.
  void OnPointerUp(engine::ui::PointerEventData& e) override { Release(&e); }
  void OnBeginDrag(engine::ui::PointerEventData& e) override;
  void OnDrag(engine::ui::PointerEventData& e) override { DragStep(e); }
  void OnEndDrag(engine::ui::PointerEventData& e) override { Release(&e); }

  static void Describe(engine::Fields<VuiDrag>& f);

 private:
  void Init();
  bool Valid(engine::ui::PointerEventData& e);
  void Begin(engine::ui::PointerEventData& e);
  void DragStep(engine::ui::PointerEventData& e);
  void Release(engine::ui::PointerEventData* e);
  bool PointerWorld(const engine::ui::PointerEventData& e, engine::Vector3& out) const;
  std::vector<engine::Collider2D*> QueryTargets() const;
  void Tell(const std::vector<engine::Collider2D*>& found, const std::string& message);
  engine::Transform* DraggingParent() const;
  void SetCatchesHits(bool on);
  void BackUnderParent();
  bool started_ = false;
  engine::Ref<engine::ui::PointerEventData> lastData_;
};

}  // namespace KPLibraryOrvaneVui
