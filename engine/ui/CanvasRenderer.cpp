/*
 * Draws a canvas's UI tree with the CPU triangle renderer, one recursive walk per canvas.
 * DrawCanvas places the root, settles layout and sets up a Context, which DrawTree carries down
 * the hierarchy while DrawGraphic turns each mesh into target pixels. Clip rectangles pass down by
 * value, while the mask cover is swapped on the Context and put back after the children. Placement
 * and layout have to come before the walk, since it reads transforms and meshes as they stand.
 */
#include "engine/ui/CanvasRenderer.h"

#include <cmath>
#include <set>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Triangles.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

namespace {

// Graphics already reported, so a bad one is logged once.
std::set<InstanceId>& Reported() {
  // Ids from one world must not silence messages in the next, so a world reset empties the set.
  // The second static makes the hook register a single time.
  static std::set<InstanceId> reported;
  static bool hooked = [] {
    World::hooks().reset.Add([] { Reported().clear(); });
    return true;
  }();
  (void)hooked;
  return reported;
}

void ReportOnce(const Graphic* g, const std::string& what) {
  // insert reports true only when the id was not yet in the set, so later frames with the same bad
  // graphic stay quiet.
  if (Reported().insert(g->GetInstanceID()).second)
    Log::Warning("UI: " + g->TypeName() + " on \"" + g->gameObject()->name() + "\" " + what + "; it is not drawn");
}

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// State shared by reference through one canvas walk. The depth counter runs on across siblings and
// children, and scratch is reused so that each graphic does not allocate its own vertex list.
struct Context {
  RenderTexture& target;
  const Camera* camera;
  // A target 960 wide for a screen 1920 wide gives sx 0.5, so screen x 400 lands on target x 200.
  float sx = 1.f, sy = 1.f;  // screen to target pixels
  int depth = 0;
  std::vector<TriangleVertex> scratch;
  // Null means no shaped mask applies. The vector belongs to a DrawTree call further up the stack.
  const std::vector<std::uint8_t>* cover = nullptr;  // the masks' shapes around what is drawn now

