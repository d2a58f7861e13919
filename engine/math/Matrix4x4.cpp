/*
 * Computes determinants and inverses from shared 2x2 minors, splits scale and rotation out of a
 * matrix, and builds projections. rotation() divides the columns by what lossyScale() reports, so
 * the sign rule for mirrored matrices must stay the same in both. Unusable input yields a fixed
 * matrix: zero from inverse(), identity from the projection builders.
 */
#include "engine/math/Matrix4x4.h"

#include <cmath>

#include "engine/core/Log.h"

namespace engine {
namespace {

// Pairwise 2x2 minors of the top two rows (s) and bottom two rows (c); the
// determinant and every cofactor are built from these. Doubles keep nearly
// singular matrices usable.
struct Minors {
  // s0 to s5 cover column pairs 01, 02, 03, 12, 13, 23, and c0 to c5 use the same order. In det
  // each s minor therefore meets the c minor of the two remaining columns, s0 with c5 and so on.
  double s0, s1, s2, s3, s4, s5;
  double c0, c1, c2, c3, c4, c5;
  double det;
};

Minors ComputeMinors(const Matrix4x4& a) {
  auto e = [&a](int r, int c) { return static_cast<double>(a.m[c * 4 + r]); };
  Minors k{};
  k.s0 = e(0, 0) * e(1, 1) - e(1, 0) * e(0, 1);
  k.s1 = e(0, 0) * e(1, 2) - e(1, 0) * e(0, 2);
  k.s2 = e(0, 0) * e(1, 3) - e(1, 0) * e(0, 3);
  k.s3 = e(0, 1) * e(1, 2) - e(1, 1) * e(0, 2);
  k.s4 = e(0, 1) * e(1, 3) - e(1, 1) * e(0, 3);
  k.s5 = e(0, 2) * e(1, 3) - e(1, 2) * e(0, 3);
  k.c5 = e(2, 2) * e(3, 3) - e(3, 2) * e(2, 3);
  k.c4 = e(2, 1) * e(3, 3) - e(3, 1) * e(2, 3);
  k.c3 = e(2, 1) * e(3, 2) - e(3, 1) * e(2, 2);
  k.c2 = e(2, 0) * e(3, 3) - e(3, 0) * e(2, 3);
  k.c1 = e(2, 0) * e(3, 2) - e(3, 0) * e(2, 2);
  k.c0 = e(2, 0) * e(3, 1) - e(3, 0) * e(2, 1);
  k.det = k.s0 * k.c5 - k.s1 * k.c4 + k.s2 * k.c3 + k.s3 * k.c2 - k.s4 * k.c1 + k.s5 * k.c0;
  return k;
}

double Det3(const Matrix4x4& a) {
  auto e = [&a](int r, int c) { return static_cast<double>(a.m[c * 4 + r]); };
  return e(0, 0) * (e(1, 1) * e(2, 2) - e(2, 1) * e(1, 2)) - e(0, 1) * (e(1, 0) * e(2, 2) - e(2, 0) * e(1, 2)) +
         e(0, 2) * (e(1, 0) * e(2, 1) - e(2, 0) * e(1, 1));
}

bool Finite(float f) { return std::isfinite(f); }

}  // namespace

float Matrix4x4::determinant() const { return static_cast<float>(ComputeMinors(*this).det); }

Matrix4x4 Matrix4x4::inverse() const {
  Minors k = ComputeMinors(*this);
  // An exact zero test, not a tolerance: a uniform scale of 0.0001 has a determinant near 1e-12
  // yet inverts well.
  if (k.det == 0.0 || !std::isfinite(k.det)) return zero;
  auto e = [this](int r, int c) { return static_cast<double>(m[c * 4 + r]); };
  double d = 1.0 / k.det;
  // Transposed cofactors over the determinant, indexed [row][column]; the loop below converts them
  // to column-major order.
  double out[4][4] = {
      {(e(1, 1) * k.c5 - e(1, 2) * k.c4 + e(1, 3) * k.c3) * d, (-e(0, 1) * k.c5 + e(0, 2) * k.c4 - e(0, 3) * k.c3) * d,
       (e(3, 1) * k.s5 - e(3, 2) * k.s4 + e(3, 3) * k.s3) * d, (-e(2, 1) * k.s5 + e(2, 2) * k.s4 - e(2, 3) * k.s3) * d},
      {(-e(1, 0) * k.c5 + e(1, 2) * k.c2 - e(1, 3) * k.c1) * d, (e(0, 0) * k.c5 - e(0, 2) * k.c2 + e(0, 3) * k.c1) * d,
       (-e(3, 0) * k.s5 + e(3, 2) * k.s2 - e(3, 3) * k.s1) * d, (e(2, 0) * k.s5 - e(2, 2) * k.s2 + e(2, 3) * k.s1) * d},
      {(e(1, 0) * k.c4 - e(1, 1) * k.c2 + e(1, 3) * k.c0) * d, (-e(0, 0) * k.c4 + e(0, 1) * k.c2 - e(0, 3) * k.c0) * d,
       (e(3, 0) * k.s4 - e(3, 1) * k.s2 + e(3, 3) * k.s0) * d, (-e(2, 0) * k.s4 + e(2, 1) * k.s2 - e(2, 3) * k.s0) * d},
      {(-e(1, 0) * k.c3 + e(1, 1) * k.c1 - e(1, 2) * k.c0) * d, (e(0, 0) * k.c3 - e(0, 1) * k.c1 + e(0, 2) * k.c0) * d,
       (-e(3, 0) * k.s3 + e(3, 1) * k.s1 - e(3, 2) * k.s0) * d, (e(2, 0) * k.s3 - e(2, 1) * k.s1 + e(2, 2) * k.s0) * d},
  };
  Matrix4x4 r;
  for (int row = 0; row < 4; ++row) {
    for (int c = 0; c < 4; ++c) r.m[c * 4 + row] = static_cast<float>(out[row][c]);
  }
  for (float f : r.m) {
    if (!Finite(f)) return zero;  // too close to singular for float
  }
  return r;
}

Vector3 Matrix4x4::lossyScale() const {
  Vector3 s(Vector3(m[0], m[1], m[2]).magnitude(), Vector3(m[4], m[5], m[6]).magnitude(),
            Vector3(m[8], m[9], m[10]).magnitude());
  // Column lengths lose signs, and the determinant shows only that a mirror exists, not its axis.
  // Scale (1, -2, 3) thus reports (-1, 2, 3), leaving rotation() a half turn about z.
  if (Det3(*this) < 0.0) s.x = -s.x;
  return s;
}

Quaternion Matrix4x4::rotation() const {
  Vector3 s = lossyScale();
  Vector3 c0 = Vector3(m[0], m[1], m[2]), c1(m[4], m[5], m[6]), c2(m[8], m[9], m[10]);
  // A collapsed axis has no direction to recover and would divide by zero below.
  if (s.x == 0.0f || s.y == 0.0f || s.z == 0.0f) return Quaternion();
  // Dividing by the signed x scale also undoes the mirror, so a TRS matrix passes on a proper
  // rotation rather than a reflection.
  c0 /= s.x;
  c1 /= s.y;
  c2 /= s.z;
  return detail::QuaternionFromRotation(c0.x, c1.x, c2.x, c0.y, c1.y, c2.y, c0.z, c1.z, c2.z);
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
  bool finite = Finite(left) && Finite(right) && Finite(bottom) && Finite(top) && Finite(zNear) && Finite(zFar);
  if (!finite || left == right || bottom == top || zNear == zFar) {
    Log::Warningf("Matrix4x4.Ortho: empty or non-finite volume ({}, {}, {}, {}, {}, {}), using the identity", left,
                  right, bottom, top, zNear, zFar);
    return identity;
  }
  Matrix4x4 r;
  r.m00() = 2.0f / (right - left);
  r.m11() = 2.0f / (top - bottom);
  // Negative because visible points have negative z: with near 1 and far 11, z = -1 maps to -1 and
  // z = -11 to 1.
  r.m22() = -2.0f / (zFar - zNear);
  r.m03() = -(right + left) / (right - left);
  r.m13() = -(top + bottom) / (top - bottom);
  r.m23() = -(zFar + zNear) / (zFar - zNear);
  return r;
}

Matrix4x4 Matrix4x4::Perspective(float fov, float aspect, float zNear, float zFar) {
  bool finite = Finite(fov) && Finite(aspect) && Finite(zNear) && Finite(zFar);
  if (!finite || !(fov > 0.0f && fov < 180.0f) || aspect == 0.0f || zNear == zFar) {
    Log::Warningf("Matrix4x4.Perspective: invalid frustum (fov {}, aspect {}, near {}, far {}), using the identity",
                  fov, aspect, zNear, zFar);
    return identity;
  }
  float cot = 1.0f / std::tan(fov * Mathf::Deg2Rad * 0.5f);
  // Starts from zero, not the identity, because m33 must be 0 for w to depend on depth alone.
  Matrix4x4 r = zero;
  r.m00() = cot / aspect;
  r.m11() = cot;
  r.m22() = (zFar + zNear) / (zNear - zFar);
  r.m23() = 2.0f * zFar * zNear / (zNear - zFar);
  // Puts -z into w for the later divide. With near 1 and far 3, z = -3 gives 3 / 3 = 1 and z = -1
  // gives -1 / 1 = -1.
  r.m32() = -1.0f;
  return r;
}

}  // namespace engine
