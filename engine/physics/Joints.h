#pragma once
// Joints between rigid bodies. A spring joint pulls the anchor of its own
// body towards the connected anchor (on the connected body, or a fixed world
// point without one) as soon as their distance leaves [minDistance,
// maxDistance], with strength `spring` per unit of stretch and `damper` per
// unit of the anchors' relative speed along the line. With
// autoConfigureConnectedAnchor (the default) the connected anchor is taken
// where the own anchor is at the joint's first step, so the joint holds the
// bodies as they were placed. The two bodies do not collide unless
// enableCollision.
#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"
#include "engine/physics/Rigidbody.h"

namespace engine {

class SpringJoint : public Component {
 public:
  Ref<Rigidbody> connectedBody;
  Vector3 anchor = Vector3::zero;           // own body's local space
  Vector3 connectedAnchor = Vector3::zero;  // connected body's local space, or world
  bool autoConfigureConnectedAnchor = true;
  float spring = 10.f;
  float damper = 0.2f;
  float minDistance = 0.f;
  float maxDistance = 0.f;
  bool enableCollision = false;

  // Set by the first step when the connected anchor is configured automatically.
  bool configured = false;

  // The force the joint applied in the last step (on its own body).
  Vector3 currentForce;

  static void Describe(Fields<SpringJoint>& f) {
    f.Field("connectedBody", &SpringJoint::connectedBody)
        .Field("anchor", &SpringJoint::anchor)
        .Field("connectedAnchor", &SpringJoint::connectedAnchor)
        .Field("autoConfigureConnectedAnchor", &SpringJoint::autoConfigureConnectedAnchor)
        .Field("spring", &SpringJoint::spring)
        .Field("damper", &SpringJoint::damper)
        .Field("minDistance", &SpringJoint::minDistance)
        .Field("maxDistance", &SpringJoint::maxDistance)
        .Field("enableCollision", &SpringJoint::enableCollision);
  }
};

}  // namespace engine
