/*
 * Answers 2D point and ray queries by walking one shared list of enabled colliders. Colliders join
 * the list in OnEnable and drop out in OnDisable or on destruction. The queries filter it by layer
 * and state, then test each candidate in its own local space. A ray is first cut with the
 * collider's z plane, which reduces it to the same point test, and the hits are sorted afterwards.
 */
#include "engine/physics/Physics2D.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/ComponentFactory.h"
#include "engine/core/GameObject.h"
#include "engine/render/Renderer.h"
#include "engine/render/SortingLayer.h"

namespace engine {

namespace {
std::vector<Collider2D*>& Colliders() {
  static std::vector<Collider2D*> all;
  return all;
}
// Masking with 31 keeps the shift in range, so layer 33 tests bit 1.
bool Usable(const Collider2D* c, int layerMask) {
  return c->IsAlive() && c->isActiveAndEnabled() && (layerMask & (1 << (c->gameObject()->layer & 31))) != 0;
}
}  // namespace

Collider2D::~Collider2D() {
  auto& all = Colliders();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}
void Collider2D::OnEnable() {
  auto& all = Colliders();
  // A second entry would make the queries report the collider twice. Enabling it again appends it
  // at the end, behind colliders enabled earlier.
  if (std::find(all.begin(), all.end(), this) == all.end()) all.push_back(this);
}
void Collider2D::OnDisable() {
  auto& all = Colliders();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

bool Collider2D::OverlapPoint(Vector2 point) const {
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) return false;
  Transform* t = transform();
  Vector3 local = t->InverseTransformPoint(Vector3(point.x, point.y, t->position().z));
  if (!std::isfinite(local.x) || !std::isfinite(local.y)) return false;
  // The offset is subtracted after the inverse transform, so it is in local units.
  return ContainsLocal(Vector2(local.x, local.y) - offset);
}

bool BoxCollider2D::ContainsLocal(Vector2 p) const {
  return std::fabs(p.x) <= size.x * 0.5f && std::fabs(p.y) <= size.y * 0.5f;
}

bool CircleCollider2D::ContainsLocal(Vector2 p) const { return p.x * p.x + p.y * p.y <= radius * radius; }

Transform* RaycastHit2D::transform() const { return collider ? collider->transform() : nullptr; }

Collider2D* Physics2D::OverlapPoint(Vector2 point, int layerMask) {
  for (Collider2D* c : Colliders())
    if (Usable(c, layerMask) && c->OverlapPoint(point)) return c;
  return nullptr;
}

std::vector<Collider2D*> Physics2D::OverlapPointAll(Vector2 point, int layerMask) {
  std::vector<Collider2D*> out;
  for (Collider2D* c : Colliders())
    if (Usable(c, layerMask) && c->OverlapPoint(point)) out.push_back(c);
  return out;
}

std::vector<RaycastHit2D> Physics2D::RaycastAll(const Ray& ray, float maxDistance, int layerMask) {
  std::vector<RaycastHit2D> out;
  // Works on a copy, so a change to the shared list during the loop cannot invalidate the
  // iteration.
  auto colliders = Colliders();
  for (Collider2D* c : colliders) {
    if (!Usable(c, layerMask)) continue;
    float z = c->transform()->position().z;
    if (std::fabs(ray.direction.z) < 1e-6f) continue;
    // The direction has unit length, so d is a world distance: origin z -10, direction z 1 and
    // plane z 0 give 10. The negated test below also drops NaN.
    float d = (z - ray.origin.z) / ray.direction.z;
    if (!(d >= 0.f) || d > maxDistance) continue;
    Vector3 p = ray.GetPoint(d);
    if (!c->OverlapPoint(Vector2(p.x, p.y))) continue;
    RaycastHit2D h;
    h.collider = c;
    h.point = p;
    h.distance = d;
    if (auto* r = c->GetComponent<Renderer>()) {
      h.sortingLayer = SortingLayer::GetLayerValueFromName(r->sortingLayerName);
      h.sortingOrder = r->sortingOrder;
    }
    out.push_back(h);
  }
  // Layer 1 at distance 9 comes before layer 0 at distance 2. Full ties keep list order because
  // the sort is stable.
  std::stable_sort(out.begin(), out.end(), [](const RaycastHit2D& a, const RaycastHit2D& b) {
    if (a.sortingLayer != b.sortingLayer) return a.sortingLayer > b.sortingLayer;
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
    return a.distance < b.distance;
  });
  return out;
}

void Physics2D::RegisterTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  ComponentFactory::Register<BoxCollider2D>("BoxCollider2D");
  ComponentFactory::Register<CircleCollider2D>("CircleCollider2D");
}

}  // namespace engine
