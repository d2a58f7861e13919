// The dynamics side of Physics and Collider.
#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/physics/DynamicsWorld.h"
#include "engine/physics/Physics.h"

namespace engine {
namespace {
using detail::DynamicsWorld;
// Smaller id first, so both argument orders give one key: ids 7 and 3 make {3, 7} either way.
// DynamicsWorld::Ignored orders its lookups alike.
std::pair<InstanceId, InstanceId> PairOf(const Collider* a, const Collider* b) {
  const InstanceId x = a->GetInstanceID(), y = b->GetInstanceID();
  return x < y ? std::pair{x, y} : std::pair{y, x};
}
bool ValidLayer(int layer) { return layer >= 0 && layer < 32; }
}  // namespace

Vector3 Physics::gravity() { return DynamicsWorld::Get().gravity; }
void Physics::set_gravity(const Vector3& g) { DynamicsWorld::Get().gravity = g; }

void Physics::IgnoreCollision(const Collider* a, const Collider* b, bool ignore) {
  if (!a || !b) return;
  auto& set = DynamicsWorld::Get().ignoredColliders;
  if (ignore) set.insert(PairOf(a, b));
  else set.erase(PairOf(a, b));
}

bool Physics::GetIgnoreCollision(const Collider* a, const Collider* b) {
  return a && b && DynamicsWorld::Get().ignoredColliders.count(PairOf(a, b)) > 0;
}

// Writes both rows, so a lookup from either layer agrees: for layers 2 and 5, bit 5 of row 2 and
// bit 2 of row 5 change. A layer outside 0 to 31 has no row, and the call does nothing.
void Physics::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
  if (!ValidLayer(layer1) || !ValidLayer(layer2)) return;
  auto& bits = DynamicsWorld::Get().layerIgnore;
  if (ignore) {
    bits[layer1] |= 1u << layer2;
    bits[layer2] |= 1u << layer1;
  } else {
    bits[layer1] &= ~(1u << layer2);
    bits[layer2] &= ~(1u << layer1);
  }
}

bool Physics::GetIgnoreLayerCollision(int layer1, int layer2) {
  return ValidLayer(layer1) && ValidLayer(layer2) && ((DynamicsWorld::Get().layerIgnore[layer1] >> layer2) & 1u);
}

void Physics::Simulate(float step) { DynamicsWorld::Get().Step(step); }

// The first call puts a copy in sharedMaterial, so edits through the result do not reach other
// colliders using the original. After that ownsMaterial_ is set and sharedMaterial is returned as
// it stands.
std::shared_ptr<PhysicMaterial> Collider::material() {
  if (!ownsMaterial_) {
    auto copy = std::make_shared<PhysicMaterial>();
    if (sharedMaterial) {
      copy->dynamicFriction = sharedMaterial->dynamicFriction;
      copy->staticFriction = sharedMaterial->staticFriction;
      copy->bounciness = sharedMaterial->bounciness;
      copy->frictionCombine = sharedMaterial->frictionCombine;
      copy->bounceCombine = sharedMaterial->bounceCombine;
      copy->set_name(sharedMaterial->name() + " (Instance)");
    }
    sharedMaterial = std::move(copy);
    ownsMaterial_ = true;
  }
  return sharedMaterial;
}

Rigidbody* Collider::attachedRigidbody() const { return gameObject() ? GetComponent<Rigidbody>() : nullptr; }

// Update runs first so that shape and pose are current. Bullet gives the two corners, from which
// centre and size follow: corners -1 and 3 on an axis give centre 1 and size 4.
Bounds Collider::bounds() const {
  auto& world = detail::PhysicsWorld::Get();
  world.Update(const_cast<Collider*>(this));
  if (!body_ || !body_->inWorld || !body_->shape) return Bounds();
  btVector3 mn, mx;
  body_->shape->getAabb(body_->object.getWorldTransform(), mn, mx);
  const Vector3 a(mn.x(), mn.y(), mn.z()), b(mx.x(), mx.y(), mx.z());
  return Bounds((a + b) * 0.5f, b - a);
}

}  // namespace engine
