/*
 * Builds the meshes for sprite and raw texture images and tests sprite alpha under the pointer.
 * Setters mark the graphic dirty only on a real change; OnPopulateMesh later picks a generator by
 * type. The generators share one convention: a Vector4 holds left, bottom, right, top, for
 * positions, uvs and borders alike. Sprite pixels become local units by dividing by
 * pixelsPerUnit(). Radial fills go through Fan, everything else through AddQuad.
 */
#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

namespace {

constexpr float kPi = 3.14159265358979f;

// Maps a point of the position rectangle onto the uv rectangle.
Vector2 UvAt(Vector2 p, const Vector4& pos, const Vector4& uv) {
  // Linear on each axis and not clamped. With x from 0 to 200 and u from 0.2 to 0.6, x = 50 gives
  // 0.2 + 0.4 * 0.25 = 0.3. A rectangle without extent maps to the low uv instead of dividing by
  // zero.
  float tx = pos.z != pos.x ? (p.x - pos.x) / (pos.z - pos.x) : 0.f;
  float ty = pos.w != pos.y ? (p.y - pos.y) / (pos.w - pos.y) : 0.f;
  return {uv.x + (uv.z - uv.x) * tx, uv.y + (uv.w - uv.y) * ty};
}

// Where a ray from c at angle a (radians) leaves the rectangle.
Vector2 RayExit(Vector2 c, float a, const Vector4& r) {
  float dx = std::cos(a), dy = std::sin(a);
  // Takes the nearest of the edges the ray heads for. Near-zero components are skipped: straight
  // up from the bottom-left corner, rounding can leave a tiny negative cosine, and the left edge,
  // at distance 0, would then collapse the point onto the corner.
  float t = 1e30f;
  if (dx > 1e-6f) t = std::min(t, (r.z - c.x) / dx);
  if (dx < -1e-6f) t = std::min(t, (r.x - c.x) / dx);
  if (dy > 1e-6f) t = std::min(t, (r.w - c.y) / dy);
  if (dy < -1e-6f) t = std::min(t, (r.y - c.y) / dy);
  if (t > 1e29f) t = 0.f;
  return {c.x + dx * t, c.y + dy * t};
}

// A fan from c over the part of the rectangle swept from start by sweep (degrees, negative clockwise).
void Fan(VertexHelper& vh, Vector2 c, float startDeg, float sweepDeg, const Vector4& pos, const Vector4& uv,
         Color32 color) {
  // A sweep this small has no visible area.
  if (std::fabs(sweepDeg) < 1e-4f) return;
  std::vector<std::pair<float, Vector2>> pts;  // (progress in degrees, point)
  float sign = sweepDeg < 0 ? -1.f : 1.f;
  float span = std::fabs(sweepDeg);
  pts.push_back({0.f, RayExit(c, startDeg * kPi / 180.f, pos)});
  Vector2 corners[4] = {{pos.x, pos.y}, {pos.x, pos.w}, {pos.z, pos.w}, {pos.z, pos.y}};
  for (Vector2 k : corners) {
    Vector2 d = k - c;
    // A quarter fill is centred on a corner, which has no direction from itself.
    if (d.sqrMagnitude() < 1e-8f) continue;
    float ang = std::atan2(d.y, d.x) * 180.f / kPi;
    // Degrees from the start in the direction of the sweep. Clockwise from 90, a corner at 45
    // gives (45 - 90) * -1 + 720 = 765, so 45. The 720 keeps the argument of fmod positive for the
    // angles used here.
    float rel = std::fmod((ang - startDeg) * sign + 720.f, 360.f);
    // Corners at either end are left out, since the two ray exits already supply those points and
    // a repeat would add an empty triangle.
    if (rel > 1e-3f && rel < span - 1e-3f) pts.push_back({rel, k});
  }
  pts.push_back({span, RayExit(c, (startDeg + sweepDeg) * kPi / 180.f, pos)});
  // Corners were visited in a fixed order, but neighbouring fan triangles need points in sweep
  // order.
  std::sort(pts.begin(), pts.end(), [](auto& a, auto& b) { return a.first < b.first; });
  int centre = vh.currentVertCount();
  vh.AddVert(Vector3(c.x, c.y, 0), color, UvAt(c, pos, uv));
  for (auto& [rel, p] : pts) vh.AddVert(Vector3(p.x, p.y, 0), color, UvAt(p, pos, uv));
  // Each neighbouring pair forms a triangle with the centre. On a square, a quarter fill of 0.75
  // sweeps 67.5 degrees: points at 0, 45 and 67.5 make two triangles.
  for (std::size_t i = 0; i + 1 < pts.size(); ++i)
    vh.AddTriangle(centre, centre + 1 + static_cast<int>(i), centre + 2 + static_cast<int>(i));
}

}  // namespace

