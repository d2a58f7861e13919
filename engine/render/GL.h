#pragma once
// Immediate-mode state of the CPU renderer: the projection and model-view
// matrices that Graphics::DrawTexture places rectangles with, and clears.
//
// A point p is drawn where projection * modelview * p lands in clip space
// ([-1, 1] on x and y, +y up), stretched over the active render texture.
// LoadPixelMatrix(0, W, H, 0) therefore makes x run from 0 at the left to W
// and y from 0 at the TOP down to H, pixel for pixel on a W x H target.
// A new world starts with both matrices at identity and an empty stack.
#include "engine/math/Math.h"

namespace engine {

class GL {
 public:
  // Saves both matrices; PopMatrix restores the last saved pair (an error,
  // logged, when nothing is saved).
  static void PushMatrix();
  static void PopMatrix();

  // Projection := orthographic over [left, right] x [bottom, top]; model-view := identity.
  static void LoadPixelMatrix(float left, float right, float bottom, float top);
  // The active render texture's pixels, y up: (0, width, 0, height).
  static void LoadPixelMatrix();
  // Projection := [0, 1] x [0, 1], y up; model-view := identity.
  static void LoadOrtho();
  // Model-view := identity.
  static void LoadIdentity();
  static void LoadProjectionMatrix(const Matrix4x4& projection);
  static void MultMatrix(const Matrix4x4& m);  // model-view := model-view * m

  static Matrix4x4 projection();
  static Matrix4x4 modelview();
  static void set_modelview(const Matrix4x4& m);

  // Clears the whole active render texture to the colour (clamped to [0, 1]
  // and rounded to bytes) when clearColor; there is no depth to clear. With
  // no active render texture there is nothing to clear (logged).
  static void Clear(bool clearDepth, bool clearColor, const engine::Color& backgroundColor, float depth = 1.0f);

  // Immediate-mode geometry: vertices between Begin and End, each taking the
  // colour and texture coordinate set last, placed by the two matrices and
  // drawn at End into the active render texture with the material of the
  // last Material::SetPass (its main texture times the vertex colours).
  // QUADS take four vertices per quad, TRIANGLES three; LINES are not drawn.
  static constexpr int LINES = 1;
  static constexpr int TRIANGLES = 4;
  static constexpr int QUADS = 7;
  static void Begin(int mode);
  static void End();
  static void Vertex3(float x, float y, float z);
  static void Vertex(const Vector3& v) { Vertex3(v.x, v.y, v.z); }
  static void Color(const engine::Color& c);
  static void TexCoord2(float u, float v);
};

}  // namespace engine
