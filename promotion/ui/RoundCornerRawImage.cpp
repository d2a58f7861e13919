/*
 * Builds the mesh of a rounded picture. Twelve shared vertices first form the bands, then a fan
 * around each of the four inner vertices fills a quarter circle. The fans take position and
 * texture coordinates from their centre vertex, so the picture runs on into the corners.
 */
#include "promotion/ui/RoundCornerRawImage.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace MoreGame {

using engine::Vector2;
using engine::Vector3;

void RoundCornerRawImage::OnPopulateMesh(engine::ui::VertexHelper& vh) {
  vh.Clear();
  const engine::Rect rect = GetPixelAdjustedRect();
  const float x0 = rect.xMin(), y0 = rect.yMin(), x1 = rect.xMax(), y1 = rect.yMax();
  const float w = rect.width, h = rect.height;
  const engine::Rect uv = uvRect();
  const float ux = uv.x, uy = uv.y, uw = uv.width, uh = uv.height;
  // Ends up between 0 and half the shorter side: on 100 by 40 a Radius of 30 becomes 20, and a
  // negative one becomes 0.
  float r = Radius;
  r = std::min(r, w / 2.f);
  r = std::min(r, h / 2.f);
  r = std::max(r, 0.f);
  // An empty rectangle has no proportions to map.
  const float ru = w > 0.f ? r / w : 0.f;
  const float rv = h > 0.f ? r / h : 0.f;
  const engine::Color32 colour = engine::ui::ToColor32(color());
  auto add = [&](float x, float y, float u, float v) { vh.AddVert(Vector3(x, y, 0.f), colour, Vector2(u, v)); };

  add(x0, y1 - r, ux, uh - rv);            // 0
  add(x0, y0 + r, ux, uy + rv);            // 1
  add(x0 + r, y1, ux + ru, uh);            // 2
  add(x0 + r, y1 - r, ux + ru, uh - rv);   // 3
  add(x0 + r, y0 + r, ux + ru, uy + rv);   // 4
  add(x0 + r, y0, ux + ru, uy);            // 5
  add(x1 - r, y1, uw - ru, uh);            // 6
  add(x1 - r, y1 - r, uw - ru, uh - rv);   // 7
  add(x1 - r, y0 + r, uw - ru, uy + rv);   // 8
  add(x1 - r, y0, uw - ru, uy);            // 9
  add(x1, y1 - r, uw, uh - rv);            // 10
  add(x1, y0 + r, uw, uy + rv);            // 11
  // Left band, full-height middle band, right band. The indices are those noted above, so the
  // order of the add calls must stay.
  vh.AddTriangle(0, 1, 3);
  vh.AddTriangle(1, 3, 4);
  vh.AddTriangle(5, 2, 6);
  vh.AddTriangle(5, 6, 9);
  vh.AddTriangle(8, 7, 10);
  vh.AddTriangle(8, 10, 11);

  // The corners then stay empty, and the step below is spared a division by zero.
  if (TriangleNum < 1) return;
  const float step = (std::numbers::pi_v<float> / 2.f) / static_cast<float>(TriangleNum);
  // Counterclockwise, so the position in this array times 90 degrees is the fan's starting angle.
  const int centres[4] = {7, 3, 4, 8};  // top right, top left, bottom left, bottom right
  for (int corner = 0; corner < 4; ++corner) {
    engine::ui::UIVertex centre;
    vh.PopulateUIVertex(centre, centres[corner]);
    const int first = vh.currentVertCount();
    // A fan needs one rim point more than triangles: 10 triangles take 11 points, 9 degrees apart.
    for (int j = 0; j <= TriangleNum; ++j) {
      const float a = static_cast<float>(corner) * (std::numbers::pi_v<float> / 2.f) + static_cast<float>(j) * step;
      const float c = std::cos(a), s = std::sin(a);
      add(centre.position.x + r * c, centre.position.y + r * s, centre.uv0.x + ru * c, centre.uv0.y + rv * s);
    }
    for (int j = 0; j < TriangleNum; ++j) vh.AddTriangle(centres[corner], first + j + 1, first + j);
  }
}

}  // namespace MoreGame
