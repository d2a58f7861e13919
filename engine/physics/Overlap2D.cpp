/*
 * Answers the 2D overlap queries by running a shape test on the colliders that FindObjectsOfType
 * returns, with no broadphase. Each public query hands Query a test for its own shape; Query
 * filters by active state, layer and depth, calls the test last and sorts what is left. Boxes are
 * compared as world-space quads and circles as a world centre and radius, so the tests here work
 * in world x-y and z serves only for the depth limits and the sorting.
 */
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

// A circle stays a circle under uneven scale and takes the larger of the x and y factors: radius
// 0.5 at scale (2, -3) becomes 1.5.
void CircleOf(const CircleCollider2D& c, Vector2& centre, float& radius) {
  const Transform* t = c.transform();
  const Vector3 w = t->TransformPoint(Vector3(c.offset.x, c.offset.y, 0.f));
  centre = {w.x, w.y};
  const Vector3 s = t->lossyScale();
  radius = c.radius * std::max(std::fabs(s.x), std::fabs(s.y));
}

// Projects p onto the line through a and b, then clamps to the ends, so beyond an end the distance
// is to that corner. A segment of zero length gives the distance to a.
float SegmentDistance(Vector2 p, Vector2 a, Vector2 b) {
  const Vector2 ab = b - a;
  const float len2 = ab.x * ab.x + ab.y * ab.y;
  float t = len2 > 0.f ? ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / len2 : 0.f;
  t = std::clamp(t, 0.f, 1.f);
  return (p - (a + ab * t)).magnitude();
}

// Separating axes of two convex quads (corners in order around each).
bool QuadsMeet(const Quad& a, const Quad& b) {
  auto separatedOn = [](Vector2 axis, const Quad& p, const Quad& q) {
    auto range = [&](const Quad& r, float& lo, float& hi) {
      lo = std::numeric_limits<float>::infinity();
      hi = -lo;
      for (Vector2 v : r) {
        const float d = v.x * axis.x + v.y * axis.y;
        lo = std::min(lo, d);
        hi = std::max(hi, d);
      }
    };
    float plo, phi, qlo, qhi;
    range(p, plo, phi);
    range(q, qlo, qhi);
    // Strict comparisons: quads that only touch count as meeting.
    return phi < qlo || plo > qhi;
  };
  // Opposite edges of these quads are parallel, so the normals of two neighbouring edges per quad
  // are enough, four axes in all. The axes need no unit length because both quads are projected
  // onto the same one.
  for (const Quad* q : {&a, &b})
    for (std::size_t i = 0; i < 2; ++i) {
      const Vector2 e = (*q)[i + 1] - (*q)[i];
      if (separatedOn({-e.y, e.x}, a, b)) return false;
    }
  return true;
}

Quad RectQuad(Vector2 lo, Vector2 hi) { return {lo, Vector2(hi.x, lo.y), hi, Vector2(lo.x, hi.y)}; }

Quad TurnedQuad(Vector2 centre, Vector2 size, float angle) {
  const float r = angle * Mathf::Deg2Rad, c = std::cos(r), s = std::sin(r);
  const Vector2 h = size * 0.5f;
  const Vector2 local[4] = {{-h.x, -h.y}, {h.x, -h.y}, {h.x, h.y}, {-h.x, h.y}};
  Quad q;
  for (std::size_t i = 0; i < 4; ++i)
    q[i] = centre + Vector2(local[i].x * c - local[i].y * s, local[i].x * s + local[i].y * c);
  return q;
}

// A circle meets a quad when its centre is inside or an edge is within its radius.
bool CircleMeetsQuad(Vector2 centre, float radius, const Quad& q) {
  bool inside = true;
  for (std::size_t i = 0; i < 4; ++i) {
    const Vector2 a = q[i], b = q[(i + 1) % 4];
    const float cross = (b.x - a.x) * (centre.y - a.y) - (b.y - a.y) * (centre.x - a.x);
    // With corners running counterclockwise, a negative cross product puts the centre to the right
    // of the edge, hence outside.
    if (cross < 0.f) inside = false;
  }
  if (inside) return true;
  for (std::size_t i = 0; i < 4; ++i)
    if (SegmentDistance(centre, q[i], q[(i + 1) % 4]) <= radius) return true;
  return false;
}

// OverlapPoint settles the case of a centre inside the collider, so the box branch only has to
// measure the distance to the four edges and does not depend on which way round the corners run.
// Other collider types can match through OverlapPoint alone.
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

// Colliders that are neither boxes nor circles never match a rectangle.
bool MeetsQuad(const Collider2D* c, const Quad& area) {
  if (auto* box = dynamic_cast<const BoxCollider2D*>(c)) return QuadsMeet(Corners(*box), area);
  if (auto* circle = dynamic_cast<const CircleCollider2D*>(c)) {
    Vector2 cc;
    float r = 0.f;
    CircleOf(*circle, cc, r);
    return CircleMeetsQuad(cc, r, area);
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
    // Masking with 31 keeps the shift in range; a layer number of 33 would be tested as layer 1.
    if (!c->isActiveAndEnabled() || (layerMask & (1 << (c->gameObject()->layer & 31))) == 0) continue;
    const float z = c->transform()->position().z;
    // Both depth limits are inclusive, and the cheap depth test spares the shape test for
    // colliders out of range.
    if (z < minDepth || z > maxDepth || !meets(c)) continue;
    // Without a renderer the collider sorts as layer value 0, order 0.
    Found f{c, 0, 0, z};
    if (auto* r = c->GetComponent<Renderer>()) {
      f.layer = SortingLayer::GetLayerValueFromName(r->sortingLayerName);
      f.order = r->sortingOrder;
    }
    found.push_back(f);
  }
  // The sort is stable, so colliders equal in layer, order and z keep the order in which
  // FindObjectsOfType gave them.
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

std::vector<Collider2D*> Overlap2D::Box(Vector2 centre, Vector2 size, float angle, int layerMask, float minDepth,
                                        float maxDepth) {
  const Quad area = TurnedQuad(centre, size, angle);
  return Query(layerMask, minDepth, maxDepth, [&](const Collider2D* c) { return MeetsQuad(c, area); });
}

std::vector<Collider2D*> Overlap2D::Area(Vector2 a, Vector2 b, int layerMask, float minDepth, float maxDepth) {
  // RectQuad needs the lower left and upper right corners: (3, 1) and (1, 4) become (1, 1) and (3,
  // 4).
  const Quad area = RectQuad({std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)});
  return Query(layerMask, minDepth, maxDepth, [&](const Collider2D* c) { return MeetsQuad(c, area); });
}

}  // namespace engine
