/*
 * Builds the mesh of a UI image and decides whether a touch lands on it. OnPopulateMesh picks a
 * generator by image type and flags; the simple and sliced ones lay out rectangles, the third
 * copies the sprite's own triangles. Rectangles and texture ranges travel as (x min, y min, x max,
 * y max), so mirroring swaps texture coordinates and leaves positions alone. IsRaycastSprite runs
 * GenerateSpriteSprite's mapping backwards, so the two must change together.
 */
#include "toolkit/ui/AdvancedImage.h"

#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"

using engine::Vector2;
using engine::Vector3;
using engine::Vector4;
using engine::ui::VertexHelper;

namespace {

// Vertices on the crossings of the lines xs x ys (each with its texture
// coordinate) and two triangles per cell, wound as the image's quads are.
template <std::size_t NX, std::size_t NY>
void AddGrid(VertexHelper& vh, engine::Color32 color, const float (&xs)[NX], const float (&us)[NX],
             const float (&ys)[NY], const float (&vs)[NY]) {
  // Taken before the first AddVert, so the indices stay right when the helper already holds
  // vertices, as it does for later cells of a sliced image.
  const int s = vh.currentVertCount();
  for (std::size_t i = 0; i < NX; ++i)
    for (std::size_t j = 0; j < NY; ++j) vh.AddVert(Vector3(xs[i], ys[j], 0), color, Vector2(us[i], vs[j]));
  auto at = [s](std::size_t i, std::size_t j) { return s + static_cast<int>(i * NY + j); };
  for (std::size_t i = 0; i + 1 < NX; ++i)
    for (std::size_t j = 0; j + 1 < NY; ++j) {
      vh.AddTriangle(at(i, j), at(i, j + 1), at(i + 1, j + 1));
      vh.AddTriangle(at(i + 1, j + 1), at(i + 1, j), at(i, j));
    }
}

bool IsZero(const Vector4& v) { return v.x == 0.f && v.y == 0.f && v.z == 0.f && v.w == 0.f; }

}  // namespace

void AdvancedImage::set_visible(bool value) {
  if (m_Visible == value) return;
  m_Visible = value;
  UpdateVisible();
  if (m_Visible) SetVerticesDirty();
}

void AdvancedImage::UpdateVisible() {
  if (engine::ui::CanvasRenderer* cr = canvasRenderer()) cr->cull = !m_Visible;
}

void AdvancedImage::OnEnable() {
  Image::OnEnable();
  // Loading fills m_Visible through Describe without the setter, so the cull flag is brought into
  // line here.
  UpdateVisible();
}

void AdvancedImage::OnPopulateMesh(VertexHelper& vh) {
  vh.Clear();
  // The helper is already cleared, so a switched-off mesh draws nothing instead of keeping old
  // vertices.
  if (!m_EnabledPopulateMesh) return;
  if (!overrideSprite()) {
    Image::OnPopulateMesh(vh);
    return;
  }
  if (type_ == engine::ui::ImageType::Sliced) GenerateSlicedSprite(vh);
  else if (m_IsUseSpriteMesh) GenerateSpriteSprite(vh, preserveAspect_);
  else GenerateSimpleSprite(vh, preserveAspect_);  // tiled and filled images too
}

void AdvancedImage::GenerateSimpleSprite(VertexHelper& vh, bool keepAspect) {
  const Vector4 v = GetDrawingDimensions(keepAspect);
  const Vector4 uv = engine::sprite_data::OuterUV(overrideSprite().get());
  const engine::Color32 color = engine::ui::ToColor32(color_);
  vh.Clear();
  if (fillCenter_) {
    if (m_HorizontalMirror || m_VerticalMirror) AddMirror(vh, color, v, uv, m_HorizontalMirror, m_VerticalMirror);
    else AddQuad(vh, {v.x, v.y}, {v.z, v.w}, color, {uv.x, uv.y}, {uv.z, uv.w});
  } else if (!IsZero(m_FillBorders)) {
    AddBorders(vh, color, v, m_FillBorders, uv);
  }
}

