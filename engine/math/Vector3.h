#pragma once
// 3D float vector in the engine's left-handed space: x right, y up, z forward,
// so Cross(right, up) == forward.
#include <stdexcept>

#include "engine/math/Mathf.h"
#include "engine/math/Vector2.h"

namespace engine {

struct Vector4;

struct Vector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  static constexpr float kEpsilon = 1e-5f;
  static constexpr float kEpsilonNormalSqrt = 1e-15f;

  constexpr Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  constexpr Vector3(float x_, float y_) : x(x_), y(y_), z(0.0f) {}
  // Implicit both ways, as scripts expect: z is 0 from a Vector2 and w is
  // dropped from a Vector4 (defined in Vector4.h).
  constexpr Vector3(Vector2 v) : x(v.x), y(v.y), z(0.0f) {}
  constexpr Vector3(const Vector4& v);

  static const Vector3 zero, one, up, down, left, right, forward, back, positiveInfinity, negativeInfinity;

  // Index 0..2 is x, y, z; anything else throws std::out_of_range.
  constexpr float& operator[](int i) {
    switch (i) {
      case 0: return x;
      case 1: return y;
      case 2: return z;
      default: throw std::out_of_range("Vector3 index out of range");
    }
  }
  constexpr float operator[](int i) const {
    switch (i) {
      case 0: return x;
      case 1: return y;
      case 2: return z;
      default: throw std::out_of_range("Vector3 index out of range");
    }
  }
  constexpr void Set(float newX, float newY, float newZ) {
    x = newX;
    y = newY;
    z = newZ;
  }

  constexpr float sqrMagnitude() const { return x * x + y * y + z * z; }
  float magnitude() const { return std::sqrt(sqrMagnitude()); }
  // Vectors shorter than kEpsilon normalise to zero rather than blowing up.
  Vector3 normalized() const {
    float m = magnitude();
    return m > kEpsilon ? Vector3(x / m, y / m, z / m) : Vector3();
  }
  void Normalize() { *this = normalized(); }

  friend constexpr Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend constexpr Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend constexpr Vector3 operator-(Vector3 a) { return {-a.x, -a.y, -a.z}; }
  friend constexpr Vector3 operator*(Vector3 a, float d) { return {a.x * d, a.y * d, a.z * d}; }
  friend constexpr Vector3 operator*(float d, Vector3 a) { return {a.x * d, a.y * d, a.z * d}; }
  friend constexpr Vector3 operator/(Vector3 a, float d) { return {a.x / d, a.y / d, a.z / d}; }
  constexpr Vector3& operator+=(Vector3 o) { return *this = *this + o; }
  constexpr Vector3& operator-=(Vector3 o) { return *this = *this - o; }
  constexpr Vector3& operator*=(float d) { return *this = *this * d; }
  constexpr Vector3& operator/=(float d) { return *this = *this / d; }
  // Approximate: equal when the squared distance is below 1e-10.
  friend constexpr bool operator==(Vector3 a, Vector3 b) {
    return (a - b).sqrMagnitude() < kEpsilon * kEpsilon;
  }
  friend constexpr bool operator!=(Vector3 a, Vector3 b) { return !(a == b); }

