#pragma once
// A small IK framework that bends a chain of bones on top of the animated
// pose, after the animation of every frame: cyclic coordinate descent
// (IKCCD), the same blended in and out over a buffer time (IKAnim), and a
// head and eyes turning towards a target within angle limits (IKLookAt).
// A bone whose object carries an engine::RotationLimit has it applied by
// the solver.
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"

namespace KPIK {

struct Bone {
  engine::Ref<engine::Transform> Trans;
  float Weight = 1.f;  // share of the solver's turn per step
  engine::Quaternion LastRotation;    // what the IK left last frame
  engine::Quaternion MotionRotation;  // the animated rotation of this frame

  static void Describe(engine::Fields<Bone>& f) {
    f.Field("Trans", &Bone::Trans)
        .Field("Weight", &Bone::Weight)
        .Field("LastRotation", &Bone::LastRotation)
        .Field("MotionRotation", &Bone::MotionRotation);
  }
};

class IKSolver {
 public:
  virtual ~IKSolver() = default;
  virtual void Update(std::vector<Bone>& bones, float weightScale, engine::Vector3 target, int iterations) = 0;
};

// Each step turns every bone but the tail, from the second-to-last back to
// the first, part of the way that points the tail at the target; the part
// grows with the frame time, so the chain eases there over frames.
class IKSolverCCD : public IKSolver {
 public:
  void Update(std::vector<Bone>& bones, float weightScale, engine::Vector3 target, int iterations) override;
  // The same with an explicit step time (benchmarks, fixed steps).
  static void Solve(std::vector<Bone>& bones, float weightScale, engine::Vector3 target, int iterations, float dt);
};

enum class IKTailType { Transform = 0, Position = 1 };

class IKProcessor : public engine::Component {
 public:
  float Weight = 1.f;
  int IterationNum = 1;
  engine::Vector3 IKTailPos;
  engine::Ref<engine::Transform> IKTailTarget;
  IKTailType TargetType = IKTailType::Transform;
  std::vector<Bone> Bones;  // the last one is the chain's tail

  virtual void Play() { mIsPlaying = true; }
  virtual void Stop() { mIsPlaying = false; }
  bool IsPlaying() const { return mIsPlaying; }
  virtual IKSolver* GetIKSolver() { return nullptr; }
  virtual void OnUpdateIK();
  // IKTailPos for a position target or without a target object, else the object's position.
  engine::Vector3 GetTailPos() const;
  // Every bone's rotation limit takes the bone's current local rotation as its default.
  void ResetBonesDefaultLocalRotation();

  void Awake() override { mIsPlaying = false; }
  void LateUpdate() override { OnUpdateIK(); }

 protected:
  template <typename T>
  static void DescribeProcessorFields(engine::Fields<T>& f) {
    f.Field("Weight", &IKProcessor::Weight)
        .Field("IterationNum", &IKProcessor::IterationNum)
        .Field("IKTailPos", &IKProcessor::IKTailPos)
        .Field("IKTailTarget", &IKProcessor::IKTailTarget)
        .Field("TargetType", &IKProcessor::TargetType)
        .Field("Bones", &IKProcessor::Bones);
  }
  void Solve();

  bool mIsPlaying = false;
};

class IKCCD : public IKProcessor {
 public:
  IKSolver* GetIKSolver() override { return &mSolver; }
  static void Describe(engine::Fields<IKCCD>& f) { DescribeProcessorFields(f); }

 protected:
  IKSolverCCD mSolver;
};

// Blends the solved pose in over a buffer time after Play (and a delay
// after which the blend starts from the pose of that moment) and back out to
// the animation over a buffer time after Stop.
class IKAnim : public IKCCD {
 public:
  float mStopElapse = 0.f;
  float mStopIKTime = 0.f;
  float mPlayElapse = 0.f;
  float mPlayIKTime = 0.f;

  void Play() override { Play(0.3f, 0.5f); }
  void Play(float bufferTime, float delay);
  void Stop() override { Stop(0.3f); }
  void Stop(float bufferTime);
  void OnStartPlay();
  void OnUpdateIK() override;
  static void Describe(engine::Fields<IKAnim>& f) { DescribeProcessorFields(f); }
};

// Turns a head (bones 0 and 1: the head and a bone ahead of it along its
// facing) and up to two eyes (2, 3 and 4, 5) towards the target, each at
// most its angle limit off its animated rotation, fading in and out at
// IKTransitionSpeed per second.
class IKLookAt : public IKProcessor {
 public:
  float AngleLimit = 45.f;
  float EyesAngleLimit = 30.f;
  float Tolerance = 0.f;
  float EyesTolerance = 15.f;
  float IKTransitionSpeed = 5.f;
  bool HeadIKUpdate = true;
  bool EyesIKUpdate = false;
  float mLookAtIKWeight = 0.f;

  void Play() override { mIsPlaying = true; }
  // The look point freezes where the target object was.
  void Stop() override;
  void SetTransformTarget(engine::Transform* target) { IKTailTarget = target; }
  void SetPositionTarget(engine::Vector3 position) { IKTailPos = position; }
  void LookAtImmediate();
  void OnUpdateIK() override;

  void Start() override;

  static void Describe(engine::Fields<IKLookAt>& f) {
    DescribeProcessorFields(f);
    f.Field("AngleLimit", &IKLookAt::AngleLimit)
        .Field("EyesAngleLimit", &IKLookAt::EyesAngleLimit)
        .Field("Tolerance", &IKLookAt::Tolerance)
        .Field("EyesTolerance", &IKLookAt::EyesTolerance)
        .Field("IKTransitionSpeed", &IKLookAt::IKTransitionSpeed)
        .Field("HeadIKUpdate", &IKLookAt::HeadIKUpdate)
        .Field("EyesIKUpdate", &IKLookAt::EyesIKUpdate);
  }

 private:
  void Turn(Bone& a, const Bone& b, engine::Vector3 target, float w, float limit, float tolerance, float speed);
  void TurnAll(float headWeight, float eyesWeight, float speed);
};

}  // namespace KPIK
