/*
 * Turns a press into a spring pull on a rigid body. OnPress saves the body's settings, swaps in
 * the held ones and, if the pointer ray hits this object, records a grab point in local space and
 * a depth ratio. OnDrag stores the pointer position, which FixedUpdate projects back to that depth
 * and pulls the body towards. Release puts the saved settings back, so a press has to be followed
 * by its release.
 */
#include "toolkit/physics/KPDragRigidBody.h"

#include <algorithm>

#include "engine/core/Input.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "shell/ZNSceneUtils.h"

using engine::Vector3;

std::shared_ptr<engine::PhysicMaterial> KPDragRigidBody::mAntiShakeMaterial;

namespace {

int FirstFinger() { return engine::Input::touchCount() > 0 ? engine::Input::GetTouch(0).fingerId : -1; }

Vector3 PointerAt(float depth) {
  if (engine::Input::touchCount() > 0) {
    const engine::Vector2 p = engine::Input::GetTouch(0).position;
    return {p.x, p.y, depth};
  }
  const Vector3 m = engine::Input::mousePosition();
  return {m.x, m.y, depth};
}

}  // namespace

void KPDragRigidBody::Awake() {
  if (!mAntiShakeMaterial) {
    mAntiShakeMaterial = std::make_shared<engine::PhysicMaterial>("KPDragRigidBody anti-shake");
    mAntiShakeMaterial->frictionCombine = engine::PhysicMaterialCombine::Minimum;
    mAntiShakeMaterial->bounceCombine = engine::PhysicMaterialCombine::Minimum;
    mAntiShakeMaterial->bounciness = 0.f;
    mAntiShakeMaterial->staticFriction = 0.f;
    mAntiShakeMaterial->dynamicFriction = 0.f;
  }
}

void KPDragRigidBody::OnPress(bool isPressed) {
  const int finger = FirstFinger();
  // INT_MIN marks an idle body, while -1 is a real holder, the mouse. While the body is held, a
  // call made when another finger is first in the touch list is ignored.
  if (mCurrentTouchID != INT_MIN && finger != mCurrentTouchID) return;
  auto* body = GetComponent<engine::Rigidbody>();
  auto* collider = GetComponent<engine::Collider>();
  engine::Camera* camera = engine::Camera::main();
  if (isPressed) {
    mCurrentTouchID = finger;
    if (body) {
      mOldDrag = body->drag;
      mOldAngularDrag = body->angularDrag;
      mOldUseGravity = body->useGravity;
      body->drag = Drag;
      body->angularDrag = AngularDrag;
      body->useGravity = UseGravity;
    }
    if (IsOpenAntiShake && collider) {
      mOldPhysicMaterial = collider->sharedMaterial;
      collider->sharedMaterial = mAntiShakeMaterial;
    }
    mIsDragging = true;
    grabbed_ = false;
    const float nearPlane = camera ? camera->nearClipPlane : 0.3f;
    mCurScreenPos = PointerAt(nearPlane);
    engine::RaycastHit hit;
    // A miss leaves grabbed_ false: events are still raised and the settings stay swapped until
    // release, but FixedUpdate applies no force.
    if (camera && body && ZNSceneUtils::IsScreenPointHitGameObject(mCurScreenPos, gameObject(), camera, hit)) {
      const Vector3 target = IsCenter ? (IsMassCenter ? body->worldCenterOfMass() : transform()->position()) : hit.point;
      const Vector3 eye = camera->transform()->position();
      const Vector3 approach = target + (eye - target).normalized() * ApproachDistance;
      const engine::Ray ray = camera->ScreenPointToRay(mCurScreenPos);
      const float toNear = (eye - ray.origin).magnitude();
      // The ratio of the grab depth to the distance from the eye to the ray's origin. With the
      // target 10 away, ApproachDistance 2 and the ray starting 0.5 from the eye, it is 8 / 0.5 =
      // 16, which puts the touch point 8 from the eye.
      mNearPlaneRatio = toNear > 0.f ? (eye - approach).magnitude() / toNear : 1.f;
      mForceAnchorLocal = transform()->InverseTransformPoint(target);
      mTouchPointWorld = eye + ray.direction.normalized() * toNear * mNearPlaneRatio;
      mTargetPointWorld = mTouchPointWorld;
      grabbed_ = true;
    }
    OnTouchBegin.Raise(this);
  } else {
    if (body) {
      body->drag = mOldDrag;
      body->angularDrag = mOldAngularDrag;
      body->useGravity = mOldUseGravity;
    }
    if (IsOpenAntiShake && collider) collider->sharedMaterial = mOldPhysicMaterial;
    mCurrentTouchID = INT_MIN;
    mIsDragging = false;
    grabbed_ = false;
    OnTouchEnd.Raise(this);
  }
}

void KPDragRigidBody::OnDrag(engine::Vector2) {
  engine::Camera* camera = engine::Camera::main();
  mCurScreenPos = PointerAt(camera ? camera->nearClipPlane : 0.3f);
  OnMoving.Raise(this);
}

void KPDragRigidBody::FixedUpdate() {
  if (!mIsDragging || !grabbed_) return;
  auto* body = GetComponent<engine::Rigidbody>();
  engine::Camera* camera = engine::Camera::main();
  if (!body || !camera) return;
  const Vector3 eye = camera->transform()->position();
  const engine::Ray ray = camera->ScreenPointToRay(mCurScreenPos);
  const Vector3 p = eye + ray.direction.normalized() * (ray.origin - eye).magnitude() * mNearPlaneRatio;
  const Vector3 move = p - mTouchPointWorld;
  // The move is counted from the press, not from the last step, so a MoveScale of 0 on an axis
  // holds the target at its starting coordinate there.
  mTargetPointWorld = mTouchPointWorld + Vector3(move.x * MoveScale.x, move.y * MoveScale.y, move.z * MoveScale.z);
  const Vector3 anchor = transform()->TransformPoint(mForceAnchorLocal);
  const Vector3 d = mTargetPointWorld - anchor;
  // Multiplying by the mass cancels it out in the default Impulse mode: a gap of 0.5 with Spring 1
  // adds 0.5 of speed per step to a light or a heavy body.
  body->AddForceAtPosition(d * Spring * body->mass(), anchor, DragForceMode);
  if (OpenAngularLimit && d.magnitude() < AngularLimitRadius) {
    const Vector3 w = body->angularVelocity();
    // With AngularDamping 15 and a step of 0.02 s, 0.3 of the spin is removed per step. The clamp
    // keeps a large product from reversing the spin.
    body->set_angularVelocity(w - w * std::clamp(AngularDamping * engine::Time::fixedDeltaTime(), 0.f, 1.f));
  }
  OnDragging.Raise(this);
}
