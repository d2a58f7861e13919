#include "engine/render/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/render/ImageCodec.h"
#include "engine/render/SamplerParts.h"
#include "engine/render/Texture2D.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

Texture::~Texture() = default;

Vector2 Texture::texelSize() const {
  return {width_ > 0 ? 1.0f / static_cast<float>(width_) : 0.0f, height_ > 0 ? 1.0f / static_cast<float>(height_) : 0.0f};
}

void Texture::Allocate(int width, int height, Color32 fill, const char* what) {
  if (width < 0 || height < 0 || width > kMaxTextureSize || height > kMaxTextureSize) {
    Log::Errorf("{}: size {} x {} is outside 0 to {}; clamped", what, width, height, kMaxTextureSize);
    width = std::clamp(width, 0, kMaxTextureSize);
    height = std::clamp(height, 0, kMaxTextureSize);
  }
  width_ = width;
  height_ = height;
  pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
}

int Texture::ToPixel(float value) {
  if (!(value == value)) return 0;
  constexpr float kLimit = 1073741824.0f;  // 2^30: far outside any texture
  return static_cast<int>(std::clamp(value, -kLimit, kLimit));
}

// ---------------------------------------------------------------- sampling

namespace sampler {
namespace {

// The vertical part of the bilinear weights for n texels of the row pair
// from texel first on (wrapped one by one outside a window over the row):
// each channel a * (256 - fy) + c * fy, biased by 0x8000 when asked (the
// vector path's form, see kBiasBack).
void VerticalSums(const Color32* row0, const Color32* row1, int w, TextureWrapMode wrap, unsigned fy,
                  std::int64_t first, std::int64_t n, bool window, bool biased, std::uint16_t* v) {
  const std::uint16_t bias = biased ? 0x8000 : 0;
  auto blendTexel = [&](std::int64_t k) {
    const int t = window ? Wrap(first + k, w, wrap) : static_cast<int>(k);
    const Color32 a = row0[t], c = row1[t];
    v[4 * k + 0] = static_cast<std::uint16_t>((a.r * (256 - fy) + c.r * fy) ^ bias);
    v[4 * k + 1] = static_cast<std::uint16_t>((a.g * (256 - fy) + c.g * fy) ^ bias);
    v[4 * k + 2] = static_cast<std::uint16_t>((a.b * (256 - fy) + c.b * fy) ^ bias);
    v[4 * k + 3] = static_cast<std::uint16_t>((a.a * (256 - fy) + c.a * fy) ^ bias);
  };
  std::int64_t k = 0;
#if defined(__SSE2__)
  if (window) {
    // Texels left of the row wrap one by one; inside the row, four at a time.
    for (; k < n && first + k < 0; ++k) blendTexel(k);
    const __m128i w0 = _mm_set1_epi16(static_cast<short>(256 - fy)), w1 = _mm_set1_epi16(static_cast<short>(fy));
    const __m128i zero = _mm_setzero_si128(), flip = _mm_set1_epi16(static_cast<short>(0x8000));
    auto sums = [&](__m128i a, __m128i c) {
      return _mm_xor_si128(_mm_add_epi16(_mm_mullo_epi16(a, w0), _mm_mullo_epi16(c, w1)), flip);
    };
    for (; k + 4 <= n && first + k + 4 <= w; k += 4) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row0 + first + k));
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row1 + first + k));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(v + 4 * k),
                       sums(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(c, zero)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(v + 4 * k + 8),
                       sums(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(c, zero)));
    }
    for (; k + 2 <= n && first + k + 2 <= w; k += 2) {
      const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row0 + first + k));
      const __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row1 + first + k));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(v + 4 * k),
                       sums(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(c, zero)));
    }
  }
#endif
  for (; k < n; ++k) blendTexel(k);
}

}  // namespace
}  // namespace sampler

using sampler::kOneTexel;
using sampler::ToFixed;
using sampler::Wrap;

namespace {

#if defined(__SSE2__)
// One pixel from its left and right vertical sums (lanes 0-3 and 4-7 of ab),
// as four 32-bit channels.
inline __m128i HorizontalPixel(__m128i ab, __m128i weights) {
  const __m128i pairs = _mm_unpacklo_epi16(ab, _mm_srli_si128(ab, 8));
  return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, weights), _mm_set1_epi32(sampler::kBiasBack)), 16);
}

inline void StoreFour(Color32* out, __m128i p0, __m128i p1, __m128i p2, __m128i p3) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(_mm_packs_epi32(p0, p1), _mm_packs_epi32(p2, p3)));
}

inline void StoreOne(Color32* out, __m128i p) {
  const __m128i packed = _mm_packs_epi32(p, p);
  const int word = _mm_cvtsi128_si32(_mm_packus_epi16(packed, packed));
  std::memcpy(static_cast<void*>(out), &word, 4);
}
#endif

