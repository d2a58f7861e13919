/*
 * Sets up pens and palette colours for three line brushes that leave most of the stroke work to
 * TexturePainter. The palette position lives in LinePainter, whose subclasses either glide through
 * it while drawing or step it once per accepted tap.
 */
#include "painting/LinePainter.h"

#include <cstring>

#include "painting/PainterShaders.h"

namespace SkeletonPainter {

using engine::Rect;
using engine::Texture;

void LinePainter::SetCurType() {
  SetShader(ShaderNamed(kDrawLineShader));
  if (!m_penColors.empty()) m_penColor = m_penColors.front();
  TexturePainter::SetCurType();
}

namespace {

// Setting the colour a material already has would only give it a new
// revision, and the pen shader would decode it again for every stamp.
void SetPenColor(engine::Material& mat, const engine::Color& c) {
  // A material with no "_Color" yet has nothing to compare, so it is written straight away.
  if (mat.HasProperty("_Color")) {
    const engine::Color now = mat.color();
    if (std::memcmp(&now, &c, sizeof c) == 0) return;
  }
  mat.set_color(c);
}

}  // namespace

void LinePainter::UpdateDrawingSate(engine::Material* mat, const Rect& /*rect*/) {
  GlidePenColor(m_colorfulIndex, m_colorfulTime);
  SetPenColor(*mat, m_penColor);
}

void LinePainter::set_PenColors(std::vector<engine::Color> value) {
  TexturePainter::set_PenColors(std::move(value));
  // An old index could lie beyond a shorter new palette, so the glide starts over.
  m_colorfulIndex = 0;
  m_colorfulTime = 0.f;
}

void EraserPainter::SetCurType() {
  LinePainter::SetCurType();
  // Below 0.5 the pen blend keeps the canvas colour and scales its alpha by one minus the stamp's:
  // a stamp alpha of 0.25 leaves 0.75 of it.
  m_penMat->SetFloat("_FactorA", 0);
  if (!m_maskPen) InitMat(m_maskPen, ShaderNamed(kDrawLineShader), m_penColor, 5, 10, 1, 0.01f);
}

void EraserPainter::ClickDraw(const engine::Vector3& screenPos, engine::Camera* camera) {
  Texture* brush = nullptr;
  Rect rect;
  if (!TapRect(screenPos, camera, brush, rect)) return;
  TapStamp(brush, rect, m_maskPen.get());
}

void EraserPainter::Drawing(const engine::Vector3& screenPos, engine::Camera* camera, bool drawOutside) {
  Texture* brush = BrushTexture();
  if (!brush) return;
  Move(screenPos, camera, drawOutside, brush, m_maskPen.get());
}

void SimpleColorLinePainter::ClickDraw(const engine::Vector3& screenPos, engine::Camera* camera) {
  Texture* brush = nullptr;
  Rect rect;
  if (!TapRect(screenPos, camera, brush, rect)) return;
  // Comes after the TapRect check, so a rejected tap uses up no palette entry.
  SetCurColor();
  TapStamp(brush, rect, nullptr);
}

void SimpleColorLinePainter::set_PenColors(std::vector<engine::Color> value) {
  LinePainter::set_PenColors(std::move(value));
  m_colorfulIndex = 0;
}

}  // namespace SkeletonPainter