// ---------------------------------------------------------------- properties

void Image::set_sprite(std::shared_ptr<Sprite> s) {
  // Compares pointers, so changing the contents of the same sprite doesn't mark anything dirty. A
  // new sprite dirties the layout as well as the mesh.
  if (s == sprite_) return;
  sprite_ = std::move(s);
  SetAllDirty();
}
void Image::set_overrideSprite(std::shared_ptr<Sprite> s) {
  if (s == overrideSprite_) return;
  overrideSprite_ = std::move(s);
  SetAllDirty();
}
void Image::set_type(ImageType t) {
  if (t != type_) type_ = t, SetVerticesDirty();
}
void Image::set_preserveAspect(bool v) {
  if (v != preserveAspect_) preserveAspect_ = v, SetVerticesDirty();
}
void Image::set_fillCenter(bool v) {
  if (v != fillCenter_) fillCenter_ = v, SetVerticesDirty();
}
void Image::set_fillMethod(FillMethod m) {
  // An origin number means a different edge or corner for each method, so it is reset. Set the
  // method before the origin, or the origin is lost.
  if (m != fillMethod_) fillMethod_ = m, fillOrigin_ = 0, SetVerticesDirty();
}
void Image::set_fillAmount(float v) {
  // Replacing NaN also keeps the comparison below meaningful, as NaN would differ from itself on
  // each call.
  v = std::isfinite(v) ? Mathf::Clamp01(v) : 0.f;
  if (v != fillAmount_) fillAmount_ = v, SetVerticesDirty();
}
void Image::set_fillClockwise(bool v) {
  if (v != fillClockwise_) fillClockwise_ = v, SetVerticesDirty();
}
void Image::set_fillOrigin(int v) {
  // Stored as given; GenerateFilled wraps it for radial methods, while linear ones test only for
  // 1.
  if (v != fillOrigin_) fillOrigin_ = v, SetVerticesDirty();
}
void Image::set_pixelsPerUnitMultiplier(float v) {
  // The floor keeps the multiplier from making pixelsPerUnit() zero, which other methods divide
  // by.
  v = std::isfinite(v) ? std::max(0.01f, v) : 1.f;
  if (v != pixelsPerUnitMultiplier_) pixelsPerUnitMultiplier_ = v, SetVerticesDirty();
}

bool Image::hasBorder() const {
  auto s = overrideSprite();
  if (!s) return false;
  Vector4 b = s->border();
  return b.x + b.y + b.z + b.w > 0.f;
}

// Sprite pixels per local unit. A sprite at 200 on a canvas with reference 100 and multiplier 1
// gives 2, so a 64-pixel border is 32 units wide. Without a canvas, or with a reference that isn't
// positive, 100 is used.
float Image::pixelsPerUnit() const {
  auto s = overrideSprite();
  float spritePpu = s ? s->pixelsPerUnit() : 100.f;
  Canvas* c = canvas();
  float ref = c ? c->referencePixelsPerUnit : 100.f;
  if (!(ref > 0.f)) ref = 100.f;
  return spritePpu / ref * pixelsPerUnitMultiplier_;
}

const Texture* Image::mainTexture() const {
  auto s = overrideSprite();
  return s ? s->texture().get() : nullptr;
}

void Image::SetNativeSize() {
  auto s = overrideSprite();
  RectTransform* rt = rectTransform();
  if (!s || !rt) return;
  // At 2 pixels per unit, a 128 by 64 sprite sets a size of 64 by 32.
  float ppu = pixelsPerUnit();
  rt->set_anchorMax(rt->anchorMin());
  rt->set_sizeDelta(Vector2(s->rect().width / ppu, s->rect().height / ppu));
  SetAllDirty();
}

// ---------------------------------------------------------------- geometry helpers

