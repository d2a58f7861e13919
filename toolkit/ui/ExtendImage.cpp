/*
 * Draws a sprite or texture smaller than its rectangle by letting the base class fill the mesh and
 * then scaling the vertices, while SetNativeSize enlarges the rectangle by the same margin.
 */
#include "toolkit/ui/ExtendImage.h"

#include "engine/ui/RectTransform.h"

using engine::Vector2;

void ShrinkMeshByMargin(engine::ui::VertexHelper& vh, const engine::Rect& r, Vector2 extend) {
  if (!(r.width > 0.f) || !(r.height > 0.f) || r.width < extend.x || r.height < extend.y) return;
  // Positions are relative to the pivot, so scaling them shrinks towards it. A width of 100 with
  // extend.x = 20 gives kx = 0.8: a centred pivot leaves 10 free on each side, a pivot on the left
  // edge leaves 20 on the right.
  const float kx = (r.width - extend.x) / r.width, ky = (r.height - extend.y) / r.height;
  for (engine::ui::UIVertex& v : vh.vertices()) {
    v.position.x *= kx;
    v.position.y *= ky;
  }
}

namespace {

// The rectangle takes the natural size plus the margin, its anchors closed.
void SizeToNatural(engine::ui::Graphic& g, Vector2 natural, Vector2 extend) {
  engine::ui::RectTransform* rt = g.rectTransform();
  if (!rt) return;
  rt->set_anchorMax(rt->anchorMin());
  // The margin added here is what the shrinking takes off again: 64 + 16 = 80, and 80 * (80 - 16)
  // / 80 = 64.
  rt->set_sizeDelta(natural + extend);
  g.SetAllDirty();
}

}  // namespace

void ExtendImage::set_extend(Vector2 value) {
  if (value == m_Extend) return;
  m_Extend = value;
  SetVerticesDirty();
}

void ExtendImage::OnPopulateMesh(engine::ui::VertexHelper& vh) {
  Image::OnPopulateMesh(vh);
  ShrinkMeshByMargin(vh, GetPixelAdjustedRect(), m_Extend);
}

void ExtendImage::SetNativeSize() {
  auto sprite = overrideSprite();
  if (!sprite) return;
  const float ppu = pixelsPerUnit();
  SizeToNatural(*this, Vector2(sprite->rect().width / ppu, sprite->rect().height / ppu), m_Extend);
}

void ExtendRawImage::set_extend(Vector2 value) {
  if (value == m_Extend) return;
  m_Extend = value;
  SetVerticesDirty();
}

void ExtendRawImage::OnPopulateMesh(engine::ui::VertexHelper& vh) {
  RawImage::OnPopulateMesh(vh);
  ShrinkMeshByMargin(vh, GetPixelAdjustedRect(), m_Extend);
}

void ExtendRawImage::SetNativeSize() {
  if (!texture_) return;
  SizeToNatural(*this, Vector2(static_cast<float>(texture_->width()), static_cast<float>(texture_->height())),
                m_Extend);
}
