/*
 * Keeps a Bullet world in line with the engine's rigid bodies and colliders and turns the contacts
 * Bullet finds into messages. A step copies colliders without a body in as static objects,
 * refreshes the bodies, applies joint springs and drag, lets Bullet advance once, then writes
 * poses back to the transforms and sends messages. Changes are found by comparing the present with
 * what was recorded at the last build or write-back, so nobody has to report them. Bullet objects
 * lead back to engine objects through their user index and pointer, and contacts are kept for one
 * step to tell Enter, Stay and Exit apart.
 */
#include "engine/physics/DynamicsWorld.h"

#include <algorithm>
#include <any>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Joints.h"
#include "engine/physics/Physics.h"

namespace engine::detail {
namespace {

// The user index says what the user pointer holds: a Collider under kStaticTag, a Rigidbody under
// kBodyTag. It must be checked before the pointer is cast.
constexpr int kStaticTag = 1;
constexpr int kBodyTag = 2;
// Bullet keeps contact points a little apart; closer than this they touch.
constexpr float kTouching = 1e-3f;
// Collision margin of hulls and boxes; PartShape lowers it for boxes with a smaller half extent.
constexpr float kMargin = 0.01f;

btVector3 Bt(const Vector3& v) { return {v.x, v.y, v.z}; }
Vector3 Vec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion Bt(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }
Quaternion Quat(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
Vector3 Abs(const Vector3& v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

std::pair<InstanceId, InstanceId> Ordered(InstanceId a, InstanceId b) { return a < b ? std::pair{a, b} : std::pair{b, a}; }

// A body queued for destruction already counts as unusable, so Ensure takes it out of the world
// before it is destroyed.
bool BodyUsable(const Rigidbody* rb) { return rb->IsAlive() && !rb->destroyQueued_ && rb->gameObject()->activeInHierarchy(); }

// The colliders that make up a body: its object's own usable ones.
std::vector<Collider*> PartsOf(const Rigidbody* rb) {
  // The order found here becomes the order of the compound's children, by which ColliderOf maps a
  // child index back to a collider.
  std::vector<Collider*> out;
  for (Collider* c : rb->gameObject()->GetComponents<Collider>())
    if (c->isActiveAndEnabled()) out.push_back(c);
  return out;
}

Vector3 Scaled(const Vector3& a, const Vector3& s) { return {a.x * s.x, a.y * s.y, a.z * s.z}; }

// A body's part in its own (scaled, unrotated) space around the origin.
std::unique_ptr<btCollisionShape> PartShape(const Collider* c, const ShapeKey& key) {
  // Boxes and spheres take the scale without its sign, since mirroring does not change their
  // extents. The hull below uses the signed scale, so a mirrored mesh gives a mirrored hull. A
  // null result makes Build leave the part out.
  const Vector3 s = Abs(key.scale);
  switch (key.kind) {
    case ShapeKind::Box: {
      const Vector3 half = Scaled(Abs(key.size), s) * 0.5f;
      if (!Finite(half)) return nullptr;
      auto box = std::make_unique<btBoxShape>(Bt(half));
      // Bullet counts a box's margin as part of its extents, so it may not exceed the smallest
      // half extent: a half size of 0.002 gets margin 0.002, not 0.01.
      box->setMargin(std::min({kMargin, half.x, half.y, half.z}));
      return box;
    }
    case ShapeKind::Sphere: {
      // A sphere cannot be stretched, so the largest axis decides: radius 0.5 at scale (1, 2, 3)
      // gives 1.5.
      const float r = std::fabs(key.radius) * std::max({s.x, s.y, s.z});
      if (!std::isfinite(r)) return nullptr;
      return std::make_unique<btSphereShape>(r);
    }
    case ShapeKind::Mesh: {
      // A moving body takes the convex hull of its mesh.
      const auto& vertices = static_cast<const MeshCollider*>(c)->sharedMesh()->vertices();
      if (vertices.empty()) return nullptr;
      auto hull = std::make_unique<btConvexHullShape>();
      for (const Vector3& v : vertices) {
        if (!Finite(v)) return nullptr;
        // Points are taken relative to key.center because Build puts that offset into the child
        // transform. Passing false puts off the bounds update, which recalcLocalAabb then does
        // once for the whole hull.
        hull->addPoint(Bt(Scaled(v - key.center, key.scale)), false);
      }
      hull->recalcLocalAabb();
      hull->setMargin(kMargin);
      return hull;
    }
    case ShapeKind::None:
      break;
  }
  return nullptr;
}

float FrictionOf(const Collider* c) { return c->sharedMaterial ? c->sharedMaterial->dynamicFriction : 0.6f; }

// The collider a contact point belongs to, from its object and child index.
Collider* ColliderOf(const btCollisionObject* o, int index) {
  if (o->getUserIndex() == kStaticTag) return static_cast<Collider*>(o->getUserPointer());
  if (o->getUserIndex() == kBodyTag) {
    auto* rb = static_cast<Rigidbody*>(o->getUserPointer());
    // A body without colliders still has a tiny sphere as its child shape; contacts of that sphere
    // belong to no collider.
    if (!rb->state_ || rb->state_->colliders.empty()) return nullptr;
    const auto& cs = rb->state_->colliders;
    // An index outside the list falls back to the first collider. The entry returned can be null
    // after ColliderGone, so callers check it.
    return (index >= 0 && index < static_cast<int>(cs.size())) ? cs[static_cast<std::size_t>(index)] : cs.front();
  }
  return nullptr;
}

const PhysicMaterial* MaterialOf(const btCollisionObjectWrapper* w) {
  // While Bullet tests a child of a compound, the wrapper's m_index is that child's index.
  const Collider* c = ColliderOf(w->getCollisionObject(), w->m_index);
  return c ? c->sharedMaterial.get() : nullptr;
}

// Friction and bounce by the two materials' combine rules.
bool CombineSurfaces(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                     const btCollisionObjectWrapper* w1, int, int) {
  // A side with no collider or no material uses a default-constructed PhysicMaterial. Bullet calls
  // this function as contact points are added, provided one of the objects has
  // CF_CUSTOM_MATERIAL_CALLBACK, which SyncStatics and Ensure set.
  static const PhysicMaterial standard;
  const PhysicMaterial* a = MaterialOf(w0);
  const PhysicMaterial* b = MaterialOf(w1);
  if (!a) a = &standard;
  if (!b) b = &standard;
  cp.m_combinedFriction = PhysicMaterial::Combine(a->dynamicFriction, a->frictionCombine, b->dynamicFriction,
                                                  b->frictionCombine);
  cp.m_combinedRestitution =
      PhysicMaterial::Combine(a->bounciness, a->bounceCombine, b->bounciness, b->bounceCombine);
  return true;
}

// Entries may be null for a body that lost a collider since its last build, so the caller must
// check each one.
std::vector<const Collider*> CollidersOf(const btCollisionObject* o) {
  std::vector<const Collider*> out;
  if (o->getUserIndex() == kStaticTag) {
    out.push_back(static_cast<const Collider*>(o->getUserPointer()));
  } else if (o->getUserIndex() == kBodyTag) {
    auto* rb = static_cast<const Rigidbody*>(o->getUserPointer());
    if (rb->state_) out.assign(rb->state_->colliders.begin(), rb->state_->colliders.end());
  }
  return out;
}

// Runs for overlapping pairs before their contacts are computed, so a change to the ignore rules
// takes effect in the next step without refreshing Bullet's cached pairs.
void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
  auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
  auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
  if (DynamicsWorld::Get().Ignored(a, b)) {
    // Points found before the pair was ignored must not push any more.
    if (pair.m_algorithm) {
      btManifoldArray manifolds;
      pair.m_algorithm->getAllContactManifolds(manifolds);
      for (int i = 0; i < manifolds.size(); ++i) manifolds[i]->clearManifold();
    }
    return;
  }
  btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

}  // namespace

// One pair of touching colliders in a step, with the smaller instance id in a. It outlives the
// step so that Exit can be sent later, and holds Refs because a collider may be gone by then.
struct DynamicsWorld::Contact {
  Ref<Collider> a, b;
  bool trigger = false;
  std::vector<ContactPoint> points;  // normals from b towards a
  Vector3 relativeVelocity;          // of b relative to a
};

// The first call also adds the reset and physics step hooks. Static initialization runs the lambda
// once, so a fixed step is not simulated twice.
DynamicsWorld& DynamicsWorld::Get() {
  // Never freed: bodies may be destroyed during static destruction.
  static DynamicsWorld* world = [] {
    auto* w = new DynamicsWorld();
    World::hooks().reset.Add([] { DynamicsWorld::Get().Reset(); });
    World::hooks().physicsStep.Add([] { DynamicsWorld::Get().Step(Time::fixedDeltaTime()); });
    return w;
  }();
  return *world;
}

DynamicsWorld::DynamicsWorld() { CreateWorld(); }

// The world points to the solver, broadphase and dispatcher, and the dispatcher to the
// configuration, so they are torn down in that order before the configuration is replaced. Objects
// must have left the old world first, as Reset sees to.
void DynamicsWorld::CreateWorld() {
  world_.reset();
  solver_.reset();
  broadphase_.reset();
  dispatcher_.reset();
  config_ = std::make_unique<btDefaultCollisionConfiguration>();
  dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
  dispatcher_->setNearCallback(&NearCallback);
  broadphase_ = std::make_unique<btDbvtBroadphase>();
  solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
  world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
  world_->setGravity(btVector3(0, 0, 0));  // each body gets its own
  // This callback is a Bullet global, shared by all Bullet worlds in the process.
  gContactAddedCallback = &CombineSurfaces;
}

// The list does not own its bodies. A body must be unregistered before it dies, since the loops
// over bodies_ follow these raw pointers.
void DynamicsWorld::Register(Rigidbody* body) { bodies_.push_back(body); }

void DynamicsWorld::Unregister(Rigidbody* body) {
  Leave(body);
  bodies_.erase(std::remove(bodies_.begin(), bodies_.end(), body), bodies_.end());
}

// Takes the body out of Bullet but keeps its state, velocity included, so that Ensure can add it
// again. Does nothing when the body is already out.
void DynamicsWorld::Leave(Rigidbody* rb) {
  if (rb->state_ && rb->state_->inWorld) {
    world_->removeRigidBody(rb->state_->body.get());
    rb->state_->inWorld = false;
  }
}

// Called from the collider's destructor, so c serves only as a key and for comparison. A static
// object leaves Bullet before its state is freed. In a body's list the entry is set to null, not
// erased, because the remaining indices must match the compound's children until the next build.
void DynamicsWorld::ColliderGone(Collider* c) {
  auto it = statics_.find(c);
  if (it != statics_.end()) {
    if (it->second->inWorld) world_->removeCollisionObject(&it->second->object);
    statics_.erase(it);
    staticOrder_.erase(std::remove(staticOrder_.begin(), staticOrder_.end(), c), staticOrder_.end());
  }
  for (Rigidbody* rb : bodies_) {
    if (!rb->state_) continue;
    auto& cs = rb->state_->colliders;
    for (auto& part : cs)
      if (part == c) part = nullptr;
  }
}

// One matching pair of colliders is enough to ignore the two objects as a whole.
bool DynamicsWorld::Ignored(const btCollisionObject* a, const btCollisionObject* b) const {
  if (a->getUserIndex() == kBodyTag && b->getUserIndex() == kBodyTag) {
    auto* ra = static_cast<const Rigidbody*>(a->getUserPointer());
    auto* rb = static_cast<const Rigidbody*>(b->getUserPointer());
    // jointPairs_ is keyed by the ids of rigid bodies, ignoredColliders by the ids of colliders.
    if (jointPairs_.count(Ordered(ra->GetInstanceID(), rb->GetInstanceID()))) return true;
  }
  for (const Collider* ca : CollidersOf(a)) {
    if (!ca) continue;
    for (const Collider* cb : CollidersOf(b)) {
      if (!cb) continue;
      const int la = ca->gameObject()->layer, lb = cb->gameObject()->layer;
      // Layers outside 0 to 31 have no row or bit in the table, so the range check must come
      // before the index and the shift. Reading one row is enough, as IgnoreLayerCollision writes
      // both.
      if (la >= 0 && la < 32 && lb >= 0 && lb < 32 && ((layerIgnore[la] >> lb) & 1u)) return true;
      if (!ignoredColliders.empty() && ignoredColliders.count(Ordered(ca->GetInstanceID(), cb->GetInstanceID())))
        return true;
    }
  }
  return false;
}

// Mirrors colliders whose object has no rigid body. The shape is borrowed from the collider's
// ColliderBody, so Update has to run before it is read.
void DynamicsWorld::SyncStatics() {
  PhysicsWorld& collision = PhysicsWorld::Get();
  for (Collider* c : collision.colliders()) {
    // A collider whose object has gained a rigid body leaves cb null and is therefore taken out of
    // the world below.
    const bool onBody = c->gameObject() && c->GetComponent<Rigidbody>() != nullptr;
    ColliderBody* cb = nullptr;
    if (!onBody) {
      collision.Update(c);
      cb = c->body_.get();
    }
    auto it = statics_.find(c);
    if (!cb || !cb->inWorld || !cb->shape) {
      // The entry stays in statics_ while the collider is out of use, so it can come back without
      // a new object.
      if (it != statics_.end() && it->second->inWorld) {
        world_->removeCollisionObject(&it->second->object);
        it->second->inWorld = false;
      }
      continue;
    }
    if (it == statics_.end()) {
      auto s = std::make_unique<StaticState>();
      s->object.setUserPointer(c);
      s->object.setUserIndex(kStaticTag);
      it = statics_.emplace(c, std::move(s)).first;
      staticOrder_.push_back(c);
    }
    StaticState& s = *it->second;
    // The object leaves the world before its shape is swapped, which drops the pairs and contacts
    // cached for the old shape. The add further down enters it afresh.
    if (s.shape != cb->shape.get()) {
      if (s.inWorld) world_->removeCollisionObject(&s.object);
      s.inWorld = false;
      s.object.setCollisionShape(cb->shape.get());
      s.shape = cb->shape.get();
    }
    int flags = s.object.getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    // This flag stops contacts from pushing but keeps their points, which SendContacts needs for
    // the trigger messages.
    flags = c->isTrigger ? (flags | btCollisionObject::CF_NO_CONTACT_RESPONSE)
                         : (flags & ~btCollisionObject::CF_NO_CONTACT_RESPONSE);
    s.object.setCollisionFlags(flags);
    s.object.setFriction(FrictionOf(c));
    s.object.setWorldTransform(cb->object.getWorldTransform());
    if (!s.inWorld) {
      // The mask has every group bit set except the static one, so two static objects are never
      // paired.
      world_->addCollisionObject(&s.object, btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
      s.inWorld = true;
    } else {
      world_->updateSingleAabb(&s.object);
    }
  }
}

// Makes a new Bullet body and compound from the current colliders, carrying over the old body's
// velocities and rotation. The result is outside the world and lacks its real mass and flags;
// Ensure supplies these.
void DynamicsWorld::Build(Rigidbody* rb, BodyState& s) {
  const bool wasIn = s.inWorld;
  Leave(rb);
  Transform* t = rb->transform();
  const Vector3 scale = t->lossyScale();
  std::vector<Collider*> parts = PartsOf(rb);
  s.colliders = parts;
  // Ids and keys cover all parts, even those that yield no shape, because Ensure compares them
  // with the full list from PartsOf. Only s.colliders is cut down to the parts with a shape.
  s.colliderIds.clear();
  s.keys.clear();
  for (Collider* c : parts) {
    s.colliderIds.push_back(c->GetInstanceID());
    s.keys.push_back(KeyOf(c, scale));
  }
  // The centre of mass: set, or the middle of the parts' centres.
  Vector3 com;
  if (rb->centerOfMassSet_) {
    com = rb->centerOfMass_;
  } else if (!s.keys.empty()) {
    // Each part counts the same whatever its size, in unscaled local space: centres at x 0 and 2
    // give 1.
    for (const ShapeKey& k : s.keys) com += k.center;
    com = com / static_cast<float>(s.keys.size());
  }
  s.com = com;
  auto compound = std::make_unique<btCompoundShape>();
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<Collider*> used;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    auto shape = PartShape(parts[i], s.keys[i]);
    if (!shape) continue;
    btTransform local;
    local.setIdentity();
    // Bullet takes the compound's origin as the centre of mass, so children are placed relative to
    // it: centre 2, com 1 and scale 3 on an axis put the child at 3.
    local.setOrigin(Bt(Scaled(s.keys[i].center - com, scale)));
    compound->addChildShape(local, shape.get());
    shapes.push_back(std::move(shape));
    used.push_back(parts[i]);
  }
  // From here on colliders[i] belongs to child i of the compound, as ColliderOf expects.
  s.colliders = used;
  // A body without colliders still moves, as a small sphere of no size.
  if (shapes.empty()) {
    auto point = std::make_unique<btSphereShape>(0.001f);
    btTransform local;
    local.setIdentity();
    compound->addChildShape(local, point.get());
    shapes.push_back(std::move(point));
  }
  const Quaternion r = t->rotation();
  btTransform pose(Bt(r), Bt(t->position() + r * Scaled(com, scale)));
  btVector3 velocity(0, 0, 0), angular(0, 0, 0);
  if (s.body) {
    velocity = s.body->getLinearVelocity();
    angular = s.body->getAngularVelocity();
    pose = s.body->getWorldTransform();
    // Keep the object where it is, around the new centre.
    pose.setOrigin(Bt(t->position() + Quat(pose.getRotation()) * Scaled(com, scale)));
  }
  s.motion = std::make_unique<btDefaultMotionState>(pose);
  // A mass of 1 makes the body dynamic for now; Ensure puts in the real mass and inertia.
  btRigidBody::btRigidBodyConstructionInfo info(1.f, s.motion.get(), compound.get());
  auto body = std::make_unique<btRigidBody>(info);
  body->setUserPointer(rb);
  body->setUserIndex(kBodyTag);
  // Without this flag, adding the body to the world would replace the gravity set in Ensure with
  // the world's zero.
  body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
  body->setLinearVelocity(velocity);
  body->setAngularVelocity(angular);
  // Step applies drag itself, so Bullet's own damping stays off.
  body->setDamping(0.f, 0.f);
  // The old body is freed here, before the compound and part shapes it uses are freed by the next
  // two lines.
  s.body = std::move(body);
  s.compound = std::move(compound);
  s.parts = std::move(shapes);
  // No real mass is negative, so the comparison in Ensure fails and the new body gets its mass
  // properties.
  s.massInBullet = -1.f;
  s.kinematicInBullet = false;
  (void)wasIn;
}

// Returns the Bullet body for rb, brought up to date and built if needed, or null when rb is dead
// or has no object. The body returned may be outside the world, so callers check inWorld.
btRigidBody* DynamicsWorld::Ensure(Rigidbody* rb) {
  if (!rb->IsAlive() || !rb->gameObject()) return nullptr;
  if (!rb->state_) rb->state_ = std::make_unique<BodyState>();
  BodyState& s = *rb->state_;
  const Vector3 scale = rb->transform()->lossyScale();
  std::vector<Collider*> parts = PartsOf(rb);
  // The sizes are compared first, so the loop may index colliderIds and keys by part.
  bool rebuild = !s.body || parts.size() != s.colliderIds.size();
  if (!rebuild) {
    for (std::size_t i = 0; i < parts.size() && !rebuild; ++i)
      rebuild = parts[i]->GetInstanceID() != s.colliderIds[i] || !(KeyOf(parts[i], scale) == s.keys[i]);
  }
  // A centre of mass that was set by hand is not part of the keys and needs its own comparison.
  if (!rebuild && rb->centerOfMassSet_ && !(rb->centerOfMass_ == s.com)) rebuild = true;
  if (rebuild) Build(rb, s);
  btRigidBody* body = s.body.get();

  // Settings that may change between steps.
  const bool kinematic = rb->isKinematic();
  // Bullet treats mass zero as immovable, so a dynamic body gets at least 1e-7.
  const float mass = std::max(rb->mass(), 1e-7f);
  if (kinematic != s.kinematicInBullet || mass != s.massInBullet) {
    // Bullet sorts a body into its static or dynamic group when it is added, so the body is taken
    // out for the change and added again below. inWorld stays true throughout.
    if (s.inWorld) world_->removeRigidBody(body);
    if (kinematic) {
      body->setMassProps(0.f, btVector3(0, 0, 0));
      body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
      // Bullet skips the motion state of a sleeping kinematic body, so this one must not fall
      // asleep.
      body->setActivationState(DISABLE_DEACTIVATION);
    } else {
      btVector3 inertia(0, 0, 0);
      s.compound->calculateLocalInertia(mass, inertia);
      body->setMassProps(mass, inertia);
      body->setCollisionFlags(body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
      // Forced, because the plain setter does not leave DISABLE_DEACTIVATION, the state a
      // kinematic body was in.
      body->forceActivationState(ACTIVE_TAG);
    }
    body->updateInertiaTensor();
    s.kinematicInBullet = kinematic;
    s.massInBullet = mass;
    if (s.inWorld) {
      world_->addRigidBody(body);
    }
  }
  // A body without colliders touches nothing.
  const bool allTriggers =
      s.colliders.empty() || std::all_of(s.colliders.begin(), s.colliders.end(),
                                          [](const Collider* c) { return c && c->isTrigger; });
  int flags = body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  flags = allTriggers ? (flags | btCollisionObject::CF_NO_CONTACT_RESPONSE)
                      : (flags & ~btCollisionObject::CF_NO_CONTACT_RESPONSE);
  body->setCollisionFlags(flags);
  body->setFriction(s.colliders.empty() || !s.colliders.front() ? 0.6f : FrictionOf(s.colliders.front()));
  // Bullet takes an acceleration here, so the fall does not depend on mass. Setting it on every
  // call lets changes to gravity or useGravity take effect at the next step.
  body->setGravity(rb->useGravity && !kinematic ? Bt(gravity) : btVector3(0, 0, 0));
  const int c = rb->constraints;
  // A factor of 0 cancels forces and impulses along that world axis: FreezePositionX alone gives
  // (0, 1, 1).
  body->setLinearFactor(btVector3((c & RigidbodyConstraints::FreezePositionX) ? 0.f : 1.f, (c & RigidbodyConstraints::FreezePositionY) ? 0.f : 1.f,
                                  (c & RigidbodyConstraints::FreezePositionZ) ? 0.f : 1.f));
  body->setAngularFactor(btVector3((c & RigidbodyConstraints::FreezeRotationX) ? 0.f : 1.f, (c & RigidbodyConstraints::FreezeRotationY) ? 0.f : 1.f,
                                   (c & RigidbodyConstraints::FreezeRotationZ) ? 0.f : 1.f));

  // An inactive body leaves the world but keeps its state, so it can return without a rebuild.
  const bool usable = BodyUsable(rb);
  if (usable && !s.inWorld) {
    world_->addRigidBody(body);
    s.inWorld = true;
  } else if (!usable && s.inWorld) {
    Leave(rb);
  }
  return body;
}

// Carries the transform's pose into Bullet. For a dynamic body this happens only when the
// transform differs from what WriteBack last recorded, which means other code moved it, or when
// nothing is recorded yet. Otherwise Bullet's own pose stands.
void DynamicsWorld::SyncBody(Rigidbody* rb) {
  btRigidBody* body = Ensure(rb);
  if (!body || !rb->state_->inWorld) return;
  BodyState& s = *rb->state_;
  Transform* t = rb->transform();
  const Vector3 p = t->position();
  const Quaternion r = t->rotation();
  const bool moved = !s.written || !(p == s.writtenPosition) || !(r == s.writtenRotation);
  if (rb->isKinematic() || moved) {
    // Bullet's origin is the centre of mass, not the object's position: at x 5, with com 1 and
    // scale 2 and no rotation, it is 7. WriteBack subtracts the same offset.
    const btTransform pose(Bt(r), Bt(p + r * Scaled(s.com, t->lossyScale())));
    if (rb->isKinematic()) {
      // Bullet reads a kinematic body's pose from the motion state during the step and derives its
      // velocity from the change, so it can push what it meets.
      s.motion->setWorldTransform(pose);
    } else {
      body->setWorldTransform(pose);
      // The interpolation pose and motion state are set as well, so no copy of the old pose
      // remains.
      body->setInterpolationWorldTransform(pose);
      s.motion->setWorldTransform(pose);
      body->activate(true);
    }
    world_->updateSingleAabb(body);
  }
}

// Turns spring joints into impulses given before Bullet steps, so the solver sees their effect as
// velocity. It runs after SyncBody because it reads Bullet's poses, and it refills jointPairs_,
// which Ignored consults during the same step.
void DynamicsWorld::ApplyJoints(float dt) {
  jointPairs_.clear();
  for (Rigidbody* rb : bodies_) {
    if (!rb->state_ || !rb->state_->inWorld) continue;
    for (SpringJoint* j : rb->gameObject()->GetComponents<SpringJoint>()) {
      Rigidbody* other = j->connectedBody.get();
      btRigidBody* ob = nullptr;
      if (other) {
        ob = Ensure(other);
        if (!ob || !other->state_->inWorld) continue;
        if (!j->enableCollision) jointPairs_.insert(Ordered(rb->GetInstanceID(), other->GetInstanceID()));
      }
      Transform* t = rb->transform();
      const Vector3 a = t->TransformPoint(j->anchor);
      // On first use the connected anchor is put where the own anchor is now, in the other body's
      // space or, without one, in world space. The spring thus starts at length zero.
      if (j->autoConfigureConnectedAnchor && !j->configured) {
        j->connectedAnchor = other ? other->transform()->InverseTransformPoint(a) : a;
        j->configured = true;
      }
      const Vector3 b = other ? other->transform()->TransformPoint(j->connectedAnchor) : j->connectedAnchor;
      const Vector3 d = b - a;
      const float length = d.magnitude();
      // Stays zero between the two limits. With limits 1 and 3, length 5 gives 2, length 0.5 gives
      // -0.5 and length 2 gives no force.
      float stretch = 0.f;
      if (length > j->maxDistance) stretch = length - j->maxDistance;
      else if (length < j->minDistance) stretch = length - j->minDistance;
      btRigidBody* body = rb->state_->body.get();
      // Bullet does not see these springs: a body held by one must not fall asleep in a pose it pulls out of.
      if (!rb->isKinematic()) body->forceActivationState(DISABLE_DEACTIVATION);
      if (ob && !other->isKinematic()) ob->forceActivationState(DISABLE_DEACTIVATION);
      auto pointVelocity = [](btRigidBody* bb, const Vector3& at) {
        return Vec(bb->getVelocityInLocalPoint(Bt(at) - bb->getCenterOfMassPosition()));
      };
      j->currentForce = Vector3::zero;
      // Anchors that coincide have no direction to pull along. Written as a negation, the test
      // also drops a NaN length.
      if (stretch == 0.f || !(length > 1e-6f)) continue;
      const Vector3 dir = d / length;
      // The mass the spring's line feels, turning included: an anchor far from
      // a light body's centre gives way mostly by turning it.
      const float invA = body->computeImpulseDenominator(Bt(a), Bt(dir));
      // Without a connected body the far end is fixed in the world and adds no inverse mass.
      const float invB = ob ? ob->computeImpulseDenominator(Bt(b), Bt(dir)) : 0.f;
      // When neither end can move, the sum is zero and the division below must not happen.
      if (!(invA + invB > 0.f)) continue;
      const float mu = 1.f / (invA + invB);
      // The rate the length changes at; the spring and damper act on it
      // implicitly (solved for the end of the step), so stiff springs and
      // many springs on one body stay stable at the fixed step.
      const float u = Vector3::Dot((ob ? pointVelocity(ob, b) : Vector3::zero) - pointVelocity(body, a), dir);
      const float k = j->spring, c = j->damper;
      // With mu 1, dt 0.02, spring 100, no damper, stretch 1 and u 0, this is -2 / 1.04, about
      // -1.92. The impulse is then 1.92 towards the connected anchor and currentForce about 96.
      const float after = (u - dt * k * stretch / mu) / (1.f + dt * c / mu + dt * dt * k / mu);
      // Impulse on the own body along dir (towards the connected anchor while stretched).
      const float impulse = mu * (after - u) * -1.f;
      if (!std::isfinite(impulse)) continue;
      j->currentForce = dir * (impulse / dt);
      body->activate(true);
      // applyImpulse wants the point relative to the centre of mass. The other body gets the
      // opposite impulse at its own anchor.
      body->applyImpulse(Bt(dir * impulse), Bt(a) - body->getCenterOfMassPosition());
      if (ob) {
        ob->activate(true);
        ob->applyImpulse(Bt(dir * -impulse), Bt(b) - ob->getCenterOfMassPosition());
      }
    }
  }
}

// Copies the poses of dynamic bodies to their transforms; kinematic ones are led by their
// transform and keep it. The recorded values are what SyncBody compares with in the next step.
void DynamicsWorld::WriteBack() {
  for (Rigidbody* rb : bodies_) {
    if (!rb->state_ || !rb->state_->inWorld) continue;
    BodyState& s = *rb->state_;
    Transform* t = rb->transform();
    if (!rb->isKinematic()) {
      const btTransform& pose = s.body->getWorldTransform();
      const Quaternion r = Quat(pose.getRotation());
      const Vector3 p = Vec(pose.getOrigin()) - r * Scaled(s.com, t->lossyScale());
      // A position with NaN or infinity does not reach the transform, which then keeps its last
      // pose.
      if (Finite(p)) {
        t->set_position(p);
        t->set_rotation(r);
      }
    }
    s.written = true;
    // Read back from the transform instead of taken from p and r, so SyncBody compares two values
    // that came from the same getters.
    s.writtenPosition = t->position();
    s.writtenRotation = t->rotation();
  }
}

// A dt of zero, below zero or NaN does nothing. Contacts keep the step running even after the last
// body is gone, because their Exit messages are still due.
void DynamicsWorld::Step(float dt) {
  if (!(dt > 0.f)) return;
  if (bodies_.empty() && contacts_.empty()) return;  // nothing moves and nothing touched
  SyncStatics();
  // A copy, so a body registered during these loops cannot invalidate them.
  const std::vector<Rigidbody*> bodies = bodies_;
  for (Rigidbody* rb : bodies) SyncBody(rb);
  ApplyJoints(dt);
  for (Rigidbody* rb : bodies) {
    if (!rb->state_ || !rb->state_->inWorld || rb->isKinematic()) continue;
    btRigidBody* body = rb->state_->body.get();
    // Drag 2 at dt 0.02 keeps 0.96 of the velocity. Drag 60 would give -0.2, so the clamp stops
    // the body instead of reversing it.
    const float keep = std::clamp(1.f - rb->drag * dt, 0.f, 1.f);
    const float keepAngular = std::clamp(1.f - rb->angularDrag * dt, 0.f, 1.f);
    if (keep != 1.f) body->setLinearVelocity(body->getLinearVelocity() * keep);
    if (keepAngular != 1.f) body->setAngularVelocity(body->getAngularVelocity() * keepAngular);
  }
  // Taken after springs and drag but before the solver, so collision messages report the speed of
  // impact and not the speed after the bounce.
  for (Rigidbody* rb : bodies)
    if (rb->state_ && rb->state_->body) rb->state_->velocityBefore = Vec(rb->state_->body->getLinearVelocity());
  // Zero substeps makes Bullet take a single step of exactly dt, with no time left over for the
  // next call.
  world_->stepSimulation(dt, 0, dt);
  WriteBack();
  SendContacts();
}

// Gathers the touching pairs, compares them with the previous step's and sends the messages. The
// manifolds are read to the end before the first message goes out, because a handler may destroy
// objects and change them.
void DynamicsWorld::SendContacts() {
  std::map<std::pair<InstanceId, InstanceId>, std::shared_ptr<Contact>> now;
  const int count = dispatcher_->getNumManifolds();
  for (int m = 0; m < count; ++m) {
    btPersistentManifold* manifold = dispatcher_->getManifoldByIndexInternal(m);
    const btCollisionObject* o0 = manifold->getBody0();
    const btCollisionObject* o1 = manifold->getBody1();
    for (int p = 0; p < manifold->getNumContacts(); ++p) {
      const btManifoldPoint& pt = manifold->getContactPoint(p);
      if (pt.getDistance() > kTouching) continue;
      Collider* c0 = ColliderOf(o0, pt.m_index0);
      Collider* c1 = ColliderOf(o1, pt.m_index1);
      if (!c0 || !c1 || c0 == c1 || !c0->IsAlive() || !c1->IsAlive()) continue;
      auto key = Ordered(c0->GetInstanceID(), c1->GetInstanceID());
      // Points of one collider pair gather in one contact, even when they come from several
      // manifolds.
      auto& contact = now[key];
      if (!contact) {
        contact = std::make_shared<Contact>();
        // Bullet may list the two bodies in either order; sorting by id keeps a and b the same
        // from step to step.
        const bool swap = c0->GetInstanceID() != key.first;
        contact->a = swap ? c1 : c0;
        contact->b = swap ? c0 : c1;
        contact->trigger = c0->isTrigger || c1->isTrigger;
        const btCollisionObject* oa = swap ? o1 : o0;
        const btCollisionObject* ob = swap ? o0 : o1;
        auto velocity = [](const btCollisionObject* o) {
          if (o->getUserIndex() != kBodyTag) return Vector3::zero;
          auto* rb = static_cast<const Rigidbody*>(o->getUserPointer());
          return rb->state_ ? rb->state_->velocityBefore : Vector3::zero;
        };
        contact->relativeVelocity = velocity(ob) - velocity(oa);
      }
      // Bullet's normal points from body 1 towards body 0.
      const Vector3 normal = Vec(pt.m_normalWorldOnB);
      // When a is Bullet's body 1, the normal is turned round so that it still points from b
      // towards a. The point is taken on a's own surface.
      const bool aIsBody0 = contact->a.get() == c0;
      contact->points.push_back({Vec(aIsBody0 ? pt.getPositionWorldOnA() : pt.getPositionWorldOnB()),
                                 aIsBody0 ? normal : normal * -1.f});
    }
  }
  struct Message {
    Ref<Collider> to, other;
    std::string name;
    bool trigger;
    Vector3 relativeVelocity;
    std::vector<ContactPoint> points;
  };
  std::vector<Message> messages;
  auto queue = [&](const Contact& c, const char* phase) {
    const std::string base = c.trigger ? "OnTrigger" : "OnCollision";
    std::vector<ContactPoint> flipped = c.points;
    for (auto& p : flipped) p.normal = p.normal * -1.f;
    messages.push_back({c.a, c.b, base + phase, c.trigger, c.relativeVelocity, c.points});
    // The second receiver sees the pair from its side: colliders swapped, velocity and normals
    // negated.
    messages.push_back({c.b, c.a, base + phase, c.trigger, c.relativeVelocity * -1.f, flipped});
  };
  for (auto& [key, contact] : now) queue(*contact, contacts_.count(key) ? "Stay" : "Enter");
  // Exit uses the stored contact, so its points and velocity are those of the last step in which
  // the pair touched.
  for (auto& [key, contact] : contacts_)
    if (!now.count(key)) queue(*contact, "Exit");
  // Stored before any message goes out, so that a Reset made by a handler is not undone
  // afterwards.
  contacts_ = std::move(now);
  for (Message& m : messages) {
    Collider* to = m.to.get();
    Collider* other = m.other.get();
    // Checked for each message, because an earlier handler may have destroyed either side; the
    // message is then dropped.
    if (!to || !other || !to->gameObject() || !other->gameObject()) continue;
    GameObject* go = to->gameObject();
    if (m.trigger) {
      // Handlers must unpack the exact type: a Collider* for triggers, a Collision by value
      // otherwise.
      go->SendMessage(m.name, std::any(other));
    } else {
      Collision collision;
      collision.gameObject = other->gameObject();
      collision.collider = other;
      collision.relativeVelocity = m.relativeVelocity;
      collision.contacts = std::move(m.points);
      go->SendMessage(m.name, std::any(collision));
    }
  }
}

// Takes objects out of Bullet before their states are freed and the world is replaced. Registered
// bodies stay in bodies_ and are built anew by Ensure. Clearing contacts_ means that no Exit is
// sent for pairs still touching.
void DynamicsWorld::Reset() {
  for (Rigidbody* rb : bodies_) {
    Leave(rb);
    rb->state_.reset();
  }
  for (auto& [c, s] : statics_)
    if (s->inWorld) world_->removeCollisionObject(&s->object);
  statics_.clear();
  staticOrder_.clear();
  contacts_.clear();
  jointPairs_.clear();
  ignoredColliders.clear();
  std::fill(std::begin(layerIgnore), std::end(layerIgnore), 0u);
  gravity = Vector3(0.f, -9.81f, 0.f);
  CreateWorld();
}

}  // namespace engine::detail
