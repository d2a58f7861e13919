#pragma once
// What a collision message carries ("OnCollisionEnter", "OnCollisionStay",
// "OnCollisionExit", sent to both objects after the physics step): the other
// object, its collider, the velocity of the other relative to this one and
// the contact points (normals pointing from the other towards this one).
// Trigger messages ("OnTriggerEnter", "OnTriggerStay", "OnTriggerExit")
// carry the other Collider*.
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"
#include "engine/physics/Collider.h"

namespace engine {

struct ContactPoint {
  Vector3 point;
  Vector3 normal;
};

struct Collision {
  Ref<GameObject> gameObject;
  Ref<Collider> collider;
  Vector3 relativeVelocity;
  std::vector<ContactPoint> contacts;
};

}  // namespace engine
