/*
 * Provides a small value type for 2D positions and directions, with component-wise arithmetic,
 * lengths, angles and interpolation. Operations return new vectors, and the compound assignments
 * and Normalize write such a result back into the object. Lengths too small to divide by are
 * handled inside normalized and SignedAngle, while equality tolerates small differences.
 */
#pragma once
// 2D float vector. Operators are hidden friends so that, as in scripts, a
// Vector3 never silently picks up Vector2 arithmetic through its conversion.
#include <stdexcept>

#include "engine/math/Mathf.h"

namespace engine {

// Declared only, because Vector3.h includes this header; code that converts from a Vector3 must
// include Vector3.h for the constructor's body.
struct Vector3;
struct Vector4;

struct Vector2 {
  float x = 0.0f;
  float y = 0.0f;

  static constexpr float kEpsilon = 1e-5f;
  static constexpr float kEpsilonNormalSqrt = 1e-15f;

  constexpr Vector2() = default;
  constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
  // Conversions live in the target type only, so direct and copy
  // initialisation both have exactly one path (defined in Vector3.h, Vector4.h).
  constexpr Vector2(const Vector3& v);
  constexpr Vector2(const Vector4& v);

  static const Vector2 zero, one, up, down, left, right, positiveInfinity, negativeInfinity;

  // Index 0 is x, 1 is y; anything else throws std::out_of_range.
  constexpr float& operator[](int i) {
    // A switch on named members works in constant expressions, where a bad index stops compilation
    // instead of throwing.
    switch (i) {
      case 0: return x;
      case 1: return y;
      default: throw std::out_of_range("Vector2 index out of range");
    }
  }
  constexpr float operator[](int i) const {
    switch (i) {
      case 0: return x;
      case 1: return y;
      default: throw std::out_of_range("Vector2 index out of range");
    }
  }
  constexpr void Set(float newX, float newY) {
    x = newX;
    y = newY;
  }

  constexpr float sqrMagnitude() const { return x * x + y * y; }
  float magnitude() const { return std::sqrt(sqrMagnitude()); }
  // Vectors shorter than kEpsilon normalise to zero rather than blowing up.
  Vector2 normalized() const {
    float m = magnitude();
    // A NaN length fails this comparison too and gives the zero vector.
    return m > kEpsilon ? Vector2(x / m, y / m) : Vector2();
  }
  void Normalize() { *this = normalized(); }

  friend constexpr Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
  friend constexpr Vector2 operator*(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
  friend constexpr Vector2 operator/(Vector2 a, Vector2 b) { return {a.x / b.x, a.y / b.y}; }
  friend constexpr Vector2 operator-(Vector2 a) { return {-a.x, -a.y}; }
  friend constexpr Vector2 operator*(Vector2 a, float d) { return {a.x * d, a.y * d}; }
  friend constexpr Vector2 operator*(float d, Vector2 a) { return {a.x * d, a.y * d}; }
  friend constexpr Vector2 operator/(Vector2 a, float d) { return {a.x / d, a.y / d}; }
  constexpr Vector2& operator+=(Vector2 o) { return *this = *this + o; }
  constexpr Vector2& operator-=(Vector2 o) { return *this = *this - o; }
  constexpr Vector2& operator*=(float d) { return *this = *this * d; }
  constexpr Vector2& operator/=(float d) { return *this = *this / d; }
  // Approximate: equal when the squared distance is below 1e-10.
  friend constexpr bool operator==(Vector2 a, Vector2 b) {
    // Not transitive: x values 0, 0.8e-5 and 1.6e-5 are equal to their neighbours, yet the first
    // and last differ.
    return (a - b).sqrMagnitude() < kEpsilon * kEpsilon;
  }
  friend constexpr bool operator!=(Vector2 a, Vector2 b) { return !(a == b); }

  static constexpr float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
  static float Distance(Vector2 a, Vector2 b) { return (a - b).magnitude(); }
  static constexpr Vector2 Lerp(Vector2 a, Vector2 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
  static constexpr Vector2 LerpUnclamped(Vector2 a, Vector2 b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
  }
  static Vector2 MoveTowards(Vector2 current, Vector2 target, float maxDistanceDelta) {
    Vector2 d = target - current;
    float sq = d.sqrMagnitude();
    // The sq == 0 test guards the division below. Squaring would lose the sign of a negative step,
    // so that case skips the arrival test and moves away from target. From (0, 0) to (3, 4), a
    // step of 2 gives (1.2, 1.6) and -2 gives (-1.2, -1.6).
    if (sq == 0.0f || (maxDistanceDelta >= 0.0f && sq <= maxDistanceDelta * maxDistanceDelta)) return target;
    return current + d / std::sqrt(sq) * maxDistanceDelta;
  }
  static constexpr Vector2 Scale(Vector2 a, Vector2 b) { return a * b; }
  static constexpr Vector2 Min(Vector2 a, Vector2 b) { return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y)}; }
  // Taken per component, so the result may equal neither input: (1, 5) and (3, 2) give (3, 5).
  static constexpr Vector2 Max(Vector2 a, Vector2 b) { return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y)}; }
  // Unsigned angle in degrees, [0, 180]; 0 if either vector is zero.
  static float Angle(Vector2 from, Vector2 to) { return Mathf::Abs(SignedAngle(from, to)); }
  // Counter-clockwise positive, in (-180, 180].
  static float SignedAngle(Vector2 from, Vector2 to) {
    // The product of squared lengths is tested, so short vectors count as zero too: two of length
    // 1e-4 give 1e-16 and return 0.
    if (from.sqrMagnitude() * to.sqrMagnitude() < kEpsilonNormalSqrt) return 0.0f;
    // Both arguments scale with the two lengths alike, so the inputs need not be unit. (1, 0) to
    // (0, 1) is atan2(1, 0), or 90.
    return std::atan2(from.x * to.y - from.y * to.x, Dot(from, to)) * Mathf::Rad2Deg;
  }
  static Vector2 ClampMagnitude(Vector2 v, float maxLength) {
    float sq = v.sqrMagnitude();
    // sq is above a square here, so it is positive and the division is defined; the root is taken
    // only when shortening is needed.
    if (sq > maxLength * maxLength) return v / std::sqrt(sq) * maxLength;
    return v;
  }
  static constexpr Vector2 Perpendicular(Vector2 v) { return {-v.y, v.x}; }
  static constexpr Vector2 Reflect(Vector2 inDirection, Vector2 inNormal) {
    // Expects a unit inNormal, since its length enters squared. (1, -1) off (0, 1) has dot -1 and
    // becomes (1, 1).
    return inDirection - 2.0f * Dot(inNormal, inDirection) * inNormal;
  }
};

// The struct is incomplete inside its own body, so the constants are only declared there and get
// their values here; inline lets several source files include them.
inline constexpr Vector2 Vector2::zero{0.0f, 0.0f};
inline constexpr Vector2 Vector2::one{1.0f, 1.0f};
inline constexpr Vector2 Vector2::up{0.0f, 1.0f};
inline constexpr Vector2 Vector2::down{0.0f, -1.0f};
inline constexpr Vector2 Vector2::left{-1.0f, 0.0f};
inline constexpr Vector2 Vector2::right{1.0f, 0.0f};
inline constexpr Vector2 Vector2::positiveInfinity{Mathf::Infinity, Mathf::Infinity};
inline constexpr Vector2 Vector2::negativeInfinity{Mathf::NegativeInfinity, Mathf::NegativeInfinity};

}  // namespace engine