  static constexpr float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  static constexpr Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static float Magnitude(Vector3 v) { return v.magnitude(); }
  static constexpr float SqrMagnitude(Vector3 v) { return v.sqrMagnitude(); }
  static Vector3 Normalize(Vector3 v) { return v.normalized(); }
  static float Distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }
  static constexpr Vector3 Lerp(Vector3 a, Vector3 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
  static constexpr Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
  }
  static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta) {
    Vector3 d = target - current;
    float sq = d.sqrMagnitude();
    if (sq == 0.0f || (maxDistanceDelta >= 0.0f && sq <= maxDistanceDelta * maxDistanceDelta)) return target;
    return current + d / std::sqrt(sq) * maxDistanceDelta;
  }
  static constexpr Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  constexpr void Scale(Vector3 s) { *this = Scale(*this, s); }
  static constexpr Vector3 Min(Vector3 a, Vector3 b) {
    return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z)};
  }
  static constexpr Vector3 Max(Vector3 a, Vector3 b) {
    return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z)};
  }
  // Unsigned angle in degrees, [0, 180]; 0 if either vector is zero. atan2 of
  // |cross| and dot stays accurate near 0 and 180 where acos does not.
  static float Angle(Vector3 from, Vector3 to) {
    if (from.sqrMagnitude() * to.sqrMagnitude() < kEpsilonNormalSqrt) return 0.0f;
    return std::atan2(Cross(from, to).magnitude(), Dot(from, to)) * Mathf::Rad2Deg;
  }
  // Angle from -> to, negative when the turn is clockwise seen along axis.
  static float SignedAngle(Vector3 from, Vector3 to, Vector3 axis) {
    return Angle(from, to) * Mathf::Sign(Dot(axis, Cross(from, to)));
  }
  static Vector3 ClampMagnitude(Vector3 v, float maxLength) {
    float sq = v.sqrMagnitude();
    if (sq > maxLength * maxLength) return v / std::sqrt(sq) * maxLength;
    return v;
  }
  // Projection onto the line along onNormal (need not be unit); zero for a zero normal.
  static constexpr Vector3 Project(Vector3 v, Vector3 onNormal) {
    float sq = Dot(onNormal, onNormal);
    if (sq < Mathf::Epsilon) return Vector3();
    return onNormal * (Dot(v, onNormal) / sq);
  }
  static constexpr Vector3 ProjectOnPlane(Vector3 v, Vector3 planeNormal) { return v - Project(v, planeNormal); }
  // Turns current towards target by at most maxRadiansDelta (radians) while its
  // length moves towards target's by at most maxMagnitudeDelta. A negative
  // angle turns away, stopping at the opposite direction. With a zero vector
  // there is no direction to turn, so it moves in a straight line.
  static Vector3 RotateTowards(Vector3 current, Vector3 target, float maxRadiansDelta, float maxMagnitudeDelta) {
    float lc = current.magnitude(), lt = target.magnitude();
    if (!(lc > kEpsilon) || !(lt > kEpsilon)) return MoveTowards(current, target, maxMagnitudeDelta);
    float angle = Angle(current, target) * Mathf::Deg2Rad;
    float step = Mathf::Clamp(maxRadiansDelta, angle - Mathf::PI, angle);
    Vector3 dir = Turn(current / lc, target / lt, step);
    return dir * Mathf::MoveTowards(lc, lt, maxMagnitudeDelta);
  }
  // Turns a into b along the great circle, blending the lengths linearly; t is clamped.
  static Vector3 Slerp(Vector3 a, Vector3 b, float t) { return SlerpUnclamped(a, b, Mathf::Clamp01(t)); }
  static Vector3 SlerpUnclamped(Vector3 a, Vector3 b, float t) {
    float la = a.magnitude(), lb = b.magnitude();
    if (!(la > kEpsilon) || !(lb > kEpsilon)) return LerpUnclamped(a, b, t);
    float angle = Angle(a, b) * Mathf::Deg2Rad;
    return Turn(a / la, b / lb, angle * t) * Mathf::LerpUnclamped(la, lb, t);
  }
  // inNormal is expected to be unit length.
  static constexpr Vector3 Reflect(Vector3 inDirection, Vector3 inNormal) {
    return inDirection - 2.0f * Dot(inNormal, inDirection) * inNormal;
  }

 private:
  // Unit from turned by radians towards unit to (about their common normal;
  // about some perpendicular when they are parallel or opposite).
  static Vector3 Turn(Vector3 from, Vector3 to, float radians) {
    Vector3 axis = Cross(from, to);
    if (axis.sqrMagnitude() < 1e-12f) {
      axis = Cross(from, Mathf::Abs(from.x) < 0.9f ? Vector3(1.0f, 0.0f, 0.0f) : Vector3(0.0f, 1.0f, 0.0f));
    }
    axis = axis.normalized();
    // Rodrigues' rotation; from is perpendicular to axis.
    Vector3 turned = from * std::cos(radians) + Cross(axis, from) * std::sin(radians);
    return turned.normalized();
  }
};

constexpr Vector2::Vector2(const Vector3& v) : x(v.x), y(v.y) {}

inline constexpr Vector3 Vector3::zero{0.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::one{1.0f, 1.0f, 1.0f};
inline constexpr Vector3 Vector3::up{0.0f, 1.0f, 0.0f};
inline constexpr Vector3 Vector3::down{0.0f, -1.0f, 0.0f};
inline constexpr Vector3 Vector3::left{-1.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::right{1.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::forward{0.0f, 0.0f, 1.0f};
inline constexpr Vector3 Vector3::back{0.0f, 0.0f, -1.0f};
inline constexpr Vector3 Vector3::positiveInfinity{Mathf::Infinity, Mathf::Infinity, Mathf::Infinity};
inline constexpr Vector3 Vector3::negativeInfinity{Mathf::NegativeInfinity, Mathf::NegativeInfinity,
                                                   Mathf::NegativeInfinity};

}  // namespace engine
