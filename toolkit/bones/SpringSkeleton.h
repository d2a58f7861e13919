#pragma once
// Springy secondary motion for chains of bones, on top of their animation.
// Each bone follows a tip point moved by Verlet steps under gravity, drag
// and a pull back to its rest direction, kept at the rest length and out of
// sphere colliders; the bone then turns towards the tip. Runs after
// animation (LateUpdate).
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"

namespace TAMSEL {

struct SpringCollider {
  float Radius = 0.5f;
  engine::Ref<engine::Transform> transform;  // the centre

  static void Describe(engine::Fields<SpringCollider>& f) {
    f.Field("Radius", &SpringCollider::Radius).Field("transform", &SpringCollider::transform);
  }
};

struct SpringBone {
  engine::Ref<engine::Transform> FixTransform;  // the tip, a child of the bone
  engine::Ref<engine::Transform> transform;     // the bone
  float Stiffness = 1.0f;
  float Radius = 0.05f;
  float Drag = 1.0f;
  float DynamicRatio = 1.0f;  // 0: the bone keeps its animated pose
  bool IsEnable = true;       // false: simulated, but not applied to the bone
  engine::Quaternion mInitialLocalRotation;
  engine::Vector3 mInitialLocalRecover;  // unit rest direction to the tip, bone space
  engine::Vector3 mCurrReferencePos;
  engine::Vector3 mPrevReferencePos;
  float mInitialSpringLength = 0.0f;

  // Takes the rest values from the current pose. A bone without a transform
  // or a tip is left as it is.
  void ResetPosture();
  // One step; nothing happens when the blended ratio is not positive or the
  // bone has no transform.
  void UpdateSpring(float dynamicRatio, engine::Vector3 gravity, float dragScale, float stiffnessScale,
                    const std::vector<SpringCollider>& colliders);

  static void Describe(engine::Fields<SpringBone>& f) {
    f.Field("FixTransform", &SpringBone::FixTransform)
        .Field("transform", &SpringBone::transform)
        .Field("Stiffness", &SpringBone::Stiffness)
        .Field("Radius", &SpringBone::Radius)
        .Field("Drag", &SpringBone::Drag)
        .Field("DynamicRatio", &SpringBone::DynamicRatio)
        .Field("IsEnable", &SpringBone::IsEnable)
        .Field("mInitialLocalRotation", &SpringBone::mInitialLocalRotation)
        .Field("mInitialLocalRecover", &SpringBone::mInitialLocalRecover)
        .Field("mCurrReferencePos", &SpringBone::mCurrReferencePos)
        .Field("mPrevReferencePos", &SpringBone::mPrevReferencePos)
        .Field("mInitialSpringLength", &SpringBone::mInitialSpringLength);
  }

 private:
  // Puts the tip back at the rest length from the bone.
  void KeepLength(engine::Vector3 bonePosition, engine::Vector3 restDirection);
};

class SpringSkeleton : public engine::Component {
 public:
  engine::Vector3 Gravity{0.0f, -0.0001f, 0.0f};  // per step
  engine::Vector3 RandomGravity;                  // amplitude of the wind
  float RandomGravitySpeed = 1.0f;
  float StiffnessScale = 0.01f;
  float DynamicRatio = 1.0f;
  float DragScale = 0.4f;
  std::vector<SpringCollider> mSpringColliders;
  std::vector<SpringBone> mSpringBones;

  const std::vector<SpringCollider>& SpringColliders() const { return mSpringColliders; }
  void SetSpringColliders(std::vector<SpringCollider> colliders) { mSpringColliders = std::move(colliders); }
  const std::vector<SpringBone>& SpringBones() const { return mSpringBones; }
  // New bones take their rest values from the pose they have now.
  void SetSpringBones(std::vector<SpringBone> bones);

  void SetEnable(bool enable);
  // Multiplies every bone's and collider's radius.
  void SetScale(float scale);
  // The force of the step at this time: gravity plus the wind.
  engine::Vector3 GravityAt(float time) const;
  // One step of every bone, in list order, at the given time.
  void Simulate(float time);

  void Start() override;
  void LateUpdate() override;

  static void Describe(engine::Fields<SpringSkeleton>& f) {
    f.Field("Gravity", &SpringSkeleton::Gravity)
        .Field("RandomGravity", &SpringSkeleton::RandomGravity)
        .Field("RandomGravitySpeed", &SpringSkeleton::RandomGravitySpeed)
        .Field("StiffnessScale", &SpringSkeleton::StiffnessScale)
        .Field("DynamicRatio", &SpringSkeleton::DynamicRatio)
        .Field("DragScale", &SpringSkeleton::DragScale)
        .Field("mSpringColliders", &SpringSkeleton::mSpringColliders)
        .Field("mSpringBones", &SpringSkeleton::mSpringBones);
  }
};

}  // namespace TAMSEL
