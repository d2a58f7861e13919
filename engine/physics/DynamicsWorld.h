#pragma once
// Engine internal: the Bullet dynamics world behind Rigidbody, SpringJoint
// and the collision messages. Only engine/physics sources include this.
//
// It is separate from the collision world the ray casts use (PhysicsWorld.h):
// every rigid body is a btRigidBody whose compound shape holds its object's
// colliders; every other usable collider stands in it as a static object
// sharing the collision world's shape. One step per fixed step (World's
// physicsStep hook): bring bodies and statics up to date, apply the joints
// and drag, step Bullet once by exactly the fixed step (no interpolation, so
// a run is repeatable), write the poses back, then send the contact messages.
#include <btBulletDynamicsCommon.h>

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "engine/core/Object.h"
#include "engine/math/Math.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

namespace engine::detail {

struct BodyState {
  std::vector<std::unique_ptr<btCollisionShape>> parts;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btDefaultMotionState> motion;
  std::unique_ptr<btRigidBody> body;
  // Child index -> collider, and what the shape was built from.
  std::vector<Collider*> colliders;
  std::vector<InstanceId> colliderIds;
  std::vector<ShapeKey> keys;
  Vector3 com;  // local centre of mass the shape is built around
  bool inWorld = false;
  bool kinematicInBullet = false;
  float massInBullet = -1.f;
  // The pose last written into the transform; a different one is a teleport.
  // Velocity going into the last step: what a contact reports (the solver has
  // already stopped the bodies when the messages go out).
  Vector3 velocityBefore;
  bool written = false;
  Vector3 writtenPosition;
  Quaternion writtenRotation;
};

struct StaticState {
  btCollisionObject object;
  const btCollisionShape* shape = nullptr;
  bool inWorld = false;
};

class DynamicsWorld {
 public:
  static DynamicsWorld& Get();

  void Register(Rigidbody* body);
  void Unregister(Rigidbody* body);
  void ColliderGone(Collider* c);

  // Builds (or rebuilds) the body's Bullet side and puts it in the world
  // when its object is active. Null when it cannot be built.
  btRigidBody* Ensure(Rigidbody* body);

  void Step(float dt);

  Vector3 gravity = Vector3(0.f, -9.81f, 0.f);
  std::set<std::pair<InstanceId, InstanceId>> ignoredColliders;  // ordered pairs
  unsigned layerIgnore[32] = {};                                 // bit per layer

  bool Ignored(const btCollisionObject* a, const btCollisionObject* b) const;
  void Reset();

 private:
  DynamicsWorld();
  void CreateWorld();
  void SyncStatics();
  void SyncBody(Rigidbody* rb);
  void Build(Rigidbody* rb, BodyState& s);
  void Leave(Rigidbody* rb);
  void ApplyJoints(float dt);
  void WriteBack();
  void SendContacts();

  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btDbvtBroadphase> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;
  std::vector<Rigidbody*> bodies_;  // creation order
  std::map<Collider*, std::unique_ptr<StaticState>> statics_;
  std::vector<Collider*> staticOrder_;
  std::set<std::pair<InstanceId, InstanceId>> jointPairs_;  // bodies a joint keeps apart
  struct Contact;
  std::map<std::pair<InstanceId, InstanceId>, std::shared_ptr<Contact>> contacts_;
};

}  // namespace engine::detail
