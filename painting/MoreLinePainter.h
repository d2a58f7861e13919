#pragma once
// Three parallel lines: the finger's line and one 20 pixels to either side,
// each in its own palette colour. A tap starts a new set of side lines; the
// first move with length after it only records where they begin.
#include <vector>

#include "painting/TexturePainter.h"

namespace SkeletonPainter {

class MoreLinePainter : public TexturePainter {
 public:
  static constexpr float kSideDistance = 20.f;

  void SetCurType() override;
  void ClickDraw(const engine::Vector3& screenPos, engine::Camera* camera) override;
  void Drawing(const engine::Vector3& screenPos, engine::Camera* camera = nullptr, bool drawOutside = false) override;
  void EndDraw() override { m_isDrawing = false; }
  // Line i takes palette colour i (with two colours, line 2 takes colour 0).
  void UpdateDrawingSate(engine::Material* mat, const engine::Rect& rect) override;
  // Stamps from prev to current spaced and counted by the finger's move (bbb to aaa).
  void LerpDraw(engine::Texture* penTex, const engine::Vector3& current, const engine::Vector3& prev,
                bool drawOutside, engine::Material* mat, const engine::Vector3& aaa, const engine::Vector3& bbb);
  using TexturePainter::LerpDraw;

  const std::vector<engine::Vector3>& sidePoints() const { return prevList; }

  static void Describe(engine::Fields<MoreLinePainter>& f) { DescribePainter(f); }

 protected:
  int colorIndex = 0;
  std::vector<engine::Vector3> prevList;
};

}  // namespace SkeletonPainter
