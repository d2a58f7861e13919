/*
 * Turns a rectangle of a texture into a sprite that can be drawn. Create repairs its inputs,
 * stores them in pixels and builds a default quad through OverrideGeometry, which callers can also
 * use later to replace the mesh. OverrideGeometry converts pixels with the stored rectangle, pivot
 * and scale, so those must be set before it runs, and it ends by refreshing the bounds. The atlas
 * searches its shared sprites one by one, and the sprite_data functions derive UI coordinates from
 * the same rectangle and borders.
 */
#include "engine/render/Sprite.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/render/Texture.h"

namespace engine {

namespace {
// std::clamp passes NaN through, so values are filtered here first. An infinity also becomes the
// fallback, not the nearest limit.
float FiniteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
}  // namespace

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture> texture, Rect rect, Vector2 pivot, float pixelsPerUnit,
                                       std::uint32_t /*extrude*/, SpriteMeshType /*meshType*/, Vector4 border) {
  if (!texture) {
    Log::Error("Sprite.Create: no texture");
    return nullptr;
  }
  auto s = std::shared_ptr<Sprite>(new Sprite());
  s->texture_ = texture;
  float tw = static_cast<float>(texture->width()), th = static_cast<float>(texture->height());
  float x0 = std::clamp(FiniteOr(rect.x, 0.f), 0.f, tw), y0 = std::clamp(FiniteOr(rect.y, 0.f), 0.f, th);
  // The far edges are clamped from x0 and y0 up, so a negative width or height gives an empty
  // rectangle, not an inverted one. On a texture 64 wide, x = 50 with width 30 keeps 50 to 64, a
  // width of 14.
  float x1 = std::clamp(FiniteOr(rect.xMax(), 0.f), x0, tw), y1 = std::clamp(FiniteOr(rect.yMax(), 0.f), y0, th);
  Rect clipped = Rect::MinMaxRect(x0, y0, x1, y1);
  if (clipped.x != rect.x || clipped.y != rect.y || clipped.width != rect.width || clipped.height != rect.height)
    Log::Warning("Sprite.Create: the rectangle (" + std::to_string(rect.x) + ", " + std::to_string(rect.y) + ", " +
                 std::to_string(rect.width) + ", " + std::to_string(rect.height) +
                 ") does not lie inside the texture; it is clipped to it");
  s->rect_ = clipped;
  // The negated comparison also catches NaN. OverrideGeometry divides by this value.
  if (!(pixelsPerUnit > 0.f) || !std::isfinite(pixelsPerUnit)) {
    Log::Warning("Sprite.Create: pixels per unit must be above 0; 100 is used");
    pixelsPerUnit = 100.f;
  }
  s->pixelsPerUnit_ = pixelsPerUnit;
  s->pivot_ = Vector2(FiniteOr(pivot.x, 0.5f) * clipped.width, FiniteOr(pivot.y, 0.5f) * clipped.height);
  // Borders: each non-negative, and each pair no wider than the rectangle.
  Vector4 b(std::max(0.f, FiniteOr(border.x, 0.f)), std::max(0.f, FiniteOr(border.y, 0.f)),
            std::max(0.f, FiniteOr(border.z, 0.f)), std::max(0.f, FiniteOr(border.w, 0.f)));
  // Shrinks both borders by one factor, which keeps their proportion: 30 and 10 in a width of 20
  // give k = 0.5, so 15 and 5.
  auto fit = [](float& lo, float& hi, float size) {
    if (lo + hi > size) {
      float k = size / (lo + hi);
      lo *= k;
      hi *= k;
    }
  };
  Vector4 before = b;
  fit(b.x, b.z, clipped.width);
  fit(b.y, b.w, clipped.height);
  if (before.x != b.x || before.y != b.y || before.z != b.z || before.w != b.w || border.x != before.x ||
      border.y != before.y || border.z != before.z || border.w != before.w)
    Log::Warning("Sprite.Create: the border does not fit the sprite's " + std::to_string(clipped.width) + " x " +
                 std::to_string(clipped.height) + " pixels; it is shrunk to fit");
  s->border_ = b;
  s->BuildQuad();
  return s;
}

void Sprite::BuildQuad() {
  std::vector<Vector2> px = {{0.f, 0.f}, {0.f, rect_.height}, {rect_.width, rect_.height}, {rect_.width, 0.f}};
  OverrideGeometry(px, {0, 1, 2, 2, 3, 0});
}

