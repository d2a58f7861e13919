/*
 * Plane geometry, a springy clamp, fast approximations of sine and square root, and hue
 * conversion, written as static functions that keep no state beyond one constant sine table. The
 * signed angle from CalcIncludedAngle gives ClosestPointOnLine its rotated frame; the other
 * geometry functions work directly on cross products. Angles and hues are in degrees. The table is
 * filled during static initialization, so another file's static initializer must not count on
 * HighPerformanceSin.
 */
#include "shell/ZNMathUtils.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

using engine::Color;
using engine::Mathf;
using engine::Vector2;
using engine::Vector3;

// sin(k degrees) rounded to 5 decimals; the rounding is part of the answers.
const std::array<float, 360> ZNMathUtils::s_sin_values = [] {
  std::array<float, 360> table{};
  for (int k = 0; k < 360; ++k)
    table[k] = static_cast<float>(std::round(std::sin(k * 3.14159265358979323846 / 180.0) * 100000.0) / 100000.0);
  return table;
}();

// ------------------------------------------------------- geometry and colour

bool ZNMathUtils::ClosestPointOnLine(Vector2 linePt1, Vector2 linePt2, Vector2 point, Vector2& retPoint, float& d) {
  // In the frame with its origin at linePt1 and its x axis along the segment.
  const float angle = CalcIncludedAngle(Vector2::right, linePt2 - linePt1) * Mathf::Deg2Rad;
  const float c = std::cos(angle), s = std::sin(angle);
  const Vector2 rel = point - linePt1;
  const float px = rel.x * c + rel.y * s;
  const float py = -rel.x * s + rel.y * c;
  const float length = (linePt2 - linePt1).magnitude();
  // True only for 0 < px <= length, when the perpendicular foot lies on the segment. For
  // (0,0)-(10,0) and point (4,3), px is 4, d is 3 and retPoint is (4,0). Otherwise the nearer end
  // is used, as it is for a segment of zero length.
  if ((px > 0.f) != (px > length)) {
    d = std::fabs(py);
    retPoint = linePt1 + Vector2(px * c, px * s);
    return true;
  }
  const float d1 = Vector2::Distance(point, linePt1), d2 = Vector2::Distance(point, linePt2);
  if (d1 < d2) {
    d = d1;
    retPoint = linePt1;
  } else {
    d = d2;
    retPoint = linePt2;
  }
  return false;
}

bool ZNMathUtils::IsPointInPoly(Vector2 testPoint, const std::vector<Vector2>& poly) {
  bool inside = false;
  const std::size_t n = poly.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const Vector2 pi = poly[i], pj = poly[j];
    // Counting one end of the edge as inclusive and the other as exclusive makes a ray through a
    // shared vertex count once. It also skips horizontal edges, so the division below never meets
    // a zero height.
    if ((pi.y <= testPoint.y && pj.y > testPoint.y) || (pi.y > testPoint.y && pj.y <= testPoint.y)) {
      const float crossX = pi.x + (pi.y - testPoint.y) * (pj.x - pi.x) / (pi.y - pj.y);
      if (testPoint.x > crossX) inside = !inside;
    }
  }
  return inside;
}

// Gives a signed cross product, not a yes or no: 0 means p is on the infinite line, and the sign
// tells the side.
float ZNMathUtils::IsPointOnLine(Vector2 p, Vector2 start, Vector2 end) {
  return (start.x - p.x) * (end.y - p.y) - (start.y - p.y) * (end.x - p.x);
}

Vector2 ZNMathUtils::CalcLineIntersection(Vector2 p1, Vector2 p2, Vector2 p3, Vector2 p4) {
  // Zero for parallel lines, which makes the result infinite or NaN, so callers must rule them
  // out. The lines are treated as endless, not as segments.
  const float denominator = (p1.x - p2.x) * (p3.y - p4.y) - (p1.y - p2.y) * (p3.x - p4.x);
  const float a = p1.x * p2.y - p1.y * p2.x;
  const float b = p3.x * p4.y - p3.y * p4.x;
  return {(a * (p3.x - p4.x) - (p1.x - p2.x) * b) / denominator, (a * (p3.y - p4.y) - (p1.y - p2.y) * b) / denominator};
}

