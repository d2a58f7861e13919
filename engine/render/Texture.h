#pragma once
// Textures of the CPU renderer. Every texture keeps 8-bit RGBA pixels with
// straight (not premultiplied) alpha, row 0 at the TOP. The engine-style pixel
// APIs of Texture2D and the read-back count rows from the bottom, as engines
// usually do, and convert at their edge; everything inside the render layer
// (sampling, drawing, blits) works on the top-down rows.
//
// There is no GPU copy: what is written is what the next draw samples.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/math/Math.h"

namespace engine {

// Texture formats, with the usual engine numbers. Storage is always RGBA; a
// format only decides which channels a texture keeps: RGB24 keeps no alpha
// (always opaque), Alpha8 keeps only alpha (colour reads as white).
enum class TextureFormat { Alpha8 = 1, RGB24 = 3, RGBA32 = 4, ARGB32 = 5 };
enum class RenderTextureFormat { ARGB32 = 0, Default = 7 };
// Trilinear samples as Bilinear: there are no mip levels.
enum class FilterMode { Point = 0, Bilinear = 1, Trilinear = 2 };
enum class TextureWrapMode { Repeat = 0, Clamp = 1 };

// The largest width or height of any texture, decoded images included.
inline constexpr int kMaxTextureSize = 8192;

class Texture : public Asset {
 public:
  ~Texture() override;

  int width() const { return width_; }
  int height() const { return height_; }
  Vector2 texelSize() const;

  FilterMode filterMode() const { return filterMode_; }
  void set_filterMode(FilterMode mode) { filterMode_ = mode; }
  TextureWrapMode wrapMode() const { return wrapMode_; }
  void set_wrapMode(TextureWrapMode mode) { wrapMode_ = mode; }

  // Render layer: the pixels, width x height, row 0 at the top.
  std::span<Color32> pixelData() { return pixels_; }
  std::span<const Color32> pixelData() const { return pixels_; }
  Color32* row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_); }
  const Color32* row(int y) const {
    return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
  }

 protected:
  Texture() = default;
  // Sizes outside [0, kMaxTextureSize] are logged (with what) and clamped.
  void Allocate(int width, int height, Color32 fill, const char* what);
  // Safe float to int for pixel coordinates: truncates, NaN gives 0, huge values clamp.
  static int ToPixel(float value);

  std::vector<Color32> pixels_;
  int width_ = 0;
  int height_ = 0;
  FilterMode filterMode_ = FilterMode::Bilinear;
  TextureWrapMode wrapMode_ = TextureWrapMode::Repeat;
};

// Where one span of destination pixels reads a texture: the texture
// coordinates of the first pixel's centre and their step from pixel to
// pixel. s runs left to right and t top to bottom, 0 to 1 across the texture
// (t = 1 - v of the bottom-left convention).
struct SpanCoords {
  double s0 = 0.0;
  double ds = 0.0;
  double t = 0.0;
};

// Samples count pixels along the span into out, with the texture's filter
// and wrap mode (or the ones given). Exact integer arithmetic: the
// coordinates become 16.16 fixed point (texel centres at .5), point sampling
// takes the texel under the coordinate, bilinear weighs the four nearest
// texels with 8-bit fractions and rounds half up. An empty texture samples
// as transparent black.
void SampleSpan(const Texture& texture, const SpanCoords& at, int count, Color32* out);
void SampleSpan(const Texture& texture, FilterMode filter, const SpanCoords& at, int count, Color32* out);
void SampleSpan(const Texture& texture, FilterMode filter, TextureWrapMode wrap, const SpanCoords& at, int count,
                Color32* out);
// One sample at (s, t).
Color32 SampleTexture(const Texture& texture, double s, double t);
// After how many pixels a span's samples repeat: the texture's width when it
// wraps by repeating and the span steps exactly one texel a pixel (pixel
// i + width reads the texels of pixel i, a whole row further on); 0 otherwise.
int SpanPeriod(const Texture& texture, TextureWrapMode wrap, const SpanCoords& at);
// pixels[i] = pixels[i - period] for every i from period to count, by doubling
// copies.
void RepeatPixels(Color32* pixels, int period, int count);

// Makes Resources::Load<Texture2D> (and <Texture>) and bundles decode ".png",
// ".jpg" and ".jpeg" files. Runs by itself when the render layer is linked;
// RegisterRenderTypes calls it too. Idempotent.
void RegisterTextureDecoders();

}  // namespace engine
