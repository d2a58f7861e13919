/*
 * Draws textured, axis-aligned rectangles into a render texture on the CPU. Each draw is first
 * reduced to a Placement in target pixels, from the matrices in DrawTexture or from the whole
 * destination in Blit with a material. Draw picks the material and shader, DrawWith prepares the
 * target and contains shader exceptions, and Rasterise shades and blends row by row. Blit without
 * a material skips this path and copies or resamples pixels directly.
 */
#include "engine/render/Graphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "engine/core/Log.h"
#include "engine/render/GL.h"
#include "engine/render/Material.h"
#include "engine/render/RenderState.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"

namespace engine {
namespace {

constexpr const char* kDefaultShader = "Sprites/Default";

// Where a rectangle lands on the target, in target pixels (rows from the
// top): columns x0 (the texture's left edge) and x1 (its right edge), rows
// y0 (its top) and y1 (its bottom). x0 > x1 or y0 > y1 means mirrored.
struct Placement {
  double x0, x1, y0, y1;
};

// A still copy of a texture that is drawn into itself.
class Snapshot : public Texture {
 public:
  explicit Snapshot(const Texture& source) {
    width_ = source.width();
    height_ = source.height();
    filterMode_ = source.filterMode();
    wrapMode_ = source.wrapMode();
    pixels_.assign(source.pixelData().begin(), source.pixelData().end());
  }
};

// Rounds to the nearest 1/256: 10.0004 becomes 2560.1 / 256, then 2560 / 256 = 10 exactly.
double Snap(double v) { return std::round(v * 256.0) / 256.0; }

// The product of two column-major float matrices, in double.
void Multiply(const Matrix4x4& a, const Matrix4x4& b, double out[16]) {
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += static_cast<double>(a.m[k * 4 + row]) * static_cast<double>(b.m[col * 4 + k]);
      // Element (row, col) sits at col * 4 + row, so Place finds the x and y translation in m[12]
      // and m[13].
      out[col * 4 + row] = sum;
    }
}

// Maps two opposite corners, taking z as 0. False means a corner has w = 0 or is not finite; p may
// then be only partly filled and must not be used.
bool Place(const Rect& r, const Texture& target, const double m[16], Placement& p) {
  if (m[4] != 0.0 || m[1] != 0.0)
    render_state::WarnOnce("rotating matrix",
                           "Graphics.DrawTexture: the matrix rotates or shears; only its effect on the rectangle's "
                           "corners is drawn");
  const double w = target.width(), h = target.height();
  auto map = [&](double x, double y, double& px, double& py) {
    const double cx = m[0] * x + m[4] * y + m[12];
    const double cy = m[1] * x + m[5] * y + m[13];
    const double cw = m[3] * x + m[7] * y + m[15];
    if (cw == 0.0) return false;
    px = Snap((cx / cw + 1.0) * 0.5 * w);
    // Clip space has y up but rows count from the top, hence the flip: cy / cw = 1 gives row 0,
    // and -1 gives h.
    py = Snap((1.0 - cy / cw) * 0.5 * h);
    return std::isfinite(px) && std::isfinite(py);
  };
  return map(r.xMin(), r.yMin(), p.x0, p.y0) && map(r.xMax(), r.yMax(), p.x1, p.y1);
}

// First pixel whose centre is at or after edge, clamped to [0, size].
int FirstCentre(double edge, int size) {
  // Pixel i has its centre at i + 0.5, so edge 2.5 gives 2 and edge 2.6 gives 3. Serving as both
  // the inclusive start and the exclusive end, it lets rectangles that share an edge meet without
  // gap or overlap. Clamping before the cast keeps far-off edges within int range.
  const double c = std::ceil(std::clamp(edge, -1.0e9, 1.0e9) - 0.5);
  return static_cast<int>(std::clamp(c, 0.0, static_cast<double>(size)));
}

// One scratch row reused by all draws; its contents last only until the next row is shaded.
std::vector<Color32>& SpanBuffer() {
  static std::vector<Color32> buffer;
  return buffer;
}

// The shared pipeline: shades and blends every pixel whose centre lies in
// the placement; answers the pixels it wrote.
PixelBounds Rasterise(const Placement& p, const Texture* texture, const Material& mat, const Shader& shader,
                      RenderTexture& target) {
  // A zero width or height would make the divisions for ds and dt below divide by zero.
  if (!(p.x0 != p.x1 && p.y0 != p.y1)) return {};
  const int colFrom = FirstCentre(std::min(p.x0, p.x1), target.width());
  const int colTo = FirstCentre(std::max(p.x0, p.x1), target.width());
  const int rowFrom = FirstCentre(std::min(p.y0, p.y1), target.height());
  const int rowTo = FirstCentre(std::max(p.y0, p.y1), target.height());
  if (colFrom >= colTo || rowFrom >= rowTo) return {};

  // Drawing a texture into itself reads a still copy.
  std::unique_ptr<Snapshot> still;
  if (texture == &target) {
    still = std::make_unique<Snapshot>(target);
    texture = still.get();
  }
  const BlendState blend = shader.BlendFor(mat);
  if (blend.cutoff > 255) return {};
  const int count = colTo - colFrom;
  auto& src = SpanBuffer();
  // The buffer only grows, so it may be longer than this row; count, not its size, limits the
  // work.
  if (src.size() < static_cast<std::size_t>(count)) src.resize(static_cast<std::size_t>(count));
  const double ds = 1.0 / (p.x1 - p.x0);
  const double dt = 1.0 / (p.y1 - p.y0);
  // Texture coordinate at the first pixel's centre. Mirroring needs no special case, as ds is then
  // negative: x0 = 10 and x1 = 6 give ds = -0.25 and, from column 6, s = 0.875, 0.625, 0.375,
  // 0.125.
  const double s0 = (colFrom + 0.5 - p.x0) * ds;
  const ShaderDesc& desc = shader.desc();
  for (int row = rowFrom; row < rowTo; ++row) {
    Color32* dst = target.row(row) + colFrom;
    ShaderSpan span{mat, texture, target, colFrom, row, count, SpanCoords{s0, ds, (row + 0.5 - p.y0) * dt}, dst,
                    src.data()};
    // A shader may offer a draw function that writes the target row itself. When it is absent or
    // answers false, the row goes the general way: span shades into the scratch row and BlendSpan
    // merges that into dst.
    if (desc.draw && desc.draw(span, blend, dst)) continue;
    desc.span(span);
    BlendSpan(blend, src.data(), dst, count);
  }
  // The whole clipped rectangle, including pixels that blending left unchanged.
  return {colFrom, rowFrom, colTo, rowTo};
}

// Built on first use and never deleted, so no destructor runs for it at exit. All draws without a
// material share this one object.
Material& DefaultMaterial() {
  static Material* m = [] {
    auto* mat = new Material(kDefaultShader);
    mat->set_color(Color::white);
    return mat;
  }();
  return *m;
}

// The shader a material draws with; null (warned once) when not registered.
std::shared_ptr<Shader> ShaderOf(const Material& mat, const char* caller) {
  // The shared pointer returned keeps the shader alive while the caller draws. The warning key
  // includes the name, so each missing shader gets its own warning.
  static const std::string kDefault = kDefaultShader;
  const std::string& name = mat.shader().empty() ? kDefault : mat.shader();
  auto shader = ShaderRegistry::Find(name);
  if (!shader)
    render_state::WarnOnce("shader " + name, std::string(caller) + ": shader \"" + name +
                                                 "\" is not registered; nothing is drawn with it");
  return shader;
}

// An exception from the shader ends this draw but does not reach the caller. Rows blended before
// it stay in the target, though the bounds returned are empty.
PixelBounds DrawWith(const Placement& p, Texture* texture, const Material& m, const Shader& shader,
                     RenderTexture& target, const char* caller) {
  target.Create();
  try {
    return Rasterise(p, texture, m, shader, target);
  } catch (const std::exception& e) {
    Log::Error(std::string(caller) + ": shader \"" + shader.name() + "\" failed: " + e.what());
  }
  return {};
}

void Draw(const Placement& p, Texture* texture, Material* mat, RenderTexture& target, const char* caller) {
  const Material& m = mat ? *mat : DefaultMaterial();
  auto shader = ShaderOf(m, caller);
  if (!shader) return;
  DrawWith(p, texture, m, *shader, target, caller);
}

bool Usable(const Object* o) { return o && o->IsAlive(); }

}  // namespace

