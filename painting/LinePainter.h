#pragma once
// The plain line brushes: a line whose colour glides through the palette
// (LinePainter), the eraser (EraserPainter) and the line that takes the next
// palette colour at every tap (SimpleColorLinePainter).
#include "painting/TexturePainter.h"

namespace SkeletonPainter {

class LinePainter : public TexturePainter {
 public:
  void SetCurType() override;
  void UpdateDrawingSate(engine::Material* mat, const engine::Rect& rect) override;
  void set_PenColors(std::vector<engine::Color> value) override;

  int colorfulIndex() const { return m_colorfulIndex; }
  float colorfulTime() const { return m_colorfulTime; }

  static void Describe(engine::Fields<LinePainter>& f) { DescribePainter(f); }

 protected:
  int m_colorfulIndex = 0;
  float m_colorfulTime = 0.f;
};

// Erases to transparency: the pen lowers the canvas alpha ("_FactorA" 0); a
// mask pen marks the particle mask.
class EraserPainter : public LinePainter {
 public:
  void SetCurType() override;
  void ClickDraw(const engine::Vector3& screenPos, engine::Camera* camera) override;
  void Drawing(const engine::Vector3& screenPos, engine::Camera* camera = nullptr, bool drawOutside = false) override;

  static void Describe(engine::Fields<EraserPainter>& f) { DescribePainter(f); }

 protected:
  std::shared_ptr<engine::Material> m_maskPen;
};

class SimpleColorLinePainter : public LinePainter {
 public:
  void ClickDraw(const engine::Vector3& screenPos, engine::Camera* camera) override;
  // Strokes keep the colour of the last tap.
  void UpdateDrawingSate(engine::Material* /*mat*/, const engine::Rect& /*rect*/) override {}
  void set_PenColors(std::vector<engine::Color> value) override;
  void SetCurColor() { NextPaletteColor(m_colorfulIndex); }

  static void Describe(engine::Fields<SimpleColorLinePainter>& f) { DescribePainter(f); }
};

}  // namespace SkeletonPainter
