/*
 * Mirrors the colliders into a Bullet collision world on demand. Update compares a key of each
 * collider's parameters and scale with the one last built, rebuilds the shape on a difference,
 * then writes the pose and refreshes the broadphase. Scale goes into the shape or the centre,
 * since a Bullet transform here carries only rotation and position. Leave is the single way out of
 * the world and keeps inWorld true to Bullet's own list.
 */
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace engine::detail {
namespace {

btVector3 Bt(const Vector3& v) { return {v.x, v.y, v.z}; }

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

Vector3 Abs(const Vector3& v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

}  // namespace

ShapeKey KeyOf(const Collider* c, const Vector3& scale) {
  // Fields that a kind does not use keep their defaults, so they never cause a rebuild. A mesh
  // collider without a mesh stays at None.
  ShapeKey key;
  key.scale = scale;
  if (auto* box = dynamic_cast<const BoxCollider*>(c)) {
    key.kind = ShapeKind::Box;
    key.center = box->center;
    key.size = box->size;
  } else if (auto* sphere = dynamic_cast<const SphereCollider*>(c)) {
    key.kind = ShapeKind::Sphere;
    key.center = sphere->center;
    key.radius = sphere->radius;
  } else if (auto* meshCollider = dynamic_cast<const MeshCollider*>(c)) {
    if (const Mesh* mesh = meshCollider->sharedMesh().get()) {
      key.kind = ShapeKind::Mesh;
      key.mesh = mesh;
      // The pointer alone would not tell when the same Mesh object carries a new revision.
      key.meshRevision = mesh->revision();
      key.center = mesh->bounds().center;
    }
  }
  return key;
}

PhysicsWorld& PhysicsWorld::Get() {
  // Never freed: colliders may be destroyed during static destruction.
  static PhysicsWorld* world = [] {
    auto* w = new PhysicsWorld();
    // Added inside the one-time initialiser, so there is a single hook however often Get is
    // called.
    World::hooks().reset.Add([] { PhysicsWorld::Get().Reset(); });
    return w;
  }();
  return *world;
}

PhysicsWorld::PhysicsWorld() { CreateWorld(); }

void PhysicsWorld::CreateWorld() {
  // The old world goes first because it points to the broadphase and dispatcher, and the
  // dispatcher goes before the configuration it was built on is replaced.
  world_.reset();
  broadphase_.reset();
  dispatcher_.reset();
  config_ = std::make_unique<btDefaultCollisionConfiguration>();
  dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
  broadphase_ = std::make_unique<btDbvtBroadphase>();
  world_ = std::make_unique<btCollisionWorld>(dispatcher_.get(), broadphase_.get(), config_.get());
}

void PhysicsWorld::Register(Collider* c) { colliders_.push_back(c); }

void PhysicsWorld::Unregister(Collider* c) {
  // Must come before the collider goes away: Bullet holds a raw pointer to the object inside its
  // body.
  Leave(c);
  colliders_.erase(std::remove(colliders_.begin(), colliders_.end(), c), colliders_.end());
}

// Does nothing for a collider without a body or already outside, so callers need not check first.
void PhysicsWorld::Leave(Collider* c) {
  if (c->body_ && c->body_->inWorld) {
    world_->removeCollisionObject(&c->body_->object);
    c->body_->inWorld = false;
  }
}

bool PhysicsWorld::Usable(const Collider* c) const { return Listed(c) && c->isActiveAndEnabled(); }

int PhysicsWorld::CountInWorld() const { return world_->getNumCollisionObjects(); }

void PhysicsWorld::Update() {
  // Iterates the member list directly, so nothing reached from Update(c) may register or
  // unregister a collider.
  for (Collider* c : colliders_) Update(c);
}

void PhysicsWorld::Update(Collider* c) {
  if (!Usable(c)) {
    Leave(c);
    return;
  }
  Transform* t = c->transform();
  const Matrix4x4 localToWorld = t->localToWorldMatrix();
  const Quaternion rotation = t->rotation();
  const Vector3 scale = t->lossyScale();

  if (!c->body_) {
    c->body_ = std::make_unique<ColliderBody>();
    // Lets a query get from a Bullet object back to its collider.
    c->body_->object.setUserPointer(c);
  }
  ColliderBody& b = *c->body_;
  const ShapeKey key = KeyOf(c, scale);
  // A NaN in the key never compares equal, so such a collider is tried again at each update.
  if (!b.shapeBuilt || !(key == b.key)) {
    Leave(c);  // a new shape re-enters the broadphase
    BuildShape(c, b, key);
    b.key = key;
    // Set even when no shape came out, so a broken mesh is not rechecked and logged again until
    // its key changes.
    b.shapeBuilt = true;
  }
  if (!b.shape) {
    Leave(c);
    return;
  }

  Vector3 origin = t->position();
  // Boxes and spheres are centred on their Bullet origin, so the centre moves into the transform:
  // centre (0,1,0), scale 2, position (5,0,0) and no rotation give (5,2,0). Mesh vertices already
  // include their offset.
  if (key.kind == ShapeKind::Box || key.kind == ShapeKind::Sphere) origin = localToWorld.MultiplyPoint3x4(key.center);
  if (!Finite(origin)) {
    Leave(c);
    return;
  }
  b.object.setWorldTransform(btTransform(btQuaternion(rotation.x, rotation.y, rotation.z, rotation.w), Bt(origin)));
  b.localToWorld = localToWorld;
  b.rotation = rotation;
  b.scale = scale;
  if (!b.inWorld) {
    world_->addCollisionObject(&b.object);
    b.inWorld = true;
  }
  // Without this a moved collider would keep its old bounds in the broadphase and rays could miss
  // it.
  world_->updateSingleAabb(&b.object);
}

void PhysicsWorld::BuildShape(Collider* c, ColliderBody& b, const ShapeKey& key) {
  // Releases run from user to used: object, scaled shape, triangle shape, mesh data, then the
  // arrays. The caller must have taken the object out of the world. Each early return below leaves
  // the shape null, which keeps the collider out.
  b.object.setCollisionShape(nullptr);
  b.shape.reset();
  b.meshShape.reset();
  b.meshData.reset();
  b.vertexData.clear();
  b.indexData.clear();
  b.mesh.reset();
  if (!Finite(key.scale)) return;

  switch (key.kind) {
    case ShapeKind::None:
      return;
    case ShapeKind::Box: {
      if (!Finite(key.size)) return;
      // Bullet takes half extents, and signs are dropped: size (2,-4,6) gives (1,2,3).
      auto box = std::make_unique<btBoxShape>(Bt(Abs(key.size) * 0.5f));
      box->setLocalScaling(Bt(Abs(key.scale)));
      b.shape = std::move(box);
      break;
    }
    case ShapeKind::Sphere: {
      const Vector3 s = Abs(key.scale);
      // The largest axis decides, so the shape stays a sphere: radius 0.5 at scale (1,-3,2) gives
      // 1.5.
      const float r = std::fabs(key.radius) * std::max({s.x, s.y, s.z});
      if (!std::isfinite(r)) return;
      b.shape = std::make_unique<btSphereShape>(r);
      break;
    }
    case ShapeKind::Mesh: {
      auto mesh = static_cast<MeshCollider*>(c)->sharedMesh();
      const auto& vertices = mesh->vertices();
      const auto& triangles = mesh->triangles();
      // A flattened axis would divide the ray by zero in the scaled shape.
      if (key.scale.x == 0.f || key.scale.y == 0.f || key.scale.z == 0.f) return;
      if (vertices.empty() || triangles.size() < 3) return;
      // Bullet reads the arrays through raw pointers without checking, so a bad index would read
      // outside the vertex data.
      for (int index : triangles) {
        if (index < 0 || index >= static_cast<int>(vertices.size())) {
          Log::Error("MeshCollider on \"" + c->gameObject()->name() + "\": the mesh \"" + mesh->name() +
                     "\" names vertex " + std::to_string(index) + " of " + std::to_string(vertices.size()) +
                     "; it cannot be hit");
          return;
        }
      }
      for (const Vector3& v : vertices) {
        if (!Finite(v)) {
          Log::Error("MeshCollider on \"" + c->gameObject()->name() + "\": the mesh \"" + mesh->name() +
                     "\" has a non-finite vertex; it cannot be hit");
          return;
        }
        b.vertexData.insert(b.vertexData.end(), {v.x, v.y, v.z});
      }
      // Leftover indices are cut off: 8 indices give 6, two triangles.
      b.indexData.assign(triangles.begin(), triangles.begin() + (triangles.size() / 3) * 3);
      btIndexedMesh part;
      part.m_numTriangles = static_cast<int>(b.indexData.size() / 3);
      // The part keeps pointers into both arrays, so they must not be resized while meshData
      // exists.
      part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(b.indexData.data());
      part.m_triangleIndexStride = 3 * sizeof(int);
      part.m_numVertices = static_cast<int>(vertices.size());
      part.m_vertexBase = reinterpret_cast<const unsigned char*>(b.vertexData.data());
      part.m_vertexStride = 3 * sizeof(btScalar);
      part.m_indexType = PHY_INTEGER;
      part.m_vertexType = sizeof(btScalar) == sizeof(double) ? PHY_DOUBLE : PHY_FLOAT;
      b.meshData = std::make_unique<btTriangleIndexVertexArray>();
      b.meshData->addIndexedMesh(part, PHY_INTEGER);
      // The constructor builds the tree from the triangles, so the arrays must be complete by now.
      b.meshShape = std::make_unique<btBvhTriangleMeshShape>(b.meshData.get(), true);
      // The scale keeps its sign here, so a mirrored mesh stays mirrored.
      b.shape = std::make_unique<btScaledBvhTriangleMeshShape>(b.meshShape.get(), Bt(key.scale));
      b.mesh = std::move(mesh);
      break;
    }
  }
  b.object.setCollisionShape(b.shape.get());
}

void PhysicsWorld::Reset() {
  // Leaving clears inWorld; otherwise the next Update would take the colliders as present and
  // never add them to the new world. Their shapes survive and are reused.
  for (Collider* c : colliders_) Leave(c);
  CreateWorld();
}

}  // namespace engine::detail