bool Sprite::OverrideGeometry(const std::vector<Vector2>& pixelVertices, const std::vector<std::uint16_t>& triangles) {
  // Both checks come before anything is cleared, so a refused outline leaves the previous mesh
  // intact.
  if (triangles.size() % 3 != 0) {
    Log::Error("Sprite.OverrideGeometry: the triangle list is not a multiple of three");
    return false;
  }
  for (auto i : triangles) {
    if (i >= pixelVertices.size()) {
      Log::Error("Sprite.OverrideGeometry: a triangle names a vertex that does not exist");
      return false;
    }
  }
  vertices_.clear();
  uv_.clear();
  float tw = texture_ ? static_cast<float>(std::max(1, texture_->width())) : 1.f;
  float th = texture_ ? static_cast<float>(std::max(1, texture_->height())) : 1.f;
  for (Vector2 p : pixelVertices) {
    // Positions are measured from the pivot but texture coordinates from the texture's corner.
    // With rect_.x = 32, a pivot at 16, 100 pixels per unit and a texture 128 wide, p.x = 16 gives
    // position 0 and u = 48 / 128 = 0.375.
    vertices_.push_back((p - pivot_) / pixelsPerUnit_);
    uv_.push_back({(rect_.x + p.x) / tw, (rect_.y + p.y) / th});
  }
  triangles_ = triangles;
  UpdateBounds();
  return true;
}

void Sprite::UpdateBounds() {
  if (vertices_.empty()) {
    bounds_ = Bounds();
    return;
  }
  // Starting from a real vertex keeps the origin out of the box when the outline lies away from
  // the pivot.
  Vector2 lo = vertices_[0], hi = vertices_[0];
  for (Vector2 v : vertices_) {
    lo = Vector2::Min(lo, v);
    hi = Vector2::Max(hi, v);
  }
  Vector2 c = (lo + hi) * 0.5f, size = hi - lo;
  bounds_ = Bounds(Vector3(c.x, c.y, 0.f), Vector3(size.x, size.y, 0.f));
}

void SpriteAtlas::Add(std::shared_ptr<Sprite> sprite) {
  if (sprite) sprites_.push_back(std::move(sprite));
}

std::shared_ptr<Sprite> SpriteAtlas::GetSprite(const std::string& name) const {
  std::string key = name;
  const std::string clone = "(Clone)";
  // Strips one suffix at most, and from the requested name only. With duplicate names, the sprite
  // added first wins.
  if (key.size() >= clone.size() && key.compare(key.size() - clone.size(), clone.size(), clone) == 0)
    key.erase(key.size() - clone.size());
  for (auto& s : sprites_)
    if (s->name() == key) return s;
  return nullptr;
}

bool SpriteAtlas::CanBindTo(const std::shared_ptr<Sprite>& sprite) const {
  return sprite && std::find(sprites_.begin(), sprites_.end(), sprite) != sprites_.end();
}

namespace sprite_data {

Vector4 OuterUV(const Sprite* s) {
  if (!s || !s->texture() || s->texture()->width() <= 0 || s->texture()->height() <= 0) return {0, 0, 1, 1};
  float tw = static_cast<float>(s->texture()->width()), th = static_cast<float>(s->texture()->height());
  Rect r = s->textureRect();
  return {r.xMin() / tw, r.yMin() / th, r.xMax() / tw, r.yMax() / th};
}

Vector4 InnerUV(const Sprite* s) {
  if (!s || !s->texture() || s->texture()->width() <= 0 || s->texture()->height() <= 0) return {0, 0, 1, 1};
  float tw = static_cast<float>(s->texture()->width()), th = static_cast<float>(s->texture()->height());
  Rect r = s->textureRect();
  Vector4 b = s->border();
  // Right and top borders are subtracted from the far edges. A sprite 100 wide at x = 0 in a
  // texture 200 wide, with borders 10 and 20, spans u 0.05 to 0.4.
  return {(r.xMin() + b.x) / tw, (r.yMin() + b.y) / th, (r.xMax() - b.z) / tw, (r.yMax() - b.w) / th};
}

Vector4 Padding(const Sprite*) { return {0, 0, 0, 0}; }

Vector2 MinSize(const Sprite* s) {
  if (!s) return Vector2::zero;
  Vector4 b = s->border();
  return {b.x + b.z, b.y + b.w};
}

}  // namespace sprite_data

}  // namespace engine