void Graphics::DrawTexture(const Rect& screenRect, Texture* texture, Material* mat, int /*pass*/) {
  RenderTexture* target = RenderTexture::active();
  if (!target) {
    Log::Warning("Graphics.DrawTexture: no render texture is active; there is no screen to draw on");
    return;
  }
  if (!Usable(texture)) {
    Log::Error("Graphics.DrawTexture: the texture is null or destroyed");
    return;
  }
  // A destroyed material counts as none, so the default one draws instead.
  if (mat && !mat->IsAlive()) mat = nullptr;
  double m[16];
  Multiply(GL::projection(), GL::modelview(), m);
  Placement p;
  if (!Place(screenRect, *target, m, p)) return;
  Draw(p, texture, mat, *target, "Graphics.DrawTexture");
}

PixelBounds Graphics::DrawTexture(RenderTexture& target, const Matrix4x4& transform, const Rect& screenRect,
                                  Texture* texture, const Material& mat, const Shader& shader) {
  if (!Usable(texture)) {
    Log::Error("Graphics.DrawTexture: the texture is null or destroyed");
    return {};
  }
  double m[16];
  // This product was already rounded to float, while the global form multiplies in double; the
  // snapping in Place absorbs such small differences.
  for (int i = 0; i < 16; ++i) m[i] = static_cast<double>(transform.m[i]);
  Placement p;
  if (!Place(screenRect, target, m, p)) return {};
  return DrawWith(p, texture, mat, shader, target, "Graphics.DrawTexture");
}

