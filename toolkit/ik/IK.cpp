/*
 * Bends chains of bones on top of the animated pose, once per frame from LateUpdate. In the plain
 * processor OnUpdateIK calls Solve, which hands the bones and the target point to the solver from
 * GetIKSolver. IKAnim wraps that solve in a blend with the animation, and IKLookAt bypasses the
 * solver and turns its bones in pairs. Both carry their result from frame to frame in
 * Bone::LastRotation, because the animation rewrites the pose in between.
 */
#include "toolkit/ik/IK.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/ik/RotationLimit.h"

namespace KPIK {

using engine::Quaternion;
using engine::Vector3;

// ---------------------------------------------------------------- CCD

void IKSolverCCD::Update(std::vector<Bone>& bones, float weightScale, Vector3 target, int iterations) {
  Solve(bones, weightScale, target, iterations, engine::Time::deltaTime());
}

void IKSolverCCD::Solve(std::vector<Bone>& bones, float weightScale, Vector3 target, int iterations, float dt) {
  // A chain needs a tail and at least one bone to turn. Without a tail object nothing can be
  // aimed, while a missing bone further up is merely skipped.
  if (iterations < 1 || bones.size() < 2) return;
  engine::Transform* tail = bones.back().Trans.get();
  if (!tail) return;
  for (int it = 0; it < iterations; ++it) {
    // Starts at size - 2: turning the tail about itself would not move its position.
    for (int i = static_cast<int>(bones.size()) - 2; i >= 0; --i) {
      engine::Transform* bone = bones[static_cast<size_t>(i)].Trans.get();
      if (!bone) continue;
      // Positions are read anew for each bone, since the turn just made further down the chain has
      // already moved the tail.
      const Vector3 at = bone->position();
      const Vector3 toTail = tail->position() - at, toTarget = target - at;
      const Quaternion rotation = bone->rotation();
      const Quaternion goal = Quaternion::FromToRotation(toTail, toTarget) * rotation;
      // With both weights 1 and a frame of 0.02 s, each visit covers 2% of the remaining turn; ten
      // iterations on a lone bone cover about 18%.
      bone->set_rotation(Quaternion::Slerp(rotation, goal, bones[static_cast<size_t>(i)].Weight * weightScale * dt));
      // Applied before the next bone is visited, so that bone aims with the tail where the limit
      // really leaves it.
      if (auto* limit = bone->gameObject()->GetComponent<engine::RotationLimit>()) limit->Apply();
    }
  }
}

// ---------------------------------------------------------------- processor

Vector3 IKProcessor::GetTailPos() const {
  // A Transform target without an object falls back to IKTailPos; IKLookAt::Stop relies on this.
  if (TargetType == IKTailType::Position || !IKTailTarget) return IKTailPos;
  return IKTailTarget->position();
}

void IKProcessor::ResetBonesDefaultLocalRotation() {
  for (Bone& b : Bones)
    if (b.Trans)
      if (auto* limit = b.Trans->gameObject()->GetComponent<engine::RotationLimit>()) limit->SetDefaultLocalRotation();
}

void IKProcessor::Solve() {
  // The base class and IKLookAt return no solver, which makes this a no-op for them.
  if (IKSolver* solver = GetIKSolver()) solver->Update(Bones, Weight, GetTailPos(), IterationNum);
}

void IKProcessor::OnUpdateIK() {
  if (mIsPlaying) Solve();
}

// ---------------------------------------------------------------- blended

void IKAnim::Play(float bufferTime, float delay) {
  // Play on a running blend is ignored rather than restarting it.
  if (mIsPlaying) return;
  mPlayElapse = 0.f;
  mPlayIKTime = bufferTime;
  mIsPlaying = true;
  CancelInvoke();
  Invoke([this] { OnStartPlay(); }, delay);
}

void IKAnim::OnStartPlay() {
  for (Bone& b : Bones)
    if (b.Trans) b.LastRotation = b.Trans->rotation();
}

void IKAnim::Stop(float bufferTime) {
  CancelInvoke();
  // A second Stop ends here, so it does not restart a fade-out that is under way.
  if (!mIsPlaying) return;
  mIsPlaying = false;
  mStopIKTime = bufferTime;
  mStopElapse = 0.f;
}

void IKAnim::OnUpdateIK() {
  const float dt = engine::Time::deltaTime();
  if (mIsPlaying) {
    // All animated rotations are saved before any bone is written: these are world rotations, and
    // setting a parent would change what its children report.
    for (Bone& b : Bones)
      if (b.Trans) b.MotionRotation = b.Trans->rotation();
    // The solve resumes from last frame's result. Each solve covers only a small share of the
    // turn, so starting from the animated pose every frame would keep the chain from getting near
    // the target.
    for (Bone& b : Bones)
      if (b.Trans) b.Trans->set_rotation(b.LastRotation);
    Solve();
    if (mPlayElapse < mPlayIKTime) {
      // A buffer time of 0 never gets here, so the division is by a positive number. With 0.3 s
      // and 0.15 s elapsed, t is 0.5.
      const float t = mPlayElapse / mPlayIKTime;
      for (Bone& b : Bones) {
        if (!b.Trans) continue;
        b.Trans->set_rotation(Quaternion::Slerp(b.MotionRotation, b.Trans->rotation(), t));
        b.LastRotation = b.Trans->rotation();
      }
      mPlayElapse += dt;
    } else {
      for (Bone& b : Bones)
        if (b.Trans) b.LastRotation = b.Trans->rotation();
    }
  } else if (mStopElapse < mStopIKTime) {
    // LastRotation stays as the last playing frame left it, so the fade runs from one fixed pose
    // to the moving animation. Once the time is up, the bones are left to the animation.
    const float t = mStopElapse / mStopIKTime;
    for (Bone& b : Bones)
      if (b.Trans) b.Trans->set_rotation(Quaternion::Slerp(b.LastRotation, b.Trans->rotation(), t));
    mStopElapse += dt;
  }
}

// ---------------------------------------------------------------- look-at

void IKLookAt::Start() {
  // Bones 0, 2 and 4 are the ones that turn; 1, 3 and 5 only mark a facing. Turn eases from
  // LastRotation, so it needs a real starting value.
  for (size_t i : {size_t{0}, size_t{2}, size_t{4}})
    if (i < Bones.size() && Bones[i].Trans) Bones[i].LastRotation = Bones[i].Trans->rotation();
}

void IKLookAt::Stop() {
  mIsPlaying = false;
  if (IKTailTarget) {
    // The position must be copied before the reference is cleared. OnUpdateIK then fades out
    // towards this point.
    IKTailPos = IKTailTarget->position();
    IKTailTarget = nullptr;
  }
}

void IKLookAt::Turn(Bone& a, const Bone& b, Vector3 target, float w, float limit, float tolerance, float speed) {
  if (!a.Trans || !b.Trans) return;
  const Vector3 at = a.Trans->position();
  const Vector3 forward = b.Trans->position() - at, toTarget = target - at;
  const float angle = Vector3::Angle(forward, toTarget);
  // Angle 60, tolerance 15 and limit 30 give min(45, 30) = 30 degrees; angle 10 gives 0, which
  // leaves the animated rotation as the goal.
  const float maxStep = std::min(std::max(angle - tolerance, 0.f), limit);
  const Quaternion rotation = a.Trans->rotation();
  const Quaternion full = Quaternion::Slerp(rotation, Quaternion::FromToRotation(forward, toTarget) * rotation, w);
  const Quaternion limited = Quaternion::RotateTowards(rotation, full, maxStep);
  // Eases from last frame's result instead of jumping: weight 1, 0.02 s and speed 10 make a factor
  // of 0.2.
  a.Trans->set_rotation(Quaternion::Slerp(a.LastRotation, limited, Weight * engine::Time::deltaTime() * speed));
  a.LastRotation = a.Trans->rotation();
}

void IKLookAt::TurnAll(float headWeight, float eyesWeight, float speed) {
  const Vector3 target = GetTailPos();
  if (HeadIKUpdate && Bones.size() >= 2) Turn(Bones[0], Bones[1], target, headWeight, AngleLimit, Tolerance, speed);
  // Four or five bones mean one eye, six or more mean two.
  if (EyesIKUpdate && Bones.size() >= 4) {
    Turn(Bones[2], Bones[3], target, eyesWeight, EyesAngleLimit, EyesTolerance, speed);
    if (Bones.size() >= 6) Turn(Bones[4], Bones[5], target, eyesWeight, EyesAngleLimit, EyesTolerance, speed);
  }
}

void IKLookAt::OnUpdateIK() {
  // Runs even when stopped: at weight 0 the goal is the animated rotation itself. The weight
  // changes after the turn, so it counts from the next frame; at speed 5 and 0.02 s it moves 0.1
  // per frame.
  TurnAll(mLookAtIKWeight, mLookAtIKWeight, 10.f);
  const float step = engine::Time::deltaTime() * IKTransitionSpeed;
  mLookAtIKWeight = mIsPlaying ? std::min(mLookAtIKWeight + step, 1.f) : std::max(mLookAtIKWeight - step, 0.f);
}

// The huge speed lifts the easing factor far above 1 (2000 at 0.02 s), and the fade weight is
// neither used nor changed.
void IKLookAt::LookAtImmediate() { TurnAll(1.f, 1.f, 100000.f); }

}  // namespace KPIK