  Vector2 ToTarget(const Vector3& world) const {
    Vector2 s = WorldToScreenPoint(camera, world);
    return {s.x * sx, s.y * sy};
  }
};

// Screen-space bounds of a rectangle (in the object's local space), as whole target pixels.
bool ClipOf(Context& ctx, const RectTransform* rt, const Rect& local, PixelRect& out) {
  // Transforms all four corners and takes their bounding box, so a rotated rectangle clips to its
  // upright bounds and not to its slanted edges. Edges round by ceil(x - 0.5): 10.5 gives 10 and
  // 10.6 gives 11. The clamp to 1e7 keeps the casts to int within range.
  Matrix4x4 m = rt->localToWorldMatrix();
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  Vector3 corners[4] = {{local.xMin(), local.yMin(), 0}, {local.xMin(), local.yMax(), 0},
                        {local.xMax(), local.yMax(), 0}, {local.xMax(), local.yMin(), 0}};
  for (auto& c : corners) {
    Vector3 w = m.MultiplyPoint3x4(c);
    // Callers answer false with an empty rectangle, which hides the subtree instead of leaving it
    // unclipped.
    if (!Finite(w)) return false;
    Vector2 p = ctx.ToTarget(w);
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  // Pixels whose centres fall inside.
  out = {static_cast<int>(std::ceil(std::clamp(x0, -1e7f, 1e7f) - 0.5f)),
         static_cast<int>(std::ceil(std::clamp(y0, -1e7f, 1e7f) - 0.5f)),
         static_cast<int>(std::ceil(std::clamp(x1, -1e7f, 1e7f) - 0.5f)),
         static_cast<int>(std::ceil(std::clamp(y1, -1e7f, 1e7f) - 0.5f))};
  return true;
}

void DrawGraphic(Context& ctx, Graphic* g, bool clip, const PixelRect& clipRect) {
  CanvasRenderer* cr = g->GetComponent<CanvasRenderer>();
  // The number is taken before the early returns below, so culled, empty or transparent graphics
  // still use one. A graphic without a CanvasRenderer takes none.
  if (cr) cr->depth_ = ctx.depth++;
  if (cr && cr->cull) return;
  RectTransform* rt = g->rectTransform();
  if (!rt) return;
  Rect r = rt->rect();
  Matrix4x4 m = rt->localToWorldMatrix();
  Vector3 origin = m.MultiplyPoint3x4(Vector3::zero);
  // This has to come before the mesh is used, as NaN or infinity would otherwise spread to the
  // vertices.
  if (!Finite(origin) || !std::isfinite(r.width) || !std::isfinite(r.height) || !std::isfinite(r.x) ||
      !std::isfinite(r.y)) {
    ReportOnce(g, "has a position or size that is not a number");
    return;
  }
  const VertexHelper& mesh = g->mesh();
  if (mesh.vertices().empty()) {
    // Text is exempt from the message, so a Text with no vertices is skipped quietly. The negated
    // test also catches a NaN size.
    if (!(r.width > 0.f && r.height > 0.f) && g->TypeName() != "Text") ReportOnce(g, "has a rectangle of no area");
    return;
  }
  GroupState group = GroupStateOf(g->gameObject());
  Color tint = cr ? cr->GetColor() : Color::white;
  tint.a *= (cr ? cr->GetAlpha() : 1.f) * group.alpha;
  // Written as a negation so that a NaN alpha also stops here.
  if (!(tint.a > 0.f)) return;
  Color32 t = ToColor32(tint);
  // A white, opaque tint would leave the colours unchanged, so the multiplication per vertex is
  // skipped.
  const bool plain = t.r == 255 && t.g == 255 && t.b == 255 && t.a == 255;
  auto& out = ctx.scratch;
  out.clear();
  out.reserve(mesh.vertices().size());
  for (const UIVertex& v : mesh.vertices()) {
    Vector3 w = m.MultiplyPoint3x4(v.position);
    Color32 c = v.color;
    if (!plain) {
      // Integer product of two 0 to 255 values, rounded by the added 127: 200 with tint 128 is
      // (25600 + 127) / 255 = 100. A tint of 255 returns the colour exactly.
      c.r = static_cast<std::uint8_t>((c.r * t.r + 127) / 255);
      c.g = static_cast<std::uint8_t>((c.g * t.g + 127) / 255);
      c.b = static_cast<std::uint8_t>((c.b * t.b + 127) / 255);
      c.a = static_cast<std::uint8_t>((c.a * t.a + 127) / 255);
    }
    out.push_back({ctx.ToTarget(w), v.uv0, c});
  }
  TriangleOptions options;
  options.texture = g->mainTexture();
  // Held in a local until the draw is done, because options receives only the raw pointer.
  auto material = g->materialForRendering();
  options.material = material.get();
  options.clip = clip;
  options.clipRect = clipRect;
  options.cover = ctx.cover;
  DrawTriangles(ctx.target, out, mesh.indices(), options);
}

// The pixels a mask's graphic covers (its drawn alpha above 0), within the
// masks around it: 255 inside, 0 outside.
std::vector<std::uint8_t> MaskCover(Context& ctx, Graphic* g, bool clip, const PixelRect& clipRect) {
  // Same size as the target, so that a cover index means the same pixel in both.
  RenderTexture shape(ctx.target.width(), ctx.target.height(), 0);
  // The inner context keeps the surrounding cover, so a nested mask's shape is already cut by the
  // masks outside it. Its own depth counter leaves the canvas's numbering untouched.
  Context inner{shape, ctx.camera, ctx.sx, ctx.sy, 0, {}, ctx.cover};
  int depth = g->depth();
  DrawGraphic(inner, g, clip, clipRect);
  // DrawGraphic has just written a depth from the temporary counter; this puts the former one
  // back.
  if (auto* cr = g->GetComponent<CanvasRenderer>()) cr->depth_ = depth;
  std::vector<std::uint8_t> cover(static_cast<std::size_t>(shape.width()) * static_cast<std::size_t>(shape.height()));
  auto px = shape.pixelData();
  // Coverage is all or nothing: a pixel of alpha 1 counts as much as one of alpha 255, so mask
  // edges are hard.
  for (std::size_t i = 0; i < cover.size(); ++i) cover[i] = px[i].a > 0 ? 255 : 0;
  return cover;
}

// A Mask needs its graphic's shape unless that is a plain rectangle (one untextured quad).
bool ShapedMask(Graphic* g) { return g && (g->mainTexture() || g->mesh().vertices().size() != 4); }

// The canvas being drawn is passed as root so that its own overrideSorting does not end the walk
// at once.
void DrawTree(Context& ctx, GameObject* go, const GameObject* root, bool clip, PixelRect clipRect) {
  if (!go->activeInHierarchy()) return;
  if (go != root) {
    for (Canvas* c : go->GetComponents<Canvas>())
      if (c->enabled() && c->overrideSorting) return;  // drawn on its own
  }
  // Masks on this object change only the child values. Its own graphics are drawn with the clip it
  // inherited.
  bool childClip = clip;
  PixelRect childRect = clipRect;
  bool drawOwnGraphic = true;
  std::vector<std::uint8_t> ownCover;
  bool hasOwnCover = false;
  RectTransform* rt = RectOf(go);
  if (rt) {
    for (RectMask2D* m : go->GetComponents<RectMask2D>()) {
      if (!m->enabled()) continue;
      PixelRect pr;
      if (!ClipOf(ctx, rt, m->canvasRect(), pr)) pr = {0, 0, 0, 0};
      // The first clip on the path is taken as it is, since clipRect means nothing while clip is
      // false; later ones can only shrink it.
      childRect = childClip ? childRect.Intersect(pr) : pr;
      childClip = true;
    }
    for (Mask* m : go->GetComponents<Mask>()) {
      if (!m->MaskEnabled()) continue;
      PixelRect pr;
      if (!ClipOf(ctx, rt, rt->rect(), pr)) pr = {0, 0, 0, 0};
      if (ShapedMask(m->graphic())) {
        ownCover = MaskCover(ctx, m->graphic(), clip, clipRect);
        hasOwnCover = true;
      }
      childRect = childClip ? childRect.Intersect(pr) : pr;
      childClip = true;
      if (!m->showMaskGraphic) drawOwnGraphic = false;
    }
  }
  for (auto& owned : go->components()) {
    auto* g = dynamic_cast<Graphic*>(owned.get());
    if (!g || !g->IsAlive() || !g->enabled()) continue;
    if (!drawOwnGraphic && go->GetComponent<Mask>() && go->GetComponent<Mask>()->graphic() == g) {
      // A hidden mask graphic still takes a depth, so toggling showMaskGraphic does not renumber
      // what follows.
      if (auto* cr = g->GetComponent<CanvasRenderer>()) cr->depth_ = ctx.depth++;
      continue;
    }
    DrawGraphic(ctx, g, clip, clipRect);
  }
  const std::vector<std::uint8_t>* outerCover = ctx.cover;
  if (hasOwnCover) ctx.cover = &ownCover;
  auto children = go->transform()->children();
  for (Transform* child : children)
    if (IsAlive(child)) DrawTree(ctx, child->gameObject(), root, childClip, childRect);
  // Siblings must not inherit this mask, and ownCover dies when this call returns.
  ctx.cover = outerCover;
}

}  // namespace

void DrawCanvas(Canvas& canvas, RenderTexture& target, const Camera* camera) {
  if (!canvas.IsAlive() || !canvas.isActiveAndEnabled()) return;
  // Goes through the root because a nested canvas does not place itself. Layout then runs against
  // the placed rectangle.
  canvas.rootCanvas()->UpdatePlacement();
  LayoutRebuilder::RebuildPending();
  Context ctx{target, camera, 1.f, 1.f, 0, {}, nullptr};
  // With no screen size the scale stays 1, which avoids a division by zero.
  if (Screen::width() > 0 && Screen::height() > 0) {
    ctx.sx = static_cast<float>(target.width()) / static_cast<float>(Screen::width());
    ctx.sy = static_cast<float>(target.height()) / static_cast<float>(Screen::height());
  }
  // Each canvas starts unclipped, without a cover and at depth 0. A nested canvas that sorts on
  // its own is therefore not cut by masks above it, and depths compare only within one canvas.
  DrawTree(ctx, canvas.gameObject(), canvas.gameObject(), false, PixelRect{});
}

void DrawOverlayCanvases(RenderTexture& target) {
  // The root's mode decides, so a nested canvas with its own sorting is drawn here whatever its
  // own renderMode says.
  for (Canvas* c : Canvas::SortedCanvases())
    if (c->rootCanvas()->renderMode == RenderMode::ScreenSpaceOverlay) DrawCanvas(*c, target, nullptr);
}

}  // namespace engine::ui
