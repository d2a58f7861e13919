/*
 * Casts rays against the 3D colliders. Prepare checks the ray and brings it to unit direction, the
 * PhysicsWorld is updated, Bullet's broadphase lists the colliders whose boxes the ray crosses,
 * and HitCollider sends each one in the layer mask to the box, sphere or mesh test, which reports
 * through Fill. The Physics casts sort the hits by distance, while Collider::Raycast tests its own
 * collider directly, without broadphase or mask. The update has to come before the tests, because
 * they read the matrix, rotation, scale and shape held in the collider's body.
 */
#include "engine/physics/Physics.h"

#include <algorithm>
#include <cmath>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {
namespace {

using detail::ColliderBody;
using detail::PhysicsWorld;

// Bullet finds the candidates (broadphase boxes, mesh triangles); the hit
// itself is computed here in double precision, so points and texture
// coordinates do not depend on Bullet's margins or on the ray's length.
struct D3 {
  double x = 0, y = 0, z = 0;
  D3() = default;
  D3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
  explicit D3(const Vector3& v) : x(v.x), y(v.y), z(v.z) {}
  D3 operator+(const D3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  D3 operator-(const D3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  D3 operator*(double s) const { return {x * s, y * s, z * s}; }
  double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  Vector3 f() const { return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)}; }
};
double Dot(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 Cross(const D3& a, const D3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
D3 Normalized(const D3& v) {
  // A zero vector comes back as zero instead of being divided by its length.
  double m = std::sqrt(Dot(v, v));
  return m > 0 ? v * (1.0 / m) : D3();
}
D3 Transform3x4(const Matrix4x4& m, const Vector3& p) {
  // The matrix is stored by columns, with the translation in elements 12 to 14. Each factor is
  // widened before multiplying, so the products are not rounded to float.
  return {double(m.m[0]) * p.x + double(m.m[4]) * p.y + double(m.m[8]) * p.z + m.m[12],
          double(m.m[1]) * p.x + double(m.m[5]) * p.y + double(m.m[9]) * p.z + m.m[13],
          double(m.m[2]) * p.x + double(m.m[6]) * p.y + double(m.m[10]) * p.z + m.m[14]};
}

struct RayD {
  D3 origin, direction;  // direction of unit length
  double length = 0;     // how far the cast goes
};

// The broadphase boxes the ray crosses, as Bullet's own world ray test sets them up.
struct Candidates : btBroadphaseRayCallback {
  std::vector<const btCollisionObject*> found;
  Candidates(const btVector3& from, const btVector3& to) {
    btVector3 dir = (to - from).normalized();
    for (int i = 0; i < 3; ++i) {
      // A ray parallel to an axis gets a very large inverse in place of a division by zero.
      m_rayDirectionInverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
      m_signs[i] = m_rayDirectionInverse[i] < 0.0;
    }
    // The direction has unit length, so this is the length of the ray and the limit for the box
    // tests.
    m_lambda_max = dir.dot(to - from);
  }
  bool process(const btBroadphaseProxy* proxy) override {
    found.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    return true;
  }
};

// Every front-facing triangle of a mesh shape that the ray crosses.
struct TriangleCandidates : btCollisionWorld::RayResultCallback {
  std::vector<int> triangles;
  bool missingInfo = false;
  TriangleCandidates() { m_flags = btTriangleRaycastCallback::kF_FilterBackfaces; }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool) override {
    // A result without shape info carries no triangle number; the flag makes HitMesh fall back to
    // testing the whole mesh.
    if (result.m_localShapeInfo) triangles.push_back(result.m_localShapeInfo->m_triangleIndex);
    else missingInfo = true;
    return m_closestHitFraction;  // unchanged: keep reporting farther triangles
  }
};

bool Fill(RaycastHit& hit, Collider* c, const RayD& ray, double t, const D3& normal) {
  // Written as a negation so that a NaN distance is rejected too. On failure the hit is left
  // untouched.
  if (!(t >= 0.0) || t > ray.length) return false;
  hit.collider = c;
  hit.distance = static_cast<float>(t);
  hit.point = (ray.origin + ray.direction * t).f();
  hit.normal = Normalized(normal).f();
  return true;
}

bool HitBox(const BoxCollider& box, const ColliderBody& b, const RayD& ray, RaycastHit& hit) {
  const D3 center = Transform3x4(b.localToWorld, box.center);
  const Quaternion inv = Quaternion::Inverse(b.rotation);
  // The ray in the box's frame (rotation only; the scale goes into the half size).
  const Vector3 o = inv * (ray.origin - center).f();
  const Vector3 d = inv * ray.direction.f();
  const D3 half(std::fabs(double(box.size.x) * b.scale.x) * 0.5, std::fabs(double(box.size.y) * b.scale.y) * 0.5,
                std::fabs(double(box.size.z) * b.scale.z) * 0.5);
  // Slab test: on each axis the ray lies between two parallel faces from t1 to t2, and it is in
  // the box between the latest entry and the earliest exit. With half size 1, origin x = -5 and
  // direction +x, t1 is 4 and t2 is 6, so the ray enters at 4 through the -x face.
  double tEnter = -INFINITY, tExit = INFINITY;
  int axis = -1;
  double sign = 0;
  for (int i = 0; i < 3; ++i) {
    const double oi = o[i], di = d[i], h = half[i];
    if (std::fabs(di) < 1e-12) {
      // A ray parallel to these faces either misses the box altogether or is not limited by this
      // axis.
      if (oi < -h || oi > h) return false;
      continue;
    }
    double t1 = (-h - oi) / di, t2 = (h - oi) / di;
    double s = -1;  // the face the ray enters through faces against it
    if (t1 > t2) {
      std::swap(t1, t2);
      s = 1;
    }
    // The strict comparison lets the lower axis supply the normal when the ray enters exactly on
    // an edge.
    if (t1 > tEnter) {
      tEnter = t1;
      axis = i;
      sign = s;
    }
    tExit = std::min(tExit, t2);
    if (tEnter > tExit) return false;
  }
  if (axis < 0 || tEnter < 0.0) return false;  // starts inside (or the box is behind)
  Vector3 localNormal;
  localNormal[axis] = static_cast<float>(sign);
  return Fill(hit, const_cast<BoxCollider*>(&box), ray, tEnter, D3(b.rotation * localNormal));
}

bool HitSphere(const SphereCollider& sphere, const ColliderBody& b, const RayD& ray, RaycastHit& hit) {
  const D3 center = Transform3x4(b.localToWorld, sphere.center);
  // The sphere stays round under uneven scale and takes the largest of the three factors, ignoring
  // sign.
  const double r = std::fabs(double(sphere.radius)) *
                   std::max({std::fabs(double(b.scale.x)), std::fabs(double(b.scale.y)), std::fabs(double(b.scale.z))});
  const D3 oc = ray.origin - center;
  // With a unit direction the quadratic's leading factor is 1 and drops out. For a centre 5 ahead
  // and radius 1, half_b is -5, c is 24 and disc is 1, so t is 4.
  const double half_b = Dot(oc, ray.direction);
  const double c = Dot(oc, oc) - r * r;
  if (c <= 0.0) return false;  // starts inside
  const double disc = half_b * half_b - c;
  if (disc < 0.0) return false;
  const double t = -half_b - std::sqrt(disc);
  // The origin is outside here, so a negative nearer root means the whole sphere lies behind it.
  if (t < 0.0) return false;
  const D3 point = ray.origin + ray.direction * t;
  return Fill(hit, const_cast<SphereCollider*>(&sphere), ray, t, point - center);
}

// One triangle, front faces only; barycentric tolerance for rays along shared edges.
bool HitTriangle(const ColliderBody& b, const RayD& ray, int triangle, bool mirrored, double& tOut, D3& bary,
                 D3& normal) {
  const auto& vertices = b.mesh->vertices();
  const auto& tris = b.mesh->triangles();
  const std::size_t base = static_cast<std::size_t>(triangle) * 3;
  // The triangle number and its three vertex indices are checked first, so the lookups below stay
  // within the arrays.
  if (triangle < 0 || base + 2 >= tris.size()) return false;
  for (std::size_t k = 0; k < 3; ++k)
    if (tris[base + k] < 0 || static_cast<std::size_t>(tris[base + k]) >= vertices.size()) return false;
  const D3 v0 = Transform3x4(b.localToWorld, vertices[tris[base]]);
  const D3 v1 = Transform3x4(b.localToWorld, vertices[tris[base + 1]]);
  const D3 v2 = Transform3x4(b.localToWorld, vertices[tris[base + 2]]);
  const D3 e1 = v1 - v0, e2 = v2 - v0;
  D3 n = Cross(e1, e2);
  // A mirroring transform reverses the winding, which would turn the normal to the back; negating
  // it keeps the front face in front.
  if (mirrored) n = n * -1.0;
  if (Dot(n, ray.direction) >= 0.0) return false;  // back face or edge-on
  // Möller-Trumbore: solves origin + t * direction = v0 + u * e1 + v * e2 for t, u and v.
  const D3 p = Cross(ray.direction, e2);
  const double det = Dot(e1, p);
  if (std::fabs(det) < 1e-300) return false;
  const double invDet = 1.0 / det;
  const D3 s = ray.origin - v0;
  const double u = Dot(s, p) * invDet;
  const D3 q = Cross(s, e1);
  const double v = Dot(ray.direction, q) * invDet;
  const double t = Dot(e2, q) * invDet;
  constexpr double eps = 1e-7;
  if (u < -eps || v < -eps || u + v > 1.0 + eps || t < 0.0) return false;
  // The tolerance can let u or v fall slightly outside the triangle. Clamping brings the weights
  // back to 0..1 with a sum of 1, so u = -5e-8 becomes 0 and texture coordinates stay within the
  // triangle's own.
  const double cu = std::clamp(u, 0.0, 1.0), cv = std::clamp(v, 0.0, 1.0 - cu);
  bary = D3(1.0 - cu - cv, cu, cv);
  tOut = t;
  normal = n;
  return true;
}

bool HitMesh(MeshCollider& collider, ColliderBody& b, const RayD& ray, RaycastHit& hit) {
  if (!b.mesh) return false;
  std::vector<int> triangles;
  {
    TriangleCandidates found;
    const btVector3 from(float(ray.origin.x), float(ray.origin.y), float(ray.origin.z));
    const D3 end = ray.origin + ray.direction * ray.length;
    const btVector3 to(float(end.x), float(end.y), float(end.z));
    btTransform fromT, toT;
    fromT.setIdentity();
    toT.setIdentity();
    fromT.setOrigin(from);
    toT.setOrigin(to);
    // Only the triangle numbers are taken from this float test; distance, normal and weights are
    // computed again by HitTriangle.
    btCollisionWorld::rayTestSingle(fromT, toT, &b.object, b.shape.get(), b.object.getWorldTransform(), found);
    triangles = std::move(found.triangles);
    if (found.missingInfo) {
      // No triangle numbers from Bullet: test them all.
      triangles.clear();
      for (int i = 0; i < b.mesh->triangleCount(); ++i) triangles.push_back(i);
    }
  }
  // Ascending order without duplicates, together with the strict comparison below, makes the
  // lowest triangle number win when two are hit at the same distance, whatever order Bullet
  // reports them in.
  std::sort(triangles.begin(), triangles.end());
  triangles.erase(std::unique(triangles.begin(), triangles.end()), triangles.end());

  const bool mirrored = b.localToWorld.determinant() < 0.f;
  int best = -1;
  double bestT = INFINITY;
  D3 bestBary, bestNormal;
  for (int tri : triangles) {
    double t;
    D3 bary, normal;
    if (HitTriangle(b, ray, tri, mirrored, t, bary, normal) && t < bestT) {
      best = tri;
      bestT = t;
      bestBary = bary;
      bestNormal = normal;
    }
  }
  if (best < 0 || !Fill(hit, &collider, ray, bestT, bestNormal)) return false;
  hit.triangleIndex = best;
  hit.barycentricCoordinate = bestBary.f();
  const auto& uv = b.mesh->uv();
  const auto& tris = b.mesh->triangles();
  // Texture coordinates are interpolated only when there is one per vertex; otherwise the hit
  // keeps its default. The indices used here have already been checked by HitTriangle for the
  // winning triangle.
  if (uv.size() == b.mesh->vertices().size()) {
    const std::size_t base = static_cast<std::size_t>(best) * 3;
    const Vector2 a = uv[tris[base]], c1 = uv[tris[base + 1]], c2 = uv[tris[base + 2]];
    hit.textureCoord = Vector2(static_cast<float>(a.x * bestBary.x + c1.x * bestBary.y + c2.x * bestBary.z),
                               static_cast<float>(a.y * bestBary.x + c1.y * bestBary.y + c2.y * bestBary.z));
  }
  return true;
}

bool HitCollider(Collider* c, const RayD& ray, RaycastHit& hit) {
  ColliderBody* b = c->body_.get();
  if (!b || !b->inWorld) return false;
  if (auto* box = dynamic_cast<BoxCollider*>(c)) return HitBox(*box, *b, ray, hit);
  if (auto* sphere = dynamic_cast<SphereCollider*>(c)) return HitSphere(*sphere, *b, ray, hit);
  if (auto* mesh = dynamic_cast<MeshCollider*>(c)) return HitMesh(*mesh, *b, ray, hit);
  // Other collider types cannot be hit by a ray.
  return false;
}

bool InMask(const Collider* c, int layerMask) {
  const int layer = c->gameObject()->layer;
  // A layer outside 0..31 matches no mask, and the range check has to come before the shift.
  return layer >= 0 && layer < LayerMask::kLayerCount && ((static_cast<unsigned>(layerMask) >> layer) & 1u);
}

// False when the ray cannot hit anything (zero direction, non-finite values, no distance).
bool Prepare(const Ray& ray, float maxDistance, RayD& out) {
  const Vector3 d = ray.direction.normalized();
  // The negated comparison rejects a NaN distance as well as a negative one. Infinity passes,
  // since the length is capped below.
  if (d.sqrMagnitude() == 0.f || !std::isfinite(ray.origin.x) || !std::isfinite(ray.origin.y) ||
      !std::isfinite(ray.origin.z) || !std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.z) ||
      !(maxDistance >= 0.f))
    return false;
  out.origin = D3(ray.origin);
  // Normalized again in double because the tests take t as the distance, which holds only for a
  // direction of unit length.
  out.direction = Normalized(D3(d));
  out.length = std::min(static_cast<double>(maxDistance), static_cast<double>(Physics::kMaxRayLength));
  return true;
}

std::vector<RaycastHit> Cast(const Ray& ray, float maxDistance, int layerMask) {
  std::vector<RaycastHit> hits;
  RayD r;
  if (!Prepare(ray, maxDistance, r)) return hits;
  PhysicsWorld& world = PhysicsWorld::Get();
  world.Update();
  const D3 end = r.origin + r.direction * r.length;
  const btVector3 from(float(r.origin.x), float(r.origin.y), float(r.origin.z));
  const btVector3 to(float(end.x), float(end.y), float(end.z));
  Candidates candidates(from, to);
  world.world().getBroadphase()->rayTest(from, to, candidates);
  std::vector<Collider*> tested;
  for (const btCollisionObject* object : candidates.found) {
    auto* c = static_cast<Collider*>(object->getUserPointer());
    // Each collider is tested once even if the broadphase lists it again, so RaycastAll cannot
    // return it twice.
    if (!c || std::find(tested.begin(), tested.end(), c) != tested.end()) continue;
    tested.push_back(c);
    if (!InMask(c, layerMask)) continue;
    RaycastHit hit;
    if (HitCollider(c, r, hit)) hits.push_back(hit);
  }
  // Candidates come in broadphase order, so the sort is what puts the nearest hit first. Hits at
  // equal distance keep the order they were found in.
  std::stable_sort(hits.begin(), hits.end(),
                   [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  return hits;
}

}  // namespace

Transform* RaycastHit::transform() const { return collider ? collider->transform() : nullptr; }

// Gathers and sorts all hits, then takes the first, so it costs as much as RaycastAll. The hit
// pointer may be null and is not written on a miss.
bool Physics::Raycast(const Ray& ray, RaycastHit* hit, float maxDistance, int layerMask) {
  std::vector<RaycastHit> hits = Cast(ray, maxDistance, layerMask);
  if (hits.empty()) return false;
  if (hit) *hit = hits.front();
  return true;
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, int layerMask) {
  return Cast(ray, maxDistance, layerMask);
}

int Physics::ColliderCountInWorld() {
  PhysicsWorld& world = PhysicsWorld::Get();
  // Updating first makes the count reflect the colliders as they are now.
  world.Update();
  return world.CountInWorld();
}

bool Collider::Raycast(const Ray& ray, RaycastHit* hitInfo, float maxDistance) {
  RayD r;
  if (!Prepare(ray, maxDistance, r)) return false;
  PhysicsWorld::Get().Update(this);
  RaycastHit hit;
  if (!HitCollider(this, r, hit)) return false;
  // Written only on success, so a miss leaves the caller's value as it was.
  if (hitInfo) *hitInfo = hit;
  return true;
}

}  // namespace engine