Rect Image::PreserveAspect(Rect r, Vector2 size, Vector2 pivot) {
  // Shrinks one side and never enlarges the rectangle; the pivot decides where the freed space
  // goes. A square sprite in a 200 by 100 rectangle becomes 100 wide, and pivot 0.5 moves x by 50.
  // Empty sizes return the rectangle unchanged, avoiding a division by zero.
  if (!(size.x > 0.f) || !(size.y > 0.f) || !(r.width > 0.f) || !(r.height > 0.f)) return r;
  float spriteRatio = size.x / size.y, rectRatio = r.width / r.height;
  if (spriteRatio > rectRatio) {
    float old = r.height;
    r.height = r.width * (1.f / spriteRatio);
    r.y += (old - r.height) * pivot.y;
  } else {
    float old = r.width;
    r.width = r.height * spriteRatio;
    r.x += (old - r.width) * pivot.x;
  }
  return r;
}

// Returns edges, not a size: left, bottom, right, top. Callers check that right exceeds left and
// top exceeds bottom before drawing.
Vector4 Image::GetDrawingDimensions(bool keepAspect) const {
  Rect r = GetPixelAdjustedRect();
  auto s = overrideSprite();
  if (keepAspect && s) {
    RectTransform* rt = rectTransform();
    r = PreserveAspect(r, s->rect().size(), rt ? rt->pivot() : Vector2(0.5f, 0.5f));
  }
  // No padding: sprites here are never trimmed.
  return {r.xMin(), r.yMin(), r.xMax(), r.yMax()};
}

// Scales opposite borders together when they don't fit, so they meet instead of overlapping.
// Borders 30 and 10 in a width of 20 are halved to 15 and 5. Each axis is handled separately.
Vector4 Image::GetAdjustedBorders(Vector4 border, const Rect& rect) {
  float size[2] = {rect.width, rect.height};
  float* lo[2] = {&border.x, &border.y};
  float* hi[2] = {&border.z, &border.w};
  for (int axis = 0; axis < 2; ++axis) {
    float sum = *lo[axis] + *hi[axis];
    if (size[axis] < sum && sum != 0.f) {
      float k = std::max(0.f, size[axis]) / sum;
      *lo[axis] *= k;
      *hi[axis] *= k;
    }
  }
  return border;
}

// Takes the bottom-left corner a and top-right corner b with their uvs, and appends to what the
// helper already holds.
void Image::AddQuad(VertexHelper& vh, Vector2 a, Vector2 b, Color32 color, Vector2 uvA, Vector2 uvB) {
  int s = vh.currentVertCount();
  vh.AddVert(Vector3(a.x, a.y, 0), color, Vector2(uvA.x, uvA.y));
  vh.AddVert(Vector3(a.x, b.y, 0), color, Vector2(uvA.x, uvB.y));
  vh.AddVert(Vector3(b.x, b.y, 0), color, Vector2(uvB.x, uvB.y));
  vh.AddVert(Vector3(b.x, a.y, 0), color, Vector2(uvB.x, uvA.y));
  vh.AddTriangle(s, s + 1, s + 2);
  vh.AddTriangle(s + 2, s + 3, s);
}

// ---------------------------------------------------------------- meshes

void Image::OnPopulateMesh(VertexHelper& vh) {
  // Without a sprite the image is a plain coloured rectangle, whatever its type. The generators
  // rely on this check and use the sprite without testing it.
  vh.Clear();
  if (!overrideSprite()) {
    Graphic::OnPopulateMesh(vh);
    return;
  }
  switch (type_) {
    case ImageType::Simple: GenerateSimple(vh, preserveAspect_); break;
    case ImageType::Sliced: GenerateSliced(vh); break;
    case ImageType::Tiled: GenerateTiled(vh); break;
    case ImageType::Filled: GenerateFilled(vh); break;
  }
}

void Image::GenerateSimple(VertexHelper& vh, bool keepAspect) {
  Vector4 v = GetDrawingDimensions(keepAspect);
  if (!(v.z > v.x) || !(v.w > v.y)) return;
  Vector4 uv = sprite_data::OuterUV(overrideSprite().get());
  AddQuad(vh, {v.x, v.y}, {v.z, v.w}, ToColor32(color_), {uv.x, uv.y}, {uv.z, uv.w});
}

