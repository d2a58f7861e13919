#pragma once
// A sprite: a rectangle of a texture with a pivot, a size in world units
// (pixelsPerUnit), nine-slice borders and a mesh. SpriteAtlas groups sprites
// that share textures, found by name.
//
// Rectangles are in texture pixels with a bottom-left origin (x right, y
// up), as engine scripts count them; uv coordinates are bottom-left too.
// The mesh is in local units around the pivot: by default the rectangle's
// quad, or the tight outline given with OverrideGeometry.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/math/Math.h"

namespace engine {

class Texture;

enum class SpriteMeshType { FullRect = 0, Tight = 1 };

class Sprite : public Asset {
 public:
  // pivot is normalised over the rectangle ((0.5, 0.5) is the centre);
  // border is (left, bottom, right, top) in pixels. A rectangle outside the
  // texture is clipped to it and borders that do not fit the rectangle are
  // shrunk to fit; both are logged once per sprite. Null without a texture
  // (logged).
  static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture> texture, Rect rect, Vector2 pivot,
                                        float pixelsPerUnit = 100.f, std::uint32_t extrude = 0,
                                        SpriteMeshType meshType = SpriteMeshType::Tight,
                                        Vector4 border = Vector4(0, 0, 0, 0));

  const std::shared_ptr<Texture>& texture() const { return texture_; }
  Rect rect() const { return rect_; }
  // Where the sprite's pixels lie in the texture (equal to rect: nothing is trimmed here).
  Rect textureRect() const { return rect_; }
  Vector2 textureRectOffset() const { return Vector2::zero; }
  // In pixels from the rectangle's bottom-left corner.
  Vector2 pivot() const { return pivot_; }
  float pixelsPerUnit() const { return pixelsPerUnit_; }
  Vector4 border() const { return border_; }
  bool packed() const { return false; }
  // Local-space box of the mesh, in units.
  Bounds bounds() const { return bounds_; }

  const std::vector<Vector2>& vertices() const { return vertices_; }
  const std::vector<std::uint16_t>& triangles() const { return triangles_; }
  const std::vector<Vector2>& uv() const { return uv_; }
  // Replaces the mesh by an outline given in pixels of the rectangle
  // (bottom-left origin); indices must name vertices and come in threes,
  // otherwise it is refused (logged) and false.
  bool OverrideGeometry(const std::vector<Vector2>& pixelVertices, const std::vector<std::uint16_t>& triangles);

 private:
  void BuildQuad();
  void UpdateBounds();

  std::shared_ptr<Texture> texture_;
  Rect rect_;
  Vector2 pivot_;
  float pixelsPerUnit_ = 100.f;
  Vector4 border_;
  Bounds bounds_;
  std::vector<Vector2> vertices_;
  std::vector<std::uint16_t> triangles_;
  std::vector<Vector2> uv_;
};

// Sprites that share textures, looked up by name.
class SpriteAtlas : public Asset {
 public:
  void Add(std::shared_ptr<Sprite> sprite);
  int spriteCount() const { return static_cast<int>(sprites_.size()); }
  // The sprite of that name (a trailing "(Clone)" is ignored); null when none.
  std::shared_ptr<Sprite> GetSprite(const std::string& name) const;
  std::vector<std::shared_ptr<Sprite>> GetSprites() const { return sprites_; }
  bool CanBindTo(const std::shared_ptr<Sprite>& sprite) const;

 private:
  std::vector<std::shared_ptr<Sprite>> sprites_;
};

// What UI drawing reads off a sprite.
namespace sprite_data {
// (u min, v min, u max, v max) of the whole sprite; (0, 0, 1, 1) for null.
Vector4 OuterUV(const Sprite* sprite);
// The same inside the borders.
Vector4 InnerUV(const Sprite* sprite);
// Pixels trimmed off each side (left, bottom, right, top): always zero here.
Vector4 Padding(const Sprite* sprite);
// Border sizes (left + right, bottom + top) in pixels.
Vector2 MinSize(const Sprite* sprite);
}  // namespace sprite_data

}  // namespace engine
