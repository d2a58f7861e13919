#pragma once
// A scroll view: its content moves inside the viewport by drags and the
// scroll wheel, springs back past its edges (Elastic), stops at them
// (Clamped) or not at all (Unrestricted), and glides on after a release
// with inertia. The normalised position is 0 at the left / bottom and 1 at
// the right / top of the scrollable range.
#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

class RectTransform;

enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };

class ScrollRect : public Component,
                   public IInitializePotentialDragHandler, public IBeginDragHandler, public IDragHandler,
                   public IEndDragHandler, public IScrollHandler {
 public:
  Ref<RectTransform> content;
  // Null: the scroll view's own rectangle.
  Ref<RectTransform> viewport;
  bool horizontal = true;
  bool vertical = true;
  MovementType movementType = MovementType::Elastic;
  float elasticity = 0.1f;
  bool inertia = true;
  float decelerationRate = 0.135f;
  float scrollSensitivity = 1.f;
  Event<Vector2> onValueChanged;

  Vector2 velocity() const { return velocity_; }
  void set_velocity(Vector2 v) { velocity_ = v; }
  Vector2 normalizedPosition() const { return {horizontalNormalizedPosition(), verticalNormalizedPosition()}; }
  void set_normalizedPosition(Vector2 v) {
    SetNormalizedPosition(v.x, 0);
    SetNormalizedPosition(v.y, 1);
  }
  float horizontalNormalizedPosition() const;
  void set_horizontalNormalizedPosition(float v) { SetNormalizedPosition(v, 0); }
  float verticalNormalizedPosition() const;
  void set_verticalNormalizedPosition(float v) { SetNormalizedPosition(v, 1); }
  void StopMovement() { velocity_ = Vector2::zero; }
  bool dragging() const { return dragging_; }
  RectTransform* viewRect() const;

  void OnInitializePotentialDrag(PointerEventData& e) override;
  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;
  void OnScroll(PointerEventData& e) override;
  void LateUpdate() override;
  void OnDisable() override;

  // Scroll views built on this one list the same fields first.
  template <typename T>
  static void DescribeScrollRect(Fields<T>& f) {
    f.Field("content", &ScrollRect::content)
        .Field("viewport", &ScrollRect::viewport)
        .Field("horizontal", &ScrollRect::horizontal)
        .Field("vertical", &ScrollRect::vertical)
        .Field("movementType", &ScrollRect::movementType)
        .Field("elasticity", &ScrollRect::elasticity)
        .Field("inertia", &ScrollRect::inertia)
        .Field("decelerationRate", &ScrollRect::decelerationRate)
        .Field("scrollSensitivity", &ScrollRect::scrollSensitivity);
  }
  static void Describe(Fields<ScrollRect>& f) { DescribeScrollRect(f); }

 protected:
  virtual void SetContentAnchoredPosition(Vector2 position);
  void SetNormalizedPosition(float value, int axis);
  // Content bounds in the viewport's space (grown to the view where smaller).
  void UpdateBounds(Rect& view, Rect& contentBounds) const;
  Vector2 CalculateOffset(Vector2 delta) const;
  static float RubberDelta(float overStretching, float viewSize);

  Vector2 velocity_;
  bool dragging_ = false;
  Vector2 pointerStartLocalCursor_;
  Vector2 contentStartPosition_;
  Vector2 prevPosition_;
  bool hasPrev_ = false;
};

}  // namespace engine::ui
