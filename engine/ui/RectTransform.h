#pragma once
// A transform for UI: a rectangle placed relative to its parent's rectangle.
//
// The anchors (anchorMin, anchorMax, fractions of the parent rectangle) fix
// where the corners follow the parent; sizeDelta is the size beyond the
// anchored span; pivot (fractions of the own rectangle) is the point that
// localPosition places. anchoredPosition is the pivot relative to the anchor
// reference point (the anchors' span lerped by the pivot). Local position
// stays the stored truth, as for any transform: when a parent rectangle
// changes, children keep their anchored positions (their local positions
// follow at once).
//
// A RectTransform replaces the object's plain Transform when added (see
// GameObject::AddComponent), so transform() of a UI object is this.
#include <array>

#include "engine/assets/Serialization.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"

namespace engine {
class Camera;
}

namespace engine::ui {

class RectTransform : public Transform {
 public:
  enum class Edge { Left = 0, Right = 1, Top = 2, Bottom = 3 };
  enum class Axis { Horizontal = 0, Vertical = 1 };

  Vector2 anchorMin() const { return anchorMin_; }
  void set_anchorMin(Vector2 v);
  Vector2 anchorMax() const { return anchorMax_; }
  void set_anchorMax(Vector2 v);
  Vector2 pivot() const { return pivot_; }
  // The local position stays, so the rectangle moves around it.
  void set_pivot(Vector2 v);
  Vector2 sizeDelta() const { return sizeDelta_; }
  void set_sizeDelta(Vector2 v);
  Vector2 anchoredPosition() const;
  void set_anchoredPosition(Vector2 v);
  Vector3 anchoredPosition3D() const;
  void set_anchoredPosition3D(Vector3 v);
  // Corners relative to the anchors: offsetMin = lower-left corner minus the
  // lower-left anchor point, offsetMax likewise for the upper right.
  Vector2 offsetMin() const;
  void set_offsetMin(Vector2 v);
  Vector2 offsetMax() const;
  void set_offsetMax(Vector2 v);

  // The rectangle in local space (the pivot at the origin).
  Rect rect() const;
  // The parent's rectangle size, or zero without a RectTransform parent.
  Vector2 parentSize() const;

  // Corners in local and world space: bottom-left, top-left, top-right, bottom-right.
  void GetLocalCorners(std::array<Vector3, 4>& corners) const;
  void GetWorldCorners(std::array<Vector3, 4>& corners) const;
  std::array<Vector3, 4> worldCorners() const;

  // Sets the size along an axis, keeping the current anchors (sizeDelta
  // changes by the difference).
  void SetSizeWithCurrentAnchors(Axis axis, float size);
  // Anchors both corners to one parent edge and places the rectangle inset
  // from it by inset with the given size.
  void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);

  // Places the rectangle by its anchored position once it is the object's transform.
  void AdoptedAsTransform() override;
  // Engine internal: the object's rectangle changed (drivers and layout).
  void RectChanged(const Rect& before);

  static void Describe(Fields<RectTransform>& f);

  // Counts changes of this rectangle (graphics and layout compare it).
  unsigned revision() const { return revision_; }

 private:
  Vector2 AnchorReference(Vector2 parentSize) const;
  Vector2 ParentPoint(Vector2 fraction) const;
  Rect RectFor(Vector2 parentSize) const;
  // Places the pivot relative to the anchors for the current parent.
  void ApplyAnchoredPosition(Vector2 anchored);
  template <typename Change>
  void ChangeRect(Change change);

  Vector2 anchorMin_ = Vector2(0.5f, 0.5f);
  Vector2 anchorMax_ = Vector2(0.5f, 0.5f);
  Vector2 sizeDelta_ = Vector2(100.f, 100.f);
  Vector2 pivot_ = Vector2(0.5f, 0.5f);
  unsigned revision_ = 0;
  Vector2 pendingAnchoredPosition_ = Vector2::zero;  // read from a document, placed when adopted
};

// The RectTransform of a component's object, or null.
RectTransform* RectOf(const Component* c);
RectTransform* RectOf(const GameObject* go);

// Whether the screen point (pixels, bottom-left origin) falls in the
// rectangle, seen through the camera (null: a screen-overlay rectangle,
// world space equals screen pixels).
bool RectangleContainsScreenPoint(const RectTransform* rt, Vector2 screenPoint, const Camera* camera = nullptr);
// The point on the rectangle's plane under the screen point, in its local
// space; false when the ray misses the plane.
bool ScreenPointToLocalPointInRectangle(const RectTransform* rt, Vector2 screenPoint, const Camera* camera,
                                        Vector2& localPoint);
bool ScreenPointToWorldPointInRectangle(const RectTransform* rt, Vector2 screenPoint, const Camera* camera,
                                        Vector3& worldPoint);
// A world point seen through the camera as a screen point (null: overlay, x and y as they are).
Vector2 WorldToScreenPoint(const Camera* camera, const Vector3& worldPoint);

// The same queries under the name scripts know them by.
class RectTransformUtility {
 public:
  static bool RectangleContainsScreenPoint(const RectTransform* rt, Vector2 p, const Camera* cam = nullptr) {
    return ui::RectangleContainsScreenPoint(rt, p, cam);
  }
  static bool ScreenPointToLocalPointInRectangle(const RectTransform* rt, Vector2 p, const Camera* cam, Vector2& out) {
    return ui::ScreenPointToLocalPointInRectangle(rt, p, cam, out);
  }
  static bool ScreenPointToWorldPointInRectangle(const RectTransform* rt, Vector2 p, const Camera* cam, Vector3& out) {
    return ui::ScreenPointToWorldPointInRectangle(rt, p, cam, out);
  }
  static Vector2 WorldToScreenPoint(const Camera* cam, const Vector3& p) { return ui::WorldToScreenPoint(cam, p); }
};

}  // namespace engine::ui
