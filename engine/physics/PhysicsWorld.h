#pragma once
// Engine internal: the Bullet collision world behind Physics and the
// colliders. Only engine/physics sources include this (it pulls in Bullet).
//
// Each usable collider owns one btCollisionObject in a btCollisionWorld over
// a btDbvtBroadphase. Before every query the world is brought up to date:
// colliders that became unusable leave it, new ones join, shapes are rebuilt
// when their parameters, mesh or world scale changed, and every transform is
// copied in. Rigid bodies will join by making the world a dynamics world;
// the colliders' objects then become the bodies' shapes.
#include <btBulletCollisionCommon.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/Math.h"
#include "engine/physics/Collider.h"

namespace engine::detail {

enum class ShapeKind { None, Box, Sphere, Mesh };

// What a collider's Bullet shape was built from; a change rebuilds it.
struct ShapeKey {
  ShapeKind kind = ShapeKind::None;
  Vector3 center;
  Vector3 size;
  float radius = 0.f;
  const Mesh* mesh = nullptr;
  std::uint64_t meshRevision = 0;
  Vector3 scale;

  bool operator==(const ShapeKey& o) const {
    return kind == o.kind && center.x == o.center.x && center.y == o.center.y && center.z == o.center.z &&
           size.x == o.size.x && size.y == o.size.y && size.z == o.size.z && radius == o.radius && mesh == o.mesh &&
           meshRevision == o.meshRevision && scale.x == o.scale.x && scale.y == o.scale.y && scale.z == o.scale.z;
  }
};

// What a collider's shape is built from at this world scale (a mesh's key
// carries its bounds' centre).
ShapeKey KeyOf(const Collider* c, const Vector3& scale);

struct ColliderBody {
  // Declared so that users go before what they point into.
  std::shared_ptr<Mesh> mesh;  // the mesh the triangle data was copied from
  std::vector<btScalar> vertexData;
  std::vector<int> indexData;
  std::unique_ptr<btTriangleIndexVertexArray> meshData;
  // Mesh colliders: the unscaled triangle shape under the scaled one.
  std::unique_ptr<btBvhTriangleMeshShape> meshShape;
  std::unique_ptr<btCollisionShape> shape;
  btCollisionObject object;
  ShapeKey key;
  bool shapeBuilt = false;  // key is what the shape (maybe none) was last built from
  bool inWorld = false;
  // The world frame at the last update, for the exact hit tests.
  Matrix4x4 localToWorld;
  Quaternion rotation;
  Vector3 scale = Vector3::one;
};

class PhysicsWorld {
 public:
  static PhysicsWorld& Get();

  void Register(Collider* c);
  void Unregister(Collider* c);
  // Brings every collider (or one) up to date with its object.
  void Update();
  void Update(Collider* c);

  btCollisionWorld& world() { return *world_; }
  const std::vector<Collider*>& colliders() const { return colliders_; }
  int CountInWorld() const;

  // Drops every Bullet object and starts a fresh world (World::Reset).
  void Reset();

 private:
  PhysicsWorld();
  void CreateWorld();
  void Leave(Collider* c);
  bool Usable(const Collider* c) const;
  void BuildShape(Collider* c, ColliderBody& body, const ShapeKey& key);

  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btDbvtBroadphase> broadphase_;
  std::unique_ptr<btCollisionWorld> world_;
  std::vector<Collider*> colliders_;  // every collider that exists, in creation order
};

}  // namespace engine::detail
