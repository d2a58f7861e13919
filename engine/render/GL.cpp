/*
 * Keeps two matrices and a list of pending vertices in the shared render state, and turns those
 * vertices into pixel-space triangles. The matrix calls only edit that state; nothing is drawn
 * until End multiplies projection by model-view, projects each vertex and hands the result to
 * DrawTriangles. Begin must come before Vertex3 and End after it, with a mode of -1 meaning that
 * no batch is open.
 */
#include "engine/render/GL.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/render/RenderState.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Triangles.h"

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

// With no active texture the range falls back to 1 x 1, the same matrices as LoadOrtho.
void GL::LoadPixelMatrix() {
  RenderTexture* rt = RenderTexture::active();
  const float w = rt ? static_cast<float>(rt->width()) : 1.0f;
  const float h = rt ? static_cast<float>(rt->height()) : 1.0f;
  LoadPixelMatrix(0.0f, w, 0.0f, h);
}

void GL::LoadOrtho() { LoadPixelMatrix(0.0f, 1.0f, 0.0f, 1.0f); }

void GL::LoadIdentity() { State().modelview = Matrix4x4::identity; }

void GL::LoadProjectionMatrix(const Matrix4x4& projection) { State().projection = projection; }

// The new matrix goes on the right, so it acts on points before the transforms already loaded.
void GL::MultMatrix(const Matrix4x4& m) { State().modelview = State().modelview * m; }

Matrix4x4 GL::projection() { return State().projection; }
Matrix4x4 GL::modelview() { return State().modelview; }
void GL::set_modelview(const Matrix4x4& m) { State().modelview = m; }

void GL::Clear(bool /*clearDepth*/, bool clearColor, const engine::Color& backgroundColor, float /*depth*/) {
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

void GL::Begin(int mode) {
  auto& s = State();
  // The error does not stop the call: the new mode takes over and the unfinished batch's vertices
  // are dropped. Colour and texture coordinate carry over from earlier calls.
  if (s.mode != -1) Log::Error("GL.Begin: the previous Begin has no End");
  s.mode = mode;
  s.vertices.clear();
}

void GL::Color(const engine::Color& c) { State().color = c; }

void GL::TexCoord2(float u, float v) { State().uv = Vector2(u, v); }

void GL::Vertex3(float x, float y, float z) {
  auto& s = State();
  if (s.mode == -1) return;
  s.vertices.push_back({Vector3(x, y, z), s.uv, s.color});
}

void GL::End() {
  auto& s = State();
  const int mode = s.mode;
  // Mode and vertices are taken out of the state before any return below, so each exit leaves it
  // ready for the next Begin.
  s.mode = -1;
  std::vector<render_state::RenderState::ImmediateVertex> vertices;
  vertices.swap(s.vertices);
  RenderTexture* rt = RenderTexture::active();
  if (mode == -1) {
    Log::Error("GL.End: no Begin");
    return;
  }
  if (!rt || (mode != TRIANGLES && mode != QUADS)) return;
  rt->Create();
  const Matrix4x4 mvp = s.projection * s.modelview;
  const float w = static_cast<float>(rt->width()), h = static_cast<float>(rt->height());
  std::vector<TriangleVertex> out;
  std::vector<bool> visible;
  out.reserve(vertices.size());
  for (const auto& v : vertices) {
    const Vector4 c = mvp * Vector4(v.position.x, v.position.y, v.position.z, 1.f);
    visible.push_back(c.w > 0.f);
    // A vertex with w <= 0 cannot be divided, but still gets an entry so that indices keep
    // matching vertex numbers. With identity matrices on a 200 x 100 target, (0.5, 0, 0) lands at
    // (150, 50), y counted upwards.
    const float iw = c.w > 0.f ? 1.f / c.w : 0.f;
    out.push_back({Vector2((c.x * iw * 0.5f + 0.5f) * w, (c.y * iw * 0.5f + 0.5f) * h), v.uv, Color32(v.color)});
  }
  std::vector<int> indices;
  const int per = mode == QUADS ? 4 : 3;
  // Leftover vertices are ignored: seven in QUADS mode give one quad, since 4 + 4 > 7.
  for (int first = 0; first + per <= static_cast<int>(out.size()); first += per) {
    bool all = true;
    for (int k = 0; k < per; ++k) all = all && visible[static_cast<std::size_t>(first + k)];
    // One such vertex drops the whole primitive; nothing is clipped.
    if (!all) continue;  // behind the eye
    indices.insert(indices.end(), {first, first + 1, first + 2});
    // The second triangle shares the diagonal from corner 0 to corner 2, so corners must be given
    // in order around the quad.
    if (per == 4) indices.insert(indices.end(), {first, first + 2, first + 3});
  }
  if (indices.empty()) return;
  TriangleOptions options;
  options.material = s.pass;
  if (s.pass) {
    auto tex = s.pass->mainTexture();
    const auto* t = dynamic_cast<const Texture*>(tex.get());
    if (t && t->IsAlive()) options.texture = t;
  }
  DrawTriangles(*rt, out, indices, options);
}

}  // namespace engine