void AdvancedImage::AddMirror(VertexHelper& vh, engine::Color32 color, Vector4 pos, Vector4 uv, bool horizontal,
                              bool vertical) {
  const float x0 = pos.x, y0 = pos.y, x1 = pos.z, y1 = pos.w;
  // The negated form drops NaN edges along with empty or inverted ones.
  if (!(x0 < x1) || !(y0 < y1)) return;
  const float xm = (x0 + x1) * 0.5f, ym = (y0 + y1) * 0.5f;
  // The unreflected part is the left (and top) one; the sides meet in the sprite's right (and bottom) edge.
  const float xs3[3] = {x0, xm, x1}, us3[3] = {uv.x, uv.z, uv.x};
  // With x from 0 to 100 and u from 0 to 1, u is 0, 1, 0 at x = 0, 50, 100. Going up, v runs top,
  // bottom, top, so the lower half is the reflected one.
  const float ys3[3] = {y0, ym, y1}, vs3[3] = {uv.w, uv.y, uv.w};
  const float xs2[2] = {x0, x1}, us2[2] = {uv.x, uv.z};
  const float ys2[2] = {y0, y1}, vs2[2] = {uv.y, uv.w};
  if (horizontal && vertical) AddGrid(vh, color, xs3, us3, ys3, vs3);
  else if (horizontal) AddGrid(vh, color, xs3, us3, ys2, vs2);
  else if (vertical) AddGrid(vh, color, xs2, us2, ys3, vs3);
  else AddQuad(vh, {x0, y0}, {x1, y1}, color, {uv.x, uv.y}, {uv.z, uv.w});
}

void AdvancedImage::AddBorders(VertexHelper& vh, engine::Color32 color, Vector4 pos, Vector4 borders, Vector4 uv) {
  const float w = pos.z - pos.x, h = pos.w - pos.y;
  const float du = uv.z - uv.x, dv = uv.w - uv.y;
  // The inner rectangle left free; inUv is its match in the texture. With pos 200 wide from x = 0
  // and borders.x = 0.1, in.x is 20 and the left band shows the first tenth of the u range.
  const Vector4 in(pos.x + w * borders.x, pos.y + h * borders.y, pos.z - w * borders.z, pos.w - h * borders.w);
  const Vector4 inUv(uv.x + du * borders.x, uv.y + dv * borders.y, uv.z - du * borders.z, uv.w - dv * borders.w);
  if (borders.y > 0.f) AddQuad(vh, {pos.x, pos.y}, {pos.z, in.y}, color, {uv.x, uv.y}, {uv.z, inUv.y});
  if (borders.w > 0.f) AddQuad(vh, {pos.x, in.w}, {pos.z, pos.w}, color, {uv.x, inUv.w}, {uv.z, uv.w});
  // The side bands stop at in.y and in.w because the bottom and top bands cover the corners; an
  // overlap would blend a translucent colour twice.
  if (borders.x > 0.f) AddQuad(vh, {pos.x, in.y}, {in.x, in.w}, color, {uv.x, inUv.y}, {inUv.x, inUv.w});
  if (borders.z > 0.f) AddQuad(vh, {in.z, in.y}, {pos.z, in.w}, color, {inUv.z, inUv.y}, {uv.z, inUv.w});
}

void AdvancedImage::GenerateSpriteSprite(VertexHelper& vh, bool keepAspect) {
  auto sprite = overrideSprite();
  const Vector4 d = GetDrawingDimensions(keepAspect);
  const engine::Bounds bounds = sprite->bounds();
  const Vector3 c = bounds.center, size = bounds.size();
  vh.Clear();
  if (!(size.x > 0.f) || !(size.y > 0.f)) return;
  // Drawn size per sprite unit: a sprite 2 units wide drawn 100 wide gives k.x = 50, so a vertex
  // 0.5 right of the bounds' centre lands at x = 25.
  const Vector2 k((d.z - d.x) / size.x, (d.w - d.y) / size.y);
  const engine::Color32 color = engine::ui::ToColor32(color_);
  const auto& vertices = sprite->vertices();
  const auto& uvs = sprite->uv();
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const Vector2 v = vertices[i];
    vh.AddVert(Vector3((v.x - c.x) * k.x, (v.y - c.y) * k.y, 0), color, i < uvs.size() ? uvs[i] : Vector2::zero);
  }
  const auto& t = sprite->triangles();
  for (std::size_t i = 0; i + 2 < t.size(); i += 3) vh.AddTriangle(t[i], t[i + 1], t[i + 2]);
}

