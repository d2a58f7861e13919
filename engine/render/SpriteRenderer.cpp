/*
 * Computes a sprite's mesh in object space and its box in world space. BuildGeometry lays out
 * vertices by draw mode, either copying the sprite's own mesh or assembling quads through AddQuad,
 * and applies the flips last so that they work alike in each mode. Nothing is cached: bounds
 * rebuilds the mesh on every call and transforms it, so changes to the public fields show at once.
 */
#include "engine/render/SpriteRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Transform.h"
#include "engine/render/Texture.h"

namespace engine {
namespace {

void AddQuad(SpriteRenderer::Geometry& g, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
             float v1) {
  // Skips quads without area, such as the slices of a zero border. Indices start at the current
  // vertex count, so quads can be appended in any order.
  if (x0 == x1 || y0 == y1) return;
  const int base = static_cast<int>(g.positions.size());
  g.positions.insert(g.positions.end(), {{x0, y0, 0}, {x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}});
  g.uv.insert(g.uv.end(), {{u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}});
  g.indices.insert(g.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// Splits [0, size] at the two borders, shrinking them together when they do not fit.
void Cuts(float lo, float hi, float size, float (&at)[4]) {
  const float total = lo + hi;
  // Borders 3 and 1 in a size of 2 become 1.5 and 0.5. Both inner cuts then fall at 1.5, and
  // AddQuad drops the empty middle part.
  if (total > size && total > 0.f) {
    lo *= size / total;
    hi *= size / total;
  }
  at[0] = 0.f;
  at[1] = lo;
  at[2] = size - hi;
  at[3] = size;
}

}  // namespace

SpriteRenderer::Geometry SpriteRenderer::BuildGeometry() const {
  Geometry g;
  const Sprite* s = sprite.get();
  if (!s || !s->texture()) return g;
  const float ppu = s->pixelsPerUnit();
  const Rect r = s->rect();
  const float tw = static_cast<float>(std::max(1, s->texture()->width()));
  const float th = static_cast<float>(std::max(1, s->texture()->height()));
  const Vector2 pivot = s->pivot();  // pixels from the rectangle's corner
  const float u0 = r.x / tw, v0 = r.y / th, u1 = r.xMax() / tw, v1 = r.yMax() / th;
  const float w = std::isfinite(size.x) ? size.x : 0.f, h = std::isfinite(size.y) ? size.y : 0.f;

  if (drawMode == SpriteDrawMode::Simple) {
    const auto& verts = s->vertices();
    const auto& uvs = s->uv();
    const auto& tris = s->triangles();
    for (std::size_t i = 0; i < verts.size(); ++i) {
      g.positions.emplace_back(verts[i].x, verts[i].y, 0.f);
      g.uv.push_back(i < uvs.size() ? uvs[i] : Vector2::zero);
    }
    for (auto idx : tris) g.indices.push_back(static_cast<int>(idx));
  } else if (drawMode == SpriteDrawMode::Sliced) {
    // The pivot keeps its share of the drawn size.
    const float px = r.width > 0.f ? pivot.x / r.width * w : 0.f, py = r.height > 0.f ? pivot.y / r.height * h : 0.f;
    const Vector4 b = s->border();
    float xs[4], ys[4];
    // Borders become world units here, which keeps the corners' size while the middle stretches.
    // Cuts gets the absolute size so its positions ascend; sx and sy put the sign back afterwards.
    Cuts(b.x / ppu, b.z / ppu, std::fabs(w), xs);
    Cuts(b.y / ppu, b.w / ppu, std::fabs(h), ys);
    const float us[4] = {u0, (r.x + b.x) / tw, (r.xMax() - b.z) / tw, u1};
    const float vs[4] = {v0, (r.y + b.y) / th, (r.yMax() - b.w) / th, v1};
    const float sx = w < 0.f ? -1.f : 1.f, sy = h < 0.f ? -1.f : 1.f;
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i)
        AddQuad(g, sx * xs[i] - px, sy * ys[j] - py, sx * xs[i + 1] - px, sy * ys[j + 1] - py, us[i], vs[j], us[i + 1],
                vs[j + 1]);
  } else {
    const float tileW = r.width / ppu, tileH = r.height / ppu;
    const float px = r.width > 0.f ? pivot.x / r.width * w : 0.f, py = r.height > 0.f ? pivot.y / r.height * h : 0.f;
    // Tiling needs positive sizes: the tile counts and the texture shares below divide by the
    // tile's width and height.
    if (tileW > 0.f && tileH > 0.f && w > 0.f && h > 0.f) {
      // A cap keeps a tiny tile over a huge area from making millions of quads.
      const float cols = std::min(std::ceil(w / tileW), 256.f), rows = std::min(std::ceil(h / tileH), 256.f);
      for (int j = 0; j < static_cast<int>(rows); ++j)
        for (int i = 0; i < static_cast<int>(cols); ++i) {
          const float x0 = i * tileW, y0 = j * tileH;
          const float x1 = std::min(w, x0 + tileW), y1 = std::min(h, y0 + tileH);
          // A cut tile shows only its share of the texture. With w = 2.5 and tileW = 1 there are
          // three columns, and the last, 0.5 wide, reads the left half of the u range.
          AddQuad(g, x0 - px, y0 - py, x1 - px, y1 - py, u0, v0, u0 + (u1 - u0) * (x1 - x0) / tileW,
                  v0 + (v1 - v0) * (y1 - y0) / tileH);
        }
    }
  }
  // The pivot is the origin, so negating a coordinate mirrors around it. A single flip also
  // reverses the triangles' winding; both together restore it.
  if (flipX || flipY)
    for (auto& p : g.positions) {
      if (flipX) p.x = -p.x;
      if (flipY) p.y = -p.y;
    }
  return g;
}

Bounds SpriteRenderer::bounds() const {
  const Geometry g = BuildGeometry();
  const Transform* t = transform();
  // Without a mesh the box is a point at the object's position, or at the origin without a
  // transform.
  if (g.positions.empty() || !t) return Bounds(t ? t->position() : Vector3::zero, Vector3::zero);
  const Matrix4x4 m = t->localToWorldMatrix();
  Vector3 lo = m.MultiplyPoint3x4(g.positions[0]), hi = lo;
  // Transforming each vertex, not the corners of a local box, keeps the result tight around a
  // rotated outline.
  for (const auto& p : g.positions) {
    const Vector3 w = m.MultiplyPoint3x4(p);
    lo = Vector3::Min(lo, w);
    hi = Vector3::Max(hi, w);
  }
  Bounds b;
  b.SetMinMax(lo, hi);
  return b;
}

}  // namespace engine
