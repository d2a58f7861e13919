#pragma once
// Images: a sprite drawn into the rectangle simple (stretched, optionally
// keeping its aspect), sliced (nine cells by the sprite's borders), tiled
// (repeated at the sprite's size, borders kept) or filled (a part of it,
// horizontally, vertically or by angle). RawImage draws a whole texture
// through a UV rectangle.
#include <memory>

#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RaycastFilter.h"

namespace engine::ui {

enum class ImageType { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
enum class FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };
// Fill origins by method: Horizontal Left 0 / Right 1; Vertical Bottom 0 /
// Top 1; Radial90 BottomLeft 0, TopLeft 1, TopRight 2, BottomRight 3;
// Radial180 Bottom 0, Left 1, Top 2, Right 3; Radial360 Bottom 0, Right 1, Top 2, Left 3.

class Image : public Graphic {
 public:
  std::shared_ptr<Sprite> sprite() const { return sprite_; }
  void set_sprite(std::shared_ptr<Sprite> s);
  // Drawn in place of sprite while set.
  std::shared_ptr<Sprite> overrideSprite() const { return overrideSprite_ ? overrideSprite_ : sprite_; }
  void set_overrideSprite(std::shared_ptr<Sprite> s);
  ImageType type() const { return type_; }
  void set_type(ImageType t);
  bool preserveAspect() const { return preserveAspect_; }
  void set_preserveAspect(bool v);
  bool fillCenter() const { return fillCenter_; }
  void set_fillCenter(bool v);
  FillMethod fillMethod() const { return fillMethod_; }
  void set_fillMethod(FillMethod m);
  float fillAmount() const { return fillAmount_; }
  void set_fillAmount(float v);
  bool fillClockwise() const { return fillClockwise_; }
  void set_fillClockwise(bool v);
  int fillOrigin() const { return fillOrigin_; }
  void set_fillOrigin(int v);
  float pixelsPerUnitMultiplier() const { return pixelsPerUnitMultiplier_; }
  void set_pixelsPerUnitMultiplier(float v);
  // Pointers hit only where the sprite's alpha reaches this (0: everywhere).
  float alphaHitTestMinimumThreshold = 0.f;

  bool hasBorder() const;
  // Sprite pixels per canvas unit.
  float pixelsPerUnit() const;
  const Texture* mainTexture() const override;
  void SetNativeSize() override;
  void OnPopulateMesh(VertexHelper& vh) override;
  bool IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) override;

  // Building blocks for images that draw differently.
  // The drawn rectangle (x min, y min, x max, y max), the aspect kept when asked.
  Vector4 GetDrawingDimensions(bool keepAspect) const;
  // rect shrunk on one axis to the sprite's aspect, moved by the pivot.
  static Rect PreserveAspect(Rect rect, Vector2 spriteSize, Vector2 pivot);
  // Borders scaled down where the rectangle is smaller than the two together.
  static Vector4 GetAdjustedBorders(Vector4 border, const Rect& adjustedRect);
  // Four vertices and two triangles: (x min, y min), (x min, y max), (x max, y max), (x max, y min).
  static void AddQuad(VertexHelper& vh, Vector2 posMin, Vector2 posMax, Color32 color, Vector2 uvMin, Vector2 uvMax);

  // Images built on this one list the same fields first.
  template <typename T>
  static void DescribeImage(Fields<T>& f) {
    DescribeGraphic(f);
    f.Field("sprite", &Image::sprite_)
        .Field("imageType", &Image::type_)  // "type" names the component in a document
        .Field("preserveAspect", &Image::preserveAspect_)
        .Field("fillCenter", &Image::fillCenter_)
        .Field("fillMethod", &Image::fillMethod_)
        .Field("fillAmount", &Image::fillAmount_)
        .Field("fillClockwise", &Image::fillClockwise_)
        .Field("fillOrigin", &Image::fillOrigin_)
        .Field("pixelsPerUnitMultiplier", &Image::pixelsPerUnitMultiplier_)
        .Field("alphaHitTestMinimumThreshold", &Image::alphaHitTestMinimumThreshold);
  }
  static void Describe(Fields<Image>& f) { DescribeImage(f); }

 protected:
  void GenerateSimple(VertexHelper& vh, bool keepAspect);
  void GenerateSliced(VertexHelper& vh);
  void GenerateTiled(VertexHelper& vh);
  void GenerateFilled(VertexHelper& vh);

  std::shared_ptr<Sprite> sprite_;
  std::shared_ptr<Sprite> overrideSprite_;
  ImageType type_ = ImageType::Simple;
  bool preserveAspect_ = false;
  bool fillCenter_ = true;
  FillMethod fillMethod_ = FillMethod::Radial360;
  float fillAmount_ = 1.f;
  bool fillClockwise_ = true;
  int fillOrigin_ = 0;
  float pixelsPerUnitMultiplier_ = 1.f;
};

class RawImage : public Graphic {
 public:
  std::shared_ptr<Texture> texture() const { return texture_; }
  void set_texture(std::shared_ptr<Texture> t);
  // Bottom-left origin, fractions of the texture; may lie outside 0..1 to repeat.
  Rect uvRect() const { return uvRect_; }
  void set_uvRect(const Rect& r);
  const Texture* mainTexture() const override { return texture_.get(); }
  void SetNativeSize() override;
  void OnPopulateMesh(VertexHelper& vh) override;

  // Raw images built on this one list the same fields first.
  template <typename T>
  static void DescribeRawImage(Fields<T>& f) {
    DescribeGraphic(f);
    f.Field("texture", &RawImage::texture_).Field("uvRect", &RawImage::uvRect_);
  }
  static void Describe(Fields<RawImage>& f) { DescribeRawImage(f); }

 protected:
  std::shared_ptr<Texture> texture_;
  Rect uvRect_ = Rect(0, 0, 1, 1);
};

}  // namespace engine::ui
