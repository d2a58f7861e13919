#pragma once
// Image files: PNG decoding (libpng, which checks chunk CRCs), JPEG decoding
// (stb_image) and PNG and JPEG encoding
// (stb_image_write, deflating with zlib). Decoding refuses images wider or
// taller than kMaxTextureSize (8192), also when only a header claims that
// size, and never trusts a length or size read from the file.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/math/Color.h"

namespace engine::image {

struct Image {
  int width = 0;
  int height = 0;
  bool isJpeg = false;
  std::vector<Color32> pixels;  // width x height, row 0 at the top
};

// The decoded image, or nullopt with the reason in error (when given).
std::optional<Image> Decode(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

// PNG file bytes for width x height pixels, row 0 at the top; without alpha
// the file has three channels. The same pixels always give the same bytes.
std::vector<std::uint8_t> EncodePng(const Color32* pixels, int width, int height, bool withAlpha);
// JPEG file bytes (quality 1 to 100, clamped); alpha is dropped.
std::vector<std::uint8_t> EncodeJpg(const Color32* pixels, int width, int height, int quality);

}  // namespace engine::image
