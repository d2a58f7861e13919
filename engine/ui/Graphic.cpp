/*
 * Keeps a graphic's mesh up to date, tests screen points against it and runs its colour fades.
 * Setters only mark state dirty; the mesh is rebuilt when mesh() is next called, through the
 * virtual OnPopulateMesh. OnEnable and OnDisable keep a static registry of enabled graphics, which
 * All() exposes. Raycast walks from the graphic's object up through its parents, asking groups and
 * filters. Fades change the CanvasRenderer's colour or alpha, not color_, so they cause no
 * rebuild.
 */
#include "engine/ui/Graphic.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RaycastFilter.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

namespace {
// A function-local static is built on first use, so the list exists whichever graphic registers
// first.
std::vector<Graphic*>& Registry() {
  static std::vector<Graphic*> all;
  return all;
}
}  // namespace

// Clamps each channel, then rounds to the nearest step: 0.5 gives 127.5, which becomes 128. NaN
// and both infinities become 0, since they can't be rounded to a byte.
Color32 ToColor32(const Color& c) {
  auto b = [](float v) {
    if (!std::isfinite(v)) v = 0.f;
    return static_cast<std::uint8_t>(std::lround(Mathf::Clamp01(v) * 255.f));
  };
  return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

// Indices start at the current vertex count, so quads can be appended to a filled helper. The two
// triangles share the diagonal from corner 0 to corner 2.
void VertexHelper::AddUIVertexQuad(const UIVertex (&quad)[4]) {
  int s = currentVertCount();
  for (const auto& v : quad) AddVert(v);
  AddTriangle(s, s + 1, s + 2);
  AddTriangle(s + 2, s + 3, s);
}

Graphic::Graphic() = default;
// Removes the pointer here too, so the registry can't keep a dead graphic if OnDisable didn't run;
// erasing an absent pointer does nothing.
Graphic::~Graphic() {
  auto& all = Registry();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

const std::vector<Graphic*>& Graphic::All() { return Registry(); }

// Adds the rectangle first, then the renderer, each only when the object lacks one.
void Graphic::Awake() {
  if (!RectOf(this)) gameObject()->AddComponent<RectTransform>();
  if (!GetComponent<CanvasRenderer>()) gameObject()->AddComponent<CanvasRenderer>();
}

// The search keeps a second enable from listing the graphic twice. A graphic enabled again goes to
// the end of the list.
void Graphic::OnEnable() {
  auto& all = Registry();
  if (std::find(all.begin(), all.end(), this) == all.end()) all.push_back(this);
  SetAllDirty();
}

// The layout is marked because a graphic that disappears may change the space its neighbours get.
void Graphic::OnDisable() {
  auto& all = Registry();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  if (RectTransform* rt = rectTransform()) LayoutRebuilder::MarkLayoutForRebuild(rt);
}

void Graphic::set_color(const Color& c) {
  // Alpha is compared on its own as well, so a change of alpha alone is sure to rebuild the
  // vertices.
  if (c == color_ && c.a == color_.a) return;
  color_ = c;
  SetVerticesDirty();
}

void Graphic::set_material(std::shared_ptr<Material> m) {
  material_ = std::move(m);
  SetMaterialDirty();
}

RectTransform* Graphic::rectTransform() const { return RectOf(this); }
Canvas* Graphic::canvas() const { return CanvasOf(gameObject()); }
// Creates a missing renderer only on a living object, so callers must still handle null.
CanvasRenderer* Graphic::canvasRenderer() {
  auto* r = GetComponent<CanvasRenderer>();
  if (!r && gameObject() && gameObject()->IsAlive()) r = gameObject()->AddComponent<CanvasRenderer>();
  return r;
}
int Graphic::depth() const {
  auto* r = GetComponent<CanvasRenderer>();
  return r ? r->depth_ : -1;
}

void Graphic::SetAllDirty() {
  SetLayoutDirty();
  SetVerticesDirty();
  SetMaterialDirty();
}
void Graphic::SetVerticesDirty() { verticesDirty_ = true; }
void Graphic::SetMaterialDirty() {}
void Graphic::SetLayoutDirty() {
  if (RectTransform* rt = rectTransform()) LayoutRebuilder::MarkLayoutForRebuild(rt);
}

// Compares the rectangle as well as the flag, so a resize rebuilds without anyone calling
// SetVerticesDirty. The returned reference is to the cached mesh, which the next rebuild
// overwrites.
const VertexHelper& Graphic::mesh() {
  RectTransform* rt = rectTransform();
  Rect r = rt ? rt->rect() : Rect();
  if (!verticesDirty_ && r.x == lastRect_.x && r.y == lastRect_.y && r.width == lastRect_.width &&
      r.height == lastRect_.height)
    return mesh_;
  // Cleared before populating, so an override that marks the vertices dirty while building gets
  // another rebuild on the next call.
  verticesDirty_ = false;
  lastRect_ = r;
  mesh_.Clear();
  OnPopulateMesh(mesh_);
  return mesh_;
}

void Graphic::OnPopulateMesh(VertexHelper& vh) {
  Rect r = GetPixelAdjustedRect();
  vh.Clear();
  // Written as a negated comparison so that NaN sizes are refused along with zero and negative
  // ones.
  if (!(r.width > 0.f) || !(r.height > 0.f)) return;
  Color32 c = ToColor32(color_);
  UIVertex q[4] = {{{r.xMin(), r.yMin(), 0}, c, {0, 0}},
                   {{r.xMin(), r.yMax(), 0}, c, {0, 1}},
                   {{r.xMax(), r.yMax(), 0}, c, {1, 1}},
                   {{r.xMax(), r.yMin(), 0}, c, {1, 0}}};
  vh.AddUIVertexQuad(q);
}

Rect Graphic::GetPixelAdjustedRect() const {
  RectTransform* rt = rectTransform();
  if (!rt) return Rect();
  Rect r = rt->rect();
  if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.height))
    return Rect();
  Canvas* c = canvas();
  if (!c || !c->pixelPerfect || c->renderMode == RenderMode::WorldSpace) return r;
  // Snap the corners to whole screen pixels.
  float k = c->scaleFactor();
  // Each edge is rounded in screen pixels and converted back to local units. With origin 100.3,
  // scale 2 and local edge 10, the pixel is 120.3, rounded to 120, giving local 9.85.
  Vector3 o = rt->position();
  auto snap = [&](float local, float origin) { return (std::round(origin + local * k) - origin) / k; };
  float x0 = snap(r.xMin(), o.x), x1 = snap(r.xMax(), o.x), y0 = snap(r.yMin(), o.y), y1 = snap(r.yMax(), o.y);
  return Rect::MinMaxRect(x0, y0, x1, y1);
}

