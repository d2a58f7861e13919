/*
 * Compares a texture with a PNG kept under the source tree and fails the running test when too
 * many pixels differ. The texture is encoded first, because both the update path and the failure
 * path write that same PNG. A missing, undecodable or wrongly sized golden also fails, and all
 * these outcomes meet in one failure message at the end.
 */
#include "engine/testing/Golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/Files.h"
#include "engine/render/ImageCodec.h"
#include "engine/render/Texture.h"

namespace engine::testing {

void ExpectGolden(const std::string& folder, const std::string& name, const Texture& texture, int tolerance,
                  int allowedPixels) {
  namespace fs = std::filesystem;
  const char* src = std::getenv("TAMSEL_SOURCE_DIR");
  // A gtest ASSERT only returns from this function, so the calling test goes on after a failure
  // here.
  ASSERT_NE(src, nullptr) << "TAMSEL_SOURCE_DIR is not set (ctest sets it)";
  const fs::path golden = fs::path(src) / folder / (name + ".png");
  const auto png = image::EncodePng(texture.pixelData().data(), texture.width(), texture.height(), true);
  const char* update = std::getenv("TAMSEL_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    ASSERT_TRUE(WriteFileAtomic(golden, std::span<const std::uint8_t>(png))) << golden;
    return;
  }
  std::string why;
  int differing = -1;
  if (auto bytes = ReadFileBytes(golden)) {
    auto expected = image::Decode(*bytes);
    if (!expected) why = " (not a PNG)";
    else if (expected->width != texture.width() || expected->height != texture.height())
      why = " (size " + std::to_string(expected->width) + "x" + std::to_string(expected->height) + ")";
    else {
      differing = 0;
      auto got = texture.pixelData();
      for (std::size_t i = 0; i < got.size(); ++i) {
        const Color32 a = got[i], b = expected->pixels[i];
        // A pixel counts once however many channels are off: with tolerance 2, 100 against 102
        // matches and 100 against 103 does not.
        if (std::abs(a.r - b.r) > tolerance || std::abs(a.g - b.g) > tolerance || std::abs(a.b - b.b) > tolerance ||
            std::abs(a.a - b.a) > tolerance)
          ++differing;
      }
      if (differing <= allowedPixels) return;
      why = " in " + std::to_string(differing) + " pixels";
    }
  } else {
    why = " (missing)";
  }
  const char* build = std::getenv("TAMSEL_BUILD_DIR");
  const fs::path out = (build ? fs::path(build) / "golden-actual" : fs::temp_directory_path()) / (name + ".actual.png");
  WriteFileAtomic(out, std::span<const std::uint8_t>(png));
  ADD_FAILURE() << "golden " << golden << " differs" << why << "; the picture drawn is " << out
                << " (TAMSEL_UPDATE_GOLDEN=1 rewrites goldens)";
}

}  // namespace engine::testing
