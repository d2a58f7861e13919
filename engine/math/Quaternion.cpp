/*
 * Converts rotations to and from degree angles, axis and angle, direction vectors and basis
 * matrices, and blends between two of them. LookRotation builds three perpendicular unit axes and
 * passes them as columns to QuaternionFromRotation, or falls back to FromToRotation when the up
 * vector gives no sideways axis. Zero-length input is caught before the divisions and yields the
 * identity or zero angles.
 */
#include "engine/math/Quaternion.h"

#include <cmath>

#include "engine/core/Log.h"

namespace engine {
namespace {

constexpr double kRad2Deg = 180.0 / 3.14159265358979323846;

// Degrees into [0, 360). The float rounding check stops 359.99999999 from
// coming back as 360.
float WrapDegrees(double degrees) {
  // fmod keeps the sign of its input, so -90 stays -90 here and the next step makes it 270.
  double d = std::fmod(degrees, 360.0);
  if (d < 0.0) d += 360.0;
  float f = static_cast<float>(d);
  if (f >= 360.0f) f = 0.0f;
  return f + 0.0f;  // no negative zero
}

}  // namespace

namespace detail {

Quaternion QuaternionFromRotation(float m00, float m01, float m02, float m10, float m11, float m12, float m20,
                                  float m21, float m22) {
  double x, y, z, w;
  double trace = static_cast<double>(m00) + m11 + m22;
  if (trace > 0.0) {
    // s is four times the component taken from the diagonal. A positive trace means w is above
    // 0.5, a good divisor; the identity has trace 3, so s = 4 and w = 1.
    double s = std::sqrt(trace + 1.0) * 2.0;
    w = 0.25 * s;
    x = (static_cast<double>(m21) - m12) / s;
    y = (static_cast<double>(m02) - m20) / s;
    z = (static_cast<double>(m10) - m01) / s;
  } else if (m00 > m11 && m00 > m22) {
    // A half turn about x has diagonal 1, -1, -1, so w is 0 and cannot be the divisor; here s = 4
    // and x = 1.
    double s = std::sqrt(1.0 + m00 - m11 - m22) * 2.0;
    w = (static_cast<double>(m21) - m12) / s;
    x = 0.25 * s;
    y = (static_cast<double>(m01) + m10) / s;
    z = (static_cast<double>(m02) + m20) / s;
  } else if (m11 > m22) {
    double s = std::sqrt(1.0 + m11 - m00 - m22) * 2.0;
    w = (static_cast<double>(m02) - m20) / s;
    x = (static_cast<double>(m01) + m10) / s;
    y = 0.25 * s;
    z = (static_cast<double>(m12) + m21) / s;
  } else {
    double s = std::sqrt(1.0 + m22 - m00 - m11) * 2.0;
    w = (static_cast<double>(m10) - m01) / s;
    x = (static_cast<double>(m02) + m20) / s;
    y = (static_cast<double>(m12) + m21) / s;
    z = 0.25 * s;
  }
  // Takes out the error of a basis that is not exactly orthonormal. A NaN entry carries through to
  // n and ends as the identity.
  double n = std::sqrt(x * x + y * y + z * z + w * w);
  if (!(n > 0.0) || !std::isfinite(n)) return Quaternion();
  return {static_cast<float>(x / n), static_cast<float>(y / n), static_cast<float>(z / n),
          static_cast<float>(w / n)};
}

}  // namespace detail

void Quaternion::ToAngleAxis(float& angle, Vector3& axis) const {
  Quaternion q = normalized();
  double vx = q.x, vy = q.y, vz = q.z;
  double v = std::sqrt(vx * vx + vy * vy + vz * vz);
  // atan2 stays precise near w = 1, where acos would not. A negative w gives more than 180: w =
  // -0.5 yields 240.
  angle = static_cast<float>(2.0 * std::atan2(v, static_cast<double>(q.w)) * kRad2Deg);
  if (v < 1e-12) {
    // No rotation: any axis will do.
    axis = Vector3::right;
    // (0, 0, 0, -1) is no rotation either, but comes out as 360 above, hence the reset.
    angle = 0.0f;
    return;
  }
  axis = Vector3(static_cast<float>(vx / v), static_cast<float>(vy / v), static_cast<float>(vz / v));
}

Vector3 Quaternion::eulerAngles() const {
  double qx = x, qy = y, qz = z, qw = w;
  double n = qx * qx + qy * qy + qz * qz + qw * qw;
  if (!(n > 0.0) || !std::isfinite(n)) return Vector3();
  // Dividing by the squared norm accepts non-unit input without a square root: (0, 2, 0, 2) has n
  // = 8 and still reads as yaw 90.
  double s = 2.0 / n;
  // Rotation matrix entries of R = Ry * Rx * Rz that pin the three angles.
  double m00 = 1.0 - s * (qy * qy + qz * qz);
  double m02 = s * (qx * qz + qw * qy);
  double m10 = s * (qx * qy + qw * qz);
  double m11 = 1.0 - s * (qx * qx + qz * qz);
  double m12 = s * (qy * qz - qw * qx);
  double m20 = s * (qx * qz - qw * qy);
  double m22 = 1.0 - s * (qx * qx + qy * qy);

  // m12 is -sin(x), and m10 and m11 are sin(z) and cos(z) times cos(x), so their hypot is
  // |cos(x)|. Pitch lands in -90 to 90 before wrapping; -30 is returned as 330.
  double sinX = -m12;
  double cosX = std::hypot(m10, m11);
  double ex = std::atan2(sinX, cosX);
  double ey, ez;
  // Below this the float input carries no information about how yaw and roll
  // split at the pole, so roll is 0 and yaw takes the whole turn.
  if (cosX > 1e-6) {
    ey = std::atan2(m02, m22);
    ez = std::atan2(m10, m11);
  } else {
    ey = std::atan2(-m20, m00);
    ez = 0.0;
  }
  return {WrapDegrees(ex * kRad2Deg), WrapDegrees(ey * kRad2Deg), WrapDegrees(ez * kRad2Deg)};
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 upwards) {
  Vector3 f = forward.normalized();
  if (f.sqrMagnitude() == 0.0f) {
    Log::Warning("Quaternion.LookRotation: viewing vector is zero, using the identity");
    return Quaternion();
  }
  Vector3 r = Vector3::Cross(upwards, f).normalized();
  // Up along forward (or zero) leaves roll undefined: turn the shortest way instead.
  if (r.sqrMagnitude() == 0.0f) return FromToRotation(Vector3::forward, f);
  Vector3 u = Vector3::Cross(f, r);
  return detail::QuaternionFromRotation(r.x, u.x, f.x, r.y, u.y, f.y, r.z, u.z, f.z);
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
  double fl = std::sqrt(static_cast<double>(from.x) * from.x + static_cast<double>(from.y) * from.y +
                        static_cast<double>(from.z) * from.z);
  double tl = std::sqrt(static_cast<double>(to.x) * to.x + static_cast<double>(to.y) * to.y +
                        static_cast<double>(to.z) * to.z);
  if (!(fl > 0.0) || !(tl > 0.0) || !std::isfinite(fl) || !std::isfinite(tl)) return Quaternion();
  double ax = from.x / fl, ay = from.y / fl, az = from.z / fl;
  double bx = to.x / tl, by = to.y / tl, bz = to.z / tl;
  double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
  double d = ax * bx + ay * by + az * bz;
  double cl = std::sqrt(cx * cx + cy * cy + cz * cz);
  if (cl < 1e-12 && d < 0.0) {
    // Opposite directions: half a turn about any axis perpendicular to from.
    Vector3 a(static_cast<float>(ax), static_cast<float>(ay), static_cast<float>(az));
    Vector3 axis = Vector3::Cross(Vector3::right, a);
    // The cross product with right vanishes when from lies along x, so up takes over.
    if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::up, a);
    axis.Normalize();
    return {axis.x, axis.y, axis.z, 0.0f};
  }
  // The half-way quaternion (cross, 1 + dot), normalised.
  double qw = 1.0 + d;
  // The cross product has length sin(angle) and d is cos(angle), so scaling to unit length leaves
  // the half-angle sine and cosine without trigonometry. Right to up gives (0, 0, 1, 1), then
  // about (0, 0, 0.707, 0.707).
  double n = std::sqrt(cx * cx + cy * cy + cz * cz + qw * qw);
  return {static_cast<float>(cx / n), static_cast<float>(cy / n), static_cast<float>(cz / n),
          static_cast<float>(qw / n)};
}

Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t) {
  a.Normalize();
  b.Normalize();
  double ax = a.x, ay = a.y, az = a.z, aw = a.w;
  double bx = b.x, by = b.y, bz = b.z, bw = b.w;
  // Take the short way round.
  if (ax * bx + ay * by + az * bz + aw * bw < 0.0) {
    // b and -b are the same rotation; the one with a non-negative dot product is at most 90
    // degrees from a in 4D.
    bx = -bx;
    by = -by;
    bz = -bz;
    bw = -bw;
  }
  // Angle between the 4-vectors from chord lengths: accurate for tiny angles.
  double dx = ax - bx, dy = ay - by, dz = az - bz, dw = aw - bw;
  double sx = ax + bx, sy = ay + by, sz = az + bz, sw = aw + bw;
  // The difference has length 2 sin(theta / 2) and the sum 2 cos(theta / 2), so atan2 returns half
  // the angle.
  double theta = 2.0 * std::atan2(std::sqrt(dx * dx + dy * dy + dz * dz + dw * dw),
                                  std::sqrt(sx * sx + sy * sy + sz * sz + sw * sw));
  double sinTheta = std::sin(theta);
  double wa, wb;
  // With theta at most 90 degrees after the flip, a tiny sine means nearly equal inputs; linear
  // weights avoid 0 / 0.
  if (sinTheta < 1e-9) {
    wa = 1.0 - t;
    wb = t;
  } else {
    wa = std::sin((1.0 - t) * theta) / sinTheta;
    wb = std::sin(t * theta) / sinTheta;
  }
  Quaternion r(static_cast<float>(ax * wa + bx * wb), static_cast<float>(ay * wa + by * wb),
               static_cast<float>(az * wa + bz * wb), static_cast<float>(aw * wa + bw * wb));
  return r.normalized();
}

}  // namespace engine
