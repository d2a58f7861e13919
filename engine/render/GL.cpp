#include "engine/render/GL.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/render/RenderState.h"
#include "engine/render/RenderTexture.h"

namespace engine {

using render_state::State;

void GL::PushMatrix() {
  auto& s = State();
  s.stack.emplace_back(s.projection, s.modelview);
}

void GL::PopMatrix() {
  auto& s = State();
  if (s.stack.empty()) {
    Log::Error("GL.PopMatrix: no matrix was pushed");
    return;
  }
  s.projection = s.stack.back().first;
  s.modelview = s.stack.back().second;
  s.stack.pop_back();
}

void GL::LoadPixelMatrix(float left, float right, float bottom, float top) {
  auto& s = State();
  s.projection = Matrix4x4::Ortho(left, right, bottom, top, -1.0f, 100.0f);
  s.modelview = Matrix4x4::identity;
}

void GL::LoadPixelMatrix() {
  RenderTexture* rt = RenderTexture::active();
  const float w = rt ? static_cast<float>(rt->width()) : 1.0f;
  const float h = rt ? static_cast<float>(rt->height()) : 1.0f;
  LoadPixelMatrix(0.0f, w, 0.0f, h);
}

void GL::LoadOrtho() { LoadPixelMatrix(0.0f, 1.0f, 0.0f, 1.0f); }

void GL::LoadIdentity() { State().modelview = Matrix4x4::identity; }

void GL::LoadProjectionMatrix(const Matrix4x4& projection) { State().projection = projection; }

void GL::MultMatrix(const Matrix4x4& m) { State().modelview = State().modelview * m; }

Matrix4x4 GL::projection() { return State().projection; }
Matrix4x4 GL::modelview() { return State().modelview; }
void GL::set_modelview(const Matrix4x4& m) { State().modelview = m; }

void GL::Clear(bool /*clearDepth*/, bool clearColor, const Color& backgroundColor, float /*depth*/) {
  if (!clearColor) return;
  RenderTexture* rt = RenderTexture::active();
  if (!rt) {
    Log::Warning("GL.Clear: no render texture is active; there is no screen to clear");
    return;
  }
  rt->Create();
  auto pixels = rt->pixelData();
  std::fill(pixels.begin(), pixels.end(), Color32(backgroundColor));
}

}  // namespace engine
