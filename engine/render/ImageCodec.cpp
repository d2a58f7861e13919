#include "engine/render/ImageCodec.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/render/Texture.h"

// stb_image_write deflates with zlib: smaller files than its own compressor,
// and still the same bytes for the same pixels (fixed level, fixed filters
// chosen by stb's deterministic heuristic).
namespace {
unsigned char* ZlibCompress(unsigned char* data, int length, int* outLength, int /*quality*/) {
  uLongf size = compressBound(static_cast<uLong>(length));
  auto* out = static_cast<unsigned char*>(std::malloc(size));
  if (!out) return nullptr;
  if (compress2(out, &size, data, static_cast<uLong>(length), 6) != Z_OK) {
    std::free(out);
    return nullptr;
  }
  *outLength = static_cast<int>(size);
  return out;
}
}  // namespace

// The only place the stb implementations are compiled; static, so they never
// clash with another copy linked into the same program.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 8192
#include <stb/stb_image.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#define STBIW_ZLIB_COMPRESS ZlibCompress
#include <stb/stb_image_write.h>

namespace engine::image {
namespace {

static_assert(STBI_MAX_DIMENSIONS == kMaxTextureSize, "the decoder's cap is the texture size cap");

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool IsPng(std::span<const std::uint8_t> b) {
  return b.size() >= 8 && std::memcmp(b.data(), kPngSignature, 8) == 0;
}
bool IsJpeg(std::span<const std::uint8_t> b) { return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::nullopt_t Fail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return std::nullopt;
}

// The size a header declares, read without decoding anything (PNG: IHDR
// right after the signature; JPEG: the first start-of-frame segment). False
// when the header is not there or not whole.
bool DeclaredSize(std::span<const std::uint8_t> b, std::uint32_t& width, std::uint32_t& height) {
  if (IsPng(b)) {
    if (b.size() < 24 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) return false;
    width = BigEndian32(b.data() + 16);
    height = BigEndian32(b.data() + 20);
    return true;
  }
  std::size_t at = 2;  // after the start-of-image marker
  while (at + 4 <= b.size()) {
    if (b[at] != 0xFF) return false;
    const std::uint8_t marker = b[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {  // no length
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return false;  // image data before any frame header
    const std::size_t length = (std::size_t{b[at + 2]} << 8) | b[at + 3];
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (length < 7 || at + 9 > b.size()) return false;
      height = (std::uint32_t{b[at + 5]} << 8) | b[at + 6];
      width = (std::uint32_t{b[at + 7]} << 8) | b[at + 8];
      return true;
    }
    if (length < 2) return false;
    at += 2 + length;
  }
  return false;
}

std::string TooLarge(std::uint32_t width, std::uint32_t height) {
  return "the image is " + std::to_string(width) + " x " + std::to_string(height) + ", larger than " +
         std::to_string(kMaxTextureSize) + " x " + std::to_string(kMaxTextureSize);
}

std::string StbReason() {
  const char* reason = stbi_failure_reason();
  return std::string("cannot decode (") + (reason ? reason : "unknown error") + ")";
}

void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* p = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

bool ValidSize(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxTextureSize && height <= kMaxTextureSize;
}

// PNG goes through libpng, which checks every chunk's CRC and the zlib
// checksums and refuses what is not a standard PNG (e.g. Apple's CgBI).
// Errors longjmp back into DecodePngRows, so it holds no object with a
// destructor; everything it fills lives in the caller.
struct PngSource {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
  char reason[200] = {};
};

void PngRead(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (length > source->bytes.size() - source->at) png_error(png, "the file is truncated");
  std::memcpy(out, source->bytes.data() + source->at, length);
  source->at += length;
}

[[noreturn]] void PngError(png_structp png, png_const_charp message) {
  auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(source->reason, sizeof source->reason, "%s", message ? message : "unknown error");
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

struct PngDecode {
  png_structp png = nullptr;
  png_infop info = nullptr;
  Image* image = nullptr;
  std::vector<png_bytep>* rows = nullptr;
};

// Expands every PNG colour type to 8-bit RGBA the way the previous decoder
// did: palette and low-bit grey expanded, tRNS to alpha, 16 bits cut to the
// high byte, no gamma applied.
bool DecodePngRows(PngDecode& d) {
  if (setjmp(png_jmpbuf(d.png))) return false;
  png_set_user_limits(d.png, kMaxTextureSize, kMaxTextureSize);
  png_read_info(d.png, d.info);
  png_set_expand(d.png);
  png_set_strip_16(d.png);
  png_set_gray_to_rgb(d.png);
  png_set_add_alpha(d.png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(d.png);
  png_read_update_info(d.png, d.info);
  const png_uint_32 width = png_get_image_width(d.png, d.info);
  const png_uint_32 height = png_get_image_height(d.png, d.info);
  if (png_get_rowbytes(d.png, d.info) != static_cast<png_size_t>(width) * 4) png_error(d.png, "unexpected pixel layout");
  d.image->width = static_cast<int>(width);
  d.image->height = static_cast<int>(height);
  d.image->pixels.resize(static_cast<std::size_t>(width) * height);
  d.rows->resize(height);
  for (png_uint_32 y = 0; y < height; ++y)
    (*d.rows)[y] = reinterpret_cast<png_bytep>(d.image->pixels.data() + static_cast<std::size_t>(y) * width);
  png_read_image(d.png, d.rows->data());
  png_read_end(d.png, nullptr);  // checks the chunks up to IEND
  return true;
}

std::optional<Image> DecodePng(std::span<const std::uint8_t> bytes, std::string* error) {
  static_assert(sizeof(Color32) == 4, "pixels are read straight into the image");
  PngSource source{bytes};
  PngDecode d;
  d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, PngError, PngWarning);
  if (!d.png) return Fail(error, "cannot decode (out of memory)");
  d.info = png_create_info_struct(d.png);
  if (!d.info) {
    png_destroy_read_struct(&d.png, nullptr, nullptr);
    return Fail(error, "cannot decode (out of memory)");
  }
  png_set_read_fn(d.png, &source, PngRead);
  Image image;
  std::vector<png_bytep> rows;
  d.image = &image;
  d.rows = &rows;
  const bool ok = DecodePngRows(d);
  png_destroy_read_struct(&d.png, &d.info, nullptr);
  if (!ok) return Fail(error, std::string("cannot decode (") + source.reason + ")");
  if (!ValidSize(image.width, image.height))
    return Fail(error, TooLarge(static_cast<std::uint32_t>(image.width), static_cast<std::uint32_t>(image.height)));
  return image;
}

}  // namespace

std::optional<Image> Decode(std::span<const std::uint8_t> bytes, std::string* error) {
  if (bytes.empty()) return Fail(error, "the file is empty");
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return Fail(error, "the file is too large");
  const bool png = IsPng(bytes);
  if (!png && !IsJpeg(bytes)) return Fail(error, "not a PNG or JPEG file");
  const int length = static_cast<int>(bytes.size());
  // The declared size first, so that an image above the cap fails before any
  // allocation (stb refuses it too, but without saying why).
  std::uint32_t declaredW = 0, declaredH = 0;
  if (DeclaredSize(bytes, declaredW, declaredH) && (declaredW > static_cast<std::uint32_t>(kMaxTextureSize) ||
                                                    declaredH > static_cast<std::uint32_t>(kMaxTextureSize)))
    return Fail(error, TooLarge(declaredW, declaredH));
  if (png) return DecodePng(bytes, error);
  int w = 0, h = 0, channels = 0;
  stbi_uc* data = stbi_load_from_memory(bytes.data(), length, &w, &h, &channels, 4);
  if (!data) return Fail(error, StbReason());
  if (!ValidSize(w, h)) {
    stbi_image_free(data);
    return Fail(error, TooLarge(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)));
  }
  Image image;
  image.width = w;
  image.height = h;
  image.isJpeg = true;
  image.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  std::memcpy(image.pixels.data(), data, image.pixels.size() * 4);
  stbi_image_free(data);
  return image;
}

std::vector<std::uint8_t> EncodePng(const Color32* pixels, int width, int height, bool withAlpha) {
  std::vector<std::uint8_t> out;
  if (!pixels || !ValidSize(width, height)) return out;
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<std::uint8_t> packed;
  const int channels = withAlpha ? 4 : 3;
  packed.reserve(n * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < n; ++i) {
    packed.push_back(pixels[i].r);
    packed.push_back(pixels[i].g);
    packed.push_back(pixels[i].b);
    if (withAlpha) packed.push_back(pixels[i].a);
  }
  if (!stbi_write_png_to_func(Append, &out, width, height, channels, packed.data(), width * channels)) out.clear();
  return out;
}

std::vector<std::uint8_t> EncodeJpg(const Color32* pixels, int width, int height, int quality) {
  std::vector<std::uint8_t> out;
  if (!pixels || !ValidSize(width, height)) return out;
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<std::uint8_t> packed;
  packed.reserve(n * 3);
  for (std::size_t i = 0; i < n; ++i) {
    packed.push_back(pixels[i].r);
    packed.push_back(pixels[i].g);
    packed.push_back(pixels[i].b);
  }
  if (!stbi_write_jpg_to_func(Append, &out, width, height, 3, packed.data(), std::clamp(quality, 1, 100))) out.clear();
  return out;
}

}  // namespace engine::image
