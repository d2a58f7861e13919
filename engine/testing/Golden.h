#pragma once
// Golden pictures for tests: a texture compared with a PNG kept in the source
// tree. TAMSEL_UPDATE_GOLDEN=1 rewrites the PNG instead; a mismatch writes the
// picture drawn to $TAMSEL_BUILD_DIR/golden-actual/<name>.actual.png and names it.
#include <string>

namespace engine {
class Texture;
}

namespace engine::testing {

// `folder` is relative to the source tree ("tests/engine/golden"). A pixel
// counts as different when a channel differs by more than `tolerance`; the
// test fails when more than `allowedPixels` differ.
void ExpectGolden(const std::string& folder, const std::string& name, const Texture& texture, int tolerance = 0,
                  int allowedPixels = 0);

}  // namespace engine::testing
