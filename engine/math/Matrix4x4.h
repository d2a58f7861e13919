#pragma once
// 4x4 float matrix stored column-major (m[col * 4 + row]), as GPUs and the
// usual engine conventions expect. Vectors are columns: M * v, and in A * B
// the transform B applies first.
//
// Ortho and Perspective build the common clip-space matrices: the camera
// looks down its -z axis (world-to-camera flips z from the left-handed world)
// and depth maps to [-1, 1] after the divide.
#include <cmath>
#include <stdexcept>

#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace engine {

struct Matrix4x4 {
  // Default construction is the identity.
  float m[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

  constexpr Matrix4x4() = default;
  constexpr Matrix4x4(Vector4 c0, Vector4 c1, Vector4 c2, Vector4 c3)
      : m{c0.x, c0.y, c0.z, c0.w, c1.x, c1.y, c1.z, c1.w, c2.x, c2.y, c2.z, c2.w, c3.x, c3.y, c3.z, c3.w} {}

  static const Matrix4x4 identity, zero;

  // Named elements: mRC is row R, column C.
  constexpr float& m00() { return m[0]; }
  constexpr float m00() const { return m[0]; }
  constexpr float& m01() { return m[4]; }
  constexpr float m01() const { return m[4]; }
  constexpr float& m02() { return m[8]; }
  constexpr float m02() const { return m[8]; }
  constexpr float& m03() { return m[12]; }
  constexpr float m03() const { return m[12]; }
  constexpr float& m10() { return m[1]; }
  constexpr float m10() const { return m[1]; }
  constexpr float& m11() { return m[5]; }
  constexpr float m11() const { return m[5]; }
  constexpr float& m12() { return m[9]; }
  constexpr float m12() const { return m[9]; }
  constexpr float& m13() { return m[13]; }
  constexpr float m13() const { return m[13]; }
  constexpr float& m20() { return m[2]; }
  constexpr float m20() const { return m[2]; }
  constexpr float& m21() { return m[6]; }
  constexpr float m21() const { return m[6]; }
  constexpr float& m22() { return m[10]; }
  constexpr float m22() const { return m[10]; }
  constexpr float& m23() { return m[14]; }
  constexpr float m23() const { return m[14]; }
  constexpr float& m30() { return m[3]; }
  constexpr float m30() const { return m[3]; }
  constexpr float& m31() { return m[7]; }
  constexpr float m31() const { return m[7]; }
  constexpr float& m32() { return m[11]; }
  constexpr float m32() const { return m[11]; }
  constexpr float& m33() { return m[15]; }
  constexpr float m33() const { return m[15]; }
  // Checked element access; out-of-range indices throw std::out_of_range.
  constexpr float& operator()(int row, int col) { return m[Index(row, col)]; }
  constexpr float operator()(int row, int col) const { return m[Index(row, col)]; }
  // Column-major flat index, 0..15.
  constexpr float& operator[](int index) { return m[Index(index)]; }
  constexpr float operator[](int index) const { return m[Index(index)]; }

  constexpr Vector4 GetColumn(int col) const {
    int b = Index(0, col);
    return {m[b], m[b + 1], m[b + 2], m[b + 3]};
  }
  constexpr void SetColumn(int col, Vector4 v) {
    int b = Index(0, col);
    m[b] = v.x;
    m[b + 1] = v.y;
    m[b + 2] = v.z;
    m[b + 3] = v.w;
  }
  constexpr Vector4 GetRow(int row) const {
    int b = Index(row, 0);
    return {m[b], m[b + 4], m[b + 8], m[b + 12]};
  }
  constexpr void SetRow(int row, Vector4 v) {
    int b = Index(row, 0);
    m[b] = v.x;
    m[b + 4] = v.y;
    m[b + 8] = v.z;
    m[b + 12] = v.w;
  }
  constexpr Vector3 GetPosition() const { return {m[12], m[13], m[14]}; }

  friend constexpr Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
    Matrix4x4 r;  // every entry is written below
    for (int c = 0; c < 4; ++c) {
      for (int row = 0; row < 4; ++row) {
        r.m[c * 4 + row] = a.m[row] * b.m[c * 4] + a.m[4 + row] * b.m[c * 4 + 1] + a.m[8 + row] * b.m[c * 4 + 2] +
                           a.m[12 + row] * b.m[c * 4 + 3];
      }
    }
    return r;
  }
  constexpr Matrix4x4& operator*=(const Matrix4x4& o) { return *this = *this * o; }
  friend constexpr Vector4 operator*(const Matrix4x4& a, Vector4 v) {
    return {a.m[0] * v.x + a.m[4] * v.y + a.m[8] * v.z + a.m[12] * v.w,
            a.m[1] * v.x + a.m[5] * v.y + a.m[9] * v.z + a.m[13] * v.w,
            a.m[2] * v.x + a.m[6] * v.y + a.m[10] * v.z + a.m[14] * v.w,
            a.m[3] * v.x + a.m[7] * v.y + a.m[11] * v.z + a.m[15] * v.w};
  }
  // Approximate, column by column with the Vector4 tolerance.
  friend constexpr bool operator==(const Matrix4x4& a, const Matrix4x4& b) {
    for (int c = 0; c < 4; ++c) {
      if (a.GetColumn(c) != b.GetColumn(c)) return false;
    }
    return true;
  }
  friend constexpr bool operator!=(const Matrix4x4& a, const Matrix4x4& b) { return !(a == b); }

