// Spring bones on real scene objects: rest, length, colliders, ratios, a
// long windy run, and the rig driven from Lua.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/lua/Lua.h"
#include "engine/testing/WorldTest.h"
#include "toolkit/bones/SpringSkeleton.h"
#include "toolkit/bones/lua/BonesBindings.h"

namespace spring_skeleton_test {

using engine::GameObject;
using engine::Quaternion;
using engine::Transform;
using engine::Vector3;
using TAMSEL::SpringBone;
using TAMSEL::SpringCollider;
using TAMSEL::SpringSkeleton;

bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

::testing::AssertionResult Near3(Vector3 got, Vector3 want, float tol = 1e-4f) {
  // A NaN distance fails this comparison, so a broken position is reported as a mismatch and does
  // not slip through.
  if ((got - want).magnitude() <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z << ") is not ("
                                       << want.x << ", " << want.y << ", " << want.z << ")";
}

// A body with a two-bone tail hanging from it: bone1 -> bone2 -> tip, one unit each.
class SpringSkeletonTest : public engine::testing::WorldTest {
 protected:
  // Leaves bone1 at the origin, bone2 at (0, -1, 0) and the tip at (0, -2, 0). The rig starts
  // without bones, so a test can still pose the tail before it hands them over.
  void SetUp() override {
    WorldTest::SetUp();
    body = GameObject::Create("Body");
    bone1 = GameObject::Create("Bone1", body)->transform();
    bone2 = GameObject::Create("Bone2", bone1->gameObject())->transform();
    tip = GameObject::Create("Tip", bone2->gameObject())->transform();
    bone2->set_localPosition(Vector3(0, -1, 0));
    tip->set_localPosition(Vector3(0, -1, 0));
    rig = body->AddComponent<SpringSkeleton>();
  }
  // FixTransform is the child that marks the bone's far end; its offset from the bone gives the
  // spring's rest direction and length. The other fields keep their defaults, among them a radius
  // of 0.05.
  SpringBone Bone(Transform* bone, Transform* fix) {
    SpringBone b;
    b.transform = bone;
    b.FixTransform = fix;
    return b;
  }
  // The parent comes before its child. Call this after posing the bones, because the pose at this
  // moment becomes the rest pose.
  void UseChain() { rig->SetSpringBones({Bone(bone1, bone2), Bone(bone2, tip)}); }

  GameObject* body = nullptr;
  Transform* bone1 = nullptr;
  Transform* bone2 = nullptr;
  Transform* tip = nullptr;
  SpringSkeleton* rig = nullptr;
};

TEST_F(SpringSkeletonTest, AtRestItStaysAtRest) {
  // Turned before UseChain, so these angles are the rest pose that the springs hold, not a
  // disturbance they have to undo.
  bone1->set_localRotation(Quaternion::Euler(0, 0, 30));
  bone2->set_localRotation(Quaternion::Euler(20, 0, -10));
  const Quaternion rest1 = bone1->rotation(), rest2 = bone2->rotation();
  const Vector3 tipRest = tip->position();
  rig->Gravity = Vector3::zero;
  UseChain();
  EXPECT_FLOAT_EQ(rig->SpringBones()[0].mInitialSpringLength, 1.0f);
  // The rest direction is kept in the bone's own space: it is straight down although both bones
  // are rotated in the world.
  EXPECT_TRUE(Near3(rig->SpringBones()[1].mInitialLocalRecover, Vector3::down, 1e-6f));
  Step(200);
  EXPECT_LT(Quaternion::Angle(bone1->rotation(), rest1), 0.05f);
  EXPECT_LT(Quaternion::Angle(bone2->rotation(), rest2), 0.05f);
  EXPECT_TRUE(Near3(tip->position(), tipRest, 1e-4f));
}

TEST_F(SpringSkeletonTest, TipsKeepTheirLengthWhileTheBodyMoves) {
  // The tail sticks out sideways and the body runs in circles: it swings.
  bone1->set_localRotation(Quaternion::Euler(0, 0, 90));
  rig->Gravity = Vector3(0, -0.01f, 0);
  UseChain();
  const Vector3 tipStart = tip->position();
  // At 0.05 radians a frame, 300 frames make 15 radians, a little over two laps of a circle of
  // radius 2. The first frame also jumps the body from the origin to (2, 0, 0).
  for (int frame = 0; frame < 300; ++frame) {
    float a = frame * 0.05f;
    body->transform()->set_position(Vector3(std::cos(a), 0, std::sin(a)) * 2.0f);
    Step();
    // Checks the simulated tip and the real child separately: the first must be pulled back to
    // length 1 after each step, the second must never be stretched by turning the bone.
    for (const SpringBone& b : rig->SpringBones()) {
      ASSERT_NEAR(Vector3::Distance(b.mCurrReferencePos, b.transform->position()), 1.0f, 1e-4f) << "frame " << frame;
      ASSERT_NEAR(Vector3::Distance(b.FixTransform->position(), b.transform->position()), 1.0f, 1e-4f);
    }
  }
  // The bones turned towards their simulated tips.
  for (const SpringBone& b : rig->SpringBones())
    EXPECT_TRUE(Near3(b.FixTransform->position(), b.mCurrReferencePos, 1e-3f));
  // Measured relative to the body, as otherwise its own travel would be enough to pass. tipStart
  // needs no such correction because the body was at the origin when it was taken.
  EXPECT_GT(Vector3::Distance(tip->position() - body->transform()->position(), tipStart), 0.1f);
}

TEST_F(SpringSkeletonTest, ColliderPushesTheTipOutToItsSurface) {
  // One bone at the origin, its tip one unit up; a ball just right of the tip.
  Transform* ball = GameObject::Create("Ball")->transform();
  // The tip at (0, 1, 0) is 0.2 from the ball's centre, less than the radius sum of 0.2 + 0.05 =
  // 0.25, so it starts inside.
  ball->set_position(Vector3(0.2f, 1, 0));
  bone2->set_localPosition(Vector3(0, 1, 0));
  SpringBone b = Bone(bone1, bone2);
  // With no stiffness and no gravity, the collider is the one thing that moves the tip.
  b.Stiffness = 0;
  rig->Gravity = Vector3::zero;
  SpringCollider none;  // no transform: skipped
  SpringCollider c;
  c.Radius = 0.2f;
  c.transform = ball;
  // The collider without a transform goes first, so the test also shows that skipping it does not
  // end the loop before the real one.
  rig->SetSpringColliders({none, c});
  rig->SetSpringBones({b});
  rig->Simulate(0);

  const SpringBone& after = rig->SpringBones()[0];
  // Out to radius sum 0.25 on the far side (-0.05, 1, 0), then back to length 1.
  EXPECT_TRUE(Near3(after.mCurrReferencePos, Vector3(-0.05f, 1, 0).normalized(), 1e-5f));
  EXPECT_NEAR(Vector3::Distance(after.mCurrReferencePos, Vector3::zero), 1.0f, 1e-5f);
  // Restoring the length comes after the push and shifts the tip slightly, to about (-0.0499,
  // 0.9988, 0). That is 0.24994 from the ball rather than 0.25, hence the wider tolerance.
  EXPECT_NEAR(Vector3::Distance(after.mCurrReferencePos, ball->position()), 0.25f, 1e-3f);
  EXPECT_TRUE(Near3(bone2->position(), after.mCurrReferencePos, 1e-4f));  // the bone leans away
  // Settled against the ball, later steps keep it there.
  for (int i = 0; i < 50; ++i) rig->Simulate(0);
  // A lower bound, because the tip may rest further away but must not sink back into the ball.
  EXPECT_GE(Vector3::Distance(rig->SpringBones()[0].mCurrReferencePos, ball->position()), 0.25f - 1e-3f);
  EXPECT_NEAR(Vector3::Distance(rig->SpringBones()[0].mCurrReferencePos, Vector3::zero), 1.0f, 1e-5f);
}

TEST_F(SpringSkeletonTest, RatioZeroLeavesTheBoneAlone) {
  struct Case {
    float boneRatio, rigRatio;
  };
  // Either ratio being zero is enough to switch the bone off, and a negative one counts as zero.
  for (Case c : {Case{0, 1}, Case{1, 0}, Case{-1, 1}}) {
    SCOPED_TRACE(std::to_string(c.boneRatio) + " x " + std::to_string(c.rigRatio));
    // The previous case left the bone at 40 degrees, so it is reset before SetSpringBones records
    // the rest pose.
    bone1->set_localRotation(Quaternion::identity);
    SpringBone b = Bone(bone1, bone2);
    b.DynamicRatio = c.boneRatio;
    rig->DynamicRatio = c.rigRatio;
    // A clear sideways pull, so a bone that was simulated by mistake would show it.
    rig->Gravity = Vector3(0.3f, 0, 0);
    rig->SetSpringBones({b});
    const Vector3 reference = rig->SpringBones()[0].mCurrReferencePos;
    const Quaternion animated = Quaternion::Euler(0, 0, 40);  // the animation moved it after rest
    bone1->set_localRotation(animated);
    for (int i = 0; i < 10; ++i) rig->Simulate(i * 0.1f);
    EXPECT_TRUE(bone1->localRotation() == animated);
    // The tolerance is zero: the stored tip must not move at all, even though the bone was turned
    // away from its rest pose.
    EXPECT_TRUE(Near3(rig->SpringBones()[0].mCurrReferencePos, reference, 0));
  }
}

TEST_F(SpringSkeletonTest, DisabledBonesAreSimulatedButNotTurnedAndScaleMultipliesRadii) {
  rig->Gravity = Vector3(0.2f, 0, 0);
  // Has no transform and so pushes nothing; it is there to have its radius scaled.
  SpringCollider c;
  c.Radius = 0.4f;
  rig->SetSpringColliders({c});
  UseChain();
  rig->SetEnable(false);
  // Multiplies the radii already set, so it comes after the bones and colliders: the bone goes
  // from 0.05 to 0.1 and the collider from 0.4 to 0.8.
  rig->SetScale(2);
  EXPECT_FLOAT_EQ(rig->SpringBones()[1].Radius, 0.1f);
  EXPECT_FLOAT_EQ(rig->SpringColliders()[0].Radius, 0.8f);
  const Vector3 reference = rig->SpringBones()[0].mCurrReferencePos;
  for (int i = 0; i < 5; ++i) rig->Simulate(0);
  EXPECT_TRUE(bone1->rotation() == Quaternion::identity);
  // The tip has moved while the bone has not. That is why a single step after enabling is enough
  // to turn the bone.
  EXPECT_FALSE(Near3(rig->SpringBones()[0].mCurrReferencePos, reference, 1e-3f));
  rig->SetEnable(true);
  rig->Simulate(0);
  EXPECT_FALSE(bone1->rotation() == Quaternion::identity);
}

TEST_F(SpringSkeletonTest, TenThousandWindyStepsStayFinite) {
  Transform* ball = GameObject::Create("Ball")->transform();
  ball->set_position(Vector3(0.5f, -1.5f, 0));
  SpringCollider c;
  c.Radius = 0.4f;
  c.transform = ball;
  rig->SetSpringColliders({c});
  rig->Gravity = Vector3(0, -0.01f, 0);
  rig->RandomGravity = Vector3(0.2f, 0.05f, 0.2f);
  rig->RandomGravitySpeed = 3;
  UseChain();
  // Start values outside any reachable position, so the first step replaces both.
  float low = 1e9f, high = -1e9f;
  for (int i = 0; i < 10000; ++i) {
    body->transform()->set_position(Vector3(std::sin(i * 0.01f), 0, 0));
    // The argument is the time in seconds that drives the random gravity; 10000 steps at 60 a
    // second cover about 167 seconds.
    rig->Simulate(i / 60.0f);
    // The body itself swings along x, so its position is subtracted to leave just the sway of the
    // tail.
    low = std::min(low, tip->position().x - body->transform()->position().x);
    high = std::max(high, tip->position().x - body->transform()->position().x);
  }
  for (const SpringBone& b : rig->SpringBones()) {
    EXPECT_TRUE(Finite(b.mCurrReferencePos));
    EXPECT_TRUE(Finite(b.mPrevReferencePos));
    EXPECT_NEAR(Vector3::Distance(b.mCurrReferencePos, b.transform->position()), 1.0f, 1e-3f);
  }
  EXPECT_TRUE(Finite(tip->position()));
  EXPECT_GT(high - low, 0.05f);  // the wind moved it

  // A broken force does not poison the tips: the step restarts them from rest.
  rig->Gravity = Vector3(std::nanf(""), 0, 0);
  rig->Simulate(0);
  for (const SpringBone& b : rig->SpringBones()) EXPECT_TRUE(Finite(b.mCurrReferencePos));
  EXPECT_TRUE(Finite(tip->position()));
}

class SpringSkeletonLuaTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // Registered before the state is created, so that the new state has the toolkit classes under
    // host.
    RegisterToolkitBonesBindings();
    lua = std::make_unique<engine::lua::State>();
  }
  void TearDown() override {
    // The state goes first: its globals Body, Tip and Rig refer to scene objects that belong to
    // the world torn down next.
    lua.reset();
    WorldTest::TearDown();
  }
  std::unique_ptr<engine::lua::State> lua;
};

