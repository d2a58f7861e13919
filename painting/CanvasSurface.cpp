/*
 * Writes stamps and solid fills into one render texture, and finds the shaders that the stamps
 * need. A caller asks PenShaders::For for the material's shader, checks it for null and passes it
 * to Stamp, which takes it by reference. Stamp answers the bounds it wrote, and Union can join
 * those of several stamps. Without a target both Stamp and Fill do nothing.
 */
#include "painting/CanvasSurface.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"

namespace SkeletonPainter {

CanvasSurface::CanvasSurface(engine::RenderTexture* target, const engine::Vector2& canvasSize)
    : target_(target), transform_(engine::Matrix4x4::Ortho(0.f, canvasSize.x, canvasSize.y, 0.f, -1.f, 100.f)) {}

engine::PixelBounds CanvasSurface::Stamp(const engine::Rect& rect, engine::Texture* tex, const engine::Material& mat,
                                         const engine::Shader& shader) const {
  if (!target_) return {};
  return engine::Graphics::DrawTexture(*target_, transform_, rect, tex, mat, shader);
}

void CanvasSurface::Fill(const engine::Color& color) const {
  if (!target_) return;
  target_->Create();
  auto pixels = target_->pixelData();
  const engine::Color32 c(color);
#if defined(__SSE2__)
  std::uint32_t word;
  std::memcpy(&word, &c, 4);
  engine::Color32* p = pixels.data();
  const std::size_t n = pixels.size();
  std::size_t i = 0;
  // The 16-byte stores below need an aligned address, so single pixels are written up to the first
  // one. At 4 bytes a pixel that is at most three: an address ending in 4 takes three.
  for (; i < n && (reinterpret_cast<std::uintptr_t>(p + i) & 15u) != 0; ++i) p[i] = c;
  const __m128i v = _mm_set1_epi32(static_cast<int>(word));
  // A target larger than the caches is written past them (as memset does
  // with large blocks): the stores need not read the old lines first.
  constexpr std::size_t kStreamFrom = std::size_t{1} << 20;
  if (pixels.size_bytes() >= kStreamFrom) {
    for (; i + 4 <= n; i += 4) _mm_stream_si128(reinterpret_cast<__m128i*>(p + i), v);
    // Streamed stores are weakly ordered; the fence puts them before the stores that follow.
    _mm_sfence();
  } else {
    for (; i + 4 <= n; i += 4) _mm_store_si128(reinterpret_cast<__m128i*>(p + i), v);
  }
  for (; i < n; ++i) p[i] = c;
#else
  std::fill(pixels.begin(), pixels.end(), c);
#endif
}

engine::PixelBounds Union(const engine::PixelBounds& a, const engine::PixelBounds& b) {
  // Empty bounds must not enter the min and max: an empty box at 0 would stretch 10..20 to 0..20.
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.xMin, b.xMin), std::min(a.yMin, b.yMin), std::max(a.xMax, b.xMax), std::max(a.yMax, b.yMax)};
}

const engine::Shader* PenShaders::For(const engine::Material& mat) {
  // An unnamed shader draws as the render layer's default does.
  static const std::string kDefault = "Sprites/Default";
  const std::string& name = mat.shader().empty() ? kDefault : mat.shader();
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.material == &mat; });
  // The name is compared too, so a material given another shader is looked up again and its entry
  // overwritten. The entry shares ownership of the shader, so the plain pointer stays good while
  // the entry is unchanged.
  if (it != entries_.end() && it->name == name) return it->shader.get();
  auto shader = engine::ShaderRegistry::Find(name);
  if (!shader) return nullptr;  // not kept: it may be registered later
  if (it == entries_.end()) it = entries_.insert(entries_.end(), Entry{&mat, name, nullptr});
  it->name = name;
  it->shader = std::move(shader);
  return it->shader.get();
}

}  // namespace SkeletonPainter