void Graphics::Blit(Texture* source, RenderTexture* dest) {
  if (!Usable(source) || !Usable(dest)) {
    Log::Error("Graphics.Blit: the source or the destination is null or destroyed");
    return;
  }
  // Set before the self-copy check, so blitting a texture onto itself still makes it active.
  RenderTexture::set_active(dest);
  if (source == dest) return;
  const int w = dest->width(), h = dest->height();
  if (source->width() == w && source->height() == h) {
    std::copy(source->pixelData().begin(), source->pixelData().end(), dest->pixelData().begin());
    return;
  }
  for (int row = 0; row < h; ++row) {
    // Samples at destination pixel centres: for w = 4, s starts at 0.125 and steps by 0.25.
    SpanCoords at{0.5 / w, 1.0 / w, (row + 0.5) / h};
    SampleSpan(*source, FilterMode::Bilinear, TextureWrapMode::Clamp, at, w, dest->row(row));
  }
}

void Graphics::Blit(Texture* source, RenderTexture* dest, Material* mat, int /*pass*/) {
  if (!mat || !mat->IsAlive()) {
    Blit(source, dest);
    return;
  }
  if (!Usable(dest)) {
    Log::Error("Graphics.Blit: the destination is null or destroyed");
    return;
  }
  // With a material the source is optional: a null or destroyed one reaches the shader as a null
  // texture, where the plain Blit would log an error.
  if (source && !source->IsAlive()) source = nullptr;
  RenderTexture::set_active(dest);
  // Built directly in pixels, so the GL matrices have no effect here.
  Placement whole{0.0, static_cast<double>(dest->width()), 0.0, static_cast<double>(dest->height())};
  Draw(whole, source, mat, *dest, "Graphics.Blit");
}

}  // namespace engine
