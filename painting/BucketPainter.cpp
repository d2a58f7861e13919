/*
 * Fills the whole canvas in one go, with the pen colour or a source texture, and gives the mask
 * target a colour chosen by m_drawParticle. UpdatePen and SetCurType pick the pen's shader by
 * whether there is a source and whether it is larger than the canvas. Clicks and drags both end in
 * Fill, which branches to BucketColor or BucketGlitter. Each of these draws to m_rt and then
 * m_PMRt between BeginCanvas and EndCanvas.
 */
#include "painting/BucketPainter.h"

#include "engine/core/Transform.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "painting/GlitterLinePainter.h"
#include "painting/PainterShaders.h"

namespace SkeletonPainter {

using engine::Rect;
using engine::Texture;

namespace {

// Whether an opaque source drawn with mat replaces what is under it exactly
// (the blend's destination factors are zero for it and nothing is cut off),
// with the colour as it is (alpha factor 1).
bool ReplacesUnderOpaque(const engine::Material& mat, const engine::Shader& shader) {
  using F = engine::BlendFactor;
  const engine::BlendState s = shader.BlendFor(mat);
  // For source alpha 1 the first pair gives src * 1 + dst * (1 - 1) = src, the same result as One
  // and Zero.
  const bool colour = (s.srcColor == F::SrcAlpha && s.dstColor == F::OneMinusSrcAlpha) ||
                      (s.srcColor == F::One && s.dstColor == F::Zero);
  const bool alpha = ((s.srcAlpha == F::SrcAlpha || s.srcAlpha == F::One) && s.dstAlpha == F::OneMinusSrcAlpha) ||
                     (s.srcAlpha == F::One && s.dstAlpha == F::Zero);
  // An opaque pixel has alpha 255, so a cutoff up to 255 is accepted as discarding nothing; a
  // higher one would drop it.
  return colour && alpha && s.cutoff <= 255 && engine::FloatProperty(mat, "_Alpha", 1.f) == 1.f;
}

}  // namespace

void BucketPainter::set_SourceTex(std::shared_ptr<Texture> value) {
  m_sourceTex = std::move(value);
  UpdatePen();
}

// Chooses among three pens using the canvas size held at this moment: scribble for a source larger
// than the canvas, glitter line for one that fits, plain line for none. SetCurType and
// UpdateDrawingSate repeat the same size test, so a change to the rule must be made in all three.
void BucketPainter::UpdatePen() {
  if (m_sourceTex && source_state::LargerThanCanvas(*m_sourceTex, m_canvasSize)) {
    SetShader(ShaderNamed(kScribbleShader));
    InitMat(m_penMat, m_paintShader, m_penColor, 5, 10, 1, 0.01f);
    m_penMat->SetFloat("_FactorA", 1);
    source_state::SetScribble(*m_penMat, *m_sourceTex, m_canvasSize);
    m_penMat->SetTexture("_SourceTex", m_sourceTex);
  } else if (m_sourceTex) {
    SetShader(ShaderNamed(kDrawGlitterLineShader));
    InitMat(m_penMat, m_paintShader, m_penColor, 5, 10, 1, 0.01f);
    m_penMat->SetFloat("_FactorA", 1);
    m_penMat->SetTexture("_BrushTex", m_sourceTex);
  } else {
    SetShader(ShaderNamed(kDrawLineShader));
    InitMat(m_penMat, m_paintShader, m_penColor, 5, 10, 1, 0.01f);
    m_penMat->SetFloat("_FactorA", 1);
    m_penMat->SetTexture("_SourceTex", nullptr);
  }
}

void BucketPainter::SetCurType() {
  if (m_sourceTex && source_state::LargerThanCanvas(*m_sourceTex, m_canvasSize)) {
    SetShader(ShaderNamed(kScribbleShader));
    TexturePainter::SetCurType();
    source_state::SetScribble(*m_penMat, *m_sourceTex, m_canvasSize);
  } else if (m_sourceTex) {
    SetShader(ShaderNamed(kDrawGlitterLineShader));
    TexturePainter::SetCurType();
  } else {
    SetShader(ShaderNamed(kDrawLineShader));
    TexturePainter::SetCurType();
  }
  // The mask pen and the white fill texture are made only when absent, so later calls keep the
  // existing ones.
  if (!m_maskPen) {
    InitMat(m_maskPen, ShaderNamed(kDrawLineShader), m_penColor, 5, 10, 1, 0.01f);
    m_maskPen->SetFloat("_FactorA", 1);
  }
  if (!m_penCanvasTex) m_penCanvasTex = engine::Texture2D::whiteTexture();
}

void BucketPainter::UpdateDrawingSate(engine::Material* mat, const Rect& rect) {
  mat->set_color(m_penColor);
  // A plain colour fill needs no tiling or canvas values.
  if (!m_sourceTex) return;
  if (source_state::LargerThanCanvas(*m_sourceTex, m_canvasSize)) {
    source_state::SetScribble(*mat, *m_sourceTex, m_canvasSize);
    mat->SetFloat("_TileX", 1);
    mat->SetFloat("_TileY", 1);
  } else {
    source_state::SetTiled(*mat, *m_sourceTex, m_canvasSize);
  }
  // Without a transform the vertical offset passed on is 0.
  source_state::SetRectAndCanvas(*mat, rect, m_canvasSize, transform() ? transform()->localPosition().y : 0.f);
}

void BucketPainter::Fill() {
  if (!Ready()) return;
  if (m_sourceTex)
    BucketGlitter();
  else
    BucketColor();
}

// Position and camera are ignored: a click anywhere fills the entire canvas, and so does each drag
// call below.
void BucketPainter::ClickDraw(const engine::Vector3& /*screenPos*/, engine::Camera* /*camera*/) { Fill(); }

void BucketPainter::Drawing(const engine::Vector3& /*screenPos*/, engine::Camera* /*camera*/, bool /*drawOutside*/) {
  Fill();
}

void BucketPainter::BucketColor() {
  // Checked before BeginCanvas, so an early return leaves no canvas pass open.
  if (!m_rt || !m_PMRt) return;
  BeginCanvas();
  Target(m_rt);
  FillSurface(m_penColor);
  Target(m_PMRt);
  FillSurface(m_drawParticle ? MaskC : DMaskC);
  EndCanvas();
}

void BucketPainter::BucketGlitter() {
  if (!m_rt || !m_PMRt || !m_penMat) return;
  if (!m_penCanvasTex || !m_penCanvasTex->IsAlive()) {
    WarnOnce("bucket texture", "BucketPainter: the fill texture is missing; nothing is drawn");
    return;
  }
  const Rect rect{0.f, 0.f, m_canvasSize.x, m_canvasSize.y};
  BeginCanvas();
  // Refreshed on each fill, so the current pen colour and canvas size reach the material before
  // the stamp.
  UpdateDrawingSate(m_penMat.get(), rect);
  Target(m_rt);
  Stamp(rect, m_penCanvasTex.get(), m_penMat.get());
  Target(m_PMRt);
  // The plain white fill texture in an opaque mask colour over the whole
  // mask, under a blend that replaces: the mask becomes that colour.
  const auto mask = engine::ShaderRegistry::Find(kMaskStampShader);
  // The direct fill is used only when it matches what the stamp would produce. Another mask
  // shader, another fill texture, or a blend that lets old pixels through takes the MaskStamps
  // path instead.
  if (m_maskPen && mask && IsOwnMaskStampShader(*mask) && m_penCanvasTex == engine::Texture2D::whiteTexture() &&
      ReplacesUnderOpaque(*m_maskPen, *mask))
    FillSurface(m_drawParticle ? MaskC : DMaskC);
  else if (m_maskPen)
    MaskStamps({rect}, m_penCanvasTex.get(), m_maskPen.get(), m_drawParticle);
  EndCanvas();
}

}  // namespace SkeletonPainter
