/*
 * Lays a single stamp at the finger per move instead of a row of stamps along the path, with a
 * second variant that changes colour by tap. The base's Move calls LerpDraw, which stamps the
 * canvas and leaves its rectangle in rects; Move then replays rects into the particle mask.
 */
#include "painting/SprayPainter.h"

#include "painting/PainterShaders.h"

namespace SkeletonPainter {

using engine::Rect;
using engine::Texture;

void SprayPainter::SetCurType() {
  SetShader(ShaderNamed(kDrawLineShader));
  if (!m_penColors.empty()) m_penColor = m_penColors.front();
  TexturePainter::SetCurType();
}

void SprayPainter::UpdateDrawingSate(engine::Material* mat, const Rect& /*rect*/) {
  GlidePenColor(m_colorfulIndex, m_colorfulTime);
  mat->set_color(m_penColor);
}

void SprayPainter::set_PenColors(std::vector<engine::Color> value) {
  TexturePainter::set_PenColors(std::move(value));
  m_colorfulIndex = 0;
  m_colorfulTime = 0.f;
}

void SprayPainter::LerpDraw(Texture* penTex, const engine::Vector3& current, const engine::Vector3& /*prev*/,
                            bool drawOutside, engine::Material* mat) {
  const Rect rect = StampRect({current.x, current.y}, *penTex);
  if (!drawOutside && !Intersect(rect, CanvasRect())) return;
  UpdateDrawingSate(m_penMat.get(), rect);
  Stamp(rect, penTex, mat);
  // The mask needs a place once, however long the finger stays there.
  if (!(rect == m_preRect)) {
    rects.push_back(rect);
    m_preRect = rect;
  }
}

void SimpleColorSprayPainter::ClickDraw(const engine::Vector3& screenPos, engine::Camera* camera) {
  Texture* brush = nullptr;
  Rect rect;
  if (!TapRect(screenPos, camera, brush, rect)) return;
  // The colour has to reach the pen material before TapStamp, because this class's
  // UpdateDrawingSate is empty and the stamp would otherwise repeat the previous tap's colour.
  SetCurColor();
  TapStamp(brush, rect, nullptr);
}

void SimpleColorSprayPainter::set_PenColors(std::vector<engine::Color> value) {
  SprayPainter::set_PenColors(std::move(value));
  m_tapIndex = 0;
}

}  // namespace SkeletonPainter
