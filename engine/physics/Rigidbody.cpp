/*
 * Forwards a component's calls to its Bullet body, which Body fetches from the dynamics world on
 * each call. When there is no body, getters return zero or false and the body setters and forces
 * do nothing. Mass, the kinematic flag and a custom centre of mass are only stored here, while
 * position and rotation go straight to the transform. Calls that should move a body also wake it,
 * since Bullet does not advance sleeping ones.
 */
#include "engine/physics/Rigidbody.h"

#include <cmath>

#include "engine/core/Transform.h"
#include "engine/physics/DynamicsWorld.h"

namespace engine {
namespace {

using detail::DynamicsWorld;

btVector3 Bt(const Vector3& v) { return {v.x, v.y, v.z}; }
Vector3 Vec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

// Const getters come through here too, hence the cast. The result can be null, so callers must
// test it.
btRigidBody* Body(const Rigidbody* rb) { return DynamicsWorld::Get().Ensure(const_cast<Rigidbody*>(rb)); }

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

Rigidbody::Rigidbody() { DynamicsWorld::Get().Register(this); }

Rigidbody::~Rigidbody() { DynamicsWorld::Get().Unregister(this); }

void Rigidbody::set_mass(float mass) {
  // The negated test also catches NaN. Zero must not get through, because Bullet treats a body of
  // mass 0 as static. Infinity ends up at the tiny mass too.
  if (!(mass > 0.f) || !std::isfinite(mass)) mass = 1e-7f;
  mass_ = mass;
}

void Rigidbody::set_isKinematic(bool kinematic) { isKinematic_ = kinematic; }

Vector3 Rigidbody::centerOfMass() const {
  if (centerOfMassSet_) return centerOfMass_;
  // state_ is read only after Body has returned a body.
  return Body(this) ? state_->com : Vector3::zero;
}

void Rigidbody::set_centerOfMass(const Vector3& local) {
  centerOfMass_ = local;
  centerOfMassSet_ = true;
}

// The stored value remains but is ignored while the flag is off.
void Rigidbody::ResetCenterOfMass() { centerOfMassSet_ = false; }

Vector3 Rigidbody::worldCenterOfMass() const {
  const Vector3 s = transform()->lossyScale();
  const Vector3 c = centerOfMass();
  // Scale, then rotate, then move: centre (0,1,0), scale (1,2,1), no rotation and position (3,0,0)
  // give (3,2,0).
  return transform()->position() + transform()->rotation() * Vector3(c.x * s.x, c.y * s.y, c.z * s.z);
}

Vector3 Rigidbody::velocity() const {
  btRigidBody* b = Body(this);
  return b ? Vec(b->getLinearVelocity()) : Vector3::zero;
}

void Rigidbody::set_velocity(const Vector3& v) {
  // One NaN given to Bullet would spread into the pose at the next step, so non-finite values are
  // dropped.
  if (btRigidBody* b = Body(this); b && Finite(v)) {
    b->setLinearVelocity(Bt(v));
    b->activate(true);
  }
}

Vector3 Rigidbody::angularVelocity() const {
  btRigidBody* b = Body(this);
  return b ? Vec(b->getAngularVelocity()) : Vector3::zero;
}

void Rigidbody::set_angularVelocity(const Vector3& w) {
  if (btRigidBody* b = Body(this); b && Finite(w)) {
    b->setAngularVelocity(Bt(w));
    b->activate(true);
  }
}

Vector3 Rigidbody::position() const { return transform()->position(); }
Quaternion Rigidbody::rotation() const { return transform()->rotation(); }
// Takes effect on the transform at once, with no sweep towards the target.
void Rigidbody::MovePosition(const Vector3& p) { transform()->set_position(p); }
void Rigidbody::MoveRotation(const Quaternion& r) { transform()->set_rotation(r); }

void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
  btRigidBody* b = Body(this);
  if (!b || isKinematic_ || !Finite(force)) return;
  b->activate(true);
  // Forces gather until the step, impulses change the velocity immediately. The mass-independent
  // modes multiply by the mass that Bullet divides out: acceleration 2 at mass 4 becomes force 8.
  switch (mode) {
    case ForceMode::Force: b->applyCentralForce(Bt(force)); break;
    case ForceMode::Acceleration: b->applyCentralForce(Bt(force * mass_)); break;
    case ForceMode::Impulse: b->applyCentralImpulse(Bt(force)); break;
    case ForceMode::VelocityChange: b->applyCentralImpulse(Bt(force * mass_)); break;
  }
}

void Rigidbody::AddRelativeForce(const Vector3& force, ForceMode mode) {
  AddForce(transform()->TransformDirection(force), mode);
}

void Rigidbody::AddForceAtPosition(const Vector3& force, const Vector3& position, ForceMode mode) {
  btRigidBody* b = Body(this);
  if (!b || isKinematic_ || !Finite(force) || !Finite(position)) return;
  b->activate(true);
  // Bullet wants the arm from the centre of mass in world axes, not a world point. Scaling by mass
  // below frees only the linear part from mass; the spin still depends on inertia.
  const btVector3 rel = Bt(position) - b->getCenterOfMassPosition();
  switch (mode) {
    case ForceMode::Force: b->applyForce(Bt(force), rel); break;
    case ForceMode::Acceleration: b->applyForce(Bt(force * mass_), rel); break;
    case ForceMode::Impulse: b->applyImpulse(Bt(force), rel); break;
    case ForceMode::VelocityChange: b->applyImpulse(Bt(force * mass_), rel); break;
  }
}

void Rigidbody::AddTorque(const Vector3& torque, ForceMode mode) {
  btRigidBody* b = Body(this);
  if (!b || isKinematic_ || !Finite(torque)) return;
  b->activate(true);
  switch (mode) {
    case ForceMode::Force: b->applyTorque(Bt(torque)); break;
    case ForceMode::Impulse: b->applyTorqueImpulse(Bt(torque)); break;
    // Changes of angular velocity whatever the inertia.
    case ForceMode::Acceleration: b->applyTorque(b->getInvInertiaTensorWorld().inverse() * Bt(torque)); break;
    // The angular factor works per axis, so an axis with factor 0 keeps its angular velocity.
    case ForceMode::VelocityChange: b->setAngularVelocity(b->getAngularVelocity() + Bt(torque) * b->getAngularFactor()); break;
  }
}

void Rigidbody::AddRelativeTorque(const Vector3& torque, ForceMode mode) {
  AddTorque(transform()->TransformDirection(torque), mode);
}

bool Rigidbody::IsSleeping() const {
  btRigidBody* b = Body(this);
  // Without a body the answer is false, not asleep.
  return b && !b->isActive();
}

void Rigidbody::WakeUp() {
  if (btRigidBody* b = Body(this)) b->activate(true);
}

void Rigidbody::Sleep() {
  if (btRigidBody* b = Body(this); b && !isKinematic_) {
    // Velocities are cleared first so that the body does not resume its old motion when woken.
    b->setLinearVelocity(btVector3(0, 0, 0));
    b->setAngularVelocity(btVector3(0, 0, 0));
    b->setActivationState(ISLAND_SLEEPING);
  }
}

}  // namespace engine
