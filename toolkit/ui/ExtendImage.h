#pragma once
// Images whose picture is drawn smaller than their rectangle by a margin, so
// that the rectangle (and the area that takes touches) is larger than the
// picture: ExtendImage for a sprite, ExtendRawImage for a texture.
#include "engine/assets/Serialization.h"
#include "engine/math/Math.h"
#include "engine/ui/Image.h"

// Shrinks the mesh about the rectangle's pivot so that it leaves `extend`
// of the rectangle's width and height free; a rectangle smaller than the
// margin keeps the mesh as it is.
void ShrinkMeshByMargin(engine::ui::VertexHelper& vh, const engine::Rect& rect, engine::Vector2 extend);

class ExtendImage : public engine::ui::Image {
 public:
  engine::Vector2 extend() const { return m_Extend; }
  void set_extend(engine::Vector2 value);
  void OnPopulateMesh(engine::ui::VertexHelper& vh) override;
  void SetNativeSize() override;

  static void Describe(engine::Fields<ExtendImage>& f) {
    DescribeImage(f);
    f.Field("m_Extend", &ExtendImage::m_Extend);
  }

 private:
  engine::Vector2 m_Extend = engine::Vector2(0, 0);
};

class ExtendRawImage : public engine::ui::RawImage {
 public:
  engine::Vector2 extend() const { return m_Extend; }
  void set_extend(engine::Vector2 value);
  void OnPopulateMesh(engine::ui::VertexHelper& vh) override;
  void SetNativeSize() override;

  static void Describe(engine::Fields<ExtendRawImage>& f) {
    DescribeRawImage(f);
    f.Field("m_Extend", &ExtendRawImage::m_Extend);
  }

 private:
  engine::Vector2 m_Extend = engine::Vector2(0, 0);
};
