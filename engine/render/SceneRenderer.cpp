/*
 * Draws cameras, overlay canvases and the immediate-mode GUI into render textures, projecting
 * geometry to target pixels here and handing the triangles to DrawTriangles. RenderFrame walks the
 * cameras by depth; RenderCamera clears the viewport, gathers renderers and canvases into one
 * sorted list and draws it, with renderer geometry passing through DrawGeometry. A single static
 * State holds the screen texture, the on switch, the events and the frame figures. The frame's
 * render step reaches this code only once EnsureHooks has run, which Install, screen() and
 * set_enabled see to.
 */
#include "engine/render/SceneRenderer.h"
#include "engine/render/TexturePlacement.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/gui/GUI.h"
#include "engine/render/Camera.h"
#include "engine/render/GL.h"
#include "engine/render/Material.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/PartsRenderer.h"
#include "engine/render/Particles.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/RenderState.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/SortingLayer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/render/Triangles.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasRenderer.h"

namespace engine {
namespace {

struct State {
  std::shared_ptr<RenderTexture> screen;
  bool enabled = true;
  int drawCount = 0;
  double renderSeconds = 0;
  Event<RenderTexture&> afterOverlays;
  Event<Camera&> afterCamera;
};

State& S() {
  static State s;
  return s;
}

// The static's initializer runs once, so repeated calls add the two hooks a single time. The
// enabled test sits inside the render hook, so calling RenderFrame or RenderCamera directly draws
// even while rendering is switched off.
void EnsureHooks() {
  static bool hooked = [] {
    World::hooks().render.Add([] {
      if (S().enabled) SceneRenderer::RenderFrame();
    });
    World::hooks().reset.Add([] {
      // Dropping the screen makes the next screen() call build a new one. Handlers of afterCamera
      // go, while those of afterOverlays stay.
      auto& s = S();
      s.screen.reset();
      s.enabled = true;
      s.drawCount = 0;
      s.afterCamera.Clear();
    });
    return true;
  }();
  (void)hooked;
}

// Restores the active target and the immediate-mode matrices afterwards.
struct KeepDrawingState {
  // These initializers take the snapshot at construction, so an instance has to be declared before
  // anything changes the target or the matrices. Nested instances unwind in reverse order, each
  // restoring what it found.
  RenderTexture* active = RenderTexture::active();
  Matrix4x4 projection = GL::projection();
  Matrix4x4 modelview = GL::modelview();
  KeepDrawingState() = default;
  KeepDrawingState(const KeepDrawingState&) = delete;
  KeepDrawingState& operator=(const KeepDrawingState&) = delete;
  ~KeepDrawingState() {
    RenderTexture::set_active(active);
    GL::LoadProjectionMatrix(projection);
    GL::set_modelview(modelview);
  }
};

struct Viewport {
  PixelRect pixels;  // bottom-left origin
  double x, y, w, h;
};

// Turns the camera's normalized rect into target pixels, cut to the unit square. On a target 200
// wide, x 0.75 with width 0.5 gives x0 = 0.75 and x1 = 1, so pixels 150 to 200. The unrounded x,
// y, w and h serve projection, while the rounded edges in pixels serve clearing and clipping.
Viewport ViewportOf(const Camera& camera, const RenderTexture& target) {
  const double W = target.width(), H = target.height();
  const Rect r = camera.rect;
  auto c01 = [](float v) { return std::isfinite(v) ? std::clamp(static_cast<double>(v), 0.0, 1.0) : 0.0; };
  const double x0 = c01(r.x), y0 = c01(r.y);
  // The clamp's lower bound is x0, so a negative width collapses to zero, as a non-finite one does
  // through the other branch. RenderCamera then finds an empty pixel rectangle and draws nothing.
  const double x1 = std::isfinite(r.width) ? std::clamp(r.x + static_cast<double>(r.width), x0, 1.0) : x0;
  const double y1 = std::isfinite(r.height) ? std::clamp(r.y + static_cast<double>(r.height), y0, 1.0) : y0;
  Viewport v;
  v.x = x0 * W;
  v.y = y0 * H;
  v.w = (x1 - x0) * W;
  v.h = (y1 - y0) * H;
  v.pixels = {static_cast<int>(std::lround(v.x)), static_cast<int>(std::lround(v.y)),
              static_cast<int>(std::lround(v.x + v.w)), static_cast<int>(std::lround(v.y + v.h))};
  return v;
}

// Fills the viewport (bottom-left pixel rectangle) with one colour, replacing what is there.
void Clear(RenderTexture& target, const PixelRect& r, const Color& color) {
  target.Create();
  const Color32 c(color);
  const int x0 = std::clamp(r.xMin, 0, target.width()), x1 = std::clamp(r.xMax, 0, target.width());
  const int y0 = std::clamp(r.yMin, 0, target.height()), y1 = std::clamp(r.yMax, 0, target.height());
  for (int y = y0; y < y1; ++y) {
    // Rows are stored from the top while y counts from the bottom: in a target 100 high, y = 0 is
    // row 99.
    Color32* row = target.row(target.height() - 1 - y);
    std::fill(row + x0, row + x1, c);
  }
}

struct ClipVertex {
  Vector4 clip;
  Vector2 uv;
  Color color;
};

// Keeps the part of a polygon on the side of a clip-space plane where
// sign * z + w >= 0 (near: sign 1, far: sign -1).
void ClipAgainst(std::vector<ClipVertex>& poly, float sign) {
  // Walks the polygon's edges once, keeping corners on the inner side and adding a point wherever
  // an edge crosses the plane. A triangle with one corner outside becomes four corners, with two
  // outside it stays at three, and with all outside the result is empty.
  std::vector<ClipVertex> out;
  const std::size_t n = poly.size();
  for (std::size_t i = 0; i < n; ++i) {
    const ClipVertex& a = poly[i];
    const ClipVertex& b = poly[(i + 1) % n];
    const float da = sign * a.clip.z + a.clip.w, db = sign * b.clip.z + b.clip.w;
    if (da >= 0.f) out.push_back(a);
    if ((da >= 0.f) != (db >= 0.f)) {
      // The ends lie on different sides, so for finite distances the divisor is not zero and t
      // stays within 0 to 1. With da = 3 and db = -1, t is 0.75, three quarters of the way from a
      // to b. Interpolating before the divide by w keeps this linear.
      const float t = da / (da - db);
      out.push_back({a.clip + (b.clip - a.clip) * t, a.uv + (b.uv - a.uv) * t, Color::Lerp(a.color, b.color, t)});
    }
  }
  poly.swap(out);
}

// Projects local-space triangles through a camera and draws them; colors
// (one per position, or empty) multiply `color`; cullBack skips triangles
// seen from behind (counter-clockwise on the screen).
void DrawGeometry(RenderTexture& target, const Viewport& vp, const Matrix4x4& mvp, const std::vector<Vector3>& positions,
                  const std::vector<Vector2>& uv, const std::vector<int>& indices, const Color32& color,
                  const Texture* texture, const Material* material, const std::vector<Color>& colors = {},
                  bool cullBack = false) {
  // Colours count only when there is exactly one per position; with another length the mesh is
  // drawn as if it had none.
  const bool perVertex = colors.size() == positions.size() && !colors.empty();
  const Color base(color);
  std::vector<Vector4> clip(positions.size());
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const Vector3& p = positions[i];
    clip[i] = mvp * Vector4(p.x, p.y, p.z, 1.f);
  }
  // Divides by w, then maps -1 to 1 onto the unrounded viewport: nx = 0.5 in a viewport starting
  // at 100 and 200 wide lands at 100 + 0.75 * 200 = 250. Callers must pass a w above zero.
  auto toTarget = [&](const Vector4& c) {
    const double nx = c.x / c.w, ny = c.y / c.w;
    return Vector2(static_cast<float>(vp.x + (nx * 0.5 + 0.5) * vp.w), static_cast<float>(vp.y + (ny * 0.5 + 0.5) * vp.h));
  };
  std::vector<TriangleVertex> verts;
  std::vector<int> tris;
  const int count = static_cast<int>(positions.size());
  std::vector<ClipVertex> poly;
  for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
    const int a = indices[i], b = indices[i + 1], c = indices[i + 2];
    // One bad index drops the whole triangle, and the loop bound ignores an incomplete last
    // triple.
    if (a < 0 || b < 0 || c < 0 || a >= count || b >= count || c >= count) continue;
    poly.clear();
    for (int k : {a, b, c})
      poly.push_back({clip[static_cast<std::size_t>(k)],
                      static_cast<std::size_t>(k) < uv.size() ? uv[static_cast<std::size_t>(k)] : Vector2::zero,
                      perVertex ? colors[static_cast<std::size_t>(k)] : Color::white});
    // Only the near and far planes need clipping in clip space. Parts beyond the viewport's sides
    // are cut later by the clip rectangle given to DrawTriangles.
    const bool inside = std::all_of(poly.begin(), poly.end(), [](const ClipVertex& v) {
      return v.clip.z >= -v.clip.w && v.clip.z <= v.clip.w && v.clip.w > 0.f;
    });
    if (!inside) {
      ClipAgainst(poly, 1.f);
      if (poly.size() >= 3) ClipAgainst(poly, -1.f);
      if (poly.size() < 3) continue;
    }
    const int first = static_cast<int>(verts.size());
    for (const auto& v : poly) {
      // Passing both plane tests means w >= 0, rounding aside, so this mainly removes a corner
      // whose w is exactly zero, by which toTarget would divide.
      if (!(v.clip.w > 0.f)) continue;
      verts.push_back({toTarget(v.clip), v.uv, perVertex ? Color32(base * v.color) : color});
    }
    int made = static_cast<int>(verts.size()) - first;
    if (cullBack && made >= 3) {
      // Sums twice the signed area of the clipped polygon, in target coordinates with y upwards.
      // Corners (0,0), (1,0), (0,1) give 1, which is counter-clockwise, so the polygon is dropped
      // and its vertices are taken back off the list. A zero area is kept.
      double area = 0.0;
      for (int k = 0; k < made; ++k) {
        const Vector2 p = verts[static_cast<std::size_t>(first + k)].position;
        const Vector2 q = verts[static_cast<std::size_t>(first + (k + 1) % made)].position;
        area += double(p.x) * q.y - double(q.x) * p.y;
      }
      if (area > 0.0) {
        verts.resize(static_cast<std::size_t>(first));
        made = 0;
      }
    }
    const int base = first;
    // Fans the convex polygon out from its first corner: four corners give (0,1,2) and (0,2,3),
    // shifted by base. Fewer than three corners add nothing.
    for (int k = 1; k + 1 < made; ++k) tris.insert(tris.end(), {base, base + k, base + k + 1});
  }
  if (tris.empty()) return;
  TriangleOptions options;
  options.texture = texture;
  options.material = material;
  options.clip = true;
  options.clipRect = vp.pixels;
  DrawTriangles(target, verts, tris, options);
}

