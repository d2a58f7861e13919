// Rigid bodies, spring joints, materials, ignored pairs and the contact
// messages, stepped by the frame's fixed step on a manual clock.
#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Joints.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/physics/Rigidbody.h"
#include "engine/testing/WorldTest.h"

namespace rigidbody_test {

using engine::BoxCollider;
using engine::ForceMode;
using engine::GameObject;
using engine::Physics;
using engine::Rigidbody;
using engine::SphereCollider;
using engine::SpringJoint;
using engine::Vector3;

// Each test starts from the world that WorldTest sets up, builds a scene with Floor and Box, and
// lets time pass only through Steps. With a fixed step of 0.02 s, 50 steps make one second, which
// is how the expected speeds and distances below are worked out.
class RigidbodyTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // The run lambda in ARunIsRepeatable repeats this call and the next one after ResetEngine, so
    // a setting added here has to be added there as well.
    engine::RegisterPhysicsTypes();
    engine::Time::set_fixedDeltaTime(0.02f);
  }
  // Fixed steps only: one frame of exactly one fixed step.
  void Steps(int n) { Step(n, 0.02f); }
  // The slab is 1 high and centred at y = -0.5, so its top lies at y = 0 and a box resting on it
  // has its centre at 0.5. It reaches from -10 to 10 in x and z, and it has no Rigidbody, so
  // nothing moves it.
  GameObject* Floor() {
    GameObject* floor = GameObject::Create("Floor");
    auto* box = floor->AddComponent<BoxCollider>();
    box->size = Vector3(20, 1, 20);
    floor->transform()->set_position(Vector3(0, -0.5f, 0));
    return floor;
  }
  // The collider and the position are in place before the Rigidbody is added, so the body starts
  // out where the test wants it. Callers get back to the object through gameObject().
  Rigidbody* Box(const std::string& name, Vector3 at) {
    GameObject* go = GameObject::Create(name);
    go->AddComponent<BoxCollider>();
    go->transform()->set_position(at);
    return go->AddComponent<Rigidbody>();
  }
};

TEST_F(RigidbodyTest, AFallingBoxRestsOnTheFloor) {
  Floor();
  Rigidbody* rb = Box("Box", Vector3(0, 3, 0));
  // 0.1 s of fall gives a speed of about 0.98, well past the 0.5 asked for, while the box has
  // dropped only about 5 cm.
  Steps(5);
  EXPECT_LT(rb->transform()->position().y, 3.f);
  EXPECT_LT(rb->velocity().y, -0.5f);
  // The drop of 2.5 takes about 0.7 s, so most of these four seconds are left for the box to
  // settle.
  Steps(200);
  EXPECT_NEAR(rb->transform()->position().y, 0.5f, 0.03f);
  EXPECT_LT(rb->velocity().magnitude(), 0.05f);
}

TEST_F(RigidbodyTest, FreeFallFollowsGravityAndDragSlowsIt) {
  Rigidbody* free = Box("Free", Vector3(0, 100, 0));
  Rigidbody* dragged = Box("Dragged", Vector3(10, 100, 0));
  dragged->drag = 5.f;
  Rigidbody* floating = Box("Floating", Vector3(20, 100, 0));
  floating->useGravity = false;
  Steps(50);  // one second
  // The position gets a wider tolerance than the velocity because summing 50 discrete steps is not
  // the exact integral. Updating velocity before position, for example, gives a fall of 5.00
  // instead of 4.905.
  EXPECT_NEAR(free->velocity().y, -9.81f, 0.05f);
  EXPECT_NEAR(free->transform()->position().y, 100.f - 0.5f * 9.81f, 0.15f);
  EXPECT_GT(dragged->velocity().y, -2.2f);  // terminal speed about g / drag
  EXPECT_LT(dragged->velocity().y, -1.5f);
  EXPECT_FLOAT_EQ(floating->transform()->position().y, 100.f);
}

TEST_F(RigidbodyTest, ForceModesChangeVelocityByTheirRule) {
  Physics::set_gravity(Vector3::zero);
  struct Row {
    ForceMode mode;
    float mass;
    float expected;  // velocity after one step of a push of 10
  };
  // A mass of 2 separates the modes that divide by mass from those that don't; with a mass of 1,
  // Force would match Acceleration and Impulse would match VelocityChange. The rows come to 0.1,
  // 0.2, 5 and 10.
  const Row rows[] = {{ForceMode::Force, 2.f, 10.f / 2.f * 0.02f},
                      {ForceMode::Acceleration, 2.f, 10.f * 0.02f},
                      {ForceMode::Impulse, 2.f, 10.f / 2.f},
                      {ForceMode::VelocityChange, 2.f, 10.f}};
  std::vector<Rigidbody*> bodies;
  for (int i = 0; i < 4; ++i) {
    // The bodies stand 5 apart along the push, and each is faster than the one behind it, so they
    // don't run into each other and disturb the velocities.
    Rigidbody* rb = Box("B" + std::to_string(i), Vector3(i * 5.f, 0, 0));
    rb->set_mass(rows[i].mass);
    rb->AddForce(Vector3(10, 0, 0), rows[i].mode);
    bodies.push_back(rb);
  }
  Steps(1);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(bodies[i]->velocity().x, rows[i].expected, 1e-4f) << "row " << i;
  Steps(1);  // a force lasts one step, an impulse is kept
  // A force that stayed on would have doubled this to 0.2.
  EXPECT_NEAR(bodies[0]->velocity().x, rows[0].expected, 1e-4f);
  EXPECT_NEAR(bodies[2]->velocity().x, rows[2].expected, 1e-4f);
}