Vector2 Graphic::PixelAdjustPoint(Vector2 point) const {
  Canvas* c = canvas();
  if (!c || !c->pixelPerfect) return point;
  return {std::round(point.x), std::round(point.y)};
}

bool Graphic::IsRaycastLocationValid(Vector2, const Camera*) { return true; }

bool Graphic::Raycast(Vector2 screenPoint, const Camera* eventCamera) {
  if (!isActiveAndEnabled()) return false;
  RectTransform* rt = rectTransform();
  if (!rt) return false;
  // The rectangle grown by the padding.
  Vector2 local;
  if (!ScreenPointToLocalPointInRectangle(rt, screenPoint, eventCamera, local)) return false;
  Rect r = rt->rect();
  if (!(local.x >= r.xMin() + raycastPadding.x && local.x <= r.xMax() - raycastPadding.z &&
        local.y >= r.yMin() + raycastPadding.y && local.y <= r.yMax() - raycastPadding.w))
    return false;
  // Set by a group with ignoreParentGroups; groups met after it are skipped, but other filters
  // still count. The group's own blocksRaycasts is tested first, so it can still refuse the hit.
  bool ignoreGroups = false;
  for (GameObject* go = gameObject(); go; go = ParentObject(go)) {
    bool stopAfter = false;
    for (auto& owned : go->components()) {
      Component* c = owned.get();
      if (!c->IsAlive() || !c->enabled()) continue;
      // A canvas with its own sorting ends the walk, but only after the remaining components of
      // this object have been asked.
      if (auto* canvas = dynamic_cast<Canvas*>(c); canvas && canvas->overrideSorting) stopAfter = true;
      if (auto* group = dynamic_cast<CanvasGroup*>(c)) {
        if (ignoreGroups) continue;
        if (!group->blocksRaycasts) return false;
        if (group->ignoreParentGroups) ignoreGroups = true;
        continue;
      }
      // The graphic's own location test runs here, in component order, and must come before the
      // filter branch, which skips graphics.
      if (c == this) {
        if (!IsRaycastLocationValid(screenPoint, eventCamera)) return false;
        continue;
      }
      if (auto* filter = dynamic_cast<RaycastFilter*>(c)) {
        if (dynamic_cast<Graphic*>(c)) continue;  // another graphic on the way up is no filter of this one
        if (!filter->IsRaycastLocationValid(screenPoint, eventCamera)) return false;
      }
    }
    if (stopAfter) break;
  }
  return true;
}

// There is one fade slot, so a new colour or alpha fade replaces the running one from the
// renderer's present value. Without useAlpha the target takes the current alpha, which therefore
// stays constant.
void Graphic::CrossFadeColor(const Color& target, float duration, bool ignoreTimeScale, bool useAlpha) {
  CanvasRenderer* r = canvasRenderer();
  if (!r) return;
  Color to = target;
  if (!useAlpha) to.a = r->GetColor().a;
  if (!(duration > 0.f)) {
    r->SetColor(to);
    fade_.running = false;
    return;
  }
  fade_ = {r->GetColor(), to, duration, 0.f, ignoreTimeScale, true, false, true};
}

void Graphic::CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale) {
  CanvasRenderer* r = canvasRenderer();
  if (!r) return;
  if (!(duration > 0.f)) {
    r->SetAlpha(alpha);
    fade_.running = false;
    return;
  }
  // Only the alpha channel matters here; the black is never applied, because the colour flag is
  // false.
  Color from(0, 0, 0, r->GetAlpha()), to(0, 0, 0, alpha);
  fade_ = {from, to, duration, 0.f, ignoreTimeScale, false, true, true};
}

void Graphic::Update() {
  if (!fade_.running) return;
  CanvasRenderer* r = GetComponent<CanvasRenderer>();
  if (!r) return;
  fade_.elapsed += fade_.unscaled ? Time::unscaledDeltaTime() : Time::deltaTime();
  float t = Mathf::Clamp01(fade_.elapsed / fade_.duration);
  Color c = Color::Lerp(fade_.from, fade_.to, t);
  if (fade_.colour) r->SetColor(c);
  if (fade_.alpha) r->SetAlpha(c.a);
  if (t >= 1.f) fade_.running = false;
}

}  // namespace engine::ui
