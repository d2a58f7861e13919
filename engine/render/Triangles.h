#pragma once
// Textured, coloured triangles into a render texture: the drawing UI
// geometry (and any 2D mesh) goes through.
//
// Positions are target pixels with the origin at the BOTTOM-left (as screen
// points are); uv is bottom-left too. Corners snap to 1/256 pixel. A pixel
// is drawn when its centre lies inside the triangle; on an edge shared by
// two triangles exactly one of them draws it, so quads made of two
// triangles cover each pixel once. Texture coordinates and colours are
// interpolated linearly across the screen.
//
// Each pixel's source colour is what the material's shader makes of the
// texture there (the texture times "_Color" for the default), times the
// interpolated vertex colour; the blend stage (Blend.h) writes it with the
// material's blend state (SrcAlpha / OneMinusSrcAlpha without a material).
#include <cstdint>
#include <span>
#include <vector>

#include "engine/math/Math.h"

namespace engine {

class Material;
class RenderTexture;
class Texture;

struct TriangleVertex {
  Vector2 position;
  Vector2 uv;
  Color32 color{255, 255, 255, 255};
};

// Whole pixels, bottom-left origin: [xMin, xMax) x [yMin, yMax).
struct PixelRect {
  int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  bool empty() const { return xMin >= xMax || yMin >= yMax; }
  PixelRect Intersect(const PixelRect& o) const;
};

struct TriangleOptions {
  const Texture* texture = nullptr;  // null: opaque white
  const Material* material = nullptr;
  bool clip = false;
  PixelRect clipRect;
  // Optional per-pixel cover (target-sized, row 0 at the top): multiplies
  // the source alpha, for stencil masks.
  const std::vector<std::uint8_t>* cover = nullptr;
};

// Three indices per triangle; indices outside the vertex list (or a
// trailing partial triangle) are skipped. Positions that are not finite
// skip their triangle.
void DrawTriangles(RenderTexture& target, std::span<const TriangleVertex> vertices, std::span<const int> indices,
                   const TriangleOptions& options = {});

}  // namespace engine