TEST_F(SpringSkeletonLuaTest, ARigBuiltFromLuaSwings) {
  // The bone list is given as a Lua table, and fields left out, such as Radius, keep their C++
  // defaults. SpringBones is assigned after the tip has been placed, since the rest length is
  // measured then.
  auto r = lua->DoString(R"lua(
    local GameObject = host.engine.GameObject
    Body = GameObject.Create("Body")
    local bone = GameObject.Create("Tail", Body)
    Tip = GameObject.Create("TailTip", bone)
    Tip.transform.localPosition = {x = 1, y = 0, z = 0}
    Rig = Body:AddComponent("TAMSEL.SpringSkeleton")
    Rig.Gravity = {x = 0, y = -0.05, z = 0}
    Rig.SpringBones = {{transform = bone.transform, FixTransform = Tip.transform, Stiffness = 0.5}}
    Rig:SetScale(2)
    Length = Rig.SpringBones[1].mInitialSpringLength
    Radius = Rig.SpringBones[1].Radius
  )lua", "test");
  ASSERT_TRUE(r.ok()) << r.error().message << "\n" << r.error().traceback;
  // Read after SetScale(2) and still 1: scaling affects the radii, not the spring length.
  EXPECT_FLOAT_EQ(lua->Get<float>("Length").value(), 1.0f);
  EXPECT_FLOAT_EQ(lua->Get<float>("Radius").value(), 0.1f);
  // The tail starts out level along x, so the tip's height is 0 before these steps.
  Step(30);
  // Works because Tip was made a global by the first script; the local bone would be out of reach
  // here.
  auto y = lua->DoString("TipY = Tip.transform.position.y", "test");
  ASSERT_TRUE(y.ok()) << y.error().message;
  EXPECT_LT(lua->Get<float>("TipY").value(), -0.1f);  // gravity pulled it down
}

}  // namespace spring_skeleton_test
