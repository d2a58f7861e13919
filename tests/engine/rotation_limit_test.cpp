// Joint rotation limits on real bones: cones, hinges, polygons and splines
// keep a bone's local rotation inside their region, measured from the
// default pose, and leave a rotation already inside alone.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ik/RotationLimit.h"
#include "engine/testing/WorldTest.h"

namespace {

using engine::GameObject;
using engine::Quaternion;
using engine::Vector3;

// True only if no component is NaN or infinite, which is what a failed normalisation tends to
// leave behind in the backwards and zero-axis cases.
bool Finite(Quaternion q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }

// Each test puts one limit on a fresh bone, sets a local rotation, calls Apply and reads the pose
// back. SwingOf and TwistOf split that pose into the tilt of the main axis and the turn around it,
// both relative to the default rotation, so they hold for any rest pose.
class RotationLimitTest : public engine::testing::WorldTest {
 protected:
  template <typename T>
  T* Limit(Quaternion rest = Quaternion::identity) {
    GameObject* go = GameObject::Create("Bone");
    // This has to come before AddComponent: set afterwards, rest would be an ordinary pose
    // measured against an identity default.
    go->transform()->set_localRotation(rest);
    return go->AddComponent<T>();  // wakes now: the rest pose is the default
  }
  // The angle between the bone's axis at rest and where the limited rotation puts it.
  static float SwingOf(const engine::RotationLimit* l) {
    // Multiplying by the inverse default on the left leaves the turn away from rest in the bone's
    // own frame, the same frame MainAxis is given in.
    const Quaternion rel = Quaternion::Inverse(l->defaultLocalRotation()) * l->transform()->localRotation();
    return Vector3::Angle(l->MainAxis(), rel * l->MainAxis());
  }
  // The angle is signed, so a turn of -50 held at 30 reads as -30.
  static float TwistOf(const engine::RotationLimit* l) {
    const Quaternion rel = Quaternion::Inverse(l->defaultLocalRotation()) * l->transform()->localRotation();
    return engine::RotationLimit::TwistAngle(rel, l->MainAxis(), l->SecondaryAxis());
  }
};

TEST_F(RotationLimitTest, AnAngleLimitHoldsTheSwingAndTheTwist) {
  auto* limit = Limit<engine::RotationLimitAngle>();
  limit->limit = 45.f;
  limit->twistLimit = 30.f;
  // changed is what Apply must return; swing and twist are the degrees that must remain
  // afterwards. In the last row the right-hand factor acts first, so a twist of 70 is followed by
  // a swing of 80, and each part is cut to its own limit.
  struct Case {
    Quaternion rotation;
    bool changed;
    float swing, twist;
  } cases[] = {
      {Quaternion::AngleAxis(30, Vector3::up), false, 30, 0},                 // inside
      {Quaternion::AngleAxis(60, Vector3::up), true, 45, 0},                  // swing held
      {Quaternion::AngleAxis(170, Vector3::right), true, 45, 0},              // nearly backwards
      {Quaternion::AngleAxis(180, Vector3::right), true, 45, 0},              // exactly backwards
      {Quaternion::AngleAxis(90, Vector3::forward), true, 0, 30},             // twist held
      {Quaternion::AngleAxis(-50, Vector3::forward), true, 0, -30},
      {Quaternion::AngleAxis(80, Vector3::up) * Quaternion::AngleAxis(70, Vector3::forward), true, 45, 30},
  };
  for (const Case& c : cases) {
    limit->transform()->set_localRotation(c.rotation);
    // The pose is read back instead of taken from the case, so the exact comparison below doesn't
    // depend on how the transform stores what it was given.
    const Quaternion before = limit->transform()->localRotation();
    EXPECT_EQ(limit->Apply(), c.changed);
    EXPECT_TRUE(Finite(limit->transform()->localRotation()));
    EXPECT_NEAR(SwingOf(limit), c.swing, 0.05f);
    EXPECT_NEAR(TwistOf(limit), c.twist, 0.05f);
    if (!c.changed) {
      EXPECT_EQ(limit->transform()->localRotation(), before);
    }
  }
}

TEST_F(RotationLimitTest, LimitsAreMeasuredFromTheDefaultPose) {
  const Quaternion rest = Quaternion::Euler(0, 90, 0);
  auto* limit = Limit<engine::RotationLimitAngle>(rest);
  limit->limit = 20.f;
  EXPECT_EQ(limit->defaultLocalRotation(), rest);
  // Multiplying on the right adds the 15 degrees in the bone's frame on top of rest, which is
  // inside the limit of 20.
  limit->transform()->set_localRotation(rest * Quaternion::AngleAxis(15, Vector3::up));
  EXPECT_FALSE(limit->Apply());
  limit->transform()->set_localRotation(Quaternion::identity);  // 90 degrees off the rest pose
  EXPECT_TRUE(limit->Apply());
  // The bone is brought back only to the edge, 20 degrees from rest, not to rest itself.
  EXPECT_NEAR(Quaternion::Angle(limit->transform()->localRotation(), rest), 20.f, 0.05f);
  // A new default: the current pose is inside by definition.
  limit->transform()->set_localRotation(Quaternion::Euler(0, -90, 0));
  // Against the old default this pose would be 180 degrees off and would be limited.
  limit->SetDefaultLocalRotation();
  EXPECT_FALSE(limit->Apply());
}

TEST_F(RotationLimitTest, AHingeKeepsItsAxisAndItsRange) {
  auto* hinge = Limit<engine::RotationLimitHinge>();
  hinge->axis = Vector3::right;
  hinge->min = -45.f;
  hinge->max = 90.f;
  // All rows run on the same hinge, so a result must not depend on the row before it.
  struct Case {
    Quaternion rotation;
    float angle;  // around the axis afterwards
  } cases[] = {
      {Quaternion::AngleAxis(30, Vector3::right), 30},
      {Quaternion::AngleAxis(120, Vector3::right), 90},
      {Quaternion::AngleAxis(-60, Vector3::right), -45},
      {Quaternion::AngleAxis(40, Vector3::up), 0},  // no turn around the axis at all
      {Quaternion::AngleAxis(50, Vector3::right) * Quaternion::AngleAxis(35, Vector3::forward), 50},
  };
  for (const Case& c : cases) {
    hinge->transform()->set_localRotation(c.rotation);
    hinge->Apply();
    const Quaternion r = hinge->transform()->localRotation();
    // The two checks work together: the first shows that the hinge axis has not tilted, the second
    // that the turn around it is the expected one. For the last row, the 35 degrees around forward
    // are dropped and the 50 around the axis are kept.
    EXPECT_LT(Vector3::Angle(r * Vector3::right, Vector3::right), 0.05f);
    EXPECT_NEAR(Quaternion::Angle(r, Quaternion::AngleAxis(c.angle, Vector3::right)), 0.f, 0.1f);
  }
  hinge->useLimits = false;
  // Switching the limits off frees only the range: 150 is kept although it exceeds the maximum of
  // 90, while the 20 degrees off the axis are still removed.
  hinge->transform()->set_localRotation(Quaternion::AngleAxis(150, Vector3::right) * Quaternion::AngleAxis(20, Vector3::up));
  hinge->Apply();
  EXPECT_NEAR(Quaternion::Angle(hinge->transform()->localRotation(), Quaternion::AngleAxis(150, Vector3::right)), 0.f,
              0.5f);
}

TEST_F(RotationLimitTest, APolygonalConeHoldsTheAxisOnItsEdge) {
  auto* cone = Limit<engine::RotationLimitPolygonal>();
  // On the plane z = 1, an offset of tan(30°), about 0.577, lies 30 degrees from forward. The
  // points go round the square in order, so neighbours in the list share an edge.
  const float t = std::tan(30.f * engine::Mathf::Deg2Rad);
  cone->points = {{t, t, 1}, {-t, t, 1}, {-t, -t, 1}, {t, -t, 1}};  // a square 30 degrees to each side
  cone->transform()->set_localRotation(Quaternion::AngleAxis(20, Vector3::up));
  EXPECT_FALSE(cone->Apply());
  cone->transform()->set_localRotation(Quaternion::AngleAxis(50, Vector3::up));  // towards +x
  EXPECT_TRUE(cone->Apply());
  Vector3 d = cone->transform()->localRotation() * Vector3::forward;
  // Dividing by z projects the direction onto the plane of the points, where x = t is the side of
  // the square.
  EXPECT_NEAR(d.x / d.z, t, 1e-3f);
  EXPECT_NEAR(d.y, 0.f, 1e-4f);
  // Into the corner: both sides held.
  cone->transform()->set_localRotation(Quaternion::FromToRotation(Vector3::forward, Vector3(1, 1, 0.3f)));
  // The direction (1, 1, 0.3) projects to about (3.33, 3.33), outside two sides at once, so the
  // nearest allowed direction is the corner.
  EXPECT_TRUE(cone->Apply());
  d = cone->transform()->localRotation() * Vector3::forward;
  EXPECT_NEAR(d.x / d.z, t, 1e-3f);
  EXPECT_NEAR(d.y / d.z, t, 1e-3f);
  // Backwards still lands on the edge, finite.
  cone->transform()->set_localRotation(Quaternion::AngleAxis(180, Vector3::up));
  cone->Apply();
  EXPECT_TRUE(Finite(cone->transform()->localRotation()));
  // The corners are the widest part of the cone, at atan(t * √2), about 39.2 degrees, so the bound
  // admits any point on the edge.
  EXPECT_LE(Vector3::Angle(Vector3::forward, cone->transform()->localRotation() * Vector3::forward), 40.9f);
  // Fewer than three points: no cone.
  cone->points.resize(2);
  // 80 degrees is far outside the former square, so a false return shows that the limit is off,
  // not that the pose happened to fit.
  cone->transform()->set_localRotation(Quaternion::AngleAxis(80, Vector3::up));
  EXPECT_FALSE(cone->Apply());
}

TEST_F(RotationLimitTest, ASplineConeIsAsWideAsItsCurveTowardsEachSide) {
  auto* cone = Limit<engine::RotationLimitSpline>();
  // 10 degrees towards the secondary axis (0 and 180), 40 at right angles to it.
  cone->spline = engine::AnimationCurve({{0, 10, 0, 0}, {90, 40, 0, 0}, {180, 10, 0, 0}, {270, 40, 0, 0}, {360, 10, 0, 0}});
  // v is perpendicular to both axes, which puts it at 90 or 270 on the curve. Both keys hold 40,
  // so the checks don't depend on which way round the angle is counted.
  const Vector3 u = cone->SecondaryAxis(), v = Vector3::Cross(cone->MainAxis(), u);
  EXPECT_NEAR(cone->LimitTowards(u), 10.f, 1e-4f);
  EXPECT_NEAR(cone->LimitTowards(v), 40.f, 1e-4f);
  EXPECT_NEAR(cone->LimitTowards(-v), 40.f, 1e-4f);
  struct Case {
    Vector3 towards;
    float swing;
  } cases[] = {{u, 10}, {v, 40}, {-u, 10}};
  for (const Case& c : cases) {
    // Turning around the cross product of forward and the target tips the bone straight towards
    // that target. 60 degrees exceeds the widest limit of 40, so Apply has to change the pose in
    // each case.
    cone->transform()->set_localRotation(Quaternion::AngleAxis(60, Vector3::Cross(Vector3::forward, c.towards)));
    EXPECT_TRUE(cone->Apply());
    EXPECT_NEAR(SwingOf(cone), c.swing, 0.05f);
  }
  cone->spline = engine::AnimationCurve();
  cone->transform()->set_localRotation(Quaternion::AngleAxis(60, Vector3::up));
  // An empty curve gives no cone at all, rather than one of zero width that would pull the bone
  // back to rest.
  EXPECT_FALSE(cone->Apply());
}

TEST_F(RotationLimitTest, AZeroAxisCountsAsForward) {
  auto* limit = Limit<engine::RotationLimitAngle>();
  // A zero vector has no direction and can't be normalised, so without a fallback the result could
  // turn into NaN.
  limit->axis = Vector3::zero;
  limit->limit = 10.f;
  limit->transform()->set_localRotation(Quaternion::AngleAxis(45, Vector3::up));
  EXPECT_TRUE(limit->Apply());
  EXPECT_TRUE(Finite(limit->transform()->localRotation()));
  // SwingOf asks MainAxis for the axis instead of reading the zero field, so it measures against
  // the same forward fallback.
  EXPECT_NEAR(SwingOf(limit), 10.f, 0.05f);
}

}  // namespace