// count texels of a row, one per pixel from column first on (a whole-texel
// step): what both filters give when every pixel centre sits on a texel centre.
void CopyTexels(const Color32* row, int w, TextureWrapMode wrap, std::int64_t first, int count, Color32* out) {
  int i = 0;
  if (wrap == TextureWrapMode::Clamp) {
    for (; i < count && first + i < 0; ++i) out[i] = row[0];
    const std::int64_t inside = std::clamp<std::int64_t>(w - (first + i), 0, count - i);
    if (inside > 0) std::memcpy(static_cast<void*>(out + i), row + (first + i), static_cast<std::size_t>(inside) * 4);
    i += static_cast<int>(inside);
    for (; i < count; ++i) out[i] = row[w - 1];
    return;
  }
  for (int t = Wrap(first, w, wrap); i < count; t = 0) {
    const int n = std::min(count - i, w - t);
    std::memcpy(static_cast<void*>(out + i), row + t, static_cast<std::size_t>(n) * 4);
    i += n;
  }
}

}  // namespace

void SampleSpan(const Texture& texture, const SpanCoords& at, int count, Color32* out) {
  SampleSpan(texture, texture.filterMode(), at, count, out);
}

void SampleSpan(const Texture& texture, FilterMode filter, const SpanCoords& at, int count, Color32* out) {
  SampleSpan(texture, filter, texture.wrapMode(), at, count, out);
}

void SampleSpan(const Texture& tex, FilterMode filter, TextureWrapMode wrap, const SpanCoords& at, int count,
                Color32* out) {
  if (count <= 0) return;
  const int w = tex.width(), h = tex.height();
  if (w <= 0 || h <= 0) {
    std::fill(out, out + count, Color32{});
    return;
  }
  // At most 2^14 texels a pixel, so that stepping a span never overflows.
  const std::int64_t step = std::clamp<std::int64_t>(ToFixed(at.ds * w), -(std::int64_t{1} << 30), std::int64_t{1} << 30);
  // A repeating span longer than its period: the first period, then copies.
  if (wrap == TextureWrapMode::Repeat && step == kOneTexel && count > w) {
    SampleSpan(tex, filter, wrap, at, w, out);
    RepeatPixels(out, w, count);
    return;
  }
  if (filter == FilterMode::Point) {
    const Color32* row = tex.row(Wrap(ToFixed(at.t * h) >> 16, h, wrap));
    std::int64_t x = ToFixed(at.s0 * w);
    if (step == kOneTexel) {
      CopyTexels(row, w, wrap, x >> 16, count, out);
    } else if (wrap == TextureWrapMode::Clamp) {
      for (int i = 0; i < count; ++i, x += step) out[i] = row[std::clamp<std::int64_t>(x >> 16, 0, w - 1)];
    } else {
      for (int i = 0; i < count; ++i, x += step) out[i] = row[Wrap(x >> 16, w, wrap)];
    }
    return;
  }
  const std::int64_t y = ToFixed(at.t * h - 0.5);
  const unsigned fy = static_cast<unsigned>((y >> 8) & 0xFF);
  const Color32* row0 = tex.row(Wrap(y >> 16, h, wrap));
  const Color32* row1 = tex.row(Wrap((y >> 16) + 1, h, wrap));
  const std::int64_t x0 = ToFixed(at.s0 * w - 0.5);
  // No fraction across (a whole-texel step from a whole texel) nor down: the
  // weights are 65536 and 0s, and the texels come out as they are.
  if (fy == 0 && step == kOneTexel && (x0 & 0xFF00) == 0) {
    CopyTexels(row0, w, wrap, x0 >> 16, count, out);
    return;
  }
  // Weights (256 - fx)(256 - fy), fx(256 - fy), (256 - fx)fy and fx fy over
  // 65536, rounded half up once at the end. The vertical part is the same for
  // the whole span, so it is done once per texel the span touches (16 bits a
  // channel: at most 255 x 256); each pixel then blends two of those with
  // its horizontal weights in 32 bits. The same integers as the four-weight
  // sum, with far fewer multiplications.
  const std::int64_t xLast = x0 + step * (count - 1);
  const std::int64_t lo = (std::min(x0, xLast) >> 16), hi = (std::max(x0, xLast) >> 16) + 1;
  // A span that reaches over more than the texture's width (tiling) blends
  // the whole row once and wraps per pixel instead.
  const bool window = hi - lo < static_cast<std::int64_t>(w) + 2;
  const std::int64_t first = window ? lo : 0;
  const std::int64_t n = window ? hi - lo + 1 : w;
#if defined(__SSE2__)
  // The vector path keeps the vertical sums biased (see kBiasBack).
  const bool biased = window;
#else
  const bool biased = false;
#endif
  std::uint16_t* v = sampler::VerticalBuffer(static_cast<std::size_t>(4 * n + 8));
  sampler::VerticalSums(row0, row1, w, wrap, fy, first, n, window, biased, v);
  std::int64_t x = x0;
  int i = 0;
#if defined(__SSE2__)
  if (window) {
    if (step == kOneTexel) {
      // One texel a pixel: the same horizontal weights all along, and pixel
      // i + 1's left texel is pixel i's right one.
      const __m128i weights =
          _mm_load_si128(reinterpret_cast<const __m128i*>(sampler::PairWeights(static_cast<unsigned>((x0 >> 8) & 0xFF))));
      const std::uint16_t* base = v + 4 * ((x0 >> 16) - first);
      const __m128i bias32 = _mm_set1_epi32(sampler::kBiasBack);
      auto pixel = [&](__m128i pairs) {
        return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, weights), bias32), 16);
      };
      for (; i + 4 <= count; i += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + 4 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + 4 * i + 4));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + 4 * i + 8));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + 4 * i + 12));
        StoreFour(out + i, pixel(_mm_unpacklo_epi16(a, b)), pixel(_mm_unpackhi_epi16(a, b)),
                  pixel(_mm_unpacklo_epi16(c, d)), pixel(_mm_unpackhi_epi16(c, d)));
      }
      for (; i < count; ++i)
        StoreOne(out + i, HorizontalPixel(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + 4 * i)), weights));
      return;
    }
    auto pixel = [&](std::int64_t at) {
      const unsigned fx = static_cast<unsigned>((at >> 8) & 0xFF);
      const __m128i ab = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 4 * ((at >> 16) - first)));
      return HorizontalPixel(ab, _mm_load_si128(reinterpret_cast<const __m128i*>(sampler::PairWeights(fx))));
    };
    for (; i + 4 <= count; i += 4, x += 4 * step)
      StoreFour(out + i, pixel(x), pixel(x + step), pixel(x + 2 * step), pixel(x + 3 * step));
    for (; i < count; ++i, x += step) StoreOne(out + i, pixel(x));
    return;
  }
