#pragma once
// Rigid bodies: objects that the physics step moves. A body takes the
// colliders of its own object as its shape (mesh colliders as their convex
// hull), lives in the dynamics world while its object is active, and is
// stepped once per fixed step, after FixedUpdate; the step writes the new
// position and rotation into the object's transform. Moving the transform
// from outside teleports the body there. Kinematic bodies follow their
// transform and push the others without being pushed.
//
// Drag works as a game developer expects: every step the velocity loses
// drag x step time of itself (never reversing), angular drag likewise.
#include <cstdint>
#include <memory>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/math/Math.h"

namespace engine {

enum class ForceMode { Force = 0, Impulse = 1, VelocityChange = 2, Acceleration = 5 };

// Freezes of position and rotation axes, as bit flags.
struct RigidbodyConstraints {
  static constexpr int None = 0;
  static constexpr int FreezePositionX = 2;
  static constexpr int FreezePositionY = 4;
  static constexpr int FreezePositionZ = 8;
  static constexpr int FreezeRotationX = 16;
  static constexpr int FreezeRotationY = 32;
  static constexpr int FreezeRotationZ = 64;
  static constexpr int FreezePosition = 14;
  static constexpr int FreezeRotation = 112;
  static constexpr int FreezeAll = 126;
};

namespace detail {
struct BodyState;  // the Bullet side, see DynamicsWorld.h
}

class Rigidbody : public Component {
 public:
  Rigidbody();
  ~Rigidbody() override;

  float mass() const { return mass_; }
  void set_mass(float mass);
  float drag = 0.f;
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic() const { return isKinematic_; }
  void set_isKinematic(bool kinematic);
  int constraints = RigidbodyConstraints::None;

  // Local-space centre of mass: the middle of the colliders unless set.
  Vector3 centerOfMass() const;
  void set_centerOfMass(const Vector3& local);
  void ResetCenterOfMass();
  Vector3 worldCenterOfMass() const;

  Vector3 velocity() const;
  void set_velocity(const Vector3& v);
  Vector3 angularVelocity() const;  // radians per second
  void set_angularVelocity(const Vector3& w);

  // The body's pose (the object's transform between steps).
  Vector3 position() const;
  Quaternion rotation() const;
  void MovePosition(const Vector3& position);
  void MoveRotation(const Quaternion& rotation);

  void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
  void AddRelativeForce(const Vector3& force, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(const Vector3& force, const Vector3& position, ForceMode mode = ForceMode::Force);
  void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
  void AddRelativeTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);

  bool IsSleeping() const;
  void WakeUp();
  void Sleep();

  static void Describe(Fields<Rigidbody>& f) {
    f.Field("mass", &Rigidbody::mass_)
        .Field("drag", &Rigidbody::drag)
        .Field("angularDrag", &Rigidbody::angularDrag)
        .Field("useGravity", &Rigidbody::useGravity)
        .Field("isKinematic", &Rigidbody::isKinematic_)
        .Field("constraints", &Rigidbody::constraints);
  }

 public:  // engine internal: the dynamics world
  std::unique_ptr<detail::BodyState> state_;
  bool centerOfMassSet_ = false;
  Vector3 centerOfMass_;

 private:
  float mass_ = 1.f;
  bool isKinematic_ = false;
};

}  // namespace engine