void ZNMathUtils::OptimizePolygon(const std::vector<Vector2>& inpoints, std::vector<Vector2>& outpoints,
                                   float optimization) {
  // Runs before the input is read, so both arguments must not be the same vector.
  outpoints.clear();
  if (inpoints.empty()) return;
  // Sized once and never grown, because the nodes point at each other.
  std::vector<Vector2Node> ring(inpoints.size());
  for (std::size_t i = 0; i < ring.size(); ++i) {
    ring[i].point = inpoints[i];
    ring[i].next = &ring[(i + 1) % ring.size()];
  }
  Vector2Node* first = &ring.front();
  Vector2Node* current = first;
  std::size_t left = ring.size();
  for (;;) {
    Vector2Node* middle = current->next;
    Vector2Node* last = middle->next;
    const Vector2 a = middle->point - current->point, b = last->point - current->point;
    // The cross product is twice the triangle's area. The strict comparison means an optimization
    // of 0 drops nothing, while any positive value reduces fully collinear input to an empty
    // result.
    if (std::fabs(a.x * b.y - a.y * b.x) < optimization) {
      current->next = last;  // drop the middle vertex, test again from here
      --left;
      // Once first is dropped, the walk could no longer end by reaching it.
      if (middle == first || left == 0) break;
      continue;
    }
    current = middle;
    if (current == first) break;
  }
  if (left == 0) return;
  const Vector2Node* node = current;
  do {
    outpoints.push_back(node->point);
    node = node->next;
  } while (node != current);
}

float ZNMathUtils::CalcIncludedAngle(Vector2 from, Vector2 to) {
  const float angle = Vector2::Angle(from, to);
  // Counterclockwise is positive with y up. Opposite vectors have a zero cross product and give
  // -180.
  return from.x * to.y - from.y * to.x > 0.f ? angle : -angle;
}

float ZNMathUtils::CalcIncludedAngle(Vector3 from, Vector3 to) {
  return CalcIncludedAngle(Vector2(from.x, from.y), Vector2(to.x, to.y));
}

float ZNMathUtils::Clamp(float value, float min, float max, float bufferFactor, float damping) {
  const float c = Mathf::Clamp(value, min, max);
  const float over = std::fabs(value - c);
  if (over < 0.001f) return c;
  const float range = std::fabs(max - min);
  if (range == 0.f) return c;
  // A damping of 0 or less gives the full overshoot at once.
  const float t = damping > 0.f ? std::min(1.f, (over / range) / damping) : 1.f;
  // The overshoot eases towards bufferFactor * range. Value 11 in 0..10 with bufferFactor 0.1 and
  // damping 0.2 has t = 0.5, so the result is about 10.71.
  const float push = std::fabs(bufferFactor) * range * std::sin(t * Mathf::PI / 2.f);
  return value > c ? c + push : c - push;
}

float ZNMathUtils::HighPerformanceSin(float angle) {
  if (!std::isfinite(angle)) return 0.f;
  // Fractions of a degree are cut off, and fmod runs before the cast so that large angles fit an
  // int. For -90.7, k is -90 and the answer is -s_sin_values[90], or -1.
  const int k = static_cast<int>(std::fmod(std::trunc(angle), 360.f));
  return k >= 0 ? s_sin_values[k] : -s_sin_values[-k];
}

float ZNMathUtils::Sqrt(float number) {
  if (number == 0.f) return 0.f;
  const auto i = std::bit_cast<std::int32_t>(number);
  // Halving the bits as an integer gives a first guess at 1/sqrt(number), which one Newton step
  // refines; multiplying by number then yields the root. The result is approximate and needs
  // positive input.
  const std::uint32_t bits = 0x5F375A86u - static_cast<std::uint32_t>(i >> 1);
  float y = std::bit_cast<float>(bits);
  y = y * (1.5f - 0.5f * number * y * y);
  return number * y;
}

Color ZNMathUtils::Hue2RGB(float hue, float alpha) {
  // The sign is dropped, not wrapped, so -30 acts as 30. Hue 90 falls in sector 1 with f = 0.5,
  // giving (0.5, 1, 0).
  const int h = std::isfinite(hue) ? static_cast<int>(std::fmod(std::fabs(hue), 360.f)) : 0;
  const int sector = h / 60;
  const float f = static_cast<float>(h - 60 * sector) / 60.f;
  const float q = 1.f - f;
  switch (sector) {
    case 0: return {1.f, f, 0.f, alpha};
    case 1: return {q, 1.f, 0.f, alpha};
    case 2: return {0.f, 1.f, f, alpha};
    case 3: return {0.f, q, 1.f, alpha};
    case 4: return {f, 0.f, 1.f, alpha};
    default: return {1.f, 0.f, q, alpha};
  }
}

float ZNMathUtils::RGB2Hue(const Color& color) {
  const float mx = std::max({color.r, color.g, color.b});
  const float mn = std::min({color.r, color.g, color.b});
  // Greys have no hue, and returning here avoids dividing by a zero delta.
  if (mx == mn) return 0.f;
  const float delta = mx - mn;
  // Adding 360 keeps hues between magenta and red from going negative: (1, 0, 0.5) gives -30 + 360
  // = 330.
  if (mx == color.r) return 60.f * (color.g - color.b) / delta + (color.g < color.b ? 360.f : 0.f);
  if (mx == color.g) return 60.f * (color.b - color.r) / delta + 120.f;
  return 60.f * (color.r - color.g) / delta + 240.f;
}

