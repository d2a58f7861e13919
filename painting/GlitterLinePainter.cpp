/*
 * Sets up and drives two pens that take their picture from m_sourceTex. SetCurType chooses the
 * shader, runs the base set-up and makes a second material, m_maskPen, which taps and moves hand
 * on to the base class. UpdateDrawingSate gives the pen one stamp's rectangle, the canvas frame
 * and the source's scale. The source_state functions do the arithmetic and keep no state of their
 * own.
 */
#include "painting/GlitterLinePainter.h"

#include <algorithm>

#include "engine/core/Transform.h"
#include "painting/PainterShaders.h"

namespace SkeletonPainter {

using engine::Rect;
using engine::Texture;
using engine::Vector4;

namespace source_state {

// _Canvas starts at the left edge and at half the height, raised by 200 for each unit of localY: a
// 200 x 100 canvas at localY 0.5 gives (-100, 150, 200, 100).
void SetRectAndCanvas(engine::Material& mat, const Rect& rect, const engine::Vector2& size, float localY) {
  mat.SetVector("_Rect", Vector4(rect.x, rect.y, rect.width, rect.height));
  mat.SetVector("_Canvas", Vector4(-size.x / 2, size.y / 2 + 200.f * localY, size.x, size.y));
}

void SetTiled(engine::Material& mat, const Texture& source, const engine::Vector2& size) {
  // A source without a size would divide by zero; the material then keeps its earlier tile values.
  if (source.width() <= 0 || source.height() <= 0) return;
  mat.SetFloat("_TileX", size.x / static_cast<float>(source.width()));
  mat.SetFloat("_TileY", size.y / static_cast<float>(source.height()));
}

// The ratios stop at 1: on a 512 wide canvas a 1024 wide source gives 0.5, a 256 wide one gives 1
// and not 2.
void SetScribble(engine::Material& mat, const Texture& source, const engine::Vector2& size) {
  if (source.width() <= 0 || source.height() <= 0) return;
  mat.SetVector("_SourceTexSize", Vector4(std::min(size.x / static_cast<float>(source.width()), 1.f),
                                          std::min(size.y / static_cast<float>(source.height()), 1.f), 0, 0));
}

bool LargerThanCanvas(const Texture& source, const engine::Vector2& size) {
  return static_cast<float>(source.width()) > size.x || static_cast<float>(source.height()) > size.y;
}

}  // namespace source_state

namespace {

float LocalY(const engine::Component& c) { return c.transform() ? c.transform()->localPosition().y : 0.f; }

}  // namespace

// ---------------------------------------------------------------- glitter

void GlitterLinePainter::SetCurType() {
  SetShader(ShaderNamed(kDrawGlitterLineShader));
  TexturePainter::SetCurType();
  // Made once; a later call keeps this material with the pen colour it was given first.
  if (!m_maskPen) InitMat(m_maskPen, ShaderNamed(kDrawLineShader), m_penColor, 5, 10, 1, 0.01f);
}

void GlitterLinePainter::UpdateDrawingSate(engine::Material* mat, const Rect& rect) {
  mat->set_color(engine::Color::white);
  if (m_sourceTex) source_state::SetTiled(*mat, *m_sourceTex, m_canvasSize);
  source_state::SetRectAndCanvas(*mat, rect, m_canvasSize, LocalY(*this));
  mat->SetTexture("_BrushTex", m_sourceTex);
}

void GlitterLinePainter::ClickDraw(const engine::Vector3& screenPos, engine::Camera* camera) {
  Texture* brush = nullptr;
  Rect rect;
  if (!TapRect(screenPos, camera, brush, rect)) return;
  TapStamp(brush, rect, m_maskPen.get());
}

void GlitterLinePainter::Drawing(const engine::Vector3& screenPos, engine::Camera* camera, bool drawOutside) {
  Texture* brush = BrushTexture();
  if (!brush) return;
  Move(screenPos, camera, drawOutside, brush, m_maskPen.get());
}

// ---------------------------------------------------------------- scribble

void ScribblePainter::SetCurType() {
  SetShader(ShaderNamed(kScribbleShader));
  TexturePainter::SetCurType();
  // Gives the pen the canvas colour after the base set-up; the textures and scale follow, to land
  // on the material m_penMat now holds.
  InitMat(m_penMat, m_paintShader, m_canvasColor, 5, 10, 1, 0);
  m_penMat->SetTexture("_SourceTex", m_sourceTex);
  m_penMat->SetTexture("_MainTex", m_rt);
  if (m_sourceTex) source_state::SetScribble(*m_penMat, *m_sourceTex, m_canvasSize);
  if (!m_maskPen) InitMat(m_maskPen, ShaderNamed(kDrawLineShader), m_penColor, 5, 10, 1, 0.01f);
}

void ScribblePainter::UpdateDrawingSate(engine::Material* mat, const Rect& rect) {
  // With no source the pen keeps the tint it has, which is the canvas colour from SetCurType until
  // a stamp with a source makes it white.
  if (!m_sourceTex) return;
  mat->set_color(engine::Color::white);
  source_state::SetScribble(*m_penMat, *m_sourceTex, m_canvasSize);
  source_state::SetRectAndCanvas(*mat, rect, m_canvasSize, LocalY(*this));
}

void ScribblePainter::ClickDraw(const engine::Vector3& screenPos, engine::Camera* camera) {
  Texture* brush = nullptr;
  Rect rect;
  if (!TapRect(screenPos, camera, brush, rect)) return;
  TapStamp(brush, rect, m_maskPen.get());
  // Unlike the glitter tap, this one adds its rectangle to rects itself.
  rects.push_back(rect);
}

void ScribblePainter::Drawing(const engine::Vector3& screenPos, engine::Camera* camera, bool drawOutside) {
  Texture* brush = BrushTexture();
  if (!brush) return;
  Move(screenPos, camera, drawOutside, brush, m_maskPen.get());
}

}  // namespace SkeletonPainter
