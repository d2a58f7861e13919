#pragma once
// The spray: one stamp per move at the finger, also when it holds still
// (SprayPainter, colour gliding as the line's), and the spray that takes the
// next palette colour at every tap (SimpleColorSprayPainter).
#include "painting/TexturePainter.h"

namespace SkeletonPainter {

class SprayPainter : public TexturePainter {
 public:
  void SetCurType() override;
  void UpdateDrawingSate(engine::Material* mat, const engine::Rect& rect) override;
  void set_PenColors(std::vector<engine::Color> value) override;
  void LerpDraw(engine::Texture* penTex, const engine::Vector3& current, const engine::Vector3& prev,
                bool drawOutside, engine::Material* mat) override;

  static void Describe(engine::Fields<SprayPainter>& f) { DescribePainter(f); }

 protected:
  int m_colorfulIndex = 0;
  float m_colorfulTime = 0.f;
  engine::Rect m_preRect;
};

class SimpleColorSprayPainter : public SprayPainter {
 public:
  void ClickDraw(const engine::Vector3& screenPos, engine::Camera* camera) override;
  void UpdateDrawingSate(engine::Material* /*mat*/, const engine::Rect& /*rect*/) override {}
  void set_PenColors(std::vector<engine::Color> value) override;
  void SetCurColor() { NextPaletteColor(m_tapIndex); }

  static void Describe(engine::Fields<SimpleColorSprayPainter>& f) { DescribePainter(f); }

 protected:
  int m_tapIndex = 0;  // the next palette entry for a tap
};

}  // namespace SkeletonPainter
