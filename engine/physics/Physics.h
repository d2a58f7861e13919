#pragma once
// Scene queries against the colliders: ray casts, nearest hit or every hit.
// Layer masks select colliders by their object's layer; disabled colliders
// and inactive objects are never hit. Rays that start inside a box or a
// sphere do not hit it.
#include <vector>

#include "engine/math/Math.h"
#include "engine/physics/Collider.h"
#include "engine/physics/LayerMask.h"
#include "engine/physics/Ray.h"

namespace engine {

class Transform;

struct RaycastHit {
  Vector3 point;
  Vector3 normal;  // unit, facing the ray
  float distance = 0.f;
  Collider* collider = nullptr;
  // Mesh colliders only; -1 and zero otherwise.
  int triangleIndex = -1;
  Vector2 textureCoord;
  Vector3 barycentricCoordinate;

  Transform* transform() const;
};

class Physics {
 public:
  // Every layer except "Ignore Raycast".
  static constexpr int DefaultRaycastLayers = ~(1 << 2);
  static constexpr int AllLayers = ~0;
  // Rays are followed this far at most, whatever the asked distance.
  static constexpr float kMaxRayLength = 1e6f;

  // The nearest hit within maxDistance; hit (when given) receives it.
  static bool Raycast(const Ray& ray, RaycastHit* hit, float maxDistance = Mathf::Infinity, int layerMask = ~0);
  static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit* hit,
                      float maxDistance = Mathf::Infinity, int layerMask = ~0) {
    return Raycast(Ray(origin, direction), hit, maxDistance, layerMask);
  }
  // One hit per collider (its nearest), nearest first.
  static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = Mathf::Infinity, int layerMask = ~0);
  static std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction,
                                            float maxDistance = Mathf::Infinity, int layerMask = ~0) {
    return RaycastAll(Ray(origin, direction), maxDistance, layerMask);
  }

  // Colliders kept in the Bullet world right now (after bringing it up to date).
  static int ColliderCountInWorld();

  // The dynamics world (Rigidbody.h): stepped once per fixed step.
  static Vector3 gravity();
  static void set_gravity(const Vector3& g);
  // Contacts between the two colliders (or any colliders on the two layers)
  // are ignored while set; ray casts still hit both.
  static void IgnoreCollision(const Collider* a, const Collider* b, bool ignore = true);
  static bool GetIgnoreCollision(const Collider* a, const Collider* b);
  static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
  static bool GetIgnoreLayerCollision(int layer1, int layer2);
  // One step of the dynamics world now (the frame does this every fixed step).
  static void Simulate(float step);
};

}  // namespace engine