void Image::GenerateSliced(VertexHelper& vh) {
  // Without borders the nine cells would reduce to one, so a single quad is drawn.
  if (!hasBorder()) {
    GenerateSimple(vh, false);
    return;
  }
  auto s = overrideSprite();
  Vector4 outer = sprite_data::OuterUV(s.get()), inner = sprite_data::InnerUV(s.get());
  Rect rect = GetPixelAdjustedRect();
  if (!(rect.width > 0.f) || !(rect.height > 0.f)) return;
  float ppu = pixelsPerUnit();
  Vector4 border = GetAdjustedBorders(s->border() / ppu, rect);
  // Four cuts per axis bound three strips. A rectangle from 0 to 100 with borders of 20 is cut at
  // 0, 20, 80 and 100; the matching uv cuts keep corners at border size while the middle
  // stretches.
  float xs[4] = {rect.xMin(), rect.xMin() + border.x, rect.xMax() - border.z, rect.xMax()};
  float ys[4] = {rect.yMin(), rect.yMin() + border.y, rect.yMax() - border.w, rect.yMax()};
  float us[4] = {outer.x, inner.x, inner.z, outer.z};
  float vs[4] = {outer.y, inner.y, inner.w, outer.w};
  Color32 c = ToColor32(color_);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // Cell 1, 1 is the centre, the only one without a border side.
      if (!fillCenter_ && i == 1 && j == 1) continue;
      // A missing border, or borders that use up the whole side, leave strips of no width, which
      // are skipped.
      if (!(xs[i + 1] > xs[i]) || !(ys[j + 1] > ys[j])) continue;
      AddQuad(vh, {xs[i], ys[j]}, {xs[i + 1], ys[j + 1]}, c, {us[i], vs[j]}, {us[i + 1], vs[j + 1]});
    }
  }
}

void Image::GenerateTiled(VertexHelper& vh) {
  auto s = overrideSprite();
  Vector4 outer = sprite_data::OuterUV(s.get()), inner = sprite_data::InnerUV(s.get());
  Rect rect = GetPixelAdjustedRect();
  if (!(rect.width > 0.f) || !(rect.height > 0.f)) return;
  float ppu = pixelsPerUnit();
  Vector4 border = GetAdjustedBorders(s->border() / ppu, rect);
  // The tile is the sprite's middle part at its natural size. It uses the original borders, not
  // the adjusted ones, so a small rectangle doesn't change the scale of the pattern.
  float tileW = (s->rect().width - s->border().x - s->border().z) / ppu;
  float tileH = (s->rect().height - s->border().y - s->border().w) / ppu;
  Color32 c = ToColor32(color_);
  float x0 = rect.xMin() + border.x, x1 = rect.xMax() - border.z;
  float y0 = rect.yMin() + border.y, y1 = rect.yMax() - border.w;
  // Each run of tiles along an axis: the last one cut short, its uv with it.
  auto tiles = [](float from, float to, float size, float uvFrom, float uvTo, auto&& emit) {
    if (!(to > from)) return;
    // A sprite whose borders cover its whole side has no middle to repeat, and stepping by zero
    // would never end.
    if (!(size > 0.f)) {
      emit(from, to, uvFrom, uvTo);
      return;
    }
    // Far too many tiles would only cost time: one stretched tile instead.
    if ((to - from) / size > 4096.f) {
      emit(from, to, uvFrom, uvTo);
      return;
    }
    // The small tolerance avoids a sliver of a tile when rounding leaves p just short of the end.
    for (float p = from; p < to - 1e-4f; p += size) {
      float q = std::min(p + size, to);
      // A length of 100 with tiles of 40 gives 0 to 40, 40 to 80 and 80 to 100; the last tile is
      // half as long and gets half the uv range, so it is cut, not squeezed.
      emit(p, q, uvFrom, uvFrom + (uvTo - uvFrom) * (q - p) / size);
    }
  };
  const bool centre = fillCenter_;
  // Centre.
  if (centre)
    tiles(y0, y1, tileH, inner.y, inner.w, [&](float ya, float yb, float va, float vb) {
      // Runs the columns again for each row, so the uv is cut on both axes at the top-right tile.
      tiles(x0, x1, tileW, inner.x, inner.z, [&](float xa, float xb, float ua, float ub) {
        AddQuad(vh, {xa, ya}, {xb, yb}, c, {ua, va}, {ub, vb});
      });
    });
  if (!hasBorder()) return;
  // Edges repeat along their length; corners stay as they are.
  tiles(x0, x1, tileW, inner.x, inner.z, [&](float xa, float xb, float ua, float ub) {
    // Uses the same column run as the centre, so the edge tiles line up with those next to them.
    // Only the uv along the edge is cut; across it the whole border is shown.
    if (border.y > 0) AddQuad(vh, {xa, rect.yMin()}, {xb, y0}, c, {ua, outer.y}, {ub, inner.y});
    if (border.w > 0) AddQuad(vh, {xa, y1}, {xb, rect.yMax()}, c, {ua, inner.w}, {ub, outer.w});
  });
  tiles(y0, y1, tileH, inner.y, inner.w, [&](float ya, float yb, float va, float vb) {
    if (border.x > 0) AddQuad(vh, {rect.xMin(), ya}, {x0, yb}, c, {outer.x, va}, {inner.x, vb});
    if (border.z > 0) AddQuad(vh, {x1, ya}, {rect.xMax(), yb}, c, {inner.z, va}, {outer.z, vb});
  });
  // Each corner is drawn once and needs a border on both of its sides.
  if (border.x > 0 && border.y > 0) AddQuad(vh, {rect.xMin(), rect.yMin()}, {x0, y0}, c, {outer.x, outer.y}, {inner.x, inner.y});
  if (border.z > 0 && border.y > 0) AddQuad(vh, {x1, rect.yMin()}, {rect.xMax(), y0}, c, {inner.z, outer.y}, {outer.z, inner.y});
  if (border.x > 0 && border.w > 0) AddQuad(vh, {rect.xMin(), y1}, {x0, rect.yMax()}, c, {outer.x, inner.w}, {inner.x, outer.w});
  if (border.z > 0 && border.w > 0) AddQuad(vh, {x1, y1}, {rect.xMax(), rect.yMax()}, c, {inner.z, inner.w}, {outer.z, outer.w});
}

