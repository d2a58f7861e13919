// A rigid body pulled by the finger: the grab, the pull towards the finger
// during physics steps, the held settings and their restoration, one finger
// at a time.
#include <gtest/gtest.h>

#include <climits>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTypes.h"
#include "engine/testing/WorldTest.h"
#include "toolkit/physics/KPDragRigidBody.h"
#include "toolkit/physics/lua/PhysicsToysBindings.h"

namespace drag_rigid_body_test {

using engine::GameObject;
using engine::Vector2;
using engine::Vector3;

class DragRigidBodyTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    engine::RegisterRenderTypes();
    engine::RegisterPhysicsTypes();
    RegisterToolkitPhysicsToysTypes();
    // The middle of this screen is (80, 60). The camera looks along z from (0, 0, -10), so the toy
    // at the origin lies under that pixel.
    engine::Screen::SetResolution(160, 120);
    // Equal to the frame time used in the steps, so a frame advances physics by about one step.
    engine::Time::set_fixedDeltaTime(0.02f);
    auto* eye = GameObject::Create("Main Camera");
    eye->tag = "MainCamera";
    eye->transform()->set_position(Vector3(0, 0, -10));
    camera = eye->AddComponent<engine::Camera>();
    auto* go = GameObject::Create("Toy");
    go->AddComponent<engine::BoxCollider>();
    body = go->AddComponent<engine::Rigidbody>();
    // Differs from the 10 used while held, so a restored value can be told from a held one.
    body->drag = 0.5f;
    drag = go->AddComponent<KPDragRigidBody>();
    Step(1, 0.02f);
  }
  // A queued touch takes effect with the next frame, so the step must come before the test calls
  // OnPress or OnDrag, which look at the current touches.
  void Touch(int finger, engine::TouchPhase phase, Vector2 at) {
    engine::Input::QueueTouch(finger, phase, at);
    Step(1, 0.02f);
  }
  engine::Camera* camera = nullptr;
  engine::Rigidbody* body = nullptr;
  KPDragRigidBody* drag = nullptr;
};

TEST_F(DragRigidBodyTest, TheHeldBodyFollowsTheFingerAndGetsItsSettingsBack) {
  std::vector<std::string> events;
  drag->OnTouchBegin.Add([&](KPDragRigidBody*) { events.push_back("begin"); });
  drag->OnTouchEnd.Add([&](KPDragRigidBody*) { events.push_back("end"); });
  drag->OnMoving.Add([&](KPDragRigidBody*) { events.push_back("moving"); });
  // Counted apart from events because OnDragging fires again and again during the physics steps,
  // while the other three are expected once each.
  int pulls = 0;
  drag->OnDragging.Add([&](KPDragRigidBody*) { ++pulls; });
  Touch(2, engine::TouchPhase::Began, Vector2(80, 60));
  drag->OnPress(true);
  EXPECT_TRUE(drag->isPulling());
  EXPECT_EQ(drag->mCurrentTouchID, 2);
  EXPECT_EQ(body->drag, 10.f);
  EXPECT_FALSE(body->useGravity);
  // Where the finger goes, at the body's depth: 40 pixels right of the middle.
  Touch(2, engine::TouchPhase::Moved, Vector2(120, 60));
  // The movement since the press: 120 - 80 = 40 pixels across and none up.
  drag->OnDrag(Vector2(40, 0));
  // The z of 10 is the distance from the camera at -10 to the body at 0.
  const Vector3 goal = camera->ScreenToWorldPoint(Vector3(120, 60, 10));
  // 150 steps of 0.02 are 3 seconds of simulated time, enough for the body to settle. More than
  // 100 pulls leaves room for frames without one.
  Step(150, 0.02f);
  EXPECT_GT(pulls, 100);
  EXPECT_NEAR(body->transform()->position().x, goal.x, 0.05f);
  // Gravity is off while the body is held; otherwise it would have sunk below 0.
  EXPECT_NEAR(body->transform()->position().y, 0.f, 0.05f);
  Touch(2, engine::TouchPhase::Ended, Vector2(120, 60));
  drag->OnPress(false);
  EXPECT_EQ(body->drag, 0.5f);
  EXPECT_TRUE(body->useGravity);
  // INT_MIN stands for no finger, since 0 is a valid touch number.
  EXPECT_EQ(drag->mCurrentTouchID, INT_MIN);
  EXPECT_EQ(events, (std::vector<std::string>{"begin", "moving", "end"}));
}

TEST_F(DragRigidBodyTest, ASecondFingerIsIgnoredWhileOneHolds) {
  Touch(1, engine::TouchPhase::Began, Vector2(80, 60));
  drag->OnPress(true);
  // Finger 4 becomes the first touch once finger 1 lifts: its press and release are ignored.
  Touch(1, engine::TouchPhase::Ended, Vector2(80, 60));
  Touch(4, engine::TouchPhase::Began, Vector2(20, 20));
  drag->OnPress(true);
  drag->OnPress(false);
  // Finger 1 has lifted, but OnPress(false) was not called while it was the current touch, so the
  // hold stays with it.
  EXPECT_EQ(drag->mCurrentTouchID, 1);
  EXPECT_TRUE(drag->mIsDragging);
}

TEST_F(DragRigidBodyTest, APressBesideTheBodyDoesNotPullIt) {
  int begun = 0;
  drag->OnTouchBegin.Add([&](KPDragRigidBody*) { ++begun; });
  // This point is 75 pixels left of and 55 below the toy's centre, well off the body.
  Touch(0, engine::TouchPhase::Began, Vector2(5, 5));
  drag->OnPress(true);
  // The press is still accepted and announced; it just finds nothing to pull.
  EXPECT_EQ(begun, 1);
  EXPECT_FALSE(drag->isPulling());
  const Vector3 before = body->transform()->position();
  Step(20, 0.02f);
  EXPECT_NEAR(body->transform()->position().x, before.x, 1e-5f);  // only gravity (switched off while held)
}

TEST_F(DragRigidBodyTest, AntiShakeSwapsInOneSharedFrictionlessMaterial) {
  drag->IsOpenAntiShake = true;
  auto* collider = drag->GetComponent<engine::Collider>();
  auto own = std::make_shared<engine::PhysicMaterial>("Rubber");
  collider->sharedMaterial = own;
  Touch(0, engine::TouchPhase::Began, Vector2(80, 60));
  drag->OnPress(true);
  // Compares pointers, so the collider must hold the shared static material itself, not a copy of
  // it.
  ASSERT_EQ(collider->sharedMaterial, KPDragRigidBody::mAntiShakeMaterial);
  EXPECT_EQ(collider->sharedMaterial->dynamicFriction, 0.f);
  // With Minimum the lower friction of the two surfaces counts, so 0 wins whatever the toy
  // touches.
  EXPECT_EQ(collider->sharedMaterial->frictionCombine, engine::PhysicMaterialCombine::Minimum);
  drag->OnPress(false);
  // The same object must come back on release, not a material with equal values.
  EXPECT_EQ(collider->sharedMaterial, own);
}

}  // namespace drag_rigid_body_test
