#pragma once
// Colliders: the shapes ray casts hit. Each one is kept in the physics
// world (Physics.h) while it is enabled on an active object; its position,
// rotation and scale follow its object's transform. A collider on an object
// with a rigid body is part of that body's shape (Rigidbody.h); the others
// stand still in the dynamics world for bodies to hit.
#include <memory>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/math/Math.h"
#include "engine/physics/PhysicMaterial.h"
#include "engine/physics/Ray.h"
#include "engine/render/Mesh.h"

namespace engine {

struct RaycastHit;
class Rigidbody;

namespace detail {
struct ColliderBody;  // the Bullet side, see PhysicsWorld.h
}

class Collider : public Component {
 public:
  Collider();
  ~Collider() override;

  // Triggers are hit by ray casts like any other collider; bodies pass
  // through them, and both sides get the trigger messages.
  bool isTrigger = false;

  // Friction and bounce in the dynamics world; null: the default surface.
  std::shared_ptr<PhysicMaterial> sharedMaterial;
  // This collider's own copy of the shared material (a new one when none).
  std::shared_ptr<PhysicMaterial> material();

  // The rigid body on this collider's object, or null.
  Rigidbody* attachedRigidbody() const;
  // World-space box around the collider (empty when it is not in the world).
  Bounds bounds() const;

  // Casts against this collider only (its layer and the others' are not
  // looked at). False when it is disabled, inactive or missed.
  bool Raycast(const Ray& ray, RaycastHit* hitInfo, float maxDistance);

  template <typename T>
  static void DescribeCollider(Fields<T>& f) {
    f.Field("isTrigger", &Collider::isTrigger);
  }

 private:
  bool ownsMaterial_ = false;

 public:  // engine internal: the physics world
  std::unique_ptr<detail::ColliderBody> body_;
};

// A box of `size` around `center`, both in the object's local space.
class BoxCollider : public Collider {
 public:
  Vector3 center = Vector3::zero;
  Vector3 size = Vector3::one;

  static void Describe(Fields<BoxCollider>& f) {
    DescribeCollider(f);
    f.Field("center", &BoxCollider::center).Field("size", &BoxCollider::size);
  }
};

// A sphere around `center`; its radius grows with the largest scale axis.
class SphereCollider : public Collider {
 public:
  Vector3 center = Vector3::zero;
  float radius = 0.5f;

  static void Describe(Fields<SphereCollider>& f) {
    DescribeCollider(f);
    f.Field("center", &SphereCollider::center).Field("radius", &SphereCollider::radius);
  }
};

// The triangles of a mesh. Only front faces are hit (clockwise seen from the
// ray's side, the engine's winding). Hits report the triangle and the
// interpolated texture coordinate. Changes to the mesh are picked up at the
// next query.
class MeshCollider : public Collider {
 public:
  const std::shared_ptr<Mesh>& sharedMesh() const { return sharedMesh_; }
  void set_sharedMesh(std::shared_ptr<Mesh> mesh) { sharedMesh_ = std::move(mesh); }

  static void Describe(Fields<MeshCollider>& f) {
    DescribeCollider(f);
    f.Field("sharedMesh", &MeshCollider::sharedMesh_);
  }

 private:
  std::shared_ptr<Mesh> sharedMesh_;
};

}  // namespace engine
