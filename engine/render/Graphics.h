#pragma once
// Immediate-mode drawing into the active render texture.
//
// DrawTexture places screenRect with the GL matrices (GL.h): its corner
// (xMin, yMin) takes the texture's top-left and (xMax, yMax) its
// bottom-right, so under GL::LoadPixelMatrix(0, W, H, 0) a texture appears
// upright with its top row at the rectangle's smaller y. Mapped corners snap
// to 1/256 pixel (as GPU rasterisers do), which keeps whole-pixel placements
// exact whatever float error the matrices carry. A pixel is drawn when its
// centre lies inside the placed rectangle (left and top edges inclusive),
// clipped to the target. Each drawn pixel samples the texture at its centre
// (by the texture's filter and wrap modes), the material's shader turns that
// into a source colour, and the blend stage (Blend.h) writes it. Only
// scaling and translation are honoured; matrices that rotate are drawn by
// their effect on the two corners (warned once).
//
// Blit(src, dst) copies src over the whole of dst (an exact copy at equal
// sizes, bilinear scaling with clamped edges otherwise); with a material the
// material's shader draws src over the whole of dst instead. Both make dst
// the active render texture.
#include "engine/math/Math.h"

namespace engine {

class Material;
class RenderTexture;
class Shader;
class Texture;

// The pixels a draw wrote: columns [xMin, xMax) and rows [yMin, yMax) from
// the top; empty when it wrote none.
struct PixelBounds {
  int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  bool empty() const { return xMin >= xMax || yMin >= yMax; }
  bool operator==(const PixelBounds&) const = default;
};

class Graphics {
 public:
  // A null material draws with "Sprites/Default" in white; a material
  // without a shader name draws with "Sprites/Default" too. Nothing is drawn
  // (logged) without an active render texture, without a texture, or with a
  // shader that is not registered (warned once per name).
  static void DrawTexture(const Rect& screenRect, Texture* texture, Material* mat = nullptr, int pass = -1);
  // The same draw with everything explicit and no global state read or
  // changed: transform takes the rectangle to clip space (projection times
  // model-view), the shader is the one the material would resolve to. The
  // same pixels as the global form under the same matrices.
  static PixelBounds DrawTexture(RenderTexture& target, const Matrix4x4& transform, const Rect& screenRect,
                                 Texture* texture, const Material& mat, const Shader& shader);

  static void Blit(Texture* source, RenderTexture* dest);
  static void Blit(Texture* source, RenderTexture* dest, Material* mat, int pass = -1);
};

}  // namespace engine