TEST_F(RigidbodyTest, KinematicBodiesFollowTheirTransformAndConstraintsFreezeAxes) {
  Rigidbody* k = Box("Kinematic", Vector3(0, 5, 0));
  // Gravity stays on in this test, so a dynamic box would drop more than a metre in the 25 steps.
  // The unchanged height is what proves the kinematic flag works.
  k->set_isKinematic(true);
  Rigidbody* frozen = Box("Frozen", Vector3(5, 5, 0));
  // X is left free on purpose: at speed 1 the body covers 0.5 in 25 steps, which shows that
  // freezing one axis doesn't stop the others. The torque below would spin it if rotation were not
  // frozen.
  frozen->constraints = engine::RigidbodyConstraints::FreezePositionY | engine::RigidbodyConstraints::FreezeRotation;
  frozen->set_velocity(Vector3(1, 0, 0));
  frozen->AddTorque(Vector3(0, 0, 50), ForceMode::Impulse);
  Steps(25);
  EXPECT_FLOAT_EQ(k->transform()->position().y, 5.f);
  EXPECT_NEAR(frozen->transform()->position().y, 5.f, 1e-5f);
  EXPECT_NEAR(frozen->transform()->position().x, 5.5f, 1e-3f);
  EXPECT_LT(engine::Quaternion::Angle(frozen->transform()->rotation(), engine::Quaternion::identity), 1e-3f);
  // A teleport from outside moves the body.
  frozen->transform()->set_position(Vector3(-5, 5, 0));
  Steps(1);
  // The step carries on from the new place with the old velocity, so 1 * 0.02 is added to -5.
  EXPECT_NEAR(frozen->transform()->position().x, -5.f + 0.02f, 1e-3f);
}

TEST_F(RigidbodyTest, ASpringJointPullsBackToWhereItWasPlaced) {
  Physics::set_gravity(Vector3::zero);
  Rigidbody* anchor = Box("Anchor", Vector3(0, 0, 0));
  // A kinematic anchor doesn't give way to the spring, so only the weight moves.
  anchor->set_isKinematic(true);
  Rigidbody* weight = Box("Weight", Vector3(2, 0, 0));
  auto* joint = weight->gameObject()->AddComponent<SpringJoint>();
  joint->connectedBody = anchor;
  joint->spring = 50.f;
  joint->damper = 2.f;
  // The joint sets itself up during this step, while the weight is still at x = 2. Pushing the
  // weight first would mix the push into the rest position that the last two checks expect.
  Steps(1);
  EXPECT_TRUE(joint->configured);
  weight->AddForce(Vector3(0, 20, 0), ForceMode::Impulse);
  Steps(10);
  EXPECT_GT(weight->transform()->position().y, 0.5f);
  // Eight seconds give the damper time to take the swing out; without damping the weight would
  // still be oscillating.
  Steps(400);
  EXPECT_NEAR(weight->transform()->position().x, 2.f, 0.02f);
  EXPECT_NEAR(weight->transform()->position().y, 0.f, 0.02f);
}

TEST_F(RigidbodyTest, MaxDistanceLetsTheBodyMoveFreelyInsideTheRange) {
  Physics::set_gravity(Vector3::zero);
  Rigidbody* anchor = Box("Anchor", Vector3(0, 0, 0));
  anchor->set_isKinematic(true);
  Rigidbody* weight = Box("Weight", Vector3(3, 0, 0));
  auto* joint = weight->gameObject()->AddComponent<SpringJoint>();
  joint->connectedBody = anchor;
  // With automatic setup off, the placed distance is not taken as the rest length. The bodies are
  // 3 apart, between the minimum of 0 and the maximum of 5, so the spring has nothing to correct.
  joint->autoConfigureConnectedAnchor = false;
  joint->maxDistance = 5.f;
  joint->minDistance = 0.f;
  Steps(10);
  // The comparison is exact: inside the range the force has to be zero, not merely small.
  EXPECT_EQ(joint->currentForce, Vector3::zero);
  EXPECT_NEAR(weight->transform()->position().x, 3.f, 1e-5f);
}

