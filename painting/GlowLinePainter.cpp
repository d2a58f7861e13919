/*
 * Lays coloured halos and white cores on the canvas. Taps go through GlowTap, which draws one halo
 * and core and starts the cache afresh; moves go from Drawing to the base class's Move, and
 * LerpDraw lays a move's halos before the cores. m_listLightCache carries core rectangles from one
 * move to the next. SetCurType has to run first, since it makes the white material the cores use.
 */
#include "painting/GlowLinePainter.h"

#include <algorithm>

#include "painting/PainterShaders.h"

namespace SkeletonPainter {

using engine::Rect;
using engine::Texture;
using engine::Vector2;
using engine::Vector3;

void GlowLinePainter::SetCurType() {
  SetShader(ShaderNamed(kDrawLineShader));
  if (!m_penColors.empty()) m_penColor = m_penColors.front();
  TexturePainter::SetCurType();
  // A copy, so that white for the cores leaves the halo pen's colour alone; the base set-up must
  // have filled m_penMat by now.
  m_matLight = std::make_shared<engine::Material>(*m_penMat);
  m_matLight->set_color(engine::Color::white);
}

void GlowLinePainter::UpdateDrawingSate(engine::Material* mat, const Rect& /*rect*/) {
  GlidePenColor(m_colorfulIndex, m_colorfulTime);
  mat->set_color(m_penColor);
}

void GlowLinePainter::set_PenColors(std::vector<engine::Color> value) {
  TexturePainter::set_PenColors(std::move(value));
  // An index into the old palette could lie past the end of a shorter new one.
  m_colorfulIndex = 0;
  m_colorfulTime = 0.f;
}

bool GlowLinePainter::GlowBrushes(Texture*& core, Texture*& halo) {
  if (m_penTexs.size() < 2) {
    WarnOnce("glow brushes", "GlowLinePainter: needs a core and a halo brush texture; nothing is drawn");
    return false;
  }
  // Either texture missing gives false, and core is left null when the halo is the missing one.
  halo = PenTex(MLightTexIndex);
  core = halo ? PenTex(MPenTexIndex) : nullptr;
  return core && halo;
}

void GlowLinePainter::DrawGlow(const Rect& rect, Texture* penTex, engine::Material* mat) {
  const Vector2 c = rect.center();
  const float w = rect.width * kHaloScale, h = rect.height * kHaloScale;
  Stamp(Rect(c.x - w / 2, c.y - h / 2, w, h), penTex, mat);
}

// Of 15 stamps, indices 4 to 13 are kept. One list comes in per call, so dropping one is enough to
// hold the cache at six.
void GlowLinePainter::AddCache(const std::vector<Rect>& list) {
  // A long move keeps the ten stamps before its newest one.
  if (list.size() > static_cast<std::size_t>(MaxRectNumOfFrame))
    m_listLightCache.emplace_back(list.end() - (MaxRectNumOfFrame + 1), list.end() - 1);
  else
    m_listLightCache.push_back(list);
  if (m_listLightCache.size() > static_cast<std::size_t>(MaxFrameNumOfCache))
    m_listLightCache.erase(m_listLightCache.begin());
}

void GlowLinePainter::GlowTap(const Vector3& screenPos, engine::Camera* camera, int* tapIndex) {
  Texture *core = nullptr, *halo = nullptr;
  if (!GlowBrushes(core, halo) || !Ready()) return;
  Vector3 p;
  Vector2 uv;
  if (!ScreenToCanvas(screenPos, camera, p, uv) || !m_uv.Contains(uv)) return;
  const Rect rect = StampRect({p.x, p.y}, *core);
  if (!Intersect(rect, CanvasRect())) return;
  // Taken after the checks above, so a tap that misses the canvas uses up no colour.
  if (tapIndex) NextPaletteColor(*tapIndex);
  BeginCanvas();
  Target(m_rt);
  UpdateDrawingSate(m_penMat.get(), rect);
  DrawGlow(rect, halo, m_penMat.get());
  Stamp(rect, core, m_matLight.get());
  Target(m_PMRt);
  MaskStamps({rect}, core, m_penMat.get(), m_drawParticle);
  EndCanvas();
  // Cores of the line before are forgotten; the tap's own core is cached, to be drawn again over
  // the next move's halos.
  m_listLightCache.clear();
  AddCache({rect});
}

void GlowLinePainter::ClickDraw(const Vector3& screenPos, engine::Camera* camera) {
  GlowTap(screenPos, camera, nullptr);
}

void GlowLinePainter::Drawing(const Vector3& screenPos, engine::Camera* camera, bool drawOutside) {
  Texture *core = nullptr, *halo = nullptr;
  if (!GlowBrushes(core, halo)) return;
  Move(screenPos, camera, drawOutside, core, m_penMat.get());
}

void GlowLinePainter::LerpDraw(Texture* penTex, const Vector3& current, const Vector3& prev, bool drawOutside,
                               engine::Material* mat) {
  Texture *core = nullptr, *halo = nullptr;
  if (!GlowBrushes(core, halo)) return;
  const float w = m_brushScale * static_cast<float>(penTex->width());
  const float h = m_brushScale * static_cast<float>(penTex->height());
  const Rect canvas = CanvasRect();
  std::vector<Rect> list;
  // Stamps lie a share of the shorter side apart: a 40 x 20 brush at scale 0.5 and damp 0.5 steps
  // by 5.
  const int n = StampWalk(prev, current, Distance(prev, current), std::min(w, h) * m_drawLerpDamp, [&](const Vector2& c) {
    const Rect rect{c.x - w / 2, c.y - h / 2, w, h};
    if (drawOutside || Intersect(rect, canvas)) {
      UpdateDrawingSate(mat, rect);
      DrawGlow(rect, halo, mat);
      rects.push_back(rect);
      list.push_back(rect);
    }
    return true;
  });
  // No steps, no cache entry. A walk whose stamps all miss the canvas still adds an empty list and
  // so can push out an older move.
  if (n == 0) return;
  // Cores over all halos: the cached moves first, then this one.
  for (const auto& cached : m_listLightCache)
    for (const Rect& r : cached) Stamp(r, penTex, m_matLight.get());
  for (const Rect& r : list) Stamp(r, penTex, m_matLight.get());
  AddCache(list);
}

void SimpleColorGlowLinePainter::ClickDraw(const Vector3& screenPos, engine::Camera* camera) {
  GlowTap(screenPos, camera, &m_tapIndex);
}

void SimpleColorGlowLinePainter::set_PenColors(std::vector<engine::Color> value) {
  GlowLinePainter::set_PenColors(std::move(value));
  m_tapIndex = 0;
}

}  // namespace SkeletonPainter