#endif
  for (; i < count; ++i, x += step) {
    const std::int64_t ix = x >> 16;
    const unsigned fx = static_cast<unsigned>((x >> 8) & 0xFF);
    const std::uint16_t* a = v + 4 * (window ? ix - first : Wrap(ix, w, wrap));
    const std::uint16_t* b = window ? a + 4 : v + 4 * Wrap(ix + 1, w, wrap);
    out[i] = Color32(static_cast<std::uint8_t>((a[0] * (256 - fx) + b[0] * fx + 32768u) >> 16),
                     static_cast<std::uint8_t>((a[1] * (256 - fx) + b[1] * fx + 32768u) >> 16),
                     static_cast<std::uint8_t>((a[2] * (256 - fx) + b[2] * fx + 32768u) >> 16),
                     static_cast<std::uint8_t>((a[3] * (256 - fx) + b[3] * fx + 32768u) >> 16));
  }
}

int SpanPeriod(const Texture& texture, TextureWrapMode wrap, const SpanCoords& at) {
  const int w = texture.width();
  if (wrap != TextureWrapMode::Repeat || w <= 0 || texture.height() <= 0) return 0;
  return ToFixed(at.ds * w) == 65536 ? w : 0;
}

void RepeatPixels(Color32* pixels, int period, int count) {
  if (period <= 0) return;
  for (int filled = period; filled < count;) {
    const int n = std::min(filled, count - filled);
    std::memcpy(static_cast<void*>(pixels + filled), pixels, static_cast<std::size_t>(n) * sizeof(Color32));
    filled += n;
  }
}

Color32 SampleTexture(const Texture& texture, double s, double t) {
  Color32 c;
  SampleSpan(texture, SpanCoords{s, 0.0, t}, 1, &c);
  return c;
}

// ---------------------------------------------------------------- decoders

namespace {

std::shared_ptr<Asset> DecodeTextureAsset(const std::string& bytes, const std::string& source) {
  std::string error;
  auto image = image::Decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), &error);
  if (!image) {
    Log::Error("Texture " + source + " is damaged: " + error);
    return nullptr;
  }
  auto tex = std::make_shared<Texture2D>(*image);
  // Content pictures and brushes are drawn edge to edge: clamp, not repeat.
  tex->set_wrapMode(TextureWrapMode::Clamp);
  tex->set_sourcePath(source);
  std::string leaf = source.substr(source.find_last_of(":/") + 1);
  tex->set_name(std::filesystem::path(leaf).stem().string());
  return tex;
}

}  // namespace

void RegisterTextureDecoders() {
  static const bool done = [] {
    const std::vector<std::string> extensions{".png", ".jpg", ".jpeg", ".PNG", ".JPG", ".JPEG"};
    Resources::RegisterDecoder(typeid(Texture2D), extensions, DecodeTextureAsset);
    Resources::RegisterDecoder(typeid(Texture), extensions, DecodeTextureAsset);
    return true;
  }();
  (void)done;
}

namespace {
// Loading a texture must not depend on someone having called a register
// function first: this object is linked whenever textures are used.
[[maybe_unused]] const bool g_texturesRegistered = (RegisterTextureDecoders(), true);
}  // namespace

}  // namespace engine
