/*
 * Runs UI event handling: picks the current event system each frame, lets its input module process
 * input, tracks the selection and finds what lies under the pointer. Event systems and raycasters
 * enter static lists when enabled and leave them when disabled or destroyed. RaycastAll updates
 * the canvases, asks every active raycaster for hits, then sorts them with RaycastComparer so that
 * the front object comes first. Graphic raycasters test UI rectangles in drawing order, while the
 * physics ones cast a camera ray at colliders.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputModule.h"
#include "engine/physics/Physics2D.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

namespace {

// Kept in the order of enabling, which decides which system is current.
std::vector<EventSystem*>& Systems() {
  static std::vector<EventSystem*> systems;
  return systems;
}
std::vector<BaseRaycaster*>& Raycasters() {
  static std::vector<BaseRaycaster*> list;
  return list;
}

void HookFrame() {
  // The static initialiser runs once, however many event systems are enabled, so the current
  // system ticks once per frame and not once per system.
  static bool hooked = [] {
    World::hooks().afterInput.Add([] {
      if (EventSystem* es = EventSystem::current()) es->Tick();
    });
    return true;
  }();
  (void)hooked;
}

template <typename T>
void Remove(std::vector<T*>& list, T* item) {
  // Does nothing when the item is absent, so OnDisable followed by the destructor is harmless.
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

// ---------------------------------------------------------------- event data

GameObject* BaseEventData::selectedObject() const {
  EventSystem* es = EventSystem::current();
  return es ? es->currentSelectedGameObject() : nullptr;
}
void BaseEventData::set_selectedObject(GameObject* go) {
  // Passes this data on, so the select and deselect handlers receive the event that caused the
  // change.
  if (EventSystem* es = EventSystem::current()) es->SetSelectedGameObject(go, this);
}

void PointerEventData::set_pointerPress(GameObject* go) {
  // Setting the same object again must not overwrite lastPress. After presses on A, B and B,
  // lastPress is still A.
  if (pointerPress_.get() == go) return;
  lastPress_ = pointerPress_;
  pointerPress_ = go;
}

Camera* PointerEventData::enterEventCamera() const {
  // A result without a module came from no raycaster, so there is no camera to give.
  return pointerCurrentRaycast.module ? pointerCurrentRaycast.module->eventCamera() : nullptr;
}
Camera* PointerEventData::pressEventCamera() const {
  return pointerPressRaycast.module ? pointerPressRaycast.module->eventCamera() : nullptr;
}

// ---------------------------------------------------------------- event system

EventSystem::~EventSystem() { Remove(Systems(), this); }

// The first active system in the list wins. Disabling it hands over to the next one enabled after
// it.
EventSystem* EventSystem::current() {
  for (EventSystem* es : Systems())
    if (es->isActiveAndEnabled()) return es;
  return nullptr;
}

void EventSystem::OnEnable() {
  HookFrame();
  // The search keeps the list free of duplicates if OnEnable runs again.
  if (std::find(Systems().begin(), Systems().end(), this) == Systems().end()) Systems().push_back(this);
}
void EventSystem::OnDisable() { Remove(Systems(), this); }
void EventSystem::Start() {
  if (firstSelected_) SetSelectedGameObject(firstSelected_.get());
}

float EventSystem::ScaledDragThreshold() const {
  float dpi = Screen::dpi();
  // Grows the threshold on dense screens so that the physical distance stays similar: at 320 dpi a
  // threshold of 10 becomes 20. At 160 dpi or below it is used unscaled.
  float k = dpi > 160.f ? dpi / 160.f : 1.f;
  return static_cast<float>(pixelDragThreshold) * k;
}

void EventSystem::SetSelectedGameObject(GameObject* go, BaseEventData* data) {
  // Refuses a selection made from inside a select or deselect handler, which would otherwise nest
  // and leave the two events out of step.
  if (selecting_) {
    Log::Error("Attempting to select " + (go ? go->name() : std::string("nothing")) + " while already selecting an object.");
    return;
  }
  // Selecting the current object again sends no events.
  if (go == selected_.get()) return;
  selecting_ = true;
  BaseEventData fallback;
  BaseEventData& d = data ? *data : fallback;
  // Runs before the assignment, so a deselect handler still sees the old object as selected, while
  // a select handler sees the new one. Execute returns at once for null, which covers selecting
  // from or to nothing.
  ExecuteEvents::Execute<IDeselectHandler>(selected_.get(), d, &IDeselectHandler::OnDeselect);
  selected_ = go;
  ExecuteEvents::Execute<ISelectHandler>(go, d, &ISelectHandler::OnSelect);
  // Every path that sets the flag must reach this line, or all later selections would be refused.
  selecting_ = false;
}

BaseInputModule* EventSystem::currentInputModule() const {
  // Asked afresh on each call, in component order, so the active module can change from one frame
  // to the next.
  for (BaseInputModule* m : gameObject()->GetComponents<BaseInputModule>())
    if (m->ShouldActivateModule()) return m;
  return nullptr;
}

void EventSystem::RaycastAll(PointerEventData& data, std::vector<RaycastResult>& results) {
  results.clear();
  // Hits are tested against transforms, so pending placement and layout have to be applied first.
  Canvas::ForceUpdateCanvases();
  // auto makes a copy of the list, so a raycaster enabled or disabled during the loop does not
  // invalidate the iteration.
  auto modules = BaseRaycaster::All();
  for (BaseRaycaster* r : modules)
    if (r->IsAlive() && r->isActiveAndEnabled()) r->Raycast(data, results);
  // Stable, so hits that compare equal keep the order in which they were added.
  std::stable_sort(results.begin(), results.end(), RaycastComparer);
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
  BaseInputModule* m = currentInputModule();
  return m && m->IsPointerOverGameObject(pointerId);
}

void EventSystem::Tick() {
  if (BaseInputModule* m = currentInputModule()) {
    // The guard wraps the module's code, so a failure there is handled at this boundary.
    World::Guard(m, "Process", [m] { m->Process(); });
  }
}

// True when a should come before b. Different modules are compared first by camera depth, then by
// sort and render priority; after that the hits' own sorting values, depth, distance and index
// decide. Higher wins except for distance and index, where lower does.
bool RaycastComparer(const RaycastResult& a, const RaycastResult& b) {
  if (a.module != b.module) {
    Camera* ca = a.module ? a.module->eventCamera() : nullptr;
    Camera* cb = b.module ? b.module->eventCamera() : nullptr;
    // Skipped when either side has no camera, as with overlay canvases, whose render priority
    // settles it instead.
    if (ca && cb && ca->depth != cb->depth) return ca->depth > cb->depth;
    int sa = a.module ? a.module->sortOrderPriority() : 0, sb = b.module ? b.module->sortOrderPriority() : 0;
    if (sa != sb) return sa > sb;
    int ra = a.module ? a.module->renderOrderPriority() : 0, rb = b.module ? b.module->renderOrderPriority() : 0;
    if (ra != rb) return ra > rb;
  }
  if (a.sortingLayer != b.sortingLayer) return a.sortingLayer > b.sortingLayer;
  if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
  // Depth counts graphics within one canvas, so values from two canvases say nothing about each
  // other.
  if (a.depth != b.depth && a.module == b.module) return a.depth > b.depth;
  if (a.distance != b.distance) return a.distance < b.distance;
  return a.index < b.index;
}

// ---------------------------------------------------------------- raycasters

BaseRaycaster::~BaseRaycaster() { Remove(Raycasters(), this); }
void BaseRaycaster::OnEnable() {
  if (std::find(Raycasters().begin(), Raycasters().end(), this) == Raycasters().end()) Raycasters().push_back(this);
}
void BaseRaycaster::OnDisable() { Remove(Raycasters(), this); }
const std::vector<BaseRaycaster*>& BaseRaycaster::All() { return Raycasters(); }

namespace {

// Graphics in drawing order under a canvas, skipping nested canvases that
// sort on their own (they have their own raycasters).
void CollectGraphics(GameObject* go, const GameObject* root, std::vector<Graphic*>& out) {
  // An inactive object ends the whole branch. The parent is added before its children, so a later
  // place in out means drawn further on top.
  if (!go->activeInHierarchy()) return;
  if (go != root) {
    for (Canvas* c : go->GetComponents<Canvas>())
      if (c->enabled() && c->overrideSorting) return;
  }
  for (auto& owned : go->components())
    if (auto* g = dynamic_cast<Graphic*>(owned.get()); g && g->IsAlive() && g->enabled()) out.push_back(g);
  for (Transform* child : go->transform()->children())
    if (IsAlive(child)) CollectGraphics(child->gameObject(), root, out);
}

}  // namespace

Camera* GraphicRaycaster::eventCamera() const {
  Canvas* c = GetComponent<Canvas>();
  // A null camera makes Raycast treat the pointer position as being in the canvas's own overlay
  // space.
  return c ? c->eventCamera() : nullptr;
}

int GraphicRaycaster::sortOrderPriority() const {
  Canvas* c = GetComponent<Canvas>();
  // The mode comes from the root but the order from this canvas, so nested canvases with their own
  // sorting are ranked separately.
  if (c && c->rootCanvas()->renderMode == RenderMode::ScreenSpaceOverlay) return c->sortingOrder();
  return BaseRaycaster::sortOrderPriority();
}

int GraphicRaycaster::renderOrderPriority() const {
  Canvas* c = GetComponent<Canvas>();
  // Overlay canvases are drawn last, above every camera.
  if (c && c->rootCanvas()->renderMode == RenderMode::ScreenSpaceOverlay) return std::numeric_limits<int>::max();
  return BaseRaycaster::renderOrderPriority();
}

void GraphicRaycaster::Raycast(PointerEventData& data, std::vector<RaycastResult>& results) {
  Canvas* canvas = GetComponent<Canvas>();
  if (!canvas || !canvas->isActiveAndEnabled()) return;
  Camera* cam = eventCamera();
  Vector2 pos = data.position;
  // NaN or infinite positions would make the tests below meaningless, so they produce no hits.
  if (!std::isfinite(pos.x) || !std::isfinite(pos.y)) return;
  if (cam) {
    Rect pr = cam->pixelRect();
    if (!pr.Contains(pos)) return;
  }
  // Blocking colliders in front of the canvas.
  float hitDistance = std::numeric_limits<float>::infinity();
  // Only canvases seen by a camera can be blocked, as the overlay case has no ray to test.
  if (cam && blockingObjects != BlockingObjects::None) {
    Ray ray = cam->ScreenPointToRay(Vector3(pos.x, pos.y, 0.f));
    float maxD = cam->farClipPlane - cam->nearClipPlane;
    if (blockingObjects == BlockingObjects::ThreeD || blockingObjects == BlockingObjects::All) {
      RaycastHit hit;
      if (Physics::Raycast(ray, &hit, maxD, blockingMask)) hitDistance = std::min(hitDistance, hit.distance);
    }
    if (blockingObjects == BlockingObjects::TwoD || blockingObjects == BlockingObjects::All) {
      // Keeps the nearest hit of both kinds. With a 3D hit at 8 and a 2D hit at 5, graphics at
      // distance 5 or more are dropped.
      for (auto& h : Physics2D::RaycastAll(ray, maxD, blockingMask)) hitDistance = std::min(hitDistance, h.distance);
    }
  }
  std::vector<Graphic*> graphics;
  CollectGraphics(canvas->gameObject(), canvas->gameObject(), graphics);
  // The number is the index among all collected graphics, not just the targets, so it follows the
  // drawing order.
  std::vector<std::pair<Graphic*, int>> hits;
  for (std::size_t i = 0; i < graphics.size(); ++i) {
    Graphic* g = graphics[i];
    if (!g->raycastTarget) continue;
    if (CanvasRenderer* cr = g->GetComponent<CanvasRenderer>(); cr && cr->cull) continue;
    if (!g->Raycast(pos, cam)) continue;
    hits.push_back({g, static_cast<int>(i)});
  }
  // Last drawn first, so the topmost graphic is added before those beneath it.
  std::sort(hits.begin(), hits.end(), [](auto& a, auto& b) { return a.second > b.second; });
  int sortingLayer = Canvas::SortingLayerIndex(canvas->sortingLayerName);
  for (auto& [g, depth] : hits) {
    RectTransform* rt = g->rectTransform();
    Vector3 forward = rt->rotation() * Vector3::forward;
    float distance = 0.f;
    Vector3 world(pos.x, pos.y, 0.f);
    if (cam) {
      Vector3 camForward = cam->transform()->forward();
      // A graphic shows its front when its forward points the same way as the camera's. A zero or
      // negative dot product means edge-on or seen from behind.
      if (ignoreReversedGraphics && Vector3::Dot(camForward, forward) <= 0.f) continue;
      Ray ray = cam->ScreenPointToRay(Vector3(pos.x, pos.y, 0.f));
      float denom = Vector3::Dot(forward, ray.direction);
      // The ray runs nearly parallel to the graphic's plane, and dividing would give a huge or
      // infinite distance.
      if (std::fabs(denom) < 1e-6f) continue;
      // Where the ray meets the plane: with forward (0,0,1), a graphic at z 5 and a ray from z 0
      // along (0,0,1), this is 5 / 1 = 5.
      distance = Vector3::Dot(forward, rt->position() - ray.origin) / denom;
      // Negative means behind the ray's origin. Equality with the blocker counts as blocked.
      if (distance < 0.f || distance >= hitDistance) continue;
      world = ray.GetPoint(distance);
    } else if (ignoreReversedGraphics && Vector3::Dot(Vector3::forward, forward) <= 0.f) {
      continue;
    }
    RaycastResult r;
    r.gameObject = g->gameObject();
    r.module = this;
    r.distance = distance;
    r.index = static_cast<float>(results.size());
    r.depth = depth;
    r.sortingLayer = sortingLayer;
    r.sortingOrder = canvas->sortingOrder();
    r.worldPosition = world;
    // Points back along the graphic's forward, towards the side it is viewed from.
    r.worldNormal = forward * -1.f;
    r.screenPosition = pos;
    results.push_back(r);
  }
}

Camera* PhysicsRaycaster::eventCamera() const { return GetComponent<Camera>(); }

// Builds the pointer ray for both the 3D and the 2D raycaster. On false, ray and maxDistance are
// left as they were and the caller must not use them.
bool PhysicsRaycaster::PointerRay(const PointerEventData& data, Ray& ray, float& maxDistance) const {
  Camera* cam = eventCamera();
  if (!cam || !cam->isActiveAndEnabled()) return false;
  Vector2 pos = data.position;
  if (!std::isfinite(pos.x) || !std::isfinite(pos.y) || !cam->pixelRect().Contains(pos)) return false;
  ray = cam->ScreenPointToRay(Vector3(pos.x, pos.y, 0.f));
  // The ray is as long as the range between the clip planes.
  maxDistance = cam->farClipPlane - cam->nearClipPlane;
  return true;
}

void PhysicsRaycaster::Raycast(PointerEventData& data, std::vector<RaycastResult>& results) {
  Ray ray;
  float maxD = 0.f;
  if (!PointerRay(data, ray, maxD)) return;
  Camera* cam = eventCamera();
  Vector2 pos = data.position;
  // Both masks must include the layer, so objects the camera does not draw cannot be hit.
  auto hits = Physics::RaycastAll(ray, maxD, eventMask & cam->cullingMask);
  // Must come before the cut below, which keeps the front of the list and so the nearest hits.
  std::sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  // Zero or a negative limit means no limit.
  if (maxRayIntersections > 0 && static_cast<int>(hits.size()) > maxRayIntersections)
    hits.resize(static_cast<std::size_t>(maxRayIntersections));
  for (auto& h : hits) {
    if (!h.collider) continue;
    RaycastResult r;
    r.gameObject = h.collider->gameObject();
    r.module = this;
    r.distance = h.distance;
    r.index = static_cast<float>(results.size());
    r.worldPosition = h.point;
    r.worldNormal = h.normal;
    r.screenPosition = pos;
    results.push_back(r);
  }
}

void Physics2DRaycaster::Raycast(PointerEventData& data, std::vector<RaycastResult>& results) {
  Ray ray;
  float maxD = 0.f;
  if (!PointerRay(data, ray, maxD)) return;
  Camera* cam = eventCamera();
  Vector2 pos = data.position;
  // Uses the same ray and mask rules as the 3D version, but adds hits in the order the physics
  // call returns them and leaves the ordering to RaycastComparer.
  for (auto& h : Physics2D::RaycastAll(ray, maxD, eventMask & cam->cullingMask)) {
    RaycastResult r;
    r.gameObject = h.collider->gameObject();
    r.module = this;
    r.distance = h.distance;
    r.index = static_cast<float>(results.size());
    r.worldPosition = h.point;
    // A fixed normal: 2D hits report the direction facing a viewer who looks along forward.
    r.worldNormal = Vector3::back;
    r.screenPosition = pos;
    // With these set, RaycastComparer ranks 2D hits by their sorting before distance, so a sprite
    // drawn on top wins even when it lies further away.
    r.sortingLayer = h.sortingLayer;
    r.sortingOrder = h.sortingOrder;
    results.push_back(r);
  }
}

}  // namespace engine::ui
