/*
 * Returns a reference to either uv or scratch, so the result is valid only while that vector lives
 * and stays unmodified.
 */
#include "engine/render/TexturePlacement.h"

#include "engine/render/Material.h"

namespace engine {

const std::vector<Vector2>& PlacedTextureCoordinates(const Material* material, const std::vector<Vector2>& uv,
                                                     std::vector<Vector2>& scratch, const std::string& name) {
  if (!material) return uv;
  const Vector2 scale = material->GetTextureScale(name), offset = material->GetTextureOffset(name);
  if (scale.x == 1.f && scale.y == 1.f && offset.x == 0.f && offset.y == 0.f) return uv;
  scratch.resize(uv.size());
  // With scale 0.5 and offset 0.25, a coordinate of 1 becomes 0.75.
  for (std::size_t i = 0; i < uv.size(); ++i)
    scratch[i] = Vector2(uv[i].x * scale.x + offset.x, uv[i].y * scale.y + offset.y);
  return scratch;
}

}  // namespace engine
