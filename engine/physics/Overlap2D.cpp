#include "engine/physics/Overlap2D.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "engine/core/GameObject.h"
#include "engine/physics/Physics2D.h"
#include "engine/render/Renderer.h"
#include "engine/render/SortingLayer.h"

namespace engine {

namespace {

using Quad = std::array<Vector2, 4>;

// The box's corners in world x-y, in order around it.
Quad Corners(const BoxCollider2D& box) {
  const Transform* t = box.transform();
  const Vector2 h = box.size * 0.5f, o = box.offset;
  const Vector2 local[4] = {{o.x - h.x, o.y - h.y}, {o.x + h.x, o.y - h.y}, {o.x + h.x, o.y + h.y}, {o.x - h.x, o.y + h.y}};
  Quad q;
  for (int i = 0; i < 4; ++i) {
    const Vector3 w = t->TransformPoint(Vector3(local[i].x, local[i].y, 0.f));
    q[static_cast<std::size_t>(i)] = {w.x, w.y};
  }
  return q;
}

void CircleOf(const CircleCollider2D& c, Vector2& centre, float& radius) {
  const Transform* t = c.transform();
  const Vector3 w = t->TransformPoint(Vector3(c.offset.x, c.offset.y, 0.f));
  centre = {w.x, w.y};
  const Vector3 s = t->lossyScale();
  radius = c.radius * std::max(std::fabs(s.x), std::fabs(s.y));
}

float SegmentDistance(Vector2 p, Vector2 a, Vector2 b) {
  const Vector2 ab = b - a;
  const float len2 = ab.x * ab.x + ab.y * ab.y;
  float t = len2 > 0.f ? ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / len2 : 0.f;
  t = std::clamp(t, 0.f, 1.f);
  return (p - (a + ab * t)).magnitude();
}

// Separating axes of a rectangle and a convex quad.
bool QuadMeetsRect(const Quad& q, Vector2 lo, Vector2 hi) {
  auto separated = [&](Vector2 axis, float rmin, float rmax) {
    float qmin = std::numeric_limits<float>::infinity(), qmax = -qmin;
    for (Vector2 p : q) {
      const float d = p.x * axis.x + p.y * axis.y;
      qmin = std::min(qmin, d);
      qmax = std::max(qmax, d);
    }
    return qmax < rmin || qmin > rmax;
  };
  if (separated({1, 0}, lo.x, hi.x) || separated({0, 1}, lo.y, hi.y)) return false;
  const Vector2 rect[4] = {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}};
  for (int i = 0; i < 2; ++i) {
    const Vector2 e = q[static_cast<std::size_t>(i + 1)] - q[static_cast<std::size_t>(i)];
    const Vector2 axis(-e.y, e.x);
    float rmin = std::numeric_limits<float>::infinity(), rmax = -rmin;
    for (Vector2 p : rect) {
      const float d = p.x * axis.x + p.y * axis.y;
      rmin = std::min(rmin, d);
      rmax = std::max(rmax, d);
    }
    if (separated(axis, rmin, rmax)) return false;
  }
  return true;
}

bool MeetsCircle(const Collider2D* c, Vector2 centre, float radius) {
  if (c->OverlapPoint(centre)) return true;
  if (auto* box = dynamic_cast<const BoxCollider2D*>(c)) {
    const Quad q = Corners(*box);
    for (std::size_t i = 0; i < 4; ++i)
      if (SegmentDistance(centre, q[i], q[(i + 1) % 4]) <= radius) return true;
    return false;
  }
  if (auto* circle = dynamic_cast<const CircleCollider2D*>(c)) {
    Vector2 cc;
    float r = 0.f;
    CircleOf(*circle, cc, r);
    return (cc - centre).magnitude() <= r + radius;
  }
  return false;
}

bool MeetsArea(const Collider2D* c, Vector2 lo, Vector2 hi) {
  if (auto* box = dynamic_cast<const BoxCollider2D*>(c)) return QuadMeetsRect(Corners(*box), lo, hi);
  if (auto* circle = dynamic_cast<const CircleCollider2D*>(c)) {
    Vector2 cc;
    float r = 0.f;
    CircleOf(*circle, cc, r);
    const Vector2 nearest(std::clamp(cc.x, lo.x, hi.x), std::clamp(cc.y, lo.y, hi.y));
    return (nearest - cc).magnitude() <= r;
  }
  return false;
}

struct Found {
  Collider2D* collider;
  int layer, order;
  float z;
};

std::vector<Collider2D*> Query(int layerMask, float minDepth, float maxDepth, const std::function<bool(const Collider2D*)>& meets) {
  std::vector<Found> found;
  for (Collider2D* c : FindObjectsOfType<Collider2D>()) {
    if (!c->isActiveAndEnabled() || (layerMask & (1 << (c->gameObject()->layer & 31))) == 0) continue;
    const float z = c->transform()->position().z;
    if (z < minDepth || z > maxDepth || !meets(c)) continue;
    Found f{c, 0, 0, z};
    if (auto* r = c->GetComponent<Renderer>()) {
      f.layer = SortingLayer::GetLayerValueFromName(r->sortingLayerName);
      f.order = r->sortingOrder;
    }
    found.push_back(f);
  }
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    if (a.layer != b.layer) return a.layer > b.layer;
    if (a.order != b.order) return a.order > b.order;
    return a.z < b.z;
  });
  std::vector<Collider2D*> out;
  out.reserve(found.size());
  for (const Found& f : found) out.push_back(f.collider);
  return out;
}

}  // namespace

std::vector<Collider2D*> Overlap2D::Point(Vector2 point, int layerMask, float minDepth, float maxDepth) {
  return Query(layerMask, minDepth, maxDepth, [&](const Collider2D* c) { return c->OverlapPoint(point); });
}

std::vector<Collider2D*> Overlap2D::Circle(Vector2 centre, float radius, int layerMask, float minDepth, float maxDepth) {
  return Query(layerMask, minDepth, maxDepth, [&](const Collider2D* c) { return MeetsCircle(c, centre, radius); });
}

std::vector<Collider2D*> Overlap2D::Area(Vector2 a, Vector2 b, int layerMask, float minDepth, float maxDepth) {
  const Vector2 lo(std::min(a.x, b.x), std::min(a.y, b.y)), hi(std::max(a.x, b.x), std::max(a.y, b.y));
  return Query(layerMask, minDepth, maxDepth, [&](const Collider2D* c) { return MeetsArea(c, lo, hi); });
}

}  // namespace engine