  // Full transform with the perspective divide. A point on the camera plane
  // (w == 0) has no finite image and comes back non-finite.
  constexpr Vector3 MultiplyPoint(Vector3 p) const {
    float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    return {(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12]) / w,
            (m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13]) / w,
            (m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]) / w};
  }
  // Affine transform: the bottom row is taken as (0, 0, 0, 1).
  constexpr Vector3 MultiplyPoint3x4(Vector3 p) const {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
  }
  // Direction transform: no translation.
  constexpr Vector3 MultiplyVector(Vector3 v) const {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
            m[2] * v.x + m[6] * v.y + m[10] * v.z};
  }

  constexpr Matrix4x4 transpose() const {
    Matrix4x4 r;
    for (int c = 0; c < 4; ++c) {
      for (int row = 0; row < 4; ++row) r.m[row * 4 + c] = m[c * 4 + row];
    }
    return r;
  }
  float determinant() const;
  // A singular (or non-finite) matrix has no inverse and gives zero.
  Matrix4x4 inverse() const;
  static Matrix4x4 Transpose(const Matrix4x4& a) { return a.transpose(); }
  static float Determinant(const Matrix4x4& a) { return a.determinant(); }
  static Matrix4x4 Inverse(const Matrix4x4& a) { return a.inverse(); }
  bool isIdentity() const {
    for (int i = 0; i < 16; ++i) {
      if (m[i] != identity.m[i]) return false;
    }
    return true;
  }

  // Scale and rotation of a TRS matrix: rotation() and lossyScale() rebuild it
  // through TRS. A mirrored matrix reports a negative x scale.
  Vector3 lossyScale() const;
  Quaternion rotation() const;

  static constexpr Matrix4x4 Translate(Vector3 v) {
    Matrix4x4 r;
    r.m[12] = v.x;
    r.m[13] = v.y;
    r.m[14] = v.z;
    return r;
  }
  static constexpr Matrix4x4 Scale(Vector3 v) {
    Matrix4x4 r;
    r.m[0] = v.x;
    r.m[5] = v.y;
    r.m[10] = v.z;
    return r;
  }
  static constexpr Matrix4x4 Rotate(Quaternion q) { return TRS(Vector3::zero, q, Vector3::one); }
  // Translation * Rotation * Scale: scales, then rotates, then moves.
  static constexpr Matrix4x4 TRS(Vector3 pos, Quaternion q, Vector3 s) {
    float n = Quaternion::Dot(q, q);
    float k = n > 0.0f ? 2.0f / n : 0.0f;  // a zero quaternion rotates nothing
    float xx = q.x * q.x * k, yy = q.y * q.y * k, zz = q.z * q.z * k;
    float xy = q.x * q.y * k, xz = q.x * q.z * k, yz = q.y * q.z * k;
    float wx = q.w * q.x * k, wy = q.w * q.y * k, wz = q.w * q.z * k;
    Matrix4x4 r;
    r.m[0] = (1.0f - yy - zz) * s.x;
    r.m[1] = (xy + wz) * s.x;
    r.m[2] = (xz - wy) * s.x;
    r.m[3] = 0.0f;
    r.m[4] = (xy - wz) * s.y;
    r.m[5] = (1.0f - xx - zz) * s.y;
    r.m[6] = (yz + wx) * s.y;
    r.m[7] = 0.0f;
    r.m[8] = (xz + wy) * s.z;
    r.m[9] = (yz - wx) * s.z;
    r.m[10] = (1.0f - xx - yy) * s.z;
    r.m[11] = 0.0f;
    r.m[12] = pos.x;
    r.m[13] = pos.y;
    r.m[14] = pos.z;
    r.m[15] = 1.0f;
    return r;
  }
  // Box [left, right] x [bottom, top], depth from near to far in front of the
  // camera, to clip space. An empty box logs a warning and gives the identity.
  static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
  // fov is the vertical angle in degrees, aspect is width / height. fov outside
  // (0, 180), a zero aspect or zNear == zFar log a warning and give the identity.
  static Matrix4x4 Perspective(float fov, float aspect, float zNear, float zFar);

 private:
  static constexpr int Index(int row, int col) {
    if (row < 0 || row > 3 || col < 0 || col > 3) throw std::out_of_range("Matrix4x4 row or column out of range");
    return col * 4 + row;
  }
  static constexpr int Index(int index) {
    if (index < 0 || index > 15) throw std::out_of_range("Matrix4x4 index out of range");
    return index;
  }
};

inline constexpr Matrix4x4 Matrix4x4::identity{};
inline constexpr Matrix4x4 Matrix4x4::zero{Vector4(), Vector4(), Vector4(), Vector4()};

}  // namespace engine
