/*
 * Stores four floats as a plain value type and builds arithmetic, comparison and interpolation on
 * them. Operators take and return copies, and the compound forms go through the binary ones, so
 * each formula exists once. Length-based methods all rest on sqrMagnitude, and a square root is
 * taken only where a real length is needed. The definitions after the struct need the complete
 * type: its own constants and the conversions to Vector2 and Vector3.
 */
#pragma once
// 4D float vector: homogeneous points, shader parameters, matrix columns.
#include <stdexcept>

#include "engine/math/Mathf.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine {

struct Vector4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  // Used as a length by normalized but squared by ==, which compares squared distances, so
  // changing it shifts both.
  static constexpr float kEpsilon = 1e-5f;

  constexpr Vector4() = default;
  constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  // With w at 0 a homogeneous transform ignores translation, so a position needs the four-argument
  // form with w = 1.
  constexpr Vector4(float x_, float y_, float z_) : x(x_), y(y_), z(z_), w(0.0f) {}
  constexpr Vector4(float x_, float y_) : x(x_), y(y_), z(0.0f), w(0.0f) {}
  // Implicit both ways; missing components are 0, extra ones are dropped.
  constexpr Vector4(Vector3 v) : x(v.x), y(v.y), z(v.z), w(0.0f) {}
  constexpr Vector4(Vector2 v) : x(v.x), y(v.y), z(0.0f), w(0.0f) {}

  // Only declared here, because a constexpr member of the struct's own type cannot be defined
  // while the type is incomplete.
  static const Vector4 zero, one, positiveInfinity, negativeInfinity;

  // Index 0..3 is x, y, z, w; anything else throws std::out_of_range.
  constexpr float& operator[](int i) {
    switch (i) {
      case 0: return x;
      case 1: return y;
      case 2: return z;
      case 3: return w;
      default: throw std::out_of_range("Vector4 index out of range");
    }
  }
  constexpr float operator[](int i) const {
    switch (i) {
      case 0: return x;
      case 1: return y;
      case 2: return z;
      case 3: return w;
      default: throw std::out_of_range("Vector4 index out of range");
    }
  }
  constexpr void Set(float newX, float newY, float newZ, float newW) {
    x = newX;
    y = newY;
    z = newZ;
    w = newW;
  }

  constexpr float sqrMagnitude() const { return x * x + y * y + z * z + w * w; }
  float magnitude() const { return std::sqrt(sqrMagnitude()); }
  // Vectors shorter than kEpsilon normalise to zero rather than blowing up.
  Vector4 normalized() const {
    float m = magnitude();
    // A NaN length also fails this comparison and gives the zero vector.
    return m > kEpsilon ? Vector4(x / m, y / m, z / m, w / m) : Vector4();
  }
  void Normalize() { *this = normalized(); }

  friend constexpr Vector4 operator+(Vector4 a, Vector4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
  friend constexpr Vector4 operator-(Vector4 a, Vector4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
  friend constexpr Vector4 operator-(Vector4 a) { return {-a.x, -a.y, -a.z, -a.w}; }
  friend constexpr Vector4 operator*(Vector4 a, float d) { return {a.x * d, a.y * d, a.z * d, a.w * d}; }
  friend constexpr Vector4 operator*(float d, Vector4 a) { return {a.x * d, a.y * d, a.z * d, a.w * d}; }
  friend constexpr Vector4 operator/(Vector4 a, float d) { return {a.x / d, a.y / d, a.z / d, a.w / d}; }
  constexpr Vector4& operator+=(Vector4 o) { return *this = *this + o; }
  constexpr Vector4& operator-=(Vector4 o) { return *this = *this - o; }
  constexpr Vector4& operator*=(float d) { return *this = *this * d; }
  constexpr Vector4& operator/=(float d) { return *this = *this / d; }
  // Approximate: equal when the squared distance is below 1e-10.
  friend constexpr bool operator==(Vector4 a, Vector4 b) {
    // Closeness does not chain: with x at 0, 0.8e-5 and 1.6e-5, neighbours are equal but the first
    // and last are not.
    return (a - b).sqrMagnitude() < kEpsilon * kEpsilon;
  }
  friend constexpr bool operator!=(Vector4 a, Vector4 b) { return !(a == b); }

  static constexpr float Dot(Vector4 a, Vector4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  static float Distance(Vector4 a, Vector4 b) { return (a - b).magnitude(); }
  static constexpr Vector4 Lerp(Vector4 a, Vector4 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
  static constexpr Vector4 LerpUnclamped(Vector4 a, Vector4 b, float t) {
    // With x from 2 to 10, t = 0.25 gives 4 and t = 1.5 gives 14, while Lerp clamps t first and
    // stops at 10.
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
  }
  static Vector4 MoveTowards(Vector4 current, Vector4 target, float maxDistanceDelta) {
    Vector4 d = target - current;
    float sq = d.sqrMagnitude();
    // Returning target itself makes arrival exact, and the zero test keeps the step below from
    // dividing by zero. The sign test is needed because squaring would hide a negative delta.
    if (sq == 0.0f || (maxDistanceDelta >= 0.0f && sq <= maxDistanceDelta * maxDistanceDelta)) return target;
    // From the origin to (3, 4, 0, 0) with a delta of 1, sq is 25 and the result is (0.6, 0.8, 0,
    // 0). A negative delta moves away from target.
    return current + d / std::sqrt(sq) * maxDistanceDelta;
  }
  static constexpr Vector4 Scale(Vector4 a, Vector4 b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
  static constexpr Vector4 Min(Vector4 a, Vector4 b) {
    return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z), Mathf::Min(a.w, b.w)};
  }
  static constexpr Vector4 Max(Vector4 a, Vector4 b) {
    return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z), Mathf::Max(a.w, b.w)};
  }
  static constexpr Vector4 Project(Vector4 a, Vector4 b) {
    float sq = Dot(b, b);
    // A b of almost no length has no usable direction, so the result is zero instead of a division
    // by a tiny number.
    if (sq < Mathf::Epsilon) return Vector4();
    // Dividing by the squared length means b need not be normalised: (2, 3, 0, 0) onto (4, 0, 0,
    // 0) is b * (8 / 16), or (2, 0, 0, 0).
    return b * (Dot(a, b) / sq);
  }
};

constexpr Vector2::Vector2(const Vector4& v) : x(v.x), y(v.y) {}
constexpr Vector3::Vector3(const Vector4& v) : x(v.x), y(v.y), z(v.z) {}

// Being inline lets these definitions sit in a header that several source files include.
inline constexpr Vector4 Vector4::zero{0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr Vector4 Vector4::one{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Vector4 Vector4::positiveInfinity{Mathf::Infinity, Mathf::Infinity, Mathf::Infinity,
                                                   Mathf::Infinity};
inline constexpr Vector4 Vector4::negativeInfinity{Mathf::NegativeInfinity, Mathf::NegativeInfinity,
                                                   Mathf::NegativeInfinity, Mathf::NegativeInfinity};

}  // namespace engine