// Records the contact messages an object receives.
struct Listener : engine::Component {
  // Collision entries are the bare message name; trigger entries add a colon and the other
  // object's name, as in "OnTriggerEnter:Ball".
  std::vector<std::string> got;
  // Only collision messages add to this list, so its indexes match those of got only while no
  // trigger message has arrived.
  std::vector<engine::Collision> collisions;
  // Collision messages carry a Collision and trigger messages a Collider pointer; any_cast throws
  // if a payload has another type. The handlers copy name because the loop variable is gone by the
  // time they run, and they hold this, so the listener must stay at its address.
  Listener() {
    for (std::string name : {"OnCollisionEnter", "OnCollisionStay", "OnCollisionExit"})
      OnMessage(name, [this, name](const std::any& a) {
        got.push_back(name);
        collisions.push_back(std::any_cast<engine::Collision>(a));
      });
    for (std::string name : {"OnTriggerEnter", "OnTriggerStay", "OnTriggerExit"})
      OnMessage(name, [this, name](const std::any& a) {
        got.push_back(name + ":" + std::any_cast<engine::Collider*>(a)->gameObject()->name());
      });
  }
  // Whole strings are compared, so a trigger is counted only when the other object's name is part
  // of the argument.
  int Count(const std::string& name) const { return static_cast<int>(std::count(got.begin(), got.end(), name)); }
};

TEST_F(RigidbodyTest, CollisionMessagesEnterStayAndExit) {
  GameObject* floor = Floor();
  auto* floorHears = floor->AddComponent<Listener>();
  Rigidbody* rb = Box("Box", Vector3(0, 1.5f, 0));
  auto* boxHears = rb->gameObject()->AddComponent<Listener>();
  // The box lands after about 0.45 s, some 23 steps in, which leaves well over 10 steps of resting
  // contact for the Stay count.
  Steps(60);
  EXPECT_EQ(boxHears->Count("OnCollisionEnter"), 1);
  EXPECT_EQ(floorHears->Count("OnCollisionEnter"), 1);
  EXPECT_GT(boxHears->Count("OnCollisionStay"), 10);
  ASSERT_FALSE(boxHears->collisions.empty());
  // This refers into the vector, and a later message may reallocate it, so first must not be used
  // after the next Steps call.
  const engine::Collision& first = boxHears->collisions.front();
  EXPECT_EQ(first.gameObject.get(), floor);
  ASSERT_FALSE(first.contacts.empty());
  EXPECT_GT(first.contacts.front().normal.y, 0.9f);  // from the floor towards the box
  EXPECT_GT(first.relativeVelocity.y, 1.f);          // the floor comes up at the falling box
  rb->transform()->set_position(Vector3(0, 10, 0));
  Steps(2);
  EXPECT_EQ(boxHears->Count("OnCollisionExit"), 1);
  EXPECT_EQ(floorHears->Count("OnCollisionExit"), 1);
}

TEST_F(RigidbodyTest, TriggersLetBodiesThroughAndTellBothSides) {
  GameObject* zone = GameObject::Create("Zone");
  auto* box = zone->AddComponent<BoxCollider>();
  box->isTrigger = true;
  box->size = Vector3(4, 1, 4);
  auto* zoneHears = zone->AddComponent<Listener>();
  Rigidbody* rb = Box("Ball", Vector3(0, 2, 0));
  auto* ballHears = rb->gameObject()->AddComponent<Listener>();
  // In two seconds the box falls almost 20, so it enters and leaves the zone well before the
  // checks.
  Steps(100);
  EXPECT_LT(rb->transform()->position().y, -5.f);  // fell through
  EXPECT_EQ(zoneHears->Count("OnTriggerEnter:Ball"), 1);
  EXPECT_EQ(zoneHears->Count("OnTriggerExit:Ball"), 1);
  EXPECT_EQ(ballHears->Count("OnTriggerEnter:Zone"), 1);
  // rfind with position 0 tests for a prefix, so this covers Enter, Stay and Exit at once.
  EXPECT_TRUE(std::none_of(zoneHears->got.begin(), zoneHears->got.end(),
                           [](const std::string& s) { return s.rfind("OnCollision", 0) == 0; }));
}

