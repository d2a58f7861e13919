/*
 * Keeps a CPU-side picture in step with two row orders: callers count rows from the bottom, while
 * storage runs top-down. Single-pixel access goes through IndexOf for the flip, and whole-picture
 * copies walk the rows from last to first. Pixels stored by the loaders, setters and ReadPixels
 * pass through Conform, so the buffer holds only what format_ can keep. Pixel reads and writes ask
 * CheckReadable first, and ReadPixels also needs a render texture made active beforehand.
 */
#include "engine/render/Texture2D.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/render/RenderTexture.h"

namespace engine {
namespace {

Color32 EmptyPixel(TextureFormat format) { return Texture2D::Conform(format, Color32{0, 0, 0, 0}); }

// Brings an index into 0 to n - 1. The remainder of a negative number is negative in C++, hence
// the correction: -1 with n = 4 gives -1, then 3. n must be above 0, so callers rule out empty
// textures first.
int WrapIndex(int i, int n, TextureWrapMode mode) {
  if (mode == TextureWrapMode::Clamp) return std::clamp(i, 0, n - 1);
  int r = i % n;
  return r < 0 ? r + n : r;
}

// Float to a floor index that stays far from int overflow.
int FloorIndex(float f) {
  if (!std::isfinite(f)) return 0;
  // Floor rather than a plain cast, which would truncate -0.5 to 0 instead of -1. The clamp comes
  // before the cast because converting a float outside int's range is undefined.
  return static_cast<int>(std::floor(std::clamp(f, -1.0e9f, 1.0e9f)));
}

}  // namespace

Texture2D::Texture2D(int width, int height) : Texture2D(width, height, TextureFormat::RGBA32, true, false) {}

Texture2D::Texture2D(int width, int height, TextureFormat format, bool mipChain, bool linear)
    : format_(format), mipChain_(mipChain), linear_(linear) {
  Allocate(width, height, EmptyPixel(format), "Texture2D");
}

Texture2D::Texture2D(const image::Image& image)
    : format_(image.isJpeg ? TextureFormat::RGB24 : TextureFormat::RGBA32), mipChain_(true) {
  Allocate(image.width, image.height, Color32{}, "Texture2D");
  // Allocate clamps oversized dimensions, so the counts can differ; the texture then keeps its
  // fill instead of reading past the image's pixels.
  if (pixels_.size() == image.pixels.size()) {
    for (std::size_t i = 0; i < pixels_.size(); ++i) pixels_[i] = Conform(format_, image.pixels[i]);
  }
}

Texture2D::~Texture2D() = default;

int Texture2D::mipmapCount() const {
  if (!mipChain_) return 1;
  // Halves the longer side, rounding down, until it reaches 1: 256 x 64 takes eight halvings and
  // gives 9. An empty texture gives 1.
  int size = std::max(width_, height_), count = 1;
  while (size > 1) {
    size /= 2;
    ++count;
  }
  return count;
}

// Applying this twice gives the same result as once, so already conformed pixels can pass through
// again.
Color32 Texture2D::Conform(TextureFormat format, Color32 c) {
  switch (format) {
    case TextureFormat::RGB24: c.a = 255; break;
    case TextureFormat::Alpha8: c.r = c.g = c.b = 255; break;
    case TextureFormat::RGBA32:
    case TextureFormat::ARGB32: break;
  }
  return c;
}

bool Texture2D::CheckReadable(const char* what) const {
  if (readable_) return true;
  Log::Errorf("Texture2D.{}: texture '{}' is not readable", what, name());
  return false;
}

// Does no range check, so x and y must already be wrapped or bounded. In a 4 x 3 texture (1, 0) is
// (3 - 1 - 0) * 4 + 1 = 9, in the last stored row.
std::size_t Texture2D::IndexOf(int x, int y) const {
  return static_cast<std::size_t>(height_ - 1 - y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
}

Color Texture2D::GetPixel(int x, int y) const {
  // The empty test also protects WrapIndex from a remainder by zero.
  if (!CheckReadable("GetPixel") || pixels_.empty()) return Color::clear;
  return pixels_[IndexOf(WrapIndex(x, width_, wrapMode_), WrapIndex(y, height_, wrapMode_))];
}

void Texture2D::SetPixel(int x, int y, const Color& color) {
  if (!CheckReadable("SetPixel")) return;
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[IndexOf(x, y)] = Conform(format_, Color32(color));
}

std::vector<Color32> Texture2D::GetPixels32() const {
  std::vector<Color32> out;
  if (!CheckReadable("GetPixels32")) return out;
  out.reserve(pixels_.size());
  for (int y = height_ - 1; y >= 0; --y) out.insert(out.end(), row(y), row(y) + width_);
  return out;
}

std::vector<Color> Texture2D::GetPixels() const {
  std::vector<Color> out;
  for (const Color32& c : GetPixels32()) out.push_back(c);
  return out;
}

void Texture2D::SetPixels32(std::span<const Color32> pixels) {
  if (!CheckReadable("SetPixels32")) return;
  if (pixels.size() != pixels_.size()) {
    Log::Errorf("Texture2D.SetPixels32: {} pixels given for a {} x {} texture", pixels.size(), width_, height_);
    return;
  }
  // i runs straight through the input while y climbs from the bottom row; the size check above
  // keeps it in range.
  std::size_t i = 0;
  for (int y = height_ - 1; y >= 0; --y) {
    Color32* r = row(y);
    for (int x = 0; x < width_; ++x) r[x] = Conform(format_, pixels[i++]);
  }
}

void Texture2D::SetPixels(std::span<const Color> pixels) {
  if (!CheckReadable("SetPixels")) return;
  // Checked before converting, so a wrong size costs no copy and is logged under this method's
  // name.
  if (pixels.size() != pixels_.size()) {
    Log::Errorf("Texture2D.SetPixels: {} pixels given for a {} x {} texture", pixels.size(), width_, height_);
    return;
  }
  std::vector<Color32> bytes(pixels.begin(), pixels.end());
  SetPixels32(bytes);
}

Color Texture2D::GetPixelBilinear(float u, float v) const {
  if (!CheckReadable("GetPixelBilinear") || pixels_.empty()) return Color::clear;
  // The half shifts texel centres onto whole numbers. With width 4, u = 0.5 gives 1.5, an even mix
  // of texels 1 and 2; u = 0 gives -0.5, mixing texel 0 with texel -1, which wraps to 3 or clamps
  // to 0.
  const float x = std::isfinite(u) ? u * static_cast<float>(width_) - 0.5f : 0.0f;
  const float y = std::isfinite(v) ? v * static_cast<float>(height_) - 0.5f : 0.0f;
  const int x0 = FloorIndex(x), y0 = FloorIndex(y);
  // For huge coordinates FloorIndex has limited x0, so the difference can be far above 1 and the
  // weight has to be limited too.
  const float fx = std::clamp(x - static_cast<float>(x0), 0.0f, 1.0f);
  const float fy = std::clamp(y - static_cast<float>(y0), 0.0f, 1.0f);
  auto at = [&](int px, int py) -> Color {
    return pixels_[IndexOf(WrapIndex(px, width_, wrapMode_), WrapIndex(py, height_, wrapMode_))];
  };
  // The wrap works on the indices, so x0 + 1 must not overflow: FloorIndex keeps it small.
  const Color bottom = Color::LerpUnclamped(at(x0, y0), at(x0 + 1, y0), fx);
  const Color top = Color::LerpUnclamped(at(x0, y0 + 1), at(x0 + 1, y0 + 1), fx);
  return Color::LerpUnclamped(bottom, top, fy);
}

void Texture2D::ReadPixels(const Rect& source, int destX, int destY, bool /*recalculateMipMaps*/) {
  RenderTexture* rt = RenderTexture::active();
  if (!rt) {
    Log::Error("Texture2D.ReadPixels: no render texture is active");
    return;
  }
  if (!CheckReadable("ReadPixels")) return;
  // 64-bit values keep the negations and sums below from overflowing, even for extreme
  // destinations.
  const std::int64_t sx = ToPixel(source.x), sy = ToPixel(source.y);
  const std::int64_t w = ToPixel(source.width), h = ToPixel(source.height);
  if (w <= 0 || h <= 0) return;
  const std::int64_t dx = destX, dy = destY;
  // Offsets inside the rectangle that land inside both textures.
  const std::int64_t x0 = std::max<std::int64_t>({0, -sx, -dx});
  const std::int64_t y0 = std::max<std::int64_t>({0, -sy, -dy});
  // Reading 10 wide from x = 95 of a 100-wide render texture ends at offset 5. Without any overlap
  // the end is not above the start and the loops copy nothing.
  const std::int64_t x1 = std::min<std::int64_t>({w, rt->width() - sx, width_ - dx});
  const std::int64_t y1 = std::min<std::int64_t>({h, rt->height() - sy, height_ - dy});
  if (x0 != 0 || y0 != 0 || x1 != w || y1 != h)
    Log::Warningf(
        "Texture2D.ReadPixels: rectangle ({}, {}, {}, {}) at ({}, {}) reaches outside the render texture ({} x {}) "
        "or the texture ({} x {}); only the part inside is read",
        sx, sy, w, h, destX, destY, rt->width(), rt->height(), width_, height_);
  for (std::int64_t j = y0; j < y1; ++j) {
    // Both textures store the top row first, so each side flips with its own height.
    const Color32* from = rt->row(static_cast<int>(rt->height() - 1 - (sy + j)));
    Color32* to = row(static_cast<int>(height_ - 1 - (dy + j)));
    for (std::int64_t i = x0; i < x1; ++i) to[dx + i] = Conform(format_, from[sx + i]);
  }
}

void Texture2D::Apply(bool /*updateMipmaps*/, bool makeNoLongerReadable) {
  if (makeNoLongerReadable) readable_ = false;
}

bool Texture2D::Reinitialize(int width, int height) { return Reinitialize(width, height, format_, mipChain_); }

bool Texture2D::Reinitialize(int width, int height, TextureFormat format, bool mipChain) {
  // Refused before any member changes, whereas Allocate would clamp the size and carry on.
  if (width < 0 || height < 0 || width > kMaxTextureSize || height > kMaxTextureSize) {
    Log::Errorf("Texture2D.Reinitialize: size {} x {} is outside 0 to {}", width, height, kMaxTextureSize);
    return false;
  }
  format_ = format;
  mipChain_ = mipChain;
  Allocate(width, height, EmptyPixel(format), "Texture2D");
  return true;
}

bool Texture2D::LoadImage(std::span<const std::uint8_t> bytes, bool markNonReadable) {
  auto decoded = image::Decode(bytes);
  // Nothing has been assigned yet, which is what leaves the texture unchanged on failure.
  if (!decoded) return false;
  TextureFormat format = format_;
  if (format != TextureFormat::Alpha8) {
    if (decoded->isJpeg)
      format = TextureFormat::RGB24;
    else if (format != TextureFormat::RGBA32 && format != TextureFormat::ARGB32)
      format = TextureFormat::ARGB32;
  }
  format_ = format;
  width_ = decoded->width;
  height_ = decoded->height;
  // Takes over the decoder's buffer without a copy. Size and pixels must change together, because
  // row() and IndexOf compute positions from them.
  pixels_ = std::move(decoded->pixels);
  for (Color32& c : pixels_) c = Conform(format_, c);
  if (markNonReadable) readable_ = false;
  return true;
}

bool Texture2D::LoadImage(std::string_view bytes, bool markNonReadable) {
  return LoadImage(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), markNonReadable);
}

std::vector<std::uint8_t> Texture2D::EncodeToPNG() const {
  if (!CheckReadable("EncodeToPNG")) return {};
  return image::EncodePng(pixels_.data(), width_, height_, format_ != TextureFormat::RGB24);
}

std::vector<std::uint8_t> Texture2D::EncodeToJPG(int quality) const {
  if (!CheckReadable("EncodeToJPG")) return {};
  return image::EncodeJpg(pixels_.data(), width_, height_, quality);
}

namespace {
std::shared_ptr<Texture2D> Plain(const Color32& c, const char* name) {
  auto t = std::make_shared<Texture2D>(4, 4, TextureFormat::RGBA32, false);
  std::fill(t->pixelData().begin(), t->pixelData().end(), c);
  t->set_name(name);
  return t;
}
}  // namespace

// Built on the first call and then shared, so writing to it changes it for every holder.
std::shared_ptr<Texture2D> Texture2D::whiteTexture() {
  static const std::shared_ptr<Texture2D> white = Plain(Color32{255, 255, 255, 255}, "WhiteTexture");
  return white;
}

std::shared_ptr<Texture2D> Texture2D::blackTexture() {
  static const std::shared_ptr<Texture2D> black = Plain(Color32{0, 0, 0, 255}, "BlackTexture");
  return black;
}

}  // namespace engine
