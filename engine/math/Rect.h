#pragma once
// Axis-aligned 2D rectangle from a corner (x, y) and a size. Point tests are
// half-open, [xMin, xMax) x [yMin, yMax), so rectangles that tile a plane
// never both claim a shared edge.
#include "engine/math/Mathf.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine {

struct Rect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;

  constexpr Rect() = default;
  constexpr Rect(float x_, float y_, float width_, float height_) : x(x_), y(y_), width(width_), height(height_) {}
  constexpr Rect(Vector2 position, Vector2 size) : x(position.x), y(position.y), width(size.x), height(size.y) {}

  static const Rect zero;

  static constexpr Rect MinMaxRect(float xmin, float ymin, float xmax, float ymax) {
    return {xmin, ymin, xmax - xmin, ymax - ymin};
  }

  constexpr float xMin() const { return x; }
  constexpr float yMin() const { return y; }
  constexpr float xMax() const { return x + width; }
  constexpr float yMax() const { return y + height; }
  constexpr Vector2 position() const { return {x, y}; }
  constexpr Vector2 size() const { return {width, height}; }
  constexpr Vector2 center() const { return {x + width / 2.0f, y + height / 2.0f}; }
  constexpr Vector2 min() const { return {xMin(), yMin()}; }
  constexpr Vector2 max() const { return {xMax(), yMax()}; }

  // Moving one edge keeps the opposite edge where it is.
  constexpr void SetXMin(float v) {
    float oldMax = xMax();
    x = v;
    width = oldMax - x;
  }
  constexpr void SetYMin(float v) {
    float oldMax = yMax();
    y = v;
    height = oldMax - y;
  }
  constexpr void SetXMax(float v) { width = v - x; }
  constexpr void SetYMax(float v) { height = v - y; }
  constexpr void SetMin(Vector2 v) {
    SetXMin(v.x);
    SetYMin(v.y);
  }
  constexpr void SetMax(Vector2 v) {
    SetXMax(v.x);
    SetYMax(v.y);
  }
  constexpr void SetPosition(Vector2 v) {
    x = v.x;
    y = v.y;
  }
  constexpr void SetSize(Vector2 v) {
    width = v.x;
    height = v.y;
  }
  // Moves the rectangle, keeping its size.
  constexpr void SetCenter(Vector2 v) {
    x = v.x - width / 2.0f;
    y = v.y - height / 2.0f;
  }

  constexpr bool Contains(Vector2 p) const { return p.x >= xMin() && p.x < xMax() && p.y >= yMin() && p.y < yMax(); }
  // z is ignored.
  constexpr bool Contains(Vector3 p) const { return Contains(Vector2(p.x, p.y)); }
  // allowInverse also accepts rectangles with a negative width or height.
  constexpr bool Contains(Vector3 p, bool allowInverse) const {
    return allowInverse ? Normalized(*this).Contains(p) : Contains(p);
  }

  // True when the interiors share some area; touching edges do not overlap.
  constexpr bool Overlaps(const Rect& o) const {
    return o.xMax() > xMin() && o.xMin() < xMax() && o.yMax() > yMin() && o.yMin() < yMax();
  }
  constexpr bool Overlaps(const Rect& o, bool allowInverse) const {
    return allowInverse ? Normalized(*this).Overlaps(Normalized(o)) : Overlaps(o);
  }

  // Point from normalised [0, 1] coordinates, and back (clamped).
  constexpr Vector2 NormalizedToPoint(Vector2 n) const {
    return {Mathf::Lerp(x, xMax(), n.x), Mathf::Lerp(y, yMax(), n.y)};
  }
  constexpr Vector2 PointToNormalized(Vector2 p) const {
    return {Mathf::InverseLerp(x, xMax(), p.x), Mathf::InverseLerp(y, yMax(), p.y)};
  }

  // Exact comparison: rectangles are usually built from pixel values.
  friend constexpr bool operator==(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
  }
  friend constexpr bool operator!=(const Rect& a, const Rect& b) { return !(a == b); }

 private:
  // Same area with non-negative width and height.
  static constexpr Rect Normalized(Rect r) {
    if (r.width < 0.0f) {
      r.x += r.width;
      r.width = -r.width;
    }
    if (r.height < 0.0f) {
      r.y += r.height;
      r.height = -r.height;
    }
    return r;
  }
};

inline constexpr Rect Rect::zero{0.0f, 0.0f, 0.0f, 0.0f};

}  // namespace engine
