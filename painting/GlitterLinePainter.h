#pragma once
// Brushes that paint with the source texture (SourceTex).
// GlitterLinePainter: a line whose stamps show the source tiled over the
// canvas (one tile per source size). ScribblePainter: the source laid over
// the canvas shows wherever the finger passes; without a source it paints
// with the canvas colour.
//
// Per stamp the pen receives "_Rect" (the stamp), "_Canvas" (-W/2, H/2 +
// 200 y, W, H) with y the object's local height, and the tiled form ("_TileX"
// = W / source width, "_TileY" = H / source height) or the scribble form
// ("_SourceTexSize" = (min(W / source width, 1), min(H / source height, 1), 0, 0)).
#include "painting/TexturePainter.h"

namespace SkeletonPainter {

class GlitterLinePainter : public TexturePainter {
 public:
  void SetCurType() override;
  void UpdateDrawingSate(engine::Material* mat, const engine::Rect& rect) override;
  void ClickDraw(const engine::Vector3& screenPos, engine::Camera* camera) override;
  void Drawing(const engine::Vector3& screenPos, engine::Camera* camera = nullptr, bool drawOutside = false) override;

  static void Describe(engine::Fields<GlitterLinePainter>& f) { DescribePainter(f); }

 protected:
  std::shared_ptr<engine::Material> m_maskPen;
};

class ScribblePainter : public TexturePainter {
 public:
  void SetCurType() override;
  void UpdateDrawingSate(engine::Material* mat, const engine::Rect& rect) override;
  void ClickDraw(const engine::Vector3& screenPos, engine::Camera* camera) override;
  void Drawing(const engine::Vector3& screenPos, engine::Camera* camera = nullptr, bool drawOutside = false) override;
  void EndDraw() override { m_isDrawing = false; }

  static void Describe(engine::Fields<ScribblePainter>& f) { DescribePainter(f); }

 protected:
  std::shared_ptr<engine::Material> m_maskPen;
};

// The source-state helpers shared with the bucket.
namespace source_state {
// "_Rect" and "_Canvas" for a stamp.
void SetRectAndCanvas(engine::Material& mat, const engine::Rect& rect, const engine::Vector2& canvasSize,
                      float localY);
// "_TileX" and "_TileY".
void SetTiled(engine::Material& mat, const engine::Texture& source, const engine::Vector2& canvasSize);
// "_SourceTexSize".
void SetScribble(engine::Material& mat, const engine::Texture& source, const engine::Vector2& canvasSize);
// Wider or higher than the canvas.
bool LargerThanCanvas(const engine::Texture& source, const engine::Vector2& canvasSize);
}  // namespace source_state

}  // namespace SkeletonPainter
