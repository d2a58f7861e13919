#pragma once
// Where a painter's stamps go: one render texture under the canvas pixel
// transform (x from 0 at the left to W, y from 0 at the top down to H), drawn
// through the render layer's explicit form, so painting neither reads nor
// changes the global render target or matrices.
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/render/Graphics.h"

namespace engine {
class Material;
class RenderTexture;
class Shader;
class Texture;
}  // namespace engine

namespace SkeletonPainter {

class CanvasSurface {
 public:
  CanvasSurface() = default;
  // A W x H canvas shown on target (which holds its whole pixels).
  CanvasSurface(engine::RenderTexture* target, const engine::Vector2& canvasSize);

  engine::RenderTexture* target() const { return target_; }
  // Draws tex into rect (canvas pixels) with mat and its resolved shader;
  // answers the pixels written (none without a target).
  engine::PixelBounds Stamp(const engine::Rect& rect, engine::Texture* tex, const engine::Material& mat,
                            const engine::Shader& shader) const;
  // Fills the whole target with one colour (as a clear does).
  void Fill(const engine::Color& color) const;

 private:
  engine::RenderTexture* target_ = nullptr;
  engine::Matrix4x4 transform_ = engine::Matrix4x4::identity;
};

// The smallest bounds holding both.
engine::PixelBounds Union(const engine::PixelBounds& a, const engine::PixelBounds& b);

// The shaders a painter's materials draw with, each resolved once (again only
// when the material has been given another shader since) and forgotten at a
// brush change.
class PenShaders {
 public:
  // Null, when the material's shader is not registered.
  const engine::Shader* For(const engine::Material& mat);
  void Clear() { entries_.clear(); }

 private:
  struct Entry {
    const engine::Material* material;
    std::string name;
    std::shared_ptr<engine::Shader> shader;
  };
  std::vector<Entry> entries_;
};

}  // namespace SkeletonPainter
