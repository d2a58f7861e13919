/*
 * Simulates a tip point for each bone and turns the bone towards it. ResetPosture records the rest
 * pose that later steps measure from, so it has to run before the first UpdateSpring. Each frame
 * LateUpdate passes the time to Simulate, which works out one force for the step and hands it to
 * the bones in turn. The current and previous tip positions carry the motion from step to step; no
 * velocity is stored.
 */
#include "toolkit/bones/SpringSkeleton.h"

#include <cmath>

#include "engine/core/Time.h"

namespace TAMSEL {

using engine::Quaternion;
using engine::Vector3;

namespace {

bool IsFinite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

void SpringBone::ResetPosture() {
  engine::Transform* bone = transform.get();
  engine::Transform* tip = FixTransform.get();
  if (!bone || !tip) return;
  mInitialLocalRotation = bone->localRotation();
  mInitialLocalRecover = tip->localPosition().normalized();
  mInitialSpringLength = Vector3::Distance(bone->position(), tip->position());
  // Equal positions mean no speed, so the first step starts from standstill.
  mCurrReferencePos = mPrevReferencePos = tip->position();
}

void SpringBone::KeepLength(Vector3 bonePosition, Vector3 restDirection) {
  Vector3 dir = (mCurrReferencePos - bonePosition).normalized();
  // A tip driven onto the bone itself has no direction: it goes back to rest.
  if (dir.sqrMagnitude() == 0.0f) dir = restDirection.normalized();
  mCurrReferencePos = bonePosition + dir * mInitialSpringLength;
}

void SpringBone::UpdateSpring(float dynamicRatio, Vector3 gravity, float dragScale, float stiffnessScale,
                              const std::vector<SpringCollider>& colliders) {
  float ratio = DynamicRatio * dynamicRatio;
  engine::Transform* bone = transform.get();
  // Written as a negated test so that a NaN ratio also stops here.
  if (!(ratio > 0.0f) || !bone) return;

  // Back to the rest rotation first: the rest direction below is read from it, and the last step's
  // turn would otherwise add up.
  bone->set_localRotation(mInitialLocalRotation);
  const Vector3 bonePosition = bone->position();
  const Vector3 restDirection = bone->rotation() * mInitialLocalRecover;

  // Drag works against the last movement: with Drag 1 and dragScale 0.4, 0.6 of it carries on.
  Vector3 force = gravity + (mPrevReferencePos - mCurrReferencePos) * (Drag * dragScale) +
                  restDirection * (Stiffness * stiffnessScale);
  const Vector3 remembered = mCurrReferencePos;
  mCurrReferencePos += (mCurrReferencePos - mPrevReferencePos) + force;
  KeepLength(bonePosition, restDirection);

  for (const SpringCollider& collider : colliders) {
    engine::Transform* centreTransform = collider.transform.get();
    if (!centreTransform) continue;
    const Vector3 centre = centreTransform->position();
    const float reach = Radius + collider.Radius;
    const Vector3 away = mCurrReferencePos - centre;
    // Squared lengths spare a square root; a tip just touching the sphere is left alone.
    if (away.sqrMagnitude() >= reach * reach) continue;
    Vector3 out = away.normalized();
    // A tip at the very centre leaves along the bone's rest direction.
    if (out.sqrMagnitude() == 0.0f) out = restDirection.normalized();
    mCurrReferencePos = centre + out * reach;
    KeepLength(bonePosition, restDirection);
  }
  // The position from before this step, so pushes by colliders and the length rule count as
  // movement in the next one.
  mPrevReferencePos = remembered;

  // Outside values (a NaN or infinite force) would poison every later step:
  // such a step restarts the tip from rest instead.
  if (!IsFinite(mCurrReferencePos) || !IsFinite(mPrevReferencePos)) {
    mCurrReferencePos = mPrevReferencePos = bonePosition + restDirection.normalized() * mInitialSpringLength;
  }

  if (!IsEnable) return;
  const Vector3 from = bone->localToWorldMatrix().MultiplyVector(mInitialLocalRecover);
  // Both directions start at the bone. The turn between them is blended in by ratio: 1 aims fully
  // at the tip, 0.5 goes about halfway.
  const Quaternion aim = Quaternion::FromToRotation(from, mCurrReferencePos - bonePosition);
  const Quaternion current = bone->rotation();
  bone->set_rotation(Quaternion::Lerp(current, aim * current, ratio));
}

void SpringSkeleton::SetSpringBones(std::vector<SpringBone> bones) {
  mSpringBones = std::move(bones);
  for (SpringBone& bone : mSpringBones) bone.ResetPosture();
}

void SpringSkeleton::SetEnable(bool enable) {
  for (SpringBone& bone : mSpringBones) bone.IsEnable = enable;
}

void SpringSkeleton::SetScale(float scale) {
  // Works on the present radii, so calls add up: 0.5 twice leaves a quarter.
  for (SpringBone& bone : mSpringBones) bone.Radius *= scale;
  for (SpringCollider& collider : mSpringColliders) collider.Radius *= scale;
}

Vector3 SpringSkeleton::GravityAt(float time) const {
  // The noise runs from about 0 to 1; taking off 0.5 lets the wind blow both ways, by up to about
  // half of RandomGravity.
  return Gravity + RandomGravity * (engine::Mathf::PerlinNoise(time * RandomGravitySpeed, 0.0f) - 0.5f);
}

void SpringSkeleton::Simulate(float time) {
  const Vector3 g = GravityAt(time);
  // A turned bone moves its child transforms, so a parent listed before its children affects them
  // in the same step.
  for (SpringBone& bone : mSpringBones) bone.UpdateSpring(DynamicRatio, g, DragScale, StiffnessScale, mSpringColliders);
}

void SpringSkeleton::Start() {
  for (SpringBone& bone : mSpringBones) bone.ResetPosture();
}

void SpringSkeleton::LateUpdate() { Simulate(engine::Time::time()); }

}  // namespace TAMSEL