void AdvancedImage::GenerateSlicedSprite(VertexHelper& vh) {
  if (!hasBorder()) {
    GenerateSimpleSprite(vh, false);
    return;
  }
  auto sprite = overrideSprite();
  const Vector4 outer = engine::sprite_data::OuterUV(sprite.get()), inner = engine::sprite_data::InnerUV(sprite.get());
  const float ppu = pixelsPerUnit();
  const engine::Rect rect = GetPixelAdjustedRect();
  Vector4 border = GetAdjustedBorders(sprite->border() / ppu, rect);
  const Vector4 padding = engine::sprite_data::Padding(sprite.get()) / ppu;
  // A reflected edge must be as wide as the one it repeats: with a left border of 12 and a right
  // one of 4, both become 12. This has to come before xs and ys are worked out from border.
  if (m_HorizontalMirror) border.z = border.x;
  if (m_VerticalMirror) border.y = border.w;
  const float xs[4] = {rect.x + padding.x, rect.x + border.x, rect.x + rect.width - border.z,
                       rect.x + rect.width - padding.z};
  const float ys[4] = {rect.y + padding.y, rect.y + border.y, rect.y + rect.height - border.w,
                       rect.y + rect.height - padding.w};
  const float us[4] = {outer.x, inner.x, inner.z, outer.z};
  const float vs[4] = {outer.y, inner.y, inner.w, outer.w};
  const engine::Color32 color = engine::ui::ToColor32(color_);
  vh.Clear();
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const Vector4 pos(xs[i], ys[j], xs[i + 1], ys[j + 1]);
      // The fractions in m_FillBorders are measured on the centre cell here, not on the whole
      // rectangle.
      if (!fillCenter_ && i == 1 && j == 1) {
        if (!IsZero(m_FillBorders)) AddBorders(vh, color, pos, m_FillBorders, Vector4(us[1], vs[1], us[2], vs[2]));
        continue;
      }
      Vector4 uv(us[i], vs[j], us[i + 1], vs[j + 1]);
      // The right column shows the left one reflected, the bottom row the top one.
      const bool mirrorColumn = m_HorizontalMirror && i == 2, mirrorRow = m_VerticalMirror && j == 0;
      // The reversed range starts at us[1], where the reflected middle column ends, so the seam is
      // continuous, and it closes with the left edge's us[0].
      if (mirrorColumn) {
        uv.x = us[1];
        uv.z = us[0];
      }
      if (mirrorRow) {
        uv.y = vs[3];
        uv.w = vs[2];
      }
      // A cell is halved only in a direction where it is the middle one; the outer cells had their
      // coordinates swapped above.
      AddMirror(vh, color, pos, uv, m_HorizontalMirror && i == 1, m_VerticalMirror && j == 1);
    }
  }
}

void AdvancedImage::SetNativeSize() {
  auto sprite = overrideSprite();
  engine::ui::RectTransform* rt = rectTransform();
  const bool plain = type_ == engine::ui::ImageType::Simple || type_ == engine::ui::ImageType::Sliced;
  if (!sprite || !rt || !plain || !(m_HorizontalMirror || m_VerticalMirror)) {
    Image::SetNativeSize();
    return;
  }
  const float ppu = pixelsPerUnit();
  const float w = sprite->rect().width / ppu, h = sprite->rect().height / ppu;
  // With both anchors at one point, sizeDelta is the size itself. A 64 by 32 sprite at ppu 1 with
  // m_HorizontalMirror becomes 128 by 32.
  rt->set_anchorMax(rt->anchorMin());
  rt->set_sizeDelta(Vector2(m_HorizontalMirror ? 2.f * w : w, m_VerticalMirror ? 2.f * h : h));
  SetAllDirty();
}

