#pragma once
// Masks: children of a RectMask2D are clipped to its rectangle; children of
// a Mask are clipped to its graphic's shape, the graphic itself drawn only
// with showMaskGraphic. Both also stop pointers outside the rectangle.
#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/math/Math.h"
#include "engine/ui/RaycastFilter.h"

namespace engine::ui {

class Graphic;
class RectTransform;

class RectMask2D : public Component, public RaycastFilter {
 public:
  // Shrinks (positive) the clip rectangle: left, bottom, right, top.
  Vector4 padding = Vector4(0, 0, 0, 0);
  RectTransform* rectTransform() const;
  // The clip rectangle in the object's local space.
  Rect canvasRect() const;
  bool IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) override;
  static void Describe(Fields<RectMask2D>& f) { f.Field("padding", &RectMask2D::padding); }
};

class Mask : public Component, public RaycastFilter {
 public:
  bool showMaskGraphic = true;
  RectTransform* rectTransform() const;
  Graphic* graphic() const;
  // Masking needs a graphic on the same object.
  bool MaskEnabled() const;
  bool IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) override;
  static void Describe(Fields<Mask>& f) { f.Field("showMaskGraphic", &Mask::showMaskGraphic); }
};

}  // namespace engine::ui
