#pragma once
// The bucket fills the whole canvas at every tap and move: with the pen
// colour without a source texture, else with the source, tiled when it fits
// the canvas, laid over it (scribble form) when it is larger. Setting the
// source re-chooses the form at once.
#include "painting/TexturePainter.h"

namespace SkeletonPainter {

class BucketPainter : public TexturePainter {
 public:
  std::shared_ptr<engine::Texture> SourceTex() const override { return m_sourceTex; }
  void set_SourceTex(std::shared_ptr<engine::Texture> value) override;
  void SetCurType() override;
  void UpdateDrawingSate(engine::Material* mat, const engine::Rect& rect) override;
  void ClickDraw(const engine::Vector3& screenPos, engine::Camera* camera) override;
  void Drawing(const engine::Vector3& screenPos, engine::Camera* camera = nullptr, bool drawOutside = false) override;

  void BucketColor();
  void BucketGlitter();
  void UpdatePen();

  const std::shared_ptr<engine::Texture>& penCanvasTex() const { return m_penCanvasTex; }
  void set_penCanvasTex(std::shared_ptr<engine::Texture> t) { m_penCanvasTex = std::move(t); }

  static void Describe(engine::Fields<BucketPainter>& f) {
    DescribePainter(f);
    f.Field("m_penCanvasTex", &BucketPainter::m_penCanvasTex);
  }

 protected:
  void Fill();

  std::shared_ptr<engine::Material> m_maskPen;
  std::shared_ptr<engine::Texture> m_penCanvasTex;
};

}  // namespace SkeletonPainter
