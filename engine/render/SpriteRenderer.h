#pragma once
// Draws a sprite in the scene: a quad (or the sprite's own outline) of its
// size in world units around its pivot, tinted by color. Sliced draws the
// nine parts of a sprite with borders stretched to `size` (corners keep
// their size; when size is smaller than the borders they shrink together);
// Tiled repeats the sprite over `size`, cutting the last row and column.
#include <memory>
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/math/Math.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"

namespace engine {

enum class SpriteDrawMode { Simple = 0, Sliced = 1, Tiled = 2 };

class SpriteRenderer : public Renderer {
 public:
  std::shared_ptr<Sprite> sprite;
  Color color = Color::white;
  bool flipX = false;
  bool flipY = false;
  SpriteDrawMode drawMode = SpriteDrawMode::Simple;
  // World units; used by Sliced and Tiled.
  Vector2 size = Vector2(1.f, 1.f);

  // The mesh in the object's own space: positions, texture coordinates and
  // three indices per triangle. Empty without a sprite.
  struct Geometry {
    std::vector<Vector3> positions;
    std::vector<Vector2> uv;
    std::vector<int> indices;
  };
  Geometry BuildGeometry() const;
  // The world box of that mesh.
  Bounds bounds() const;

  static void Describe(Fields<SpriteRenderer>& f) {
    DescribeRenderer(f);
    f.Field("sprite", &SpriteRenderer::sprite)
        .Field("color", &SpriteRenderer::color)
        .Field("flipX", &SpriteRenderer::flipX)
        .Field("flipY", &SpriteRenderer::flipY)
        .Field("drawMode", &SpriteRenderer::drawMode)
        .Field("size", &SpriteRenderer::size);
  }
};

}  // namespace engine
