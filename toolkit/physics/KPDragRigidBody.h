#pragma once
// A 3D rigid body the finger pulls: while held, every physics step pulls
// the grabbed point (the centre of mass, the object's origin or the touched
// point) towards the finger by a spring force, with the body's drag and
// gravity swapped for the held settings. One finger at a time; the input
// source that content wires to the object calls OnPress and OnDrag.
#include <climits>
#include <memory>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/math/Math.h"
#include "engine/physics/PhysicMaterial.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"

class KPDragRigidBody : public engine::Component {
 public:
  using EventDragRigidBody = engine::Event<KPDragRigidBody*>;
  EventDragRigidBody OnTouchBegin;
  EventDragRigidBody OnTouchEnd;
  EventDragRigidBody OnMoving;
  EventDragRigidBody OnDragging;

  float Drag = 10.f;
  float AngularDrag = 3.f;
  bool UseGravity = false;
  bool IsCenter = true;
  bool IsMassCenter = true;
  float Spring = 1.f;
  float AngularLimitRadius = 0.1f;
  float AngularDamping = 15.f;
  bool OpenAngularLimit = false;
  int Tag = 0;
  engine::Vector3 MoveScale = engine::Vector3(1, 1, 1);
  float ApproachDistance = 0.f;
  engine::ForceMode DragForceMode = engine::ForceMode::Impulse;
  bool IsOpenAntiShake = false;
  engine::Ref<engine::Camera> eventCamera;

  float mOldDrag = 0.f;
  bool mOldUseGravity = true;
  float mOldAngularDrag = 0.f;
  std::shared_ptr<engine::PhysicMaterial> mOldPhysicMaterial;
  int mCurrentTouchID = INT_MIN;
  bool mIsDragging = false;
  engine::Vector3 mForceAnchorLocal;
  engine::Vector3 mTargetPointWorld;
  engine::Vector3 mCurScreenPos;
  engine::Vector3 mTouchPointWorld;
  float mNearPlaneRatio = 1.f;
  // Frictionless and bounceless, shared by every instance.
  static std::shared_ptr<engine::PhysicMaterial> mAntiShakeMaterial;

  void Awake() override;
  void FixedUpdate() override;

  void OnPress(bool isPressed);
  void OnDrag(engine::Vector2 delta);
  void RemoveFoucs() {}
  // Whether a press landed on the body, so that steps pull it.
  bool isPulling() const { return mIsDragging && grabbed_; }

  static void Describe(engine::Fields<KPDragRigidBody>& f) {
    f.Field("Drag", &KPDragRigidBody::Drag)
        .Field("AngularDrag", &KPDragRigidBody::AngularDrag)
        .Field("UseGravity", &KPDragRigidBody::UseGravity)
        .Field("IsCenter", &KPDragRigidBody::IsCenter)
        .Field("IsMassCenter", &KPDragRigidBody::IsMassCenter)
        .Field("Spring", &KPDragRigidBody::Spring)
        .Field("AngularLimitRadius", &KPDragRigidBody::AngularLimitRadius)
        .Field("AngularDamping", &KPDragRigidBody::AngularDamping)
        .Field("OpenAngularLimit", &KPDragRigidBody::OpenAngularLimit)
        .Field("Tag", &KPDragRigidBody::Tag)
        .Field("MoveScale", &KPDragRigidBody::MoveScale)
        .Field("ApproachDistance", &KPDragRigidBody::ApproachDistance)
        .Field("DragForceMode", &KPDragRigidBody::DragForceMode)
        .Field("IsOpenAntiShake", &KPDragRigidBody::IsOpenAntiShake);
  }

 private:
  bool grabbed_ = false;
};
