#pragma once
// The glowing line: each stamp is a white core (brush 0) over a coloured halo
// six times its size (brush 1). The cores of the last moves are drawn again
// over each move's new halos, so a halo never covers the line just drawn.
// SimpleColorGlowLinePainter takes the next palette colour at every tap.
#include <vector>

#include "painting/TexturePainter.h"

namespace SkeletonPainter {

class GlowLinePainter : public TexturePainter {
 public:
  static constexpr int MPenTexIndex = 0;
  static constexpr int MLightTexIndex = 1;
  static constexpr int MaxFrameNumOfCache = 6;
  static constexpr int MaxRectNumOfFrame = 10;
  static constexpr float kHaloScale = 6.f;

  void SetCurType() override;
  void UpdateDrawingSate(engine::Material* mat, const engine::Rect& rect) override;
  void set_PenColors(std::vector<engine::Color> value) override;
  void ClickDraw(const engine::Vector3& screenPos, engine::Camera* camera) override;
  void Drawing(const engine::Vector3& screenPos, engine::Camera* camera = nullptr, bool drawOutside = false) override;
  void LerpDraw(engine::Texture* penTex, const engine::Vector3& current, const engine::Vector3& prev,
                bool drawOutside, engine::Material* mat) override;

  void AddCache(const std::vector<engine::Rect>& list);
  // The halo: rect scaled by 6 about its centre.
  void DrawGlow(const engine::Rect& rect, engine::Texture* penTex, engine::Material* mat);

  const std::vector<std::vector<engine::Rect>>& lightCache() const { return m_listLightCache; }
  const std::shared_ptr<engine::Material>& matLight() const { return m_matLight; }

  static void Describe(engine::Fields<GlowLinePainter>& f) { DescribePainter(f); }

 protected:
  // Core and halo, or false (nothing drawn) with fewer than two brushes.
  bool GlowBrushes(engine::Texture*& core, engine::Texture*& halo);
  // With tapIndex, the next palette colour once the stamp meets the canvas.
  void GlowTap(const engine::Vector3& screenPos, engine::Camera* camera, int* tapIndex);

  int m_colorfulIndex = 0;
  float m_colorfulTime = 0.f;
  std::shared_ptr<engine::Material> m_matLight;
  std::vector<std::vector<engine::Rect>> m_listLightCache;
};

class SimpleColorGlowLinePainter : public GlowLinePainter {
 public:
  void ClickDraw(const engine::Vector3& screenPos, engine::Camera* camera) override;
  void UpdateDrawingSate(engine::Material* /*mat*/, const engine::Rect& /*rect*/) override {}
  void set_PenColors(std::vector<engine::Color> value) override;
  void SetCurColor() { NextPaletteColor(m_tapIndex); }

  static void Describe(engine::Fields<SimpleColorGlowLinePainter>& f) { DescribePainter(f); }

 protected:
  int m_tapIndex = 0;
};

}  // namespace SkeletonPainter
