#pragma once
// Rotation quaternion (x, y, z, w). Euler angles are degrees, applied about Z,
// then X, then Y (roll, pitch, yaw): Euler(x, y, z) == qy * qx * qz.
#include <cmath>

#include "engine/math/Mathf.h"
#include "engine/math/Vector3.h"

namespace engine {

struct Quaternion {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  // Default construction is the identity: a zero quaternion rotates nothing
  // sensibly and only hides bugs.
  float w = 1.0f;

  static constexpr float kEpsilon = 1e-6f;

  constexpr Quaternion() = default;
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  static const Quaternion identity;

  constexpr void Set(float newX, float newY, float newZ, float newW) {
    x = newX;
    y = newY;
    z = newZ;
    w = newW;
  }

  static constexpr float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

  // A zero (or non-finite) quaternion normalises to the identity.
  Quaternion normalized() const {
    float n = std::sqrt(Dot(*this, *this));
    if (!(n > 1e-20f) || !std::isfinite(n)) return Quaternion();
    return {x / n, y / n, z / n, w / n};
  }
  void Normalize() { *this = normalized(); }
  static Quaternion Normalize(Quaternion q) { return q.normalized(); }

  // Hamilton product: a * b applies b first, then a.
  friend constexpr Quaternion operator*(Quaternion a, Quaternion b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
  }
  constexpr Quaternion& operator*=(Quaternion o) { return *this = *this * o; }
  // Rotates v; q is expected to be unit length.
  friend constexpr Vector3 operator*(Quaternion q, Vector3 v) {
    Vector3 u(q.x, q.y, q.z);
    Vector3 t = 2.0f * Vector3::Cross(u, v);
    return v + q.w * t + Vector3::Cross(u, t);
  }
  // Same rotation within about 0.16 degrees; q and -q are the same rotation.
  friend constexpr bool operator==(Quaternion a, Quaternion b) {
    return Mathf::Abs(Dot(a, b)) > 1.0f - kEpsilon;
  }
  friend constexpr bool operator!=(Quaternion a, Quaternion b) { return !(a == b); }

  // Rotation by angle degrees about axis (need not be unit); identity for a zero axis.
  static Quaternion AngleAxis(float angle, Vector3 axis) {
    Vector3 n = axis.normalized();
    if (n.sqrMagnitude() == 0.0f) return Quaternion();
    float half = angle * Mathf::Deg2Rad * 0.5f;
    float s = std::sin(half);
    return {n.x * s, n.y * s, n.z * s, std::cos(half)};
  }
  void ToAngleAxis(float& angle, Vector3& axis) const;

  static Quaternion Euler(float ex, float ey, float ez) {
    float hx = ex * Mathf::Deg2Rad * 0.5f, hy = ey * Mathf::Deg2Rad * 0.5f, hz = ez * Mathf::Deg2Rad * 0.5f;
    float sx = std::sin(hx), cx = std::cos(hx);
    float sy = std::sin(hy), cy = std::cos(hy);
    float sz = std::sin(hz), cz = std::cos(hz);
    // qy * qx * qz, multiplied out.
    return {cy * sx * cz + sy * cx * sz,
            sy * cx * cz - cy * sx * sz,
            cy * cx * sz - sy * sx * cz,
            cy * cx * cz + sy * sx * sz};
  }
  static Quaternion Euler(Vector3 e) { return Euler(e.x, e.y, e.z); }
  // Degrees, each in [0, 360). At the poles (pitch +-90) z is 0 and y carries
  // the combined turn.
  Vector3 eulerAngles() const;

  // Rotation whose forward axis points along forward, with up as close to
  // upwards as possible. A zero forward logs and gives the identity.
  static Quaternion LookRotation(Vector3 forward, Vector3 upwards = Vector3::up);
  // Shortest rotation taking direction from onto direction to.
  static Quaternion FromToRotation(Vector3 from, Vector3 to);

  // True inverse (conjugate over squared norm); a zero quaternion stays zero.
  static constexpr Quaternion Inverse(Quaternion q) {
    float n = Dot(q, q);
    if (n == 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
    return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
  }

  // Angle in degrees, [0, 180], between two rotations.
  static float Angle(Quaternion a, Quaternion b) {
    Quaternion r = Inverse(a) * b;
    float v = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    return 2.0f * std::atan2(v, Mathf::Abs(r.w)) * Mathf::Rad2Deg;
  }

  static Quaternion Slerp(Quaternion a, Quaternion b, float t) { return SlerpUnclamped(a, b, Mathf::Clamp01(t)); }
  static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t);
  // Normalised linear blend along the short way; cheaper than Slerp, not constant speed.
  static Quaternion Lerp(Quaternion a, Quaternion b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
  static Quaternion LerpUnclamped(Quaternion a, Quaternion b, float t) {
    float sign = Dot(a, b) < 0.0f ? -1.0f : 1.0f;
    float s = 1.0f - t, u = t * sign;
    return Quaternion(a.x * s + b.x * u, a.y * s + b.y * u, a.z * s + b.z * u, a.w * s + b.w * u).normalized();
  }
  // Steps from towards to by at most maxDegreesDelta (negative moves away).
  static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta) {
    float angle = Angle(from, to);
    if (angle == 0.0f) return to;
    return SlerpUnclamped(from, to, Mathf::Min(1.0f, maxDegreesDelta / angle));
  }
};

inline constexpr Quaternion Quaternion::identity{0.0f, 0.0f, 0.0f, 1.0f};

namespace detail {
// Quaternion of the orthonormal basis with columns (m00 m10 m20), (m01 m11 m21),
// (m02 m12 m22), taking the largest diagonal term for precision.
Quaternion QuaternionFromRotation(float m00, float m01, float m02, float m10, float m11, float m12, float m20,
                                  float m21, float m22);
}  // namespace detail

}  // namespace engine
