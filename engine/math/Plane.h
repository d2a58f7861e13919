#pragma once
// An infinite plane: the points p with Dot(normal, p) + distance == 0. The
// normal is unit length; the side it points to is the positive side.
#include "engine/math/Mathf.h"
#include "engine/math/Vector3.h"
#include "engine/physics/Ray.h"

namespace engine {

struct Plane {
  Vector3 normal;
  float distance = 0.0f;

  constexpr Plane() = default;
  // A zero normal stays zero: such a plane is hit by no ray.
  Plane(Vector3 inNormal, Vector3 inPoint) { SetNormalAndPosition(inNormal, inPoint); }
  Plane(Vector3 inNormal, float d) : normal(inNormal.normalized()), distance(d) {}
  // Through three points, the normal following the left-handed winding a, b, c.
  Plane(Vector3 a, Vector3 b, Vector3 c) { Set3Points(a, b, c); }

  void SetNormalAndPosition(Vector3 inNormal, Vector3 inPoint) {
    normal = inNormal.normalized();
    distance = -Vector3::Dot(normal, inPoint);
  }
  void Set3Points(Vector3 a, Vector3 b, Vector3 c) {
    normal = Vector3::Cross(b - a, c - a).normalized();
    distance = -Vector3::Dot(normal, a);
  }
  void Flip() {
    normal = -normal;
    distance = -distance;
  }
  Plane flipped() const { return {-normal, -distance}; }
  void Translate(Vector3 translation) { distance += Vector3::Dot(normal, translation); }

  // Signed: positive on the side the normal points to.
  float GetDistanceToPoint(Vector3 point) const { return Vector3::Dot(normal, point) + distance; }
  bool GetSide(Vector3 point) const { return GetDistanceToPoint(point) > 0.0f; }
  bool SameSide(Vector3 a, Vector3 b) const {
    float da = GetDistanceToPoint(a), db = GetDistanceToPoint(b);
    return (da > 0.0f && db > 0.0f) || (da <= 0.0f && db <= 0.0f);
  }
  Vector3 ClosestPointOnPlane(Vector3 point) const { return point - normal * GetDistanceToPoint(point); }

  // Where the ray meets the plane: enter is the distance along the ray. A ray
  // parallel to the plane gives false and 0; a plane behind the origin gives
  // false with a negative enter.
  bool Raycast(const Ray& ray, float& enter) const {
    float along = Vector3::Dot(ray.direction, normal);
    float towards = -Vector3::Dot(ray.origin, normal) - distance;
    if (!(Mathf::Abs(along) > 1e-6f)) {
      enter = 0.0f;
      return false;
    }
    enter = towards / along;
    return enter > 0.0f;
  }
};

}  // namespace engine
