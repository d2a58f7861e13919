/*
 * Keeps a transform's local rotation within a limit measured from a stored default rotation. Apply
 * expresses the current rotation relative to that default, passes it through LimitRotation and
 * writes it back only if it changed. The angle, polygon and spline limits treat a rotation as a
 * swing, which is where the main axis points, and a twist around that axis, and clamp the swing
 * before the twist. The hinge drops the swing altogether.
 */
#include "engine/ik/RotationLimit.h"

#include <cmath>
#include <limits>

#include "engine/assets/ComponentFactory.h"
#include "engine/core/Transform.h"

namespace engine {

namespace {

// Near-identical rotations are left alone, so a pose inside the limit keeps its bits.
constexpr float kChangedDegrees = 1e-3f;

// A point of the tangent plane at the axis (gnomonic projection): straight
// lines there are great circles on the sphere of directions.
Vector2 Project(Vector3 d, Vector3 axis, Vector3 u, Vector3 v) {
  // Dividing by this gives the tangent of the angle from the axis: a direction 45 degrees off
  // towards u lands on (1, 0). At zero it would divide by zero, and below zero it would flip the
  // point to the opposite side.
  const float along = Vector3::Dot(d, axis);
  const Vector2 flat(Vector3::Dot(d, u), Vector3::Dot(d, v));
  // Directions at or behind 90 degrees lie infinitely far out: put them far
  // along their own side.
  if (along <= 1e-4f) {
    const float m = flat.magnitude();
    return m > 1e-6f ? flat * (1e4f / m) : Vector2(1e4f, 0.f);
  }
  return flat / along;
}

// Even-odd test: each edge crossed by a ray from p towards larger x flips the answer. The first
// comparison also rules out horizontal edges, so the division never has a zero divisor.
bool InsidePolygon(Vector2 p, const std::vector<Vector2>& poly) {
  bool inside = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const Vector2 a = poly[i], b = poly[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

// Needs at least one point. Distance is measured in the projection plane, and the first edge joins
// the last point to the first.
Vector2 ClosestOnPolygon(Vector2 p, const std::vector<Vector2>& poly) {
  Vector2 best = poly[0];
  float bestDistance = std::numeric_limits<float>::infinity();
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const Vector2 a = poly[j], ab = poly[i] - a;
    const float len2 = Vector2::Dot(ab, ab);
    // Clamping keeps the point on the edge; two equal neighbouring points have no length and use
    // the point itself.
    const float t = len2 > 0.f ? Mathf::Clamp01(Vector2::Dot(p - a, ab) / len2) : 0.f;
    const Vector2 c = a + ab * t;
    const float d = (p - c).sqrMagnitude();
    if (d < bestDistance) {
      bestDistance = d;
      best = c;
    }
  }
  return best;
}

}  // namespace

void RotationLimit::Awake() {
  // A default set before Awake is kept.
  if (!defaultSet_) SetDefaultLocalRotation();
}

void RotationLimit::SetDefaultLocalRotation() {
  defaultLocalRotation_ = transform()->localRotation();
  defaultSet_ = true;
}

// Returns true only when the transform was changed. If no default exists yet, the current pose
// becomes the default.
bool RotationLimit::Apply() {
  if (!defaultSet_) SetDefaultLocalRotation();
  const Quaternion local = transform()->localRotation();
  const Quaternion relative = Quaternion::Inverse(defaultLocalRotation_) * local;
  const Quaternion limited = LimitRotation(relative);
  if (Quaternion::Angle(relative, limited) < kChangedDegrees) return false;
  // Undoes the split above: the default times the relative rotation is the local rotation again.
  transform()->set_localRotation((defaultLocalRotation_ * limited).normalized());
  return true;
}

Vector3 RotationLimit::MainAxis() const {
  const Vector3 a = axis.normalized();
  // A normalized vector has length 1, or 0 for a zero axis, so 0.5 tells them apart and a zero
  // axis becomes forward.
  return a.sqrMagnitude() > 0.5f ? a : Vector3::forward;
}

Vector3 RotationLimit::SecondaryAxis() const {
  const Vector3 a = MainAxis();
  Vector3 s = Vector3::Cross(a, Vector3::up);
  // An axis along up has no usable cross product with up, so right stands in.
  if (s.sqrMagnitude() < 1e-6f) s = Vector3::Cross(a, Vector3::right);
  return s.normalized();
}

// Turns the axis back along its shortest arc and keeps the twist, since the correction is applied
// on top of the full rotation. A swing of 70 degrees with a maximum of 45 is turned back by 25. A
// negative maximum counts as 0.
Quaternion RotationLimit::LimitSwing(Quaternion rotation, Vector3 axis, float maxDegrees) {
  const Vector3 swung = rotation * axis;
  const Quaternion swing = Quaternion::FromToRotation(axis, swung);
  const Quaternion limited = Quaternion::RotateTowards(Quaternion::identity, swing, Mathf::Max(maxDegrees, 0.f));
  return Quaternion::FromToRotation(swung, limited * axis) * rotation;
}

float RotationLimit::TwistAngle(Quaternion rotation, Vector3 axis, Vector3 secondary) {
  // The secondary axis as the rotation carries it, against where the swing alone would put it.
  const Vector3 normal = rotation * axis;
  const Vector3 twisted = Vector3::ProjectOnPlane(rotation * secondary, normal);
  const Vector3 swungOnly = Quaternion::FromToRotation(axis, normal) * secondary;
  if (twisted.sqrMagnitude() < 1e-12f) return 0.f;
  return Vector3::SignedAngle(swungOnly, twisted, normal);
}

Quaternion RotationLimit::LimitTwist(Quaternion rotation, Vector3 axis, Vector3 secondary, float maxDegrees) {
  if (maxDegrees >= 180.f) return rotation;
  const float twist = TwistAngle(rotation, axis, secondary);
  const float limit = Mathf::Max(maxDegrees, 0.f);
  const float clamped = Mathf::Clamp(twist, -limit, limit);
  if (clamped == twist) return rotation;
  // Turning about the already swung axis leaves its direction alone, so an earlier swing limit
  // still holds. A twist of 50 with a maximum of 30 is turned by -20.
  return Quaternion::AngleAxis(clamped - twist, rotation * axis) * rotation;
}

Quaternion RotationLimitAngle::LimitRotation(Quaternion rotation) const {
  const Vector3 a = MainAxis();
  return LimitTwist(LimitSwing(rotation, a, limit), a, SecondaryAxis(), twistLimit);
}

Quaternion RotationLimitHinge::LimitRotation(Quaternion rotation) const {
  const Vector3 a = MainAxis();
  // Only the turn around the axis is kept.
  const Quaternion aroundAxis = Quaternion::FromToRotation(rotation * a, a) * rotation;
  if (!useLimits) return aroundAxis;
  const Vector3 s = SecondaryAxis();
  const float angle = Vector3::SignedAngle(s, aroundAxis * s, a);
  // Sorting the two bounds lets them be given in either order. With bounds -30 and 60, an angle of
  // 100 becomes 60.
  return Quaternion::AngleAxis(Mathf::Clamp(angle, Mathf::Min(min, max), Mathf::Max(min, max)), a);
}

Quaternion RotationLimitPolygonal::LimitRotation(Quaternion rotation) const {
  const Vector3 a = MainAxis(), u = SecondaryAxis(), v = Vector3::Cross(a, u);
  Quaternion r = rotation;
  // Fewer than three points enclose nothing, so the swing stays free and only the twist is
  // limited.
  if (points.size() >= 3) {
    std::vector<Vector2> poly;
    poly.reserve(points.size());
    for (const Vector3& p : points) poly.push_back(Project(p.normalized(), a, u, v));
    const Vector3 swung = r * a;
    const Vector2 at = Project(swung, a, u, v);
    if (!InsidePolygon(at, poly)) {
      const Vector2 edge = ClosestOnPolygon(at, poly);
      // Reverses the projection: the edge point (1, 0) becomes a direction 45 degrees from the
      // axis towards u.
      const Vector3 onEdge = (a + u * edge.x + v * edge.y).normalized();
      r = Quaternion::FromToRotation(swung, onEdge) * r;
    }
  }
  return LimitTwist(r, a, u, twistLimit);
}

// The largest swing allowed on the side the direction leans to. The spline is read by the angle
// around the axis, from u towards v, in 0 to 360 degrees: -90 is looked up as 270.
float RotationLimitSpline::LimitTowards(Vector3 direction) const {
  const Vector3 a = MainAxis(), u = SecondaryAxis(), v = Vector3::Cross(a, u);
  float degrees = std::atan2(Vector3::Dot(direction, v), Vector3::Dot(direction, u)) * Mathf::Rad2Deg;
  if (degrees < 0.f) degrees += 360.f;
  return Mathf::Clamp(spline.Evaluate(degrees), 0.f, 180.f);
}

Quaternion RotationLimitSpline::LimitRotation(Quaternion rotation) const {
  const Vector3 a = MainAxis();
  Quaternion r = rotation;
  // An empty spline sets no swing limit.
  if (spline.length() > 0) r = LimitSwing(r, a, LimitTowards(r * a));
  return LimitTwist(r, a, SecondaryAxis(), twistLimit);
}

// The names are plain strings, so renaming a class does not change the name it is registered
// under.
void RegisterRotationLimitTypes() {
  ComponentFactory::Register<RotationLimitAngle>("RotationLimitAngle");
  ComponentFactory::Register<RotationLimitHinge>("RotationLimitHinge");
  ComponentFactory::Register<RotationLimitPolygonal>("RotationLimitPolygonal");
  ComponentFactory::Register<RotationLimitSpline>("RotationLimitSpline");
}

}  // namespace engine