void Image::GenerateFilled(VertexHelper& vh) {
  // Returns before any geometry is made, so a practically empty fill leaves the mesh empty.
  if (fillAmount_ < 0.001f) return;
  Vector4 v = GetDrawingDimensions(preserveAspect_);
  if (!(v.z > v.x) || !(v.w > v.y)) return;
  Vector4 uv = sprite_data::OuterUV(overrideSprite().get());
  Color32 c = ToColor32(color_);
  float a = fillAmount_;
  // Cuts the rectangle and takes the uv at the cut, so the picture is uncovered instead of
  // squeezed. Width 200 at 0.25 covers 0 to 50 with the first quarter of the uv; origin 1 covers
  // 150 to 200 with the last. Other origins count as 0.
  if (fillMethod_ == FillMethod::Horizontal || fillMethod_ == FillMethod::Vertical) {
    Vector4 p = v;
    bool horizontal = fillMethod_ == FillMethod::Horizontal;
    if (horizontal) {
      float w = (v.z - v.x) * a;
      if (fillOrigin_ == 1) p.x = v.z - w;
      else p.z = v.x + w;
    } else {
      float h = (v.w - v.y) * a;
      if (fillOrigin_ == 1) p.y = v.w - h;
      else p.w = v.y + h;
    }
    Vector2 uvA = UvAt({p.x, p.y}, v, uv), uvB = UvAt({p.z, p.w}, v, uv);
    AddQuad(vh, {p.x, p.y}, {p.z, p.w}, c, uvA, uvB);
    return;
  }
  // A full quarter or half turn from these centres covers the whole rectangle, so one quad does.
  if (a >= 1.f && fillMethod_ != FillMethod::Radial360) {
    AddQuad(vh, {v.x, v.y}, {v.z, v.w}, c, {uv.x, uv.y}, {uv.z, uv.w});
    return;
  }
  // Angles grow anticlockwise from the positive x axis, so a clockwise sweep is negative.
  const float sign = fillClockwise_ ? -1.f : 1.f;
  Vector2 centre;
  float start = 0.f, sweep = 0.f;
  // Wraps into 0 to 3 for the tables below; -1 becomes 3. The added 4 is needed because % keeps
  // the sign of a negative number.
  int origin = ((fillOrigin_ % 4) + 4) % 4;
  if (fillMethod_ == FillMethod::Radial90) {
    const Vector2 cornersAt[4] = {{v.x, v.y}, {v.x, v.w}, {v.z, v.w}, {v.z, v.y}};
    // The lower angle of the quarter turn that lies inside the rectangle, per corner: bottom-left
    // spans 0 to 90, top-left -90 to 0, top-right 180 to 270, bottom-right 90 to 180. The order
    // must match cornersAt.
    const float regionStart[4] = {0.f, -90.f, 180.f, 90.f};
    centre = cornersAt[origin];
    // Clockwise starts at the upper angle and goes back. From the bottom-left at amount 0.5, it
    // starts at 90 and sweeps -45, ending on 45.
    start = fillClockwise_ ? regionStart[origin] + 90.f : regionStart[origin];
    sweep = sign * 90.f * a;
  } else if (fillMethod_ == FillMethod::Radial180) {
    const Vector2 edgeAt[4] = {{(v.x + v.z) / 2, v.y}, {v.x, (v.y + v.w) / 2}, {(v.x + v.z) / 2, v.w}, {v.z, (v.y + v.w) / 2}};
    // The direction from each edge's midpoint into the rectangle; the half turn reaches 90 degrees
    // to either side. From the bottom edge, clockwise runs from 180 towards 0.
    const float inward[4] = {90.f, 0.f, -90.f, 180.f};
    centre = edgeAt[origin];
    start = fillClockwise_ ? inward[origin] + 90.f : inward[origin] - 90.f;
    sweep = sign * 180.f * a;
  } else {
    // The sweep starts from the centre towards the bottom, right, top or left edge, in origin
    // order, whichever way it turns.
    const float towards[4] = {-90.f, 0.f, 90.f, 180.f};
    centre = {(v.x + v.z) / 2, (v.y + v.w) / 2};
    start = towards[origin];
    sweep = sign * 360.f * a;
  }
  Fan(vh, centre, start, sweep, v, uv, c);
}

