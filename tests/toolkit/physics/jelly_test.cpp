// Jelly objects on real rigid bodies and springs: the reference ring, the
// weights, the springs, badly named points, coincident points, a jump that
// settles back, and a repeatable run.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joints.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/RenderTypes.h"
#include "engine/testing/WorldTest.h"
#include "toolkit/physics/KPJellyObject.h"
#include "toolkit/physics/lua/PhysicsToysBindings.h"

namespace jelly_test {

using engine::GameObject;
using engine::Vector3;

// A flat 2 x 2 square in the xy plane with a centre vertex.
std::shared_ptr<engine::Mesh> Square() {
  auto mesh = std::make_shared<engine::Mesh>();
  mesh->set_vertices({{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {0, 0, 0}});
  // A fan of four triangles that share vertex 4. The tests rely on this vertex order: index 2 is
  // the corner (1, 1, 0) and index 4 the centre.
  mesh->set_triangles({0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4});
  return mesh;
}

// Fixture for the tests below. Jelly() only adds the component; the ring of points is built on the
// first frame, so a test may still change fields or supply its own ReferencePointRoot between
// Jelly() and Frames(). Settings written after that first frame need RefreshPhysicsParam to reach
// the bodies.
class JellyTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    engine::RegisterRenderTypes();
    engine::RegisterPhysicsTypes();
    RegisterToolkitPhysicsToysTypes();
    // The same length as a frame in Frames(), so frame counts convert directly to simulated time:
    // 50 frames are one second.
    engine::Time::set_fixedDeltaTime(0.02f);
  }
  KPJellyObject* Jelly(Vector3 at, bool interconnect = true) {
    auto* go = GameObject::Create("Jelly");
    go->transform()->set_position(at);
    // Square() makes a new mesh for each jelly, so deforming one cannot show up in another.
    go->AddComponent<engine::MeshFilter>()->set_sharedMesh(Square());
    auto* jelly = go->AddComponent<KPJellyObject>();
    jelly->IsInterconnect = interconnect;
    return jelly;
  }
  void Floor() {
    auto* floor = GameObject::Create("Floor");
    // One unit thick and centred at y = -0.5, which puts the top surface at y = 0.
    floor->AddComponent<engine::BoxCollider>()->size = Vector3(50, 1, 50);
    floor->transform()->set_position(Vector3(0, -0.5f, 0));
  }
  void Frames(int n) { Step(n, 0.02f); }
};

TEST_F(JellyTest, SetUpBuildsARingOfEightPointsOnSprings) {
  KPJellyObject* jelly = Jelly(Vector3(0, 5, 0));
  Frames(1);
  GameObject* root = jelly->ReferencePointRoot.get();
  ASSERT_TRUE(root);
  EXPECT_EQ(root->name(), "Jelly_ReferencePoints");
  // One main point plus eight ring points.
  ASSERT_EQ(root->transform()->childCount(), 9);
  EXPECT_EQ(root->transform()->GetChild(0)->gameObject()->name(), "MainPoint");
  ASSERT_EQ(jelly->mReferencePoints.size(), 8u);
  // Twice the half-extents: the bounding box is 2 x 2.
  EXPECT_NEAR(jelly->mReferencePoints[0].InitialPos.x, 2.f, 1e-5f);
  // Index 2 lies a quarter turn on from index 0, so its reach shows in y instead of x.
  EXPECT_NEAR(jelly->mReferencePoints[2].InitialPos.y, 2.f, 1e-5f);
  // Eight springs tie the ring to the main point, and one more joins each pair of ring points: 8 *
  // 7 / 2 = 28.
  EXPECT_EQ(jelly->SpringCount(), 8 + 28);
  auto* sphere = jelly->mReferencePoints[0].Target->GetComponent<engine::SphereCollider>();
  ASSERT_TRUE(sphere);
  EXPECT_FLOAT_EQ(sphere->radius, 0.1f);
  // Collisions are switched off inside one jelly, both ring to centre and ring to ring, so that
  // the springs alone set the distances between its own spheres.
  EXPECT_TRUE(engine::Physics::GetIgnoreCollision(
      sphere, jelly->mMainRigidbody->GetComponent<engine::Collider>()));
  EXPECT_TRUE(engine::Physics::GetIgnoreCollision(
      sphere, jelly->mReferencePoints[5].Target->GetComponent<engine::Collider>()));

  KPJellyObject* loose = Jelly(Vector3(10, 5, 0), false);
  Frames(1);
  // Without interconnection the 28 pair springs are absent and only the eight to the main point
  // remain.
  EXPECT_EQ(loose->SpringCount(), 8);
}

