#pragma once
// Where a material places its texture on a mesh: texture coordinates scaled
// and then offset by the material's "<name>_ST" (scale in x, y, offset in z,
// w), as sprite-sheet players and scrolling surfaces set them.
#include <string>
#include <vector>

#include "engine/math/Math.h"

namespace engine {

class Material;

// uv itself when the material places the texture as it is (no "_ST", or
// scale 1 and offset 0); otherwise the placed coordinates, written into scratch.
const std::vector<Vector2>& PlacedTextureCoordinates(const Material* material, const std::vector<Vector2>& uv,
                                                     std::vector<Vector2>& scratch,
                                                     const std::string& name = "_MainTex");

}  // namespace engine