bool Image::IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) {
  // At the default end of the range the texture isn't read at all. Above 1 no alpha can pass, so
  // the point is refused at once.
  if (alphaHitTestMinimumThreshold <= 0.f) return true;
  if (alphaHitTestMinimumThreshold > 1.f) return false;
  auto s = overrideSprite();
  // With no pixels to test, the rectangle hit stands.
  if (!s || !s->texture()) return true;
  Vector2 local;
  if (!ScreenPointToLocalPointInRectangle(rectTransform(), screenPoint, eventCamera, local)) return false;
  Vector4 d = GetDrawingDimensions(preserveAspect_);
  if (!(d.z > d.x) || !(d.w > d.y)) return false;
  Vector4 uv = sprite_data::OuterUV(s.get());
  Vector2 at = UvAt(local, d, uv);
  const Texture& t = *s->texture();
  if (t.width() <= 0 || t.height() <= 0) return false;
  // Clamping handles u = 1, which would index one past the last column, and points beside an
  // aspect-fitted sprite, which read the nearest edge pixel.
  int x = std::clamp(static_cast<int>(at.x * static_cast<float>(t.width())), 0, t.width() - 1);
  // v grows upwards while rows count downwards, so it is flipped: in a texture 64 high, v = 0.75
  // reads row 16, and v = 0 gives 64, clamped to 63.
  int y = std::clamp(static_cast<int>((1.f - at.y) * static_cast<float>(t.height())), 0, t.height() - 1);
  // The byte is scaled to 0 to 1 and the threshold itself passes: alpha 128 is about 0.502, enough
  // for 0.5.
  return t.row(y)[x].a / 255.f >= alphaHitTestMinimumThreshold;
}

// ---------------------------------------------------------------- raw image

void RawImage::set_texture(std::shared_ptr<Texture> t) {
  if (t == texture_) return;
  texture_ = std::move(t);
  SetAllDirty();
}

void RawImage::set_uvRect(const Rect& r) {
  // Compares each field exactly, so setting the same rectangle again costs no rebuild.
  if (r.x == uvRect_.x && r.y == uvRect_.y && r.width == uvRect_.width && r.height == uvRect_.height) return;
  uvRect_ = r;
  SetVerticesDirty();
}

void RawImage::SetNativeSize() {
  RectTransform* rt = rectTransform();
  if (!texture_ || !rt) return;
  rt->set_anchorMax(rt->anchorMin());
  // The size follows the shown part of the texture: a width of 64 with a uv width of 0.5 gives 32,
  // and a uv width of 2 gives 128.
  rt->set_sizeDelta(Vector2(texture_->width() * uvRect_.width, texture_->height() * uvRect_.height));
  SetAllDirty();
}

void RawImage::OnPopulateMesh(VertexHelper& vh) {
  vh.Clear();
  Rect r = GetPixelAdjustedRect();
  if (!(r.width > 0.f) || !(r.height > 0.f)) return;
  // The uv rectangle is passed on unclamped, and the quad is built even without a texture.
  Image::AddQuad(vh, r.min(), r.max(), ToColor32(color_), uvRect_.min(), uvRect_.max());
}

}  // namespace engine::ui