TEST_F(JellyTest, EveryWeightRowSumsToOneAndAVertexOnAPointFollowsItAlone) {
  KPJellyObject* jelly = Jelly(Vector3(0, 5, 0));
  Frames(1);
  // One row per mesh vertex, one column per reference point. A sum other than 1 would scale the
  // blended movement of that vertex.
  for (const auto& row : jelly->mVertexViscosityMap) {
    ASSERT_EQ(row.size(), 8u);
    EXPECT_NEAR(std::accumulate(row.begin(), row.end(), 0.0), 1.0, 1e-5);
  }
  // A rest position exactly on point 0's rest place.
  const auto rows = jelly->Weights({jelly->mReferencePoints[0].InitialPos});
  // Full weight on one point leaves exactly nothing for the other seven, hence the comparison with
  // a plain zero below.
  EXPECT_FLOAT_EQ(rows[0][0], 1.f);
  for (std::size_t r = 1; r < 8; ++r) EXPECT_EQ(rows[0][r], 0.f);
  // The centre vertex is equally far from all eight.
  for (float w : jelly->mVertexViscosityMap[4]) EXPECT_NEAR(w, 0.125f, 1e-6f);
}

TEST_F(JellyTest, CoincidentPointsShareAVertexOnThemWithoutNaN) {
  auto* go = GameObject::Create("Jelly");
  go->AddComponent<engine::MeshFilter>()->set_sharedMesh(Square());
  auto* root = GameObject::Create("Root");
  GameObject::Create("MainPoint", root);
  // Points 0 and 1 both sit on the corner (1, 1, 0) and point 2 on the opposite corner. MainPoint
  // is the first child but takes no column in the weights, so column numbers match i here.
  for (int i = 0; i < 3; ++i) {
    auto* p = GameObject::Create("Point", root);
    p->transform()->set_localPosition(i < 2 ? Vector3(1, 1, 0) : Vector3(-1, -1, 0));  // two on vertex 2
  }
  auto* jelly = go->AddComponent<KPJellyObject>();
  jelly->ReferencePointRoot = root;
  Frames(1);
  const auto& row = jelly->mVertexViscosityMap[2];
  // Two points at distance zero split the vertex evenly, 1 / 2 each, and the distant third gets
  // nothing.
  EXPECT_FLOAT_EQ(row[0], 0.5f);
  EXPECT_FLOAT_EQ(row[1], 0.5f);
  EXPECT_EQ(row[2], 0.f);
  for (const auto& r : jelly->mVertexViscosityMap)
    for (float w : r) EXPECT_TRUE(std::isfinite(w));
  // Finite weights at rest are not enough: the two coincident bodies also have to move without
  // spoiling the vertices.
  Frames(20);
  for (const Vector3& v : jelly->mMesh->vertices()) EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
}

TEST_F(JellyTest, MisnamedAndMissingPointsAreLoggedAndSkipped) {
  engine::testing::LogCapture log;
  auto* go = GameObject::Create("Jelly");
  go->AddComponent<engine::MeshFilter>()->set_sharedMesh(Square());
  auto* root = GameObject::Create("Root");
  GameObject::Create("MainPoint", root);
  // Starts with a valid name but does not match it in full, so it is rejected.
  GameObject::Create("Pointy", root);
  GameObject::Create("Point", root)->transform()->set_localPosition(Vector3(2, 0, 0));
  // A second main point, offset from the first so that the two are distinct places.
  GameObject::Create("MainPoint", root)->transform()->set_localPosition(Vector3(0, 0.5f, 0));
  auto* jelly = go->AddComponent<KPJellyObject>();
  jelly->ReferencePointRoot = root;
  Frames(1);
  EXPECT_TRUE(log.Contains("[KPJellyObject]: 参考点命名错误，只能是 MainPoint 或 Point!"));
  EXPECT_TRUE(log.Contains("[KPJellyObject]: 只能有一个 MainPoint !"));
  ASSERT_EQ(jelly->mReferencePoints.size(), 1u);  // no empty slots
  // The duplicate is logged, yet the later one wins: child 3 is the second MainPoint, child 0 the
  // first.
  EXPECT_EQ(jelly->mMainRigidbody->gameObject(), root->transform()->GetChild(3)->gameObject());
  // Runs on with the rejected children still under the root, to show that they do not upset the
  // simulation.
  Frames(10);

  // No main point at all: no body to follow, Jump does nothing.
  auto* bare = GameObject::Create("Bare");
  bare->AddComponent<engine::MeshFilter>()->set_sharedMesh(Square());
  auto* lonely = GameObject::Create("Lonely");
  GameObject::Create("Point", lonely);
  auto* still = bare->AddComponent<KPJellyObject>();
  still->ReferencePointRoot = lonely;
  Frames(1);
  EXPECT_FALSE(still->mMainRigidbody);
  still->Jump(100.f);
  Frames(5);
  EXPECT_EQ(bare->transform()->position(), Vector3::zero);

  // No mesh filter, or no mesh: logged, nothing built.
  GameObject::Create("NoFilter")->AddComponent<KPJellyObject>();
  auto* empty = GameObject::Create("NoMesh");
  empty->AddComponent<engine::MeshFilter>();
  empty->AddComponent<KPJellyObject>();
  Frames(1);
  EXPECT_TRUE(log.Contains("[KPJellyObject]: 没有 MeshFilter!"));
  EXPECT_TRUE(log.Contains("[KPJellyObject]: 没有 Mesh!"));
}