const Texture* TextureOf(const Material* m) {
  if (!m) return nullptr;
  auto t = m->mainTexture();
  const auto* tex = dynamic_cast<const Texture*>(t.get());
  return (tex && tex->IsAlive()) ? tex : nullptr;
}

// One thing a camera draws, with what it sorts by.
struct Item {
  int layer = 0;
  int order = 0;
  float distance = 0.f;
  std::size_t sequence = 0;
  Renderer* renderer = nullptr;
  ui::Canvas* canvas = nullptr;
};

// A distance that sorts: NaN positions go with distance 0 (reported once per object).
float Sortable(float distance, const GameObject* go) {
  if (std::isfinite(distance)) return distance;
  // Infinite distances become large finite ones that keep their sign, so they still sort to the
  // far or near end.
  if (!std::isnan(distance)) return distance > 0.f ? 3.0e38f : -3.0e38f;
  render_state::WarnOnce("nan position " + std::to_string(go->GetInstanceID()),
                         "Rendering: \"" + go->name() + "\" has a position that is not a number; it is not drawn");
  return 0.f;
}

bool Sees(const Camera& camera, const GameObject* go) {
  const int layer = go->layer;
  // The range test has to come first, because shifting by a negative count or by 32 and more is
  // undefined. Layer 3 tests the mask bit of value 8.
  return layer >= 0 && layer < 32 && (camera.cullingMask & (1 << layer)) != 0;
}

