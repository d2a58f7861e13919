#pragma once
// A picture held by the program: made in code, decoded from a PNG or JPEG
// file, or read back from a render texture.
//
// The pixel APIs here count from the BOTTOM-left pixel (x to the right, y
// upwards), as engine scripts expect; pixel arrays go row by row from the
// bottom row up. Inside, rows are kept top-down (see Texture.h).
//
// A new texture is transparent black (opaque black for RGB24, transparent
// white for Alpha8). Apply() has nothing to upload: writes are visible to the
// next draw at once; it only counts as the point where a script is done
// writing. The mip flag is kept but no mip levels exist.
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "engine/render/ImageCodec.h"
#include "engine/render/Texture.h"

namespace engine {

class Texture2D : public Texture {
 public:
  // RGBA32 with a mip chain, as engines default to.
  Texture2D(int width, int height);
  Texture2D(int width, int height, TextureFormat format, bool mipChain, bool linear = false);
  // A decoded image: RGB24 for a JPEG, RGBA32 for a PNG.
  explicit Texture2D(const image::Image& image);
  ~Texture2D() override;

  TextureFormat format() const { return format_; }
  bool mipChain() const { return mipChain_; }
  // 1 without a mip chain, else the length a full chain would have.
  int mipmapCount() const;
  bool linear() const { return linear_; }
  // Cleared by Apply(..., true) or LoadImage(..., true); the pixel reads and
  // writes below then log an error and do nothing (drawing still works).
  bool isReadable() const { return readable_; }

  // Out-of-range coordinates wrap or clamp by the wrap mode.
  Color GetPixel(int x, int y) const;
  // Out-of-range writes are ignored.
  void SetPixel(int x, int y, const Color& color);
  std::vector<Color> GetPixels() const;
  std::vector<Color32> GetPixels32() const;
  // Exactly width x height pixels, else logged and ignored.
  void SetPixels(std::span<const Color> pixels);
  void SetPixels32(std::span<const Color32> pixels);
  // Bilinear sample at normalised (u, v), bottom-left origin, texel centres
  // at (i + 0.5) / size, by the wrap mode; float arithmetic.
  Color GetPixelBilinear(float u, float v) const;

  // Copies the rectangle `source` of the active render texture (pixels,
  // bottom-left origin; position and size truncated) to (destX, destY) of
  // this texture. Parts outside either texture are skipped with a warning;
  // no active render texture is an error.
  void ReadPixels(const Rect& source, int destX, int destY, bool recalculateMipMaps = true);

  void Apply(bool updateMipmaps = true, bool makeNoLongerReadable = false);

  // New size (and format), contents transparent black as for a new texture.
  bool Reinitialize(int width, int height);
  bool Reinitialize(int width, int height, TextureFormat format, bool mipChain);

  // Decodes PNG or JPEG bytes into this texture, which takes the image's size.
  // The format becomes RGB24 for a JPEG; a PNG keeps RGBA32 or ARGB32 and
  // otherwise becomes ARGB32; Alpha8 stays Alpha8 (keeping the alpha).
  // False, with the texture unchanged, when the bytes are not a decodable
  // image of at most 8192 x 8192 (nothing is logged; see image::Decode).
  bool LoadImage(std::span<const std::uint8_t> bytes, bool markNonReadable = false);
  bool LoadImage(std::string_view bytes, bool markNonReadable = false);

  // PNG bytes (RGB for RGB24, else RGBA); empty for an empty texture.
  std::vector<std::uint8_t> EncodeToPNG() const;
  std::vector<std::uint8_t> EncodeToJPG(int quality = 75) const;

  // Shared plain 4 x 4 textures (opaque white, opaque black).
  static std::shared_ptr<Texture2D> whiteTexture();
  static std::shared_ptr<Texture2D> blackTexture();

  // What a pixel becomes when stored in a texture of the format.
  static Color32 Conform(TextureFormat format, Color32 c);

 private:
  bool CheckReadable(const char* what) const;
  std::size_t IndexOf(int x, int y) const;  // bottom-left (x, y) to the storage index

  TextureFormat format_ = TextureFormat::RGBA32;
  bool mipChain_ = true;
  bool linear_ = false;
  bool readable_ = true;
};

}  // namespace engine
