/*
 * Builds the mesh of a raw image whose corners are rounded one by one. OnPopulateMesh clamps the
 * radii, places a centre vertex, walks the outline counter-clockwise and joins neighbouring
 * outline points to the centre. Texture coordinates follow each point's place in the rectangle, so
 * rounding cuts the picture and does not distort it.
 */
#include "promotion/ui/CornerRoundedRawImage.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace MoreGame {

using engine::Vector2;
using engine::Vector3;

void CornerRoundedRawImage::OnPopulateMesh(engine::ui::VertexHelper& vh) {
  vh.Clear();
  const engine::Rect rect = GetPixelAdjustedRect();
  const float w = rect.width, h = rect.height;
  // The mesh is already cleared, so an empty rectangle draws nothing, and the divisions by w and h
  // below cannot meet zero.
  if (w <= 0.f || h <= 0.f) return;
  const engine::Rect uv = uvRect();
  const engine::Color32 colour = engine::ui::ToColor32(color());
  auto add = [&](Vector2 p) {
    const float u = uv.x + (p.x - rect.xMin()) / w * uv.width;
    const float v = uv.y + (p.y - rect.yMin()) / h * uv.height;
    vh.AddVert(Vector3(p.x, p.y, 0.f), colour, Vector2(u, v));
  };
  // A 100 by 40 rectangle gives 20, so a radius of 30 is cut to 20 and two arcs on one side cannot
  // overlap.
  const float limit = std::min(w, h) / 2.f;
  auto radius = [&](float value) { return std::clamp(value, 0.f, limit); };
  // Corners counter-clockwise from the bottom right, each with its arc's start angle.
  struct Corner {
    float radius;
    Vector2 centreSign;  // which way the arc's centre lies from the corner
    Vector2 at;
    float start;
  };
  const float pi = std::numbers::pi_v<float>;
  const Corner corners[4] = {
      {radius(r.z), {-1, 1}, {rect.xMax(), rect.yMin()}, -pi / 2.f},  // bottom right
      {radius(r.y), {-1, -1}, {rect.xMax(), rect.yMax()}, 0.f},       // top right
      {radius(r.x), {1, -1}, {rect.xMin(), rect.yMax()}, pi / 2.f},   // top left
      {radius(r.w), {1, 1}, {rect.xMin(), rect.yMin()}, pi},          // bottom left
  };
  add(rect.center());
  for (const Corner& c : corners) {
    // A square corner needs just its own point; an arc of radius zero would add nine equal ones.
    if (c.radius <= 0.f) {
      add(c.at);
      continue;
    }
    const Vector2 centre(c.at.x + c.centreSign.x * c.radius, c.at.y + c.centreSign.y * c.radius);
    for (int i = 0; i <= kArcSteps; ++i) {
      const float a = c.start + (pi / 2.f) * static_cast<float>(i) / kArcSteps;
      add(Vector2(centre.x + c.radius * std::cos(a), centre.y + c.radius * std::sin(a)));
    }
  }
  const int outline = vh.currentVertCount() - 1;
  // Vertex 0 is the centre, so outline points start at 1. The modulo closes the ring: with four
  // square corners the last triangle is 0, 4, 1.
  for (int i = 0; i < outline; ++i) vh.AddTriangle(0, 1 + i, 1 + (i + 1) % outline);
}

}  // namespace MoreGame
