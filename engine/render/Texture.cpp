#include "engine/render/Texture.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/render/ImageCodec.h"
#include "engine/render/Texture2D.h"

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

namespace {

constexpr double kFixedOne = 65536.0;
// Keeps fixed-point coordinates far from int64 overflow whatever a shader asks.
constexpr double kFixedLimit = 1073741824.0 * kFixedOne;

std::int64_t ToFixed(double texels) {
  double f = texels * kFixedOne;
  if (!(f == f)) return 0;
  f = std::clamp(f, -kFixedLimit, kFixedLimit);
  return std::llround(f);
}

inline int Wrap(std::int64_t i, int n, TextureWrapMode mode) {
  if (mode == TextureWrapMode::Clamp) return static_cast<int>(std::clamp<std::int64_t>(i, 0, n - 1));
  std::int64_t r = i % n;
  return static_cast<int>(r < 0 ? r + n : r);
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
  const std::int64_t step = ToFixed(at.ds * w);
  if (filter == FilterMode::Point) {
    const Color32* row = tex.row(Wrap(ToFixed(at.t * h) >> 16, h, wrap));
    std::int64_t x = ToFixed(at.s0 * w);
    if (wrap == TextureWrapMode::Clamp) {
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
  std::int64_t x = ToFixed(at.s0 * w - 0.5);
  for (int i = 0; i < count; ++i, x += step) {
    const std::int64_t ix = x >> 16;
    const unsigned fx = static_cast<unsigned>((x >> 8) & 0xFF);
    const int x0 = Wrap(ix, w, wrap), x1 = Wrap(ix + 1, w, wrap);
    const unsigned w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy), w01 = (256 - fx) * fy, w11 = fx * fy;
    const Color32 a = row0[x0], b = row0[x1], c = row1[x0], d = row1[x1];
    Color32 o;
    o.r = static_cast<std::uint8_t>((a.r * w00 + b.r * w10 + c.r * w01 + d.r * w11 + 32768u) >> 16);
    o.g = static_cast<std::uint8_t>((a.g * w00 + b.g * w10 + c.g * w01 + d.g * w11 + 32768u) >> 16);
    o.b = static_cast<std::uint8_t>((a.b * w00 + b.b * w10 + c.b * w01 + d.b * w11 + 32768u) >> 16);
    o.a = static_cast<std::uint8_t>((a.a * w00 + b.a * w10 + c.a * w01 + d.a * w11 + 32768u) >> 16);
    out[i] = o;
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