// A material naming a shader that is not registered draws nothing (warned once per name).
bool Drawable(const Material* m, const Renderer& r) {
  if (!m || m->shader().empty() || ShaderRegistry::Find(m->shader())) return true;
  render_state::WarnOnce("shader " + m->shader(), "Rendering: shader \"" + m->shader() + "\" of \"" +
                                                      r.gameObject()->name() + "\" is not registered; it is not drawn");
  return false;
}

// A camera-facing square per particle, in world space.
void DrawParticles(ParticleSystemRenderer& r, RenderTexture& target, const Viewport& vp, const Matrix4x4& viewProjection,
                   const Matrix4x4& cameraToWorld) {
  auto* ps = r.GetComponent<ParticleSystem>();
  if (!ps || ps->particles().empty()) return;
  // The camera's axes in world space, normalized so that a scaled camera does not change the size
  // of the squares.
  const Vector3 right = cameraToWorld.MultiplyVector(Vector3::right).normalized();
  const Vector3 up = cameraToWorld.MultiplyVector(Vector3::up).normalized();
  const float half = ps->startSize * 0.5f;
  std::vector<Vector3> positions;
  std::vector<Vector2> uv;
  std::vector<Color> colors;
  std::vector<int> indices;
  for (const ParticleSystem::Particle& p : ps->particles()) {
    // Corners go bottom-left, top-left, top-right, bottom-right. The texture coordinates below
    // follow the same order, and base shifts the two triangles to this particle's four vertices.
    const int base = static_cast<int>(positions.size());
    positions.insert(positions.end(), {p.position + (right * -1.f - up) * half, p.position + (up - right) * half,
                                       p.position + (right + up) * half, p.position + (right - up) * half});
    uv.insert(uv.end(), {Vector2(0, 0), Vector2(0, 1), Vector2(1, 1), Vector2(1, 0)});
    // The share of life still left. Multiplied by 5 and clamped, it fades alpha over the last
    // fifth: with lifetime 2, age 1 leaves 0.5 and full alpha, while age 1.8 leaves 0.1 and half
    // alpha. A lifetime of zero or less gives alpha 0.
    const float left = p.lifetime > 0.f ? 1.f - p.age / p.lifetime : 0.f;
    Color c = ps->startColor;
    c.a *= Mathf::Clamp01(left * 5.f);
    colors.insert(colors.end(), {c, c, c, c});
    indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  const Material* m = r.sharedMaterial().get();
  DrawGeometry(target, vp, viewProjection, positions, uv, indices, Color32(255, 255, 255, 255), TextureOf(m), m, colors);
}

void DrawRenderer(Renderer& r, RenderTexture& target, const Viewport& vp, const Matrix4x4& viewProjection,
                  const Matrix4x4& cameraToWorld) {
  if (!Drawable(r.sharedMaterial().get(), r)) return;
  // Particles branch off before the object matrix is built, because their positions are used as
  // world space and need only viewProjection.
  if (auto* particles = dynamic_cast<ParticleSystemRenderer*>(&r)) {
    DrawParticles(*particles, target, vp, viewProjection, cameraToWorld);
    return;
  }
  const Matrix4x4 mvp = viewProjection * r.transform()->localToWorldMatrix();
  if (auto* sr = dynamic_cast<SpriteRenderer*>(&r)) {
    if (!sr->sprite) return;
    const auto g = sr->BuildGeometry();
    const Material* m = sr->sharedMaterial().get();
    const Texture* tex = sr->sprite->texture().get();
    DrawGeometry(target, vp, mvp, g.positions, g.uv, g.indices, Color32(sr->color), tex, m);
    return;
  }
  if (auto* parts = dynamic_cast<PartsRenderer*>(&r)) {
    // Each part is tested against its own material, on top of the shared material's test above, so
    // an unregistered shader on one part leaves the others drawn.
    for (const PartsRenderer::Part& p : parts->BuildParts()) {
      const Material* m = p.material.get();
      if (!p.mesh || p.mesh->triangles().empty() || !Drawable(m, r)) continue;
      DrawGeometry(target, vp, mvp, p.mesh->vertices(), p.mesh->uv(), p.mesh->triangles(),
                   Color32(255, 255, 255, 255), TextureOf(m), m, p.mesh->colors());
    }
    return;
  }
  std::shared_ptr<Mesh> mesh;
  // A skinned renderer's mesh is drawn unbent and placed by the renderer's own transform; rootBone
  // plays no part here. Other renderers take the mesh of the MeshFilter found through
  // GetComponent, and without one nothing is drawn.
  if (auto* skinned = dynamic_cast<SkinnedMeshRenderer*>(&r)) {
    mesh = skinned->sharedMesh;
  } else if (auto* filter = r.GetComponent<MeshFilter>()) {
    mesh = filter->sharedMesh();
  }
  if (!mesh || mesh->triangles().empty()) return;
  const Material* m = r.sharedMaterial().get();
  const bool cullBack = m && m->GetFloat("_Cull") == 2.f;
  std::vector<Vector2> placed;
  DrawGeometry(target, vp, mvp, mesh->vertices(), PlacedTextureCoordinates(m, mesh->uv(), placed), mesh->triangles(),
               Color32(255, 255, 255, 255), TextureOf(m), m, mesh->colors(), cullBack);
}

}  // namespace

