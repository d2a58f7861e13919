#pragma once
// Joint rotation limits for bones bent by inverse kinematics. A limit sits on
// the bone's object and keeps the bone's local rotation, taken relative to a
// default local rotation (the pose it had when the limit woke, or when told
// to take the current one), inside a region: a cone (angle), one axis
// (hinge), a polygonal cone, or a cone whose width follows a curve around
// the axis (spline). The cones also limit the twist around the axis.
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/Math.h"

namespace engine {

class RotationLimit : public Component {
 public:
  // The bone's main axis in its default local space (the twist axis of the
  // cones, the axis of a hinge). A zero axis counts as forward.
  Vector3 axis = Vector3::forward;

  // Turns the bone's local rotation back inside the limit; true when it had to.
  bool Apply();
  // The current local rotation becomes the default the limit is measured from.
  void SetDefaultLocalRotation();
  Quaternion defaultLocalRotation() const { return defaultLocalRotation_; }
  // The limit of a rotation relative to the default.
  virtual Quaternion LimitRotation(Quaternion rotation) const = 0;

  void Awake() override;

  // The unit main axis, and a unit axis at right angles to it (for twist).
  Vector3 MainAxis() const;
  Vector3 SecondaryAxis() const;

  // Helpers the limits share, on rotations relative to the default.
  // The swing that puts axis onto rotation * axis held within maxDegrees.
  static Quaternion LimitSwing(Quaternion rotation, Vector3 axis, float maxDegrees);
  // The twist around the swung axis held within [-maxDegrees, maxDegrees].
  static Quaternion LimitTwist(Quaternion rotation, Vector3 axis, Vector3 secondary, float maxDegrees);
  // The signed twist angle of rotation around axis, in (-180, 180].
  static float TwistAngle(Quaternion rotation, Vector3 axis, Vector3 secondary);

 private:
  Quaternion defaultLocalRotation_;
  bool defaultSet_ = false;
};

// A cone of half-angle `limit` around the axis and a twist of at most `twistLimit`.
class RotationLimitAngle : public RotationLimit {
 public:
  float limit = 45.f;
  float twistLimit = 180.f;
  Quaternion LimitRotation(Quaternion rotation) const override;
  static void Describe(Fields<RotationLimitAngle>& f) {
    f.Field("axis", &RotationLimitAngle::axis)
        .Field("limit", &RotationLimitAngle::limit)
        .Field("twistLimit", &RotationLimitAngle::twistLimit);
  }
};

// Turns only around the axis, between min and max degrees when useLimits.
class RotationLimitHinge : public RotationLimit {
 public:
  bool useLimits = true;
  float min = -45.f;
  float max = 90.f;
  Quaternion LimitRotation(Quaternion rotation) const override;
  static void Describe(Fields<RotationLimitHinge>& f) {
    f.Field("axis", &RotationLimitHinge::axis)
        .Field("useLimits", &RotationLimitHinge::useLimits)
        .Field("min", &RotationLimitHinge::min)
        .Field("max", &RotationLimitHinge::max);
  }
};

// The axis stays inside the cone through the listed directions (default
// local space, in order around the axis, each less than 90 degrees off it).
// Fewer than three points leave the swing free.
class RotationLimitPolygonal : public RotationLimit {
 public:
  std::vector<Vector3> points;
  float twistLimit = 180.f;
  Quaternion LimitRotation(Quaternion rotation) const override;
  static void Describe(Fields<RotationLimitPolygonal>& f) {
    f.Field("axis", &RotationLimitPolygonal::axis)
        .Field("points", &RotationLimitPolygonal::points)
        .Field("twistLimit", &RotationLimitPolygonal::twistLimit);
  }
};

// A cone whose half-angle at each direction around the axis is spline's
// value (degrees) at that direction's angle (0..360 from the secondary axis,
// counter-clockwise seen down the axis). An empty spline leaves the swing free.
class RotationLimitSpline : public RotationLimit {
 public:
  AnimationCurve spline;
  float twistLimit = 180.f;
  Quaternion LimitRotation(Quaternion rotation) const override;
  // The half-angle of the cone towards a direction.
  float LimitTowards(Vector3 direction) const;
  static void Describe(Fields<RotationLimitSpline>& f) {
    f.Field("axis", &RotationLimitSpline::axis)
        .Field("spline", &RotationLimitSpline::spline)
        .Field("twistLimit", &RotationLimitSpline::twistLimit);
  }
};

void RegisterRotationLimitTypes();

}  // namespace engine
