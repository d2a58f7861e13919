/*
 * Places root canvases on the screen or in front of a camera, orders canvases for sorting, and
 * works out the state that nested objects take from their parents. UpdatePlacement is the centre:
 * it lets an enabled CanvasScaler choose the scale factor, then sizes, scales and positions the
 * canvas's RectTransform with it. Nested canvases aren't placed here and read their scale from the
 * root. CanvasOf and GroupStateOf walk up the parents, skipping disabled components.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/SortingLayer.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

namespace {
std::uint64_t g_canvasCount = 0;

}  // namespace

// Numbers canvases from 1 in order of creation; SortedCanvases uses the number to settle ties.
Canvas::Canvas() : creation_(++g_canvasCount) {}
Canvas::~Canvas() = default;

int Canvas::SortingLayerIndex(const std::string& name) { return SortingLayer::GetLayerValueFromName(name); }

int Canvas::sortingLayerID() const { return SortingLayerIndex(sortingLayerName); }

bool Canvas::isRootCanvas() const {
  // The search starts at the parent, because CanvasOf also looks at the object it is given and
  // would find this canvas itself.
  GameObject* p = gameObject() ? ParentObject(gameObject()) : nullptr;
  return !p || !CanvasOf(p);
}

Canvas* Canvas::rootCanvas() const {
  const Canvas* c = this;
  while (!c->isRootCanvas()) c = CanvasOf(ParentObject(c->gameObject()));
  return const_cast<Canvas*>(c);
}

float Canvas::scaleFactor() const { return isRootCanvas() ? scaleFactor_ : rootCanvas()->scaleFactor_; }
void Canvas::set_scaleFactor(float f) {
  // UpdatePlacement divides by this factor, so zero, negative and non-finite values are dropped
  // and the old one stays.
  if (std::isfinite(f) && f > 0.f) scaleFactor_ = f;
}

// Null for an overlay, and also for a camera canvas with no camera set; only world space falls
// back to the main camera.
Camera* Canvas::eventCamera() const {
  const Canvas* root = rootCanvas();
  if (root->renderMode == RenderMode::ScreenSpaceOverlay) return nullptr;
  Camera* cam = root->worldCamera.get();
  if (root->renderMode == RenderMode::WorldSpace && !cam) return Camera::main();
  return cam;
}

Rect Canvas::pixelRect() const {
  if (Camera* cam = eventCamera(); cam && renderMode == RenderMode::ScreenSpaceCamera) return cam->pixelRect();
  return Rect(0.f, 0.f, static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
}

void Canvas::Awake() {
  // A canvas is a UI root: it always has a RectTransform.
  if (!RectOf(this)) gameObject()->AddComponent<RectTransform>();
}

void Canvas::OnEnable() { UpdatePlacement(); }

// The scaler must run before scaleFactor_ is read. With both anchors at zero, sizeDelta is the
// size itself: a 1920x1080 screen at k = 2 gives a 960x540 rectangle scaled by 2 and centred at
// (960, 540). A camera canvas without a camera is placed like an overlay.
void Canvas::UpdatePlacement() {
  if (!isRootCanvas() || !gameObject()) return;
  RectTransform* rt = RectOf(this);
  if (!rt) return;
  if (auto* scaler = GetComponent<CanvasScaler>(); scaler && scaler->isActiveAndEnabled()) scaler->Handle();
  if (renderMode == RenderMode::WorldSpace) return;
  Camera* cam = renderMode == RenderMode::ScreenSpaceCamera ? worldCamera.get() : nullptr;
  Rect screen = cam ? cam->pixelRect()
                    : Rect(0.f, 0.f, static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
  float k = scaleFactor_;
  rt->set_anchorMin(Vector2::zero);
  rt->set_anchorMax(Vector2::zero);
  rt->set_pivot(Vector2(0.5f, 0.5f));
  rt->set_sizeDelta(Vector2(screen.width / k, screen.height / k));
  if (!cam) {
    rt->set_localRotation(Quaternion::identity);
    rt->set_localScale(Vector3(k, k, k));
    rt->set_position(Vector3(screen.x + screen.width * 0.5f, screen.y + screen.height * 0.5f, 0.f));
    return;
  }
  // In front of the camera at planeDistance, scaled to fill its view there.
  float d = planeDistance;
  // Height of the camera's view at distance d. For an orthographic size of 5, a 1000 pixel screen
  // and k = 2, it is 10 and s = 0.02; the 500 unit high rectangle then covers exactly 10.
  float worldHeight = cam->orthographic ? cam->orthographicSize * 2.f
                                        : 2.f * d * std::tan(cam->fieldOfView * 0.5f * Mathf::Deg2Rad);
  float s = screen.height > 0.f ? worldHeight / screen.height * k : k;
  Transform* ct = cam->transform();
  rt->set_rotation(ct->rotation());
  rt->set_localScale(Vector3(s, s, s));
  rt->set_position(ct->position() + ct->forward() * d);
}

// Orders by layer, then sorting order, then age, the newer canvas coming later.
std::vector<Canvas*> Canvas::SortedCanvases() {
  std::vector<Canvas*> out;
  for (Canvas* c : FindObjectsOfType<Canvas>())
    if (c->enabled() && c->SortsOnItsOwn()) out.push_back(c);
  std::stable_sort(out.begin(), out.end(), [](const Canvas* a, const Canvas* b) {
    int la = a->sortingLayerID(), lb = b->sortingLayerID();
    if (la != lb) return la < lb;
    if (a->sortingOrder_ != b->sortingOrder_) return a->sortingOrder_ < b->sortingOrder_;
    return a->creation_ < b->creation_;
  });
  return out;
}

void Canvas::ForceUpdateCanvases() {
  for (Canvas* c : FindObjectsOfType<Canvas>())
    if (c->enabled() && c->isRootCanvas()) c->UpdatePlacement();
  // Comes after placement, so that layouts are rebuilt against the new canvas sizes.
  LayoutRebuilder::RebuildPending();
}

Canvas* CanvasOf(const GameObject* go) {
  for (; go; go = ParentObject(go)) {
    for (Canvas* c : go->GetComponents<Canvas>())
      if (c->enabled()) return c;
  }
  return nullptr;
}

float CanvasScaler::ScaleFor(Vector2 screen, float dpi) const {
  switch (uiScaleMode) {
    case ScaleMode::ConstantPixelSize:
      return scaleFactor;
    case ScaleMode::ScaleWithScreenSize: {
      // Written as !(x > 0) so that NaN is caught too; zero would break the division or the
      // logarithm below.
      if (!(referenceResolution.x > 0.f) || !(referenceResolution.y > 0.f) || !(screen.x > 0.f) || !(screen.y > 0.f))
        return 1.f;
      float sx = screen.x / referenceResolution.x, sy = screen.y / referenceResolution.y;
      switch (screenMatchMode) {
        case ScreenMatchMode::Expand: return std::min(sx, sy);
        case ScreenMatchMode::Shrink: return std::max(sx, sy);
        default: {
          float m = Mathf::Clamp01(matchWidthOrHeight);
          // Blends in log space, so doubling and halving cancel out: sx = 2 and sy = 0.5 at m =
          // 0.5 give 1, where a plain average would give 1.25.
          return std::pow(2.f, std::log2(sx) * (1.f - m) + std::log2(sy) * m);
        }
      }
    }
    case ScaleMode::ConstantPhysicalSize: {
      float d = dpi > 0.f ? dpi : fallbackScreenDPI;
      float perInch = 1.f;
      switch (physicalUnit) {
        case Unit::Centimeters: perInch = 2.54f; break;
        case Unit::Millimeters: perInch = 25.4f; break;
        case Unit::Inches: perInch = 1.f; break;
        case Unit::Points: perInch = 72.f; break;
        case Unit::Picas: perInch = 6.f; break;
      }
      // Pixels per chosen unit: 96 dpi in points gives 96 / 72, about 1.33.
      return d / perInch;
    }
  }
  return 1.f;
}

void CanvasScaler::Handle() {
  Canvas* canvas = GetComponent<Canvas>();
  if (!canvas || !canvas->isRootCanvas()) return;
  if (canvas->renderMode == RenderMode::WorldSpace) return;
  Rect screen = canvas->pixelRect();
  canvas->set_scaleFactor(ScaleFor(screen.size(), Screen::dpi()));
  canvas->referencePixelsPerUnit = referencePixelsPerUnit;
}

// A non-finite alpha becomes fully opaque.
void CanvasGroup::set_alpha(float a) { alpha_ = std::isfinite(a) ? Mathf::Clamp01(a) : 1.f; }

// Alphas multiply up the parents, so 0.5 inside 0.5 gives 0.25, while a single false flag is
// enough to switch interaction or raycasts off.
GroupState GroupStateOf(const GameObject* go) {
  GroupState s;
  for (; go; go = ParentObject(go)) {
    bool stop = false;
    for (CanvasGroup* g : go->GetComponents<CanvasGroup>()) {
      if (!g->enabled()) continue;
      s.alpha *= g->alpha();
      s.interactable = s.interactable && g->interactable;
      s.blocksRaycasts = s.blocksRaycasts && g->blocksRaycasts;
      // Ends the climb only after this object's remaining groups have been counted.
      if (g->ignoreParentGroups) stop = true;
    }
    if (stop) break;
  }
  return s;
}

}  // namespace engine::ui
