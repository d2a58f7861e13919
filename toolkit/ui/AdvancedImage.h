#pragma once
// A UI image that can mirror its sprite into the other half or quarters of
// its rectangle, draw only bands along the edges, draw the sprite's own tight
// mesh, hide without being disabled, and accept touches only on the sprite's
// shape, a 2D collider or a scaled rectangle. Everything else is the image's.
#include "engine/assets/Serialization.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"
#include "engine/physics/Physics2D.h"
#include "engine/ui/Image.h"

class AdvancedImage : public engine::ui::Image {
 public:
  bool visible() const { return m_Visible; }
  void set_visible(bool value);
  bool enabledPopulateMesh() const { return m_EnabledPopulateMesh; }
  void set_enabledPopulateMesh(bool value) { Change(m_EnabledPopulateMesh, value); }
  bool IsUseSpriteMesh() const { return m_IsUseSpriteMesh; }
  void set_IsUseSpriteMesh(bool value) { Change(m_IsUseSpriteMesh, value); }
  bool horizontalMirror() const { return m_HorizontalMirror; }
  void set_horizontalMirror(bool value) { Change(m_HorizontalMirror, value); }
  bool verticalMirror() const { return m_VerticalMirror; }
  void set_verticalMirror(bool value) { Change(m_VerticalMirror, value); }
  // Band widths as fractions of the drawn rectangle: x left, y bottom, z right, w top.
  engine::Vector4 fillBorders() const { return m_FillBorders; }
  void set_fillBorders(engine::Vector4 value) { Change(m_FillBorders, value); }

  engine::Ref<engine::Collider2D> hitArea;  // the shape that accepts touches
  bool useSpriteHitArea = false;            // touches only on the sprite's mesh
  engine::Vector2 hitScale = engine::Vector2(1, 1);  // about the object's position

  // Hidden images are culled by their canvas renderer.
  virtual void UpdateVisible();

  void OnEnable() override;
  void OnPopulateMesh(engine::ui::VertexHelper& vh) override;
  void SetNativeSize() override;
  bool IsRaycastLocationValid(engine::Vector2 screenPoint, const engine::Camera* eventCamera) override;

  bool IsRaycastSprite(engine::Vector2 localPoint) const;
  // Edges count as inside.
  static bool PointinTriangle(engine::Vector2 a, engine::Vector2 b, engine::Vector2 c, engine::Vector2 p);
  // The sprite reflected into the other half (or quarters) of pos (x min, y min, x max, y max).
  static void AddMirror(engine::ui::VertexHelper& vh, engine::Color32 color, engine::Vector4 pos, engine::Vector4 uv,
                        bool horizontal, bool vertical);
  // Bands of the given widths (fractions) along the edges of pos, the inside left empty.
  static void AddBorders(engine::ui::VertexHelper& vh, engine::Color32 color, engine::Vector4 pos,
                         engine::Vector4 borders, engine::Vector4 uv);

  static void Describe(engine::Fields<AdvancedImage>& f) {
    DescribeImage(f);
    f.Field("m_Visible", &AdvancedImage::m_Visible)
        .Field("m_EnabledPopulateMesh", &AdvancedImage::m_EnabledPopulateMesh)
        .Field("m_IsUseSpriteMesh", &AdvancedImage::m_IsUseSpriteMesh)
        .Field("m_HorizontalMirror", &AdvancedImage::m_HorizontalMirror)
        .Field("m_VerticalMirror", &AdvancedImage::m_VerticalMirror)
        .Field("m_FillBorders", &AdvancedImage::m_FillBorders)
        .Field("hitArea", &AdvancedImage::hitArea)
        .Field("useSpriteHitArea", &AdvancedImage::useSpriteHitArea)
        .Field("hitScale", &AdvancedImage::hitScale);
  }

 private:
  template <typename V>
  void Change(V& field, const V& value) {
    if (field == value) return;
    field = value;
    SetVerticesDirty();
  }
  void GenerateSimpleSprite(engine::ui::VertexHelper& vh, bool keepAspect);
  void GenerateSpriteSprite(engine::ui::VertexHelper& vh, bool keepAspect);
  void GenerateSlicedSprite(engine::ui::VertexHelper& vh);

  bool m_Visible = true;
  bool m_EnabledPopulateMesh = true;
  bool m_IsUseSpriteMesh = false;
  bool m_HorizontalMirror = false;
  bool m_VerticalMirror = false;
  engine::Vector4 m_FillBorders = engine::Vector4(0, 0, 0, 0);
};
