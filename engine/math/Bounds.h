#pragma once
// Axis-aligned box as center and half-size (extents). Containment and
// intersection are inclusive: a point on a face is inside.
#include <cmath>

#include "engine/math/Mathf.h"
#include "engine/math/Vector3.h"

namespace engine {

struct Bounds {
  Vector3 center;
  Vector3 extents;

  constexpr Bounds() = default;
  // Note: the second argument is the full size, not the extents.
  constexpr Bounds(Vector3 center_, Vector3 size) : center(center_), extents(size * 0.5f) {}

  constexpr Vector3 size() const { return extents * 2.0f; }
  constexpr Vector3 min() const { return center - extents; }
  constexpr Vector3 max() const { return center + extents; }
  constexpr void SetSize(Vector3 s) { extents = s * 0.5f; }
  constexpr void SetMinMax(Vector3 mn, Vector3 mx) {
    extents = (mx - mn) * 0.5f;
    center = mn + extents;
  }

  constexpr bool Contains(Vector3 p) const {
    Vector3 mn = min(), mx = max();
    return p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y && p.z >= mn.z && p.z <= mx.z;
  }
  // Grows the box just enough to include p (or b).
  constexpr void Encapsulate(Vector3 p) { SetMinMax(Vector3::Min(min(), p), Vector3::Max(max(), p)); }
  constexpr void Encapsulate(const Bounds& b) {
    Encapsulate(b.center - b.extents);
    Encapsulate(b.center + b.extents);
  }
  // Grows the size (not the extents) by amount on every axis.
  constexpr void Expand(float amount) { extents += Vector3(amount, amount, amount) * 0.5f; }
  constexpr void Expand(Vector3 amount) { extents += amount * 0.5f; }

  constexpr bool Intersects(const Bounds& b) const {
    Vector3 mn = min(), mx = max(), bmn = b.min(), bmx = b.max();
    return mn.x <= bmx.x && mx.x >= bmn.x && mn.y <= bmx.y && mx.y >= bmn.y && mn.z <= bmx.z && mx.z >= bmn.z;
  }
  // p itself when inside, else the nearest point on the surface.
  constexpr Vector3 ClosestPoint(Vector3 p) const { return Vector3::Max(min(), Vector3::Min(max(), p)); }
  constexpr float SqrDistance(Vector3 p) const { return (ClosestPoint(p) - p).sqrMagnitude(); }

  // Ray from origin along direction (need not be unit). On a hit, distance is
  // how far along the normalised direction the ray enters the box (0 when the
  // origin is inside). Boxes behind the origin and a zero direction miss
  // (unless the origin is inside); distance is 0 on a miss.
  bool IntersectRay(Vector3 origin, Vector3 direction, float& distance) const {
    distance = 0.0f;
    float len = direction.magnitude();
    if (!(len > 0.0f) || !std::isfinite(len)) return Contains(origin);
    Vector3 d = direction / len;
    Vector3 mn = min(), mx = max();
    float tEnter = 0.0f;
    float tExit = Mathf::Infinity;
    for (int axis = 0; axis < 3; ++axis) {
      float o = origin[axis], di = d[axis], lo = mn[axis], hi = mx[axis];
      if (di == 0.0f) {
        // Parallel to this slab: either always inside it or never.
        if (o < lo || o > hi) return false;
        continue;
      }
      float t1 = (lo - o) / di, t2 = (hi - o) / di;
      if (t1 > t2) {
        float tmp = t1;
        t1 = t2;
        t2 = tmp;
      }
      tEnter = Mathf::Max(tEnter, t1);
      tExit = Mathf::Min(tExit, t2);
      if (!(tEnter <= tExit)) return false;
    }
    distance = tEnter;
    return true;
  }
  bool IntersectRay(Vector3 origin, Vector3 direction) const {
    float unused;
    return IntersectRay(origin, direction, unused);
  }

  // Approximate, with the Vector3 tolerance.
  friend constexpr bool operator==(const Bounds& a, const Bounds& b) {
    return a.center == b.center && a.extents == b.extents;
  }
  friend constexpr bool operator!=(const Bounds& a, const Bounds& b) { return !(a == b); }
};

}  // namespace engine
