// Inverse kinematics on real bone chains stepped on the manual clock: the
// CCD chain reaching its target, joint limits inside the solve, the blended
// chain's blend in and out, the look-at's angle limit and fade, and a chain
// driven from Lua.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ik/RotationLimit.h"
#include "engine/lua/Lua.h"
#include "engine/testing/WorldTest.h"
#include "toolkit/ik/IK.h"
#include "toolkit/ik/lua/IKBindings.h"

namespace ik_test {

using engine::GameObject;
using engine::Quaternion;
using engine::Transform;
using engine::Vector3;
using KPIK::Bone;

// Stands in for an animator: writes the animated local pose every Update,
// before the IK runs after it.
Bone B(Transform* t) {
  Bone b;
  b.Trans = t;
  return b;
}

class Pose : public engine::Component {
 public:
  std::vector<std::pair<Transform*, Quaternion>> pose;
  void Update() override {
    for (auto& [t, q] : pose) t->set_localRotation(q);
  }
};

class IKTest : public engine::testing::WorldTest {
 protected:
  // A straight chain up the y axis: n bones of one unit and the tail.
  std::vector<Transform*> Chain(int n) {
    std::vector<Transform*> out;
    GameObject* parent = GameObject::Create("Root");
    for (int i = 0; i <= n; ++i) {
      GameObject* go = GameObject::Create(i == n ? "Tail" : "Bone" + std::to_string(i), parent);
      if (i > 0) go->transform()->set_localPosition({0, 1, 0});
      out.push_back(go->transform());
      parent = go;
    }
    return out;
  }
  static std::vector<Bone> Bones(const std::vector<Transform*>& chain) {
    std::vector<Bone> bones;
    for (Transform* t : chain) bones.push_back(B(t));
    return bones;
  }
};

TEST_F(IKTest, AThreeBoneChainReachesAReachableTarget) {
  auto chain = Chain(3);
  auto* ik = chain[0]->gameObject()->AddComponent<KPIK::IKCCD>();
  ik->Bones = Bones(chain);
  ik->IterationNum = 4;
  ik->TargetType = KPIK::IKTailType::Position;
  ik->IKTailPos = {1.5f, 1.2f, 0.8f};
  Step(30);
  EXPECT_TRUE(Vector3::Distance(chain.back()->position(), {0, 3, 0}) < 1e-6f);  // stopped: nothing moves
  ik->Play();
  EXPECT_TRUE(ik->IsPlaying());
  float before = Vector3::Distance(chain.back()->position(), ik->IKTailPos);
  Step(10);
  float after = Vector3::Distance(chain.back()->position(), ik->IKTailPos);
  EXPECT_LT(after, before);  // eases over frames
  Step(600);
  EXPECT_LT(Vector3::Distance(chain.back()->position(), ik->IKTailPos), 0.02f);
  for (size_t i = 1; i < chain.size(); ++i)  // bones keep their lengths
    EXPECT_NEAR(Vector3::Distance(chain[i]->position(), chain[i - 1]->position()), 1.f, 1e-4f);
  // A target object wins over the position unless the type says position.
  GameObject* target = GameObject::Create("Target");
  target->transform()->set_position({-1, 2, 0});
  ik->IKTailTarget = target->transform();
  EXPECT_EQ(ik->GetTailPos(), ik->IKTailPos);
  ik->TargetType = KPIK::IKTailType::Transform;
  EXPECT_EQ(ik->GetTailPos(), Vector3(-1, 2, 0));
  ik->Stop();
  EXPECT_FALSE(ik->IsPlaying());
}

TEST_F(IKTest, OneBoneAndZeroIterationsTurnNothing) {
  auto chain = Chain(2);
  std::vector<Bone> one = {B(chain[0])};
  KPIK::IKSolverCCD::Solve(one, 1.f, {3, 0, 0}, 5, 0.5f);
  EXPECT_EQ(chain[0]->rotation(), Quaternion::identity);
  std::vector<Bone> bones = Bones(chain);
  KPIK::IKSolverCCD::Solve(bones, 1.f, {3, 0, 0}, 0, 0.5f);
  EXPECT_EQ(chain[0]->rotation(), Quaternion::identity);
  // A destroyed bone in the middle is skipped, not a crash.
  engine::DestroyImmediate(chain[1]->gameObject());
  KPIK::IKSolverCCD::Solve(bones, 1.f, {3, 0, 0}, 2, 0.5f);
}

TEST_F(IKTest, AHingeInTheChainKeepsItsAxis) {
  auto chain = Chain(3);
  auto* hinge = chain[1]->gameObject()->AddComponent<engine::RotationLimitHinge>();
  hinge->axis = Vector3::forward;
  hinge->min = -120.f;
  hinge->max = 120.f;
  auto* ik = chain[0]->gameObject()->AddComponent<KPIK::IKCCD>();
  ik->Bones = Bones(chain);
  ik->IterationNum = 3;
  ik->TargetType = KPIK::IKTailType::Position;
  ik->IKTailPos = {1.2f, 1.0f, 1.2f};  // off the hinge's plane
  ik->Play();
  for (int i = 0; i < 300; ++i) {
    Step();
    ASSERT_LT(Vector3::Angle(chain[1]->localRotation() * Vector3::forward, Vector3::forward), 0.05f) << "frame " << i;
  }
  EXPECT_LT(Vector3::Distance(chain.back()->position(), ik->IKTailPos), 0.1f);
  // ResetBonesDefaultLocalRotation re-bases the limit on the pose of now.
  ik->ResetBonesDefaultLocalRotation();
  EXPECT_EQ(hinge->defaultLocalRotation(), chain[1]->localRotation());
}

TEST_F(IKTest, TheBlendedChainBlendsInAndOutOnTheClock) {
  auto chain = Chain(3);
  auto* pose = chain[0]->gameObject()->AddComponent<Pose>();
  const Quaternion animated = Quaternion::Euler(0, 0, 20);
  for (Transform* t : chain) pose->pose.push_back({t, t == chain.back() ? Quaternion::identity : animated});
  auto* ik = chain[0]->gameObject()->AddComponent<KPIK::IKAnim>();
  ik->Bones = Bones(chain);
  ik->IterationNum = 4;
  ik->Weight = 30.f;  // solves nearly at once, so the blend is what shows
  ik->TargetType = KPIK::IKTailType::Position;
  ik->IKTailPos = {2.f, 1.5f, 0.f};
  Step();
  const Vector3 animatedTail = chain.back()->position();
  std::vector<Quaternion> animatedPose;
  for (Transform* t : chain) animatedPose.push_back(t->rotation());

  ik->Play();  // 0.3 s blend, pose taken after 0.5 s
  ik->Play(1.f, 0.f);  // while playing: ignored
  EXPECT_EQ(ik->mPlayIKTime, 0.3f);
  Step();
  for (size_t i = 0; i < chain.size(); ++i) EXPECT_LT(Quaternion::Angle(chain[i]->rotation(), animatedPose[i]), 1e-3f);
  Step(18);  // 0.3 s
  const float solved = Vector3::Distance(chain.back()->position(), ik->IKTailPos);
  EXPECT_LT(solved, 0.1f);
  EXPECT_GT(Vector3::Distance(animatedTail, ik->IKTailPos), 0.5f);
  Step(40);  // past the delayed pose taking: still solved
  EXPECT_LT(Vector3::Distance(chain.back()->position(), ik->IKTailPos), 0.1f);

  ik->Stop();
  Step();  // blend factor 0: the IK pose
  EXPECT_LT(Vector3::Distance(chain.back()->position(), ik->IKTailPos), 0.1f);
  Step(9);  // half way
  const float halfWay = Vector3::Distance(chain.back()->position(), animatedTail);
  EXPECT_GT(halfWay, 0.05f);
  Step(10);  // past 0.3 s: the animation unchanged
  for (size_t i = 0; i < chain.size(); ++i) EXPECT_LT(Quaternion::Angle(chain[i]->rotation(), animatedPose[i]), 1e-3f);
  ik->Stop();  // stopped: nothing more, but a pending start is cancelled
  ik->Play();
  ik->Stop();
  EXPECT_FALSE(ik->IsInvoking());
}

class LookAtTest : public IKTest {
 protected:
  void SetUp() override {
    IKTest::SetUp();
    body = GameObject::Create("Body");
    head = GameObject::Create("Head", body)->transform();
    nose = GameObject::Create("Nose", head->gameObject())->transform();
    nose->set_localPosition({0, 0, 1});  // the head faces +z
    pose = body->AddComponent<Pose>();
    pose->pose.push_back({head, Quaternion::identity});
    look = body->AddComponent<KPIK::IKLookAt>();
    look->Bones = {B(head), B(nose)};
    target = GameObject::Create("Target")->transform();
    target->set_position({10, 0, 0});  // 90 degrees to the side
    look->SetTransformTarget(target);
  }
  float HeadAngle() const { return Vector3::Angle(head->rotation() * Vector3::forward, Vector3::forward); }
  GameObject* body = nullptr;
  Transform* head = nullptr;
  Transform* nose = nullptr;
  Transform* target = nullptr;
  Pose* pose = nullptr;
  KPIK::IKLookAt* look = nullptr;
};

TEST_F(LookAtTest, TheHeadNeverTurnsPastItsLimitAndFadesInAndOut) {
  look->Play();
  float most = 0.f;
  for (int i = 0; i < 120; ++i) {
    Step();
    most = std::max(most, HeadAngle());
    ASSERT_LE(HeadAngle(), look->AngleLimit + 0.01f) << "frame " << i;
  }
  EXPECT_NEAR(most, 45.f, 0.5f);
  EXPECT_EQ(look->mLookAtIKWeight, 1.f);
  // Stop freezes the look point where the target was and fades out in 1 / 5 s.
  look->Stop();
  EXPECT_EQ(look->IKTailTarget.get(), nullptr);
  EXPECT_EQ(look->IKTailPos, Vector3(10, 0, 0));
  target->set_position({-10, 0, 0});
  Step(13);  // 12 frames and the rounding of the steps
  EXPECT_EQ(look->mLookAtIKWeight, 0.f);
  Step(120);
  EXPECT_LT(HeadAngle(), 0.5f);  // back to the animation
}

TEST_F(LookAtTest, ATargetWithinTheToleranceLeavesTheHeadToItsAnimation) {
  look->Tolerance = 20.f;
  target->set_position({std::tan(15.f * engine::Mathf::Deg2Rad) * 10.f, 0, 10});  // 15 degrees off
  look->Play();
  Step(60);
  EXPECT_LT(HeadAngle(), 1e-3f);
  // The eyes follow with their own limit; without eye bones nothing breaks.
  look->EyesIKUpdate = true;
  Step(5);
  look->Tolerance = 0.f;
  look->LookAtImmediate();
  EXPECT_NEAR(HeadAngle(), 15.f, 0.1f);
}

class IKLuaTest : public IKTest {
 protected:
  void SetUp() override {
    IKTest::SetUp();
    RegisterToolkitIKBindings();
    lua = std::make_unique<engine::lua::State>();
  }
  void TearDown() override {
    lua.reset();
    IKTest::TearDown();
  }
  std::unique_ptr<engine::lua::State> lua;
};

TEST_F(IKLuaTest, AScriptBendsAChainWithAHingeAndLooksAtATarget) {
  auto chain = Chain(2);
  auto r = lua->DoString(R"lua(
    local GameObject = host.engine.GameObject
    local b0, b1, tail = GameObject.Find("Root/Bone0"), GameObject.Find("Root/Bone0/Bone1"), GameObject.Find("Root/Bone0/Bone1/Tail")
    local hinge = b1:AddComponent("RotationLimitHinge")
    hinge.axis = {x = 0, y = 0, z = 1}
    hinge.min, hinge.max = -150, 150
    IK = b0:AddComponent("KPIK.IKCCD")
    IK.IterationNum = 3
    IK.TargetType = host.KPIK.IKTailType.Position
    IK.IKTailPos = {x = 1.2, y = 1.2, z = 0}
    IK.Bones = {{Trans = b0.transform}, {Trans = b1.transform}, {Trans = tail.transform}}
    IK:Play()
    Look = b0:AddComponent("KPIK.IKLookAt")
    Look.AngleLimit = 30
    Playing = IK:IsPlaying()
  )lua", "ik");
  ASSERT_TRUE(r.ok()) << r.error().message << "\n" << r.error().traceback;
  EXPECT_TRUE(lua->Get<bool>("Playing").value());
  Step(400);
  EXPECT_LT(Vector3::Distance(chain.back()->position(), {1.2f, 1.2f, 0}), 0.05f);
  auto d = lua->DoString("Dist = host.engine.Vector3.Distance(IK:GetTailPos(), {x = 1.2, y = 1.2, z = 0})", "ik");
  ASSERT_TRUE(d.ok()) << d.error().message;
  EXPECT_LT(lua->Get<float>("Dist").value(), 1e-5f);
}

}  // namespace ik_test