// The sprite's mesh takes precedence over hitArea, and hitArea over the plain rectangle. With none
// of the three options set, the base image decides.
bool AdvancedImage::IsRaycastLocationValid(Vector2 screenPoint, const engine::Camera* eventCamera) {
  const bool scaled = !(hitScale.x == 1.f && hitScale.y == 1.f);
  if (!useSpriteHitArea && !hitArea && !scaled) return Image::IsRaycastLocationValid(screenPoint, eventCamera);
  Vector2 p = screenPoint;
  if (eventCamera) {
    const Vector3 world = eventCamera->ScreenToWorldPoint(Vector3(screenPoint.x, screenPoint.y, 0));
    p = Vector2(world.x, world.y);
  }
  // The point is moved instead of the shape: with hitScale 2, a touch 30 units from the object's
  // position is tested as if 15 away, which doubles the reach.
  if (scaled) {
    const Vector3 o3 = transform()->position();
    const Vector2 o(o3.x, o3.y);
    p = o + Vector2((p.x - o.x) / hitScale.x, (p.y - o.y) / hitScale.y);
  }
  const Vector3 local3 = transform()->InverseTransformPoint(Vector3(p.x, p.y, 0));
  const Vector2 local(local3.x, local3.y);
  if (useSpriteHitArea) return IsRaycastSprite(local);
  if (hitArea) return hitArea->OverlapPoint(p);
  engine::ui::RectTransform* rt = rectTransform();
  return rt && rt->rect().Contains(local);
}

bool AdvancedImage::IsRaycastSprite(Vector2 localPoint) const {
  auto sprite = overrideSprite();
  if (!sprite) return false;
  const Vector4 d = GetDrawingDimensions(preserveAspect_);
  const engine::Bounds bounds = sprite->bounds();
  const Vector3 c = bounds.center, size = bounds.size();
  if (!(size.x > 0.f) || !(size.y > 0.f) || !(d.z > d.x) || !(d.w > d.y)) return false;
  const Vector2 k((d.z - d.x) / size.x, (d.w - d.y) / size.y);
  // Divides by k and adds the centre back: with k.x = 50 and a centre of 0, a local x of 25
  // becomes 0.5 in sprite units.
  const Vector2 q(localPoint.x / k.x + c.x, localPoint.y / k.y + c.y);
  const auto& v = sprite->vertices();
  const auto& t = sprite->triangles();
  for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
    if (t[i] >= v.size() || t[i + 1] >= v.size() || t[i + 2] >= v.size()) continue;
    if (PointinTriangle(v[t[i]], v[t[i + 1]], v[t[i + 2]], q)) return true;
  }
  return false;
}

// Solves p = a + u * (c - a) + v * (b - a) with dot products. For a (0, 0), b (0, 2), c (2, 0) and
// p (0.5, 0.5), inv is 1/16 and u = v = 0.25; the sum 0.5 is within 1, so p is inside.
bool AdvancedImage::PointinTriangle(Vector2 a, Vector2 b, Vector2 c, Vector2 p) {
  const Vector2 e0 = c - a, e1 = b - a, e2 = p - a;
  const float d00 = Vector2::Dot(e0, e0), d01 = Vector2::Dot(e0, e1), d02 = Vector2::Dot(e0, e2);
  const float d11 = Vector2::Dot(e1, e1), d12 = Vector2::Dot(e1, e2);
  const float inv = 1.f / (d00 * d11 - d01 * d01);
  const float u = (d11 * d02 - d01 * d12) * inv;
  // A zero denominator makes inv infinite and u infinite or NaN; the negated test rejects both.
  if (!(u >= 0.f && u <= 1.f)) return false;
  const float v = (d00 * d12 - d01 * d02) * inv;
  if (!(v >= 0.f && v <= 1.f)) return false;
  return u + v <= 1.f;
}