void SceneRenderer::Install() { EnsureHooks(); }

std::shared_ptr<RenderTexture> SceneRenderer::screen() {
  EnsureHooks();
  auto& s = S();
  const int w = Screen::width(), h = Screen::height();
  // A size change replaces the texture instead of resizing it, so a caller still holding the
  // earlier pointer keeps the old picture.
  if (!s.screen || !s.screen->IsAlive() || s.screen->width() != w || s.screen->height() != h) {
    s.screen = std::make_shared<RenderTexture>(w, h, 24);
    s.screen->set_name("Screen");
  }
  return s.screen;
}

bool SceneRenderer::enabled() { return S().enabled; }
void SceneRenderer::set_enabled(bool on) {
  EnsureHooks();
  S().enabled = on;
}
Event<RenderTexture&>& SceneRenderer::afterOverlays() { return S().afterOverlays; }
Event<Camera&>& SceneRenderer::afterCamera() { return S().afterCamera; }
int SceneRenderer::lastDrawCount() { return S().drawCount; }
double SceneRenderer::lastRenderSeconds() { return S().renderSeconds; }

void SceneRenderer::RenderFrame() {
  const auto start = std::chrono::steady_clock::now();
  auto target = screen();
  KeepDrawingState keep;
  S().drawCount = 0;
  auto cameras = Camera::allCameras();
  std::stable_sort(cameras.begin(), cameras.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
  bool screenDrawn = false;
  for (Camera* c : cameras) {
    // A dead target texture counts as the screen, matching the fallback in RenderCamera(Camera&).
    // The two tests must agree, or the black clear below could wipe a camera's picture.
    if (!c->targetTexture || !c->targetTexture->IsAlive()) screenDrawn = true;
    RenderCamera(*c);
  }
  // With no camera on the screen, the picture starts black each frame.
  if (!screenDrawn) Clear(*target, {0, 0, target->width(), target->height()}, Color(0, 0, 0, 1));
  ui::DrawOverlayCanvases(*target);
  S().afterOverlays.Raise(*target);
  gui::RunFrame(*target);
  S().renderSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void SceneRenderer::RenderCamera(Camera& camera) {
  RenderTexture* target = camera.targetTexture.get();
  // Holds a reference for the length of the draw, since the call below gets only a plain reference
  // and the state may drop its own pointer meanwhile, as the reset hook does.
  std::shared_ptr<RenderTexture> keepScreen;
  if (!target || !target->IsAlive()) {
    keepScreen = screen();
    target = keepScreen.get();
  }
  RenderCamera(camera, *target);
}

void SceneRenderer::RenderCamera(Camera& camera, RenderTexture& target) {
  if (!camera.IsAlive() || !target.IsAlive()) return;
  // Needed besides the one in RenderFrame: this function can be called on its own, and afterCamera
  // handlers may change the matrices, which must not leak into the next camera.
  KeepDrawingState keep;
  const Viewport vp = ViewportOf(camera, target);
  if (vp.pixels.empty()) return;
  // Skybox fills with the background colour too. Under other flags the earlier picture stays, so a
  // camera can draw over one of lower depth.
  if (camera.clearFlags == CameraClearFlags::Skybox || camera.clearFlags == CameraClearFlags::SolidColor)
    Clear(target, vp.pixels, camera.backgroundColor);

  const Matrix4x4 view = camera.worldToCameraMatrix();
  const Matrix4x4 viewProjection = camera.projectionMatrix() * view;
  const Matrix4x4 cameraToWorld = view.inverse();
  // Distance along the view direction: camera space looks down -z.
  auto depthOf = [&view](const Vector3& p) { return -view.MultiplyPoint3x4(p).z; };

  std::vector<Item> list;
  std::size_t sequence = 0;
  for (Renderer* r : FindObjectsOfType<Renderer>()) {
    if (!r->enabled() || !Sees(camera, r->gameObject())) continue;
    Item d;
    d.layer = SortingLayer::GetLayerValueFromName(r->sortingLayerName);
    d.order = r->sortingOrder;
    d.distance = depthOf(r->transform()->position());
    if (std::isnan(d.distance)) {
      // Called only for its warning; the returned 0 is dropped and the renderer is left out of the
      // list.
      Sortable(d.distance, r->gameObject());
      continue;
    }
    d.distance = Sortable(d.distance, r->gameObject());
    // Numbering runs on from renderers to canvases, so in a complete tie a renderer is drawn
    // before a canvas.
    d.sequence = sequence++;
    d.renderer = r;
    list.push_back(d);
  }
  for (ui::Canvas* c : ui::Canvas::SortedCanvases()) {
    const ui::Canvas* root = c->rootCanvas();
    if (!root) continue;
    // A nested canvas takes its mode and camera from its root but sorts by its own layer and
    // order. A canvas tied to this camera skips the culling mask, while a world-space one has to
    // pass Sees.
    const bool mine = root->renderMode == ui::RenderMode::ScreenSpaceCamera && root->worldCamera.get() == &camera;
    const bool world = root->renderMode == ui::RenderMode::WorldSpace && Sees(camera, c->gameObject());
    if (!mine && !world) continue;
    Item d;
    d.layer = c->sortingLayerID();
    d.order = c->sortingOrder();
    d.distance = Sortable(mine ? root->planeDistance : depthOf(c->transform()->position()), c->gameObject());
    d.sequence = sequence++;
    d.canvas = c;
    list.push_back(d);
  }
  std::stable_sort(list.begin(), list.end(), [](const Item& a, const Item& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    if (a.order != b.order) return a.order < b.order;
    // With layer and order equal, an item at distance 10 is drawn before one at 2, which then
    // covers it.
    if (a.distance != b.distance) return a.distance > b.distance;
    return a.sequence < b.sequence;
  });
  for (const Item& d : list) {
    if (d.renderer) {
      if (!d.renderer->IsAlive()) continue;
      DrawRenderer(*d.renderer, target, vp, viewProjection, cameraToWorld);
    } else if (d.canvas && d.canvas->IsAlive()) {
      ui::DrawCanvas(*d.canvas, target, &camera);
    }
    // Counts items handed on for drawing, including a renderer that turns out to have no mesh or
    // sprite.
    ++S().drawCount;
  }
  if (!S().afterCamera.Empty()) {
    RenderTexture::set_active(&target);
    S().afterCamera.Raise(camera);
  }
}

// Acts like a camera drawn within a frame: it raises afterCamera and adds to the draw count, which
// only RenderFrame and a reset set back to zero.
void Camera::Render() { SceneRenderer::RenderCamera(*this); }

}  // namespace engine