TEST_F(JellyTest, AJumpWobblesTheRingAndItSettlesBack) {
  // Hung on a kinematic main point: the ring sags under gravity to one rest shape.
  for (float spring : {10.f, 400.f}) {
    // The spring value doubles as the x position. Jellies from earlier rounds stay in the world,
    // and this keeps them 390 units apart.
    KPJellyObject* jelly = Jelly(Vector3(spring, 5, 0));
    jelly->IsKinematic = true;
    jelly->JSpring = spring;
    jelly->JDamper = 5.f;
    // Ten seconds, long enough for the sag to die out before the rest shape is taken.
    Frames(500);
    // A copy, since the mesh goes on deforming and a reference would follow it.
    const std::vector<Vector3> rest = jelly->mMesh->vertices();
    for (const Vector3& v : rest) EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y)) << spring;
    jelly->Jump(300.f);
    // Keeps the largest offset of any vertex over 30 frames (0.6 s). Checking only the last frame
    // could catch the wobble as it passes through the rest shape.
    float moved = 0.f;
    for (int i = 0; i < 30; ++i) {
      Frames(1);
      const auto& v = jelly->mMesh->vertices();
      for (std::size_t k = 0; k < v.size(); ++k) moved = std::max(moved, (v[k] - rest[k]).magnitude());
    }
    EXPECT_GT(moved, 0.05f) << spring;
    Frames(500);
    const auto& settled = jelly->mMesh->vertices();
    for (std::size_t k = 0; k < settled.size(); ++k)
      EXPECT_LT((settled[k] - rest[k]).magnitude(), 0.01f) << "spring " << spring << " vertex " << k;
    EXPECT_EQ(jelly->transform()->position(), Vector3(spring, 5, 0));  // it follows the main point, which held
  }
}

TEST_F(JellyTest, AJellyOnTheFloorHopsAndComesDownAgain) {
  Floor();
  // The ring reaches 2 below the centre and its spheres 0.1 further, so the lowest one starts 2.3
  // - 2.1 = 0.2 above the floor.
  KPJellyObject* jelly = Jelly(Vector3(0, 2.3f, 0));
  Frames(250);
  // Measured after five seconds on the floor. The height is lower than the start and depends on
  // how far the ring gives way, so it is read and not computed.
  const float rest = jelly->transform()->position().y;
  jelly->Jump(300.f);
  // The peak is tracked frame by frame for 1.2 s, because the moment of the highest point is not
  // known beforehand.
  float top = rest;
  for (int i = 0; i < 60; ++i) {
    Frames(1);
    top = std::max(top, jelly->transform()->position().y);
  }
  EXPECT_GT(top, rest + 0.5f);
  Frames(400);
  EXPECT_NEAR(jelly->transform()->position().y, rest, 0.1f);
  for (const Vector3& v : jelly->mMesh->vertices()) EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
}

TEST_F(JellyTest, TwoRunsGiveTheSameJelly) {
  auto run = [this] {
    // The reset leaves nothing from the previous run, so types, fixed step and floor all have to
    // be set up again inside the lambda.
    engine::testing::ResetEngine();
    engine::RegisterRenderTypes();
    engine::RegisterPhysicsTypes();
    RegisterToolkitPhysicsToysTypes();
    engine::Time::set_fixedDeltaTime(0.02f);
    Floor();
    KPJellyObject* jelly = Jelly(Vector3(0.3f, 2.6f, 0));
    Frames(40);
    jelly->Jump(200.f);
    Frames(40);
    // The deduced return type makes this a copy, which has to outlive the engine reset at the
    // start of the next run.
    return jelly->mMesh->vertices();
  };
  const auto first = run();
  const auto second = run();
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    // Exact equality on purpose: the same steps must give the same bits, and a tolerance would
    // hide a dependence on leftover state or iteration order.
    EXPECT_EQ(first[i].x, second[i].x);
    EXPECT_EQ(first[i].y, second[i].y);
  }
}

TEST_F(JellyTest, RefreshingTheSettingsReachesBodiesAndSprings) {
  KPJellyObject* jelly = Jelly(Vector3(0, 5, 0));
  Frames(1);
  // The bodies and springs already exist by now, so these writes change only the component until
  // the refresh below.
  jelly->Mass = 2.f;
  jelly->Drag = 0.5f;
  jelly->JSpring = 40.f;
  jelly->IsKinematic = true;
  jelly->RefreshPhysicsParam();
  EXPECT_TRUE(jelly->mMainRigidbody->isKinematic());
  for (const auto& p : jelly->mReferencePoints) {
    EXPECT_EQ(p.Target->mass(), 2.f);
    EXPECT_EQ(p.Target->drag, 0.5f);
    // A ring point can carry several springs, one to the main point and others to its neighbours,
    // so all of them are checked.
    for (auto* j : p.Target->gameObject()->GetComponents<engine::SpringJoint>()) EXPECT_EQ(j->spring, 40.f);
  }
  // The kinematic main point holds still; the ring hangs on it.
  const Vector3 held = jelly->mMainRigidbody->transform()->position();
  Frames(100);
  EXPECT_EQ(jelly->mMainRigidbody->transform()->position(), held);
}

}  // namespace jelly_test
