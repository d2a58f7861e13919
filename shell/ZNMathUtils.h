#pragma once
// ZNUtils' 2D geometry (segments, polygons, angles, line crossings), the
// elastic clamp, table trigonometry and hue colours. All members are static;
// callers and scripts use them as ZNUtils::X.
#include <array>
#include <vector>

#include "engine/math/Math.h"

class ZNMathUtils {
 public:
  // A ring node of OptimizePolygon.
  struct Vector2Node {
    engine::Vector2 point;
    Vector2Node* next = nullptr;
  };

  // sin(k degrees) for k = 0..359, rounded to 5 decimal places.
  static const std::array<float, 360> s_sin_values;

  // The point of the segment nearest to `point` and its distance; true when
  // the point projects onto the segment, false when an end is nearest.
  static bool ClosestPointOnLine(engine::Vector2 linePt1, engine::Vector2 linePt2, engine::Vector2 point,
                                 engine::Vector2& retPoint, float& d);
  // Even-odd rule; false for an empty polygon.
  static bool IsPointInPoly(engine::Vector2 testPoint, const std::vector<engine::Vector2>& poly);
  // 0 when the three points are collinear; the sign tells the side.
  static float IsPointOnLine(engine::Vector2 p, engine::Vector2 start, engine::Vector2 end);
  // Where the infinite lines p1p2 and p3p4 cross; non-finite when parallel.
  static engine::Vector2 CalcLineIntersection(engine::Vector2 p1, engine::Vector2 p2, engine::Vector2 p3,
                                              engine::Vector2 p4);
  // Drops ring vertices whose triangle with their neighbours has twice its
  // area below `optimization`; empty when nothing is left.
  static void OptimizePolygon(const std::vector<engine::Vector2>& inpoints, std::vector<engine::Vector2>& outpoints,
                              float optimization);
  // Degrees from `from` to `to`: positive for a counter-clockwise turn,
  // negative otherwise. The 3D form ignores z.
  static float CalcIncludedAngle(engine::Vector2 from, engine::Vector2 to);
  static float CalcIncludedAngle(engine::Vector3 from, engine::Vector3 to);
  // value clamped to [min, max] with an elastic overshoot of at most
  // |bufferFactor| x |max - min| that grows with the excess over damping x |max - min|.
  static float Clamp(float value, float min, float max, float bufferFactor, float damping);
  // Table sine and cosine of whole degrees (the angle truncated towards zero).
  static float HighPerformanceSin(float angle);
  static float HighPerformanceCos(float angle) { return HighPerformanceSin(angle + 90.f); }
  // Fast square root (one Newton step of the inverse square root); 0 for 0.
  static float Sqrt(float number);
  // Fully saturated colour of a hue in whole degrees, and back.
  static engine::Color Hue2RGB(float hue, float alpha = 1.f);
  static float RGB2Hue(const engine::Color& color);
};