TEST_F(RigidbodyTest, IgnoredPairsPassThroughEachOther) {
  GameObject* floor = Floor();
  Rigidbody* ignored = Box("Ignored", Vector3(0, 2, 0));
  Rigidbody* kept = Box("Kept", Vector3(5, 2, 0));
  // The pair is registered in one order and queried in the other, because ignoring has to work
  // both ways.
  Physics::IgnoreCollision(ignored->GetComponent<BoxCollider>(), floor->GetComponent<BoxCollider>());
  EXPECT_TRUE(Physics::GetIgnoreCollision(floor->GetComponent<BoxCollider>(), ignored->GetComponent<BoxCollider>()));
  GameObject* other = GameObject::Create("OtherLayer");
  other->layer = 8;
  other->AddComponent<BoxCollider>();
  // At x = 10 half of the box still hangs over the floor's edge, so it would land there if the
  // layers were not ignored.
  other->transform()->set_position(Vector3(10, 2, 0));
  Rigidbody* layered = other->AddComponent<Rigidbody>();
  Physics::IgnoreLayerCollision(8, 0);
  Steps(100);
  EXPECT_LT(ignored->transform()->position().y, -1.f);
  EXPECT_LT(layered->transform()->position().y, -1.f);
  // This box is the control: it shows that the floor still stops a body outside the ignored pairs.
  EXPECT_NEAR(kept->transform()->position().y, 0.5f, 0.03f);
}

TEST_F(RigidbodyTest, FrictionlessMaterialsSlideAndBounceCombines) {
  GameObject* floor = Floor();
  Rigidbody* rough = Box("Rough", Vector3(0, 0.5f, 0));
  Rigidbody* slick = Box("Slick", Vector3(0, 0.5f, 5));
  auto ice = std::make_shared<engine::PhysicMaterial>("Ice");
  ice->dynamicFriction = 0.f;
  ice->staticFriction = 0.f;
  // Minimum lets the zero win whatever friction the floor has; an average would keep part of the
  // floor's.
  ice->frictionCombine = engine::PhysicMaterialCombine::Minimum;
  slick->GetComponent<BoxCollider>()->sharedMaterial = ice;
  rough->set_velocity(Vector3(3, 0, 0));
  slick->set_velocity(Vector3(3, 0, 0));
  Steps(50);
  EXPECT_LT(rough->velocity().x, 1.f);
  EXPECT_GT(slick->velocity().x, 2.9f);
  (void)floor;
  // When the two modes differ, one of them decides: Maximum beats Average here, giving 0.8 instead
  // of the mean of 0.5.
  EXPECT_FLOAT_EQ(engine::PhysicMaterial::Combine(0.2f, engine::PhysicMaterialCombine::Average, 0.8f,
                                                  engine::PhysicMaterialCombine::Maximum),
                  0.8f);
  EXPECT_FLOAT_EQ(engine::PhysicMaterial::Combine(0.2f, engine::PhysicMaterialCombine::Average, 0.6f,
                                                  engine::PhysicMaterialCombine::Average),
                  0.4f);
}

// The same scene twice gives the same poses, bit for bit.
TEST_F(RigidbodyTest, ARunIsRepeatable) {
  auto run = [this] {
    // The reset keeps the first run's spheres and floor out of the second, which would otherwise
    // collide with them.
    engine::testing::ResetEngine();
    engine::RegisterPhysicsTypes();
    engine::Time::set_fixedDeltaTime(0.02f);
    Floor();
    std::vector<Rigidbody*> bodies;
    for (int i = 0; i < 6; ++i) {
      GameObject* go = GameObject::Create("S" + std::to_string(i));
      go->AddComponent<SphereCollider>();
      // The small sideways offsets make the spheres hit off centre and scatter, so the contact
      // solving has to repeat too, not just the fall.
      go->transform()->set_position(Vector3(i * 0.3f, 1.f + i * 1.1f, 0.1f * i));
      bodies.push_back(go->AddComponent<Rigidbody>());
    }
    Steps(150);
    // Positions are copied out as plain floats because the body pointers are no use once the next
    // run resets the engine.
    std::vector<float> out;
    for (Rigidbody* rb : bodies) {
      const Vector3 p = rb->transform()->position();
      out.insert(out.end(), {p.x, p.y, p.z});
    }
    return out;
  };
  const std::vector<float> first = run();
  const std::vector<float> second = run();
  // Floats are compared without tolerance, and a NaN would fail as well, since it is unequal to
  // itself.
  EXPECT_EQ(first, second);
}

TEST_F(RigidbodyTest, ADestroyedBodyOrColliderLeavesTheWorld) {
  Floor();
  Rigidbody* a = Box("A", Vector3(0, 1, 0));
  Rigidbody* b = Box("B", Vector3(0, 2.2f, 0));
  // A few steps put both bodies into the running simulation before anything is removed.
  Steps(5);
  engine::DestroyImmediate(a->gameObject());
  // Only the collider goes, so b can still be read afterwards, unlike a, whose whole object was
  // destroyed.
  engine::DestroyImmediate(b->GetComponent<BoxCollider>());
  Steps(60);  // b now has no collider: it falls through the floor
  EXPECT_LT(b->transform()->position().y, -1.f);
}

}  // namespace rigidbody_test
