/*
 * Draws three lines from one finger stroke. Drawing turns each move into the finger's segment and
 * two offset ones, and prevList carries the offset ends from one move to the next. colorIndex
 * tells UpdateDrawingSate which line is being stamped.
 */
#include "painting/MoreLinePainter.h"

#include "painting/PainterShaders.h"

namespace SkeletonPainter {

using engine::Rect;
using engine::Texture;
using engine::Vector2;
using engine::Vector3;

void MoreLinePainter::SetCurType() {
  SetShader(ShaderNamed(kDrawLineShader));
  if (!m_penColors.empty()) m_penColor = m_penColors.front();
  TexturePainter::SetCurType();
}

void MoreLinePainter::ClickDraw(const Vector3& screenPos, engine::Camera* camera) {
  Texture* brush = nullptr;
  Rect rect;
  if (!TapRect(screenPos, camera, brush, rect)) return;
  // Only an accepted tap forgets the side points; it stamps nothing itself.
  prevList.clear();
}

void MoreLinePainter::Drawing(const Vector3& screenPos, engine::Camera* camera, bool drawOutside) {
  Texture* brush = BrushTexture();
  if (!brush || !Ready()) return;
  FixPalette();
  Vector3 p;
  Vector2 uv;
  if (!ScreenToCanvas(screenPos, camera, p, uv)) return;
  const Vector3 q = m_prevMousePosition;
  if (m_isDrawing) {
    BeginCanvas();
    Target(m_rt);
    const float d = Vector2(q.x - p.x, q.y - p.y).magnitude();
    // A move without length has no direction to offset along and would divide by zero.
    if (d > 0.f) {
      for (int i = 0; i < 3; ++i) {
        colorIndex = i;
        const float sx = i % 2 == 0 ? -1.f : 1.f;  // (-1)^(i+1)
        const float sy = -sx;                      // (-1)^i
        const Vector3 side{p.x + sx * kSideDistance * (q.y - p.y) / d, p.y + sy * kSideDistance * (q.x - p.x) / d,
                           p.z};
        // The first move fills all three entries and draws none of the lines. Entry 0 is never
        // read; it keeps the index equal to the line number.
        if (prevList.size() < 3) {
          prevList.push_back(side);
          continue;
        }
        if (i == 0) {
          LerpDraw(brush, p, q, drawOutside, m_penMat.get(), p, q);
        } else {
          LerpDraw(brush, side, prevList[static_cast<std::size_t>(i)], drawOutside, m_penMat.get(), p, q);
          prevList[static_cast<std::size_t>(i)] = side;
        }
      }
    }
    Target(m_PMRt);
    LerpDrawOfMask(brush, m_penMat.get(), m_drawParticle);
    EndCanvas();
  } else {
    rects.clear();
    m_isDrawing = true;
  }
  // Skipped when ScreenToCanvas fails, so the next segment starts from the last accepted point.
  m_prevMousePosition = p;
}

void MoreLinePainter::LerpDraw(Texture* penTex, const Vector3& current, const Vector3& prev, bool drawOutside,
                               engine::Material* mat, const Vector3& aaa, const Vector3& bbb) {
  // The finger's move sets how many stamps the line gets and where.
  LineStamps(penTex, current, prev, Distance(bbb, aaa), drawOutside, mat);
}

void MoreLinePainter::UpdateDrawingSate(engine::Material* mat, const Rect& /*rect*/) {
  // With fewer than two colours, m_penColor stays as it was and all three lines share it.
  if (m_penColors.size() > 1) m_penColor = m_penColors[static_cast<std::size_t>(colorIndex) % m_penColors.size()];
  mat->set_color(m_penColor);
}

}  // namespace SkeletonPainter
