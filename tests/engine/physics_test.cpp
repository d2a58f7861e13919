/*
 * Checks ray queries against box, sphere and mesh colliders, and the camera's conversions between
 * world, viewport, screen and rays. The collider tests share a scene of three shapes at z 10, set
 * apart in x so that a ray along z meets one of them; a test then moves, disables or re-meshes a
 * shape and queries again with no update call in between. The camera tests start from an 800 x 600
 * screen and build their own cameras. Expected values are worked out by hand from the placements,
 * so changing a position or size in a fixture changes the numbers in many tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/ComponentFactory.h"
#include "engine/assets/Document.h"
#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderTypes.h"
#include "engine/testing/WorldTest.h"

namespace {

using engine::BoxCollider;
using engine::BuildObjects;
using engine::BuildOptions;
using engine::Document;
using engine::GameObject;
using engine::LayerMask;
using engine::LogType;
using engine::Mathf;
using engine::Mesh;
using engine::MeshCollider;
using engine::Quaternion;
using engine::Ray;
using engine::RaycastHit;
using engine::Rect;
using engine::Screen;
using engine::SphereCollider;
using engine::Vector2;
using engine::Vector3;
using engine::testing::LogCapture;

// Distances here reach about 30, where neighbouring floats lie about 2e-6 apart, so this leaves
// room for some fifty rounding steps.
constexpr float kTol = 1e-4f;

// Compares axis by axis, so a failure names the axis. It is reported here and not at the caller;
// the SCOPED_TRACE in the raycast table tells which case it was.
void ExpectNear(const Vector3& actual, const Vector3& expected, float tol = kTol) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

void ExpectNear(const Vector2& actual, const Vector2& expected, float tol = kTol) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
}

// The unit quad (0,0)-(1,1) in the xy plane facing -z, with texture
// coordinates that are not just the positions.
std::shared_ptr<Mesh> QuadMesh() {
  auto mesh = std::make_shared<Mesh>();
  mesh->set_name("quad");
  // The texture coordinates below are u = x / 2 and v = y / 2 + 0.25, so (0.25, 0.75) on the quad
  // gives (0.125, 0.625).
  mesh->set_vertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}});
  mesh->set_uv({{0.f, 0.25f}, {0.f, 0.75f}, {0.5f, 0.75f}, {0.5f, 0.25f}});
  // The vertices have to be set first, because set_triangles refuses indices beyond the vertex
  // count. The two triangles share the diagonal from vertex 0 to vertex 2; triangle 0 is the
  // upper-left one.
  EXPECT_TRUE(mesh->set_triangles({0, 1, 2, 0, 2, 3}));
  return mesh;
}

class Physics : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    engine::RegisterPhysicsTypes();
    // A box at z 10, a sphere scaled to radius 2 at x 5, a 2 x 2 quad at x -5.
    box = GameObject::Create("box");
    box->transform()->set_position({0, 0, 10});
    // With size 2 the box spans z 9 to 11 and -1 to 1 in x and y.
    boxCollider = box->AddComponent<BoxCollider>();
    boxCollider->size = {2, 2, 2};

    sphere = GameObject::Create("sphere");
    sphere->transform()->set_position({5, 0, 10});
    // The sphere spans x 3 to 7, and its nearest point to the origin plane is at z 8.
    sphere->transform()->set_localScale({2, 2, 2});
    sphereCollider = sphere->AddComponent<SphereCollider>();
    sphereCollider->radius = 1.f;

    quad = GameObject::Create("quad");
    quad->transform()->set_position({-5, 0, 10});
    // The mesh starts at its corner and is not centred, so the scaled quad covers x -5 to -3 and y
    // 0 to 2.
    quad->transform()->set_localScale({2, 2, 1});
    quadCollider = quad->AddComponent<MeshCollider>();
    quadCollider->set_sharedMesh(QuadMesh());
  }

  // Plain pointers into the current test's world, set anew by SetUp. They do not keep the objects
  // alive.
  GameObject* box = nullptr;
  GameObject* sphere = nullptr;
  GameObject* quad = nullptr;
  BoxCollider* boxCollider = nullptr;
  SphereCollider* sphereCollider = nullptr;
  MeshCollider* quadCollider = nullptr;
};

TEST_F(Physics, RaycastHitsEachShapeWithPointNormalTriangleAndUv) {
  // The off-centre ray passes the sphere's centre at distance 1 with radius 2, so half its chord
  // is sqrt(4 - 1). It enters at z 10 - 1.732, and the normal is (1, 0, -1.732) / 2.
  const float s = std::sqrt(3.f);
  struct Case {
    const char* what;
    Vector3 origin, direction;
    const char* object;
    Vector3 point, normal;
    float distance;
    int triangle;
    Vector2 uv;
  };
  // The slanted ray has a direction of length sqrt(2), and its distance is still in world units:
  // it drops 9 and advances 9, so 9 * sqrt(2). It reaches the top and front faces at the same
  // moment, at their common edge, and the top's normal is expected. Boxes and spheres report
  // triangle -1 and zero texture coordinates.
  const Case cases[] = {
      {"box front face", {0, 0, 0}, {0, 0, 1}, "box", {0, 0, 9}, {0, 0, -1}, 9, -1, {}},
      {"box side face", {-10, 0.5f, 10}, {1, 0, 0}, "box", {-1, 0.5f, 10}, {-1, 0, 0}, 9, -1, {}},
      {"box from above, slanted", {0, 10, 0}, {0, -1, 1}, "box", {0, 1, 9}, {0, 1, 0}, 9 * std::sqrt(2.f), -1, {}},
      {"scaled sphere, centre", {5, 0, 0}, {0, 0, 1}, "sphere", {5, 0, 8}, {0, 0, -1}, 8, -1, {}},
      {"scaled sphere, off centre", {6, 0, 0}, {0, 0, 1}, "sphere", {6, 0, 10 - s}, {0.5f, 0, -s / 2}, 10 - s, -1, {}},
      {"quad, upper-left triangle", {-4.5f, 1.5f, 0}, {0, 0, 1}, "quad", {-4.5f, 1.5f, 10}, {0, 0, -1}, 10, 0,
       {0.125f, 0.625f}},
      {"quad, lower-right triangle", {-3.5f, 0.5f, 0}, {0, 0, 1}, "quad", {-3.5f, 0.5f, 10}, {0, 0, -1}, 10, 1,
       {0.375f, 0.375f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RaycastHit hit;
    ASSERT_TRUE(engine::Physics::Raycast(Ray(c.origin, c.direction), &hit));
    ASSERT_NE(hit.collider, nullptr);
    EXPECT_EQ(hit.collider->gameObject()->name(), c.object);
    EXPECT_EQ(hit.transform(), hit.collider->transform());
    ExpectNear(hit.point, c.point);
    ExpectNear(hit.normal, c.normal);
    EXPECT_NEAR(hit.distance, c.distance, kTol);
    EXPECT_EQ(hit.triangleIndex, c.triangle);
    // For the upper-left case the point (-4.5, 1.5) is (0.25, 0.75) in the mesh, halved by the
    // scale, which gives (0.125, 0.625).
    ExpectNear(hit.textureCoord, c.uv);
  }
}

TEST_F(Physics, MissesBackFacesRaysInsideShapesAndBeyondTheDistance) {
  RaycastHit hit;
  // Mesh triangles are one-sided: the same x and y from the front is a hit in the table above.
  EXPECT_FALSE(engine::Physics::Raycast(Ray({-4.5f, 1.5f, 20}, {0, 0, -1}), &hit)) << "the quad's back";
  EXPECT_FALSE(engine::Physics::Raycast(Ray({0, 0, 10}, {0, 0, 1}), &hit)) << "starts inside the box";
  EXPECT_FALSE(engine::Physics::Raycast(Ray({5, 0, 10}, {1, 0, 0}), &hit)) << "starts inside the sphere";
  // The box's front face is at distance 9, so a limit of 8.9 stops short of it and 9.1 reaches it.
  EXPECT_FALSE(engine::Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}), &hit, 8.9f));
  EXPECT_TRUE(engine::Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}), &hit, 9.1f));
  EXPECT_FALSE(engine::Physics::Raycast(Ray({0, 0, 0}, {0, 0, -1}), &hit)) << "everything is behind";
  EXPECT_FALSE(engine::Physics::Raycast(Ray({0, 0, 0}, Vector3::zero), &hit)) << "no direction";
  EXPECT_TRUE(engine::Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}), nullptr)) << "the hit may be left out";
}

TEST_F(Physics, LayerMasksSelectByTheObjectsLayer) {
  box->layer = 8;
  sphere->transform()->set_position({0, 0, 20});  // behind the box
  const Ray ray({0, 0, 0}, {0, 0, 1});
  RaycastHit hit;
  // A mask holds one bit per layer, so 1 << 8 selects layer 8 alone and its complement sees past
  // the box to the sphere behind it.
  ASSERT_TRUE(engine::Physics::Raycast(ray, &hit, Mathf::Infinity, 1 << 8));
  EXPECT_EQ(hit.collider, boxCollider);
  ASSERT_TRUE(engine::Physics::Raycast(ray, &hit, Mathf::Infinity, ~(1 << 8)));
  EXPECT_EQ(hit.collider, sphereCollider);
  EXPECT_FALSE(engine::Physics::Raycast(ray, &hit, Mathf::Infinity, 1 << 9));

  // DefaultRaycastLayers leaves this layer out. With the box's layer removed as well, neither
  // object on the ray is selected; the quad is on a default layer but off to the side.
  sphere->layer = LayerMask::NameToLayer("Ignore Raycast");
  EXPECT_TRUE(engine::Physics::RaycastAll(ray, Mathf::Infinity, engine::Physics::DefaultRaycastLayers & ~(1 << 8)).empty());
}

TEST_F(Physics, RaycastAllGivesOneHitPerColliderNearestFirst) {
  sphere->transform()->set_position({0, 0, 20});
  GameObject* near = GameObject::Create("near");
  near->transform()->set_position({0, 0, 3});
  // A new BoxCollider is a unit cube, so centred at z 3 its front face is at 2.5.
  near->AddComponent<BoxCollider>();
  const Ray ray({0, 0, 0}, {0, 0, 1});

  std::vector<RaycastHit> all = engine::Physics::RaycastAll(ray);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].collider->gameObject(), near);
  EXPECT_NEAR(all[0].distance, 2.5f, kTol);
  EXPECT_EQ(all[1].collider, boxCollider);
  EXPECT_EQ(all[2].collider, sphereCollider);
  EXPECT_NEAR(all[2].distance, 18.f, kTol);

  RaycastHit nearest;
  ASSERT_TRUE(engine::Physics::Raycast(ray, &nearest));
  EXPECT_EQ(nearest.collider, all[0].collider);
  // Of the distances 2.5, 9 and 18, the limit of 15 keeps two.
  EXPECT_EQ(engine::Physics::RaycastAll(ray, 15.f).size(), 2u);

  // Along the quad's diagonal both triangles are crossed: still one hit.
  std::vector<RaycastHit> diagonal = engine::Physics::RaycastAll(Ray({-4, 1, 0}, {0, 0, 1}));
  ASSERT_EQ(diagonal.size(), 1u);
  EXPECT_EQ(diagonal[0].collider, quadCollider);
  // The point (-4, 1) is (0.5, 0.5) in the mesh, and both triangles give the same coordinates
  // there, so it does not matter which of them reports the hit.
  ExpectNear(diagonal[0].textureCoord, {0.25f, 0.5f});
}

TEST_F(Physics, DisabledInactiveAndDestroyedCollidersAreNotHit) {
  const Ray ray({0, 0, 0}, {0, 0, 1});
  EXPECT_EQ(engine::Physics::ColliderCountInWorld(), 3);
  boxCollider->set_enabled(false);
  EXPECT_FALSE(engine::Physics::Raycast(ray, nullptr));
  boxCollider->set_enabled(true);
  EXPECT_TRUE(engine::Physics::Raycast(ray, nullptr));

  box->SetActive(false);
  EXPECT_FALSE(engine::Physics::Raycast(ray, nullptr));
  EXPECT_EQ(engine::Physics::ColliderCountInWorld(), 2);
  box->SetActive(true);
  EXPECT_TRUE(engine::Physics::Raycast(ray, nullptr));

  // The removal is completed by the Step below, yet queries must already skip the collider. Do not
  // use boxCollider after that Step.
  engine::Destroy(boxCollider);
  EXPECT_FALSE(engine::Physics::Raycast(ray, nullptr)) << "gone as soon as Destroy is called";
  Step();
  EXPECT_FALSE(engine::Physics::Raycast(ray, nullptr));
  EXPECT_EQ(engine::Physics::ColliderCountInWorld(), 2);
}

TEST_F(Physics, CollidersFollowTheirTransformAndMesh) {
  const Ray ray({0, 0, 0}, {0, 0, 1});
  RaycastHit hit;
  ASSERT_TRUE(engine::Physics::Raycast(ray, &hit));
  EXPECT_NEAR(hit.distance, 9.f, kTol);

  box->transform()->set_position({0, 0, 30});
  box->transform()->set_localScale({1, 1, 4});
  ASSERT_TRUE(engine::Physics::Raycast(ray, &hit));
  // Size 2 scaled by 4 is 8 deep, so the front lies 4 before the centre at z 30.
  EXPECT_NEAR(hit.distance, 26.f, kTol);

  // Turned by 45 degrees about y, the box meets the ray with an edge's faces.
  box->transform()->set_localScale(Vector3::one);
  box->transform()->set_rotation(Quaternion::Euler(0, 45, 0));
  ASSERT_TRUE(engine::Physics::Raycast(Ray({0, 0.5f, 0}, {0, 0, 1}), &hit));
  // Unscaled, the box's half diagonal is sqrt(2), and after the turn an upright edge points at the
  // ray. The ray's height of 0.5 keeps it within the box's -1 to 1.
  EXPECT_NEAR(hit.distance, 30.f - std::sqrt(2.f), kTol);

  // A parent's move reaches the child's collider.
  GameObject* holder = GameObject::Create("holder");
  // The holder is still at the origin when the quad joins it, so the quad stays in place until the
  // holder moves up by 5. It then covers y 5 to 7: the ray at 1.5 misses and the one at 6.5 hits.
  quad->transform()->SetParent(holder->transform());
  holder->transform()->set_position({0, 5, 0});
  EXPECT_FALSE(engine::Physics::Raycast(Ray({-4.5f, 1.5f, 0}, {0, 0, 1}), nullptr));
  ASSERT_TRUE(engine::Physics::Raycast(Ray({-4.5f, 6.5f, 0}, {0, 0, 1}), &hit));
  EXPECT_EQ(hit.collider, quadCollider);

  // New vertices are picked up at the next query.
  auto mesh = quadCollider->sharedMesh();
  // The collider shares this mesh, so the change needs no new set_sharedMesh. Moving the vertices
  // to local z 1 shifts the plane from 10 to 11, as the z scale is 1.
  mesh->set_vertices({{0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}});
  ASSERT_TRUE(engine::Physics::Raycast(Ray({-4.5f, 6.5f, 0}, {0, 0, 1}), &hit));
  EXPECT_NEAR(hit.distance, 11.f, kTol);
}

TEST_F(Physics, ColliderRaycastTestsOnlyThatCollider) {
  sphere->transform()->set_position({0, 0, 20});
  RaycastHit hit;
  // A world query along this ray would report the box at 9 first; the collider's own query sees
  // past it to 20 - 2 = 18.
  ASSERT_TRUE(sphereCollider->Raycast(Ray({0, 0, 0}, {0, 0, 1}), &hit, 100.f));
  EXPECT_EQ(hit.collider, sphereCollider);
  EXPECT_NEAR(hit.distance, 18.f, kTol);
  EXPECT_FALSE(sphereCollider->Raycast(Ray({0, 0, 0}, {0, 0, 1}), &hit, 10.f));
  sphereCollider->set_enabled(false);
  EXPECT_FALSE(sphereCollider->Raycast(Ray({0, 0, 0}, {0, 0, 1}), &hit, 100.f));
}

TEST_F(Physics, MeshesWithBadTrianglesAreRefused) {
  LogCapture log;
  auto mesh = std::make_shared<Mesh>();
  mesh->set_vertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}});
  // Two indices do not make a triangle, and index 3 does not exist among three vertices. A refused
  // list logs one error and leaves the mesh without triangles.
  EXPECT_FALSE(mesh->set_triangles({0, 1}));
  EXPECT_FALSE(mesh->set_triangles({0, 1, 3}));
  EXPECT_EQ(log.Count(LogType::Error), 2);
  EXPECT_TRUE(mesh->triangles().empty());

  // An empty mesh gives a collider that nothing hits.
  quadCollider->set_sharedMesh(std::make_shared<Mesh>());
  EXPECT_FALSE(engine::Physics::Raycast(Ray({-4.5f, 1.5f, 0}, {0, 0, 1}), nullptr));
  // The collider with the empty mesh is not counted, which leaves the box and the sphere.
  EXPECT_EQ(engine::Physics::ColliderCountInWorld(), 2);

  // Vertices taken away under the triangles: refused once, not at every query.
  auto shrunk = QuadMesh();
  // set_vertices accepts the shorter list, so the triangles now point at the missing vertices 2
  // and 3. The mismatch shows when a query needs the mesh.
  shrunk->set_vertices({{0, 0, 0}, {0, 1, 0}});
  quadCollider->set_sharedMesh(shrunk);
  log.Clear();
  EXPECT_FALSE(engine::Physics::Raycast(Ray({-4.5f, 1.5f, 0}, {0, 0, 1}), nullptr));
  EXPECT_FALSE(engine::Physics::Raycast(Ray({-4.5f, 1.5f, 0}, {0, 0, 1}), nullptr));
  EXPECT_EQ(log.Count(LogType::Error), 1);
  // The refusal lasts until the mesh changes: setting four vertices again makes the next query
  // rebuild the shape and hit.
  shrunk->set_vertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}});
  EXPECT_TRUE(engine::Physics::Raycast(Ray({-4.5f, 1.5f, 0}, {0, 0, 1}), nullptr));
}

TEST_F(Physics, LayerNamesHaveDefaultsAndCanBeChangedUntilReset) {
  struct Case {
    const char* name;
    int layer;
  };
  for (const Case& c : {Case{"Default", 0}, Case{"TransparentFX", 1}, Case{"Ignore Raycast", 2}, Case{"Water", 4},
                        Case{"UI", 5}, Case{"Nothing", -1}, Case{"", -1}}) {
    EXPECT_EQ(LayerMask::NameToLayer(c.name), c.layer) << c.name;
    if (c.layer >= 0) {
      EXPECT_EQ(LayerMask::LayerToName(c.layer), c.name);
    }
  }
  EXPECT_EQ(LayerMask::LayerToName(3), "");
  // Layers run from 0 to 31, so 32 is the first number outside and gives an empty name instead of
  // an error.
  EXPECT_EQ(LayerMask::LayerToName(32), "");
  // An unknown name adds no bit, so the result is 1 + 32 = 33.
  EXPECT_EQ(LayerMask::GetMask({"Default", "UI", "Nothing"}), 1 | (1 << 5));

  EXPECT_TRUE(LayerMask::SetLayerName(8, "Paint"));
  EXPECT_EQ(LayerMask::NameToLayer("Paint"), 8);
  {
    LogCapture log;
    EXPECT_FALSE(LayerMask::SetLayerName(40, "Far"));
    EXPECT_EQ(log.Count(LogType::Error), 1);
  }
  // The reset brings back the default layer names and empties the world, so the fixture's pointers
  // must not be used after it.
  engine::World::Reset();
  EXPECT_EQ(LayerMask::NameToLayer("Paint"), -1);
  EXPECT_EQ(engine::Physics::ColliderCountInWorld(), 0);
}

TEST_F(Physics, CollidersComeFromDocuments) {
  const char* text = R"({"objects": [{"name": "crate", "transform": {"position": [0, 10, 10]},
      "components": [{"type": "BoxCollider", "center": [0, 0, 1], "size": [4, 4, 4], "isTrigger": true}]}]})";
  std::string error;
  auto doc = Document::Parse(text, "crate", &error);
  ASSERT_TRUE(doc) << error;
  auto roots = BuildObjects(*doc, BuildOptions{});
  ASSERT_EQ(roots.size(), 1u);
  auto* crate = roots[0]->GetComponent<BoxCollider>();
  ASSERT_NE(crate, nullptr);
  EXPECT_TRUE(crate->isTrigger);
  RaycastHit hit;
  ASSERT_TRUE(engine::Physics::Raycast(Ray({0, 10, 0}, {0, 0, 1}), &hit));
  EXPECT_EQ(hit.collider, crate);
  // The centre offset puts the box at z 11, and half its size of 4 brings the front to 9. Being a
  // trigger does not hide it from rays, and y 10 keeps it clear of the fixture's shapes.
  EXPECT_NEAR(hit.distance, 9.f, kTol);
}

// ---------------------------------------------------------------- Camera

class Camera : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    engine::RegisterRenderTypes();
    Screen::SetResolution(800, 600);
  }
  // The tag goes on the object before the camera is added. Inside this fixture the name Camera
  // means the fixture itself, so the component has to be written engine::Camera.
  engine::Camera* MakeCamera(const char* name, const char* tag = "MainCamera") {
    GameObject* go = GameObject::Create(name);
    go->tag = tag;
    return go->AddComponent<engine::Camera>();
  }
};

TEST_F(Camera, DefaultsAndScreenRect) {
  engine::Camera* cam = MakeCamera("cam");
  EXPECT_FLOAT_EQ(cam->fieldOfView, 60.f);
  EXPECT_FALSE(cam->orthographic);
  EXPECT_FLOAT_EQ(cam->orthographicSize, 5.f);
  EXPECT_FLOAT_EQ(cam->nearClipPlane, 0.3f);
  EXPECT_FLOAT_EQ(cam->farClipPlane, 1000.f);
  EXPECT_FLOAT_EQ(cam->aspect(), 800.f / 600.f);
  EXPECT_EQ(cam->pixelRect(), Rect(0, 0, 800, 600));

  // The rect is in fractions of the screen: the right half is 400 x 600 pixels, and the aspect
  // follows it until set_aspect fixes a value.
  cam->rect = Rect(0.5f, 0.f, 0.5f, 1.f);
  EXPECT_EQ(cam->pixelRect(), Rect(400, 0, 400, 600));
  EXPECT_FLOAT_EQ(cam->aspect(), 400.f / 600.f);
  cam->set_aspect(2.f);
  EXPECT_FLOAT_EQ(cam->aspect(), 2.f);
  cam->ResetAspect();
  EXPECT_FLOAT_EQ(cam->aspect(), 400.f / 600.f);
}

TEST_F(Camera, MainIsTheFirstEnabledCameraTaggedMainCamera) {
  EXPECT_EQ(engine::Camera::main(), nullptr);
  engine::Camera* untagged = MakeCamera("ui", "Untagged");
  EXPECT_EQ(engine::Camera::main(), nullptr);
  engine::Camera* first = MakeCamera("first");
  engine::Camera* second = MakeCamera("second");
  EXPECT_EQ(engine::Camera::main(), first);
  first->set_enabled(false);
  EXPECT_EQ(engine::Camera::main(), second);
  second->gameObject()->SetActive(false);
  EXPECT_EQ(engine::Camera::main(), nullptr);
  first->set_enabled(true);
  EXPECT_EQ(engine::Camera::main(), first);
  engine::DestroyImmediate(first->gameObject());
  EXPECT_EQ(engine::Camera::main(), nullptr);
  // The second camera's object is inactive and the first is destroyed, so the untagged one is
  // left.
  EXPECT_EQ(engine::Camera::allCameras(), std::vector<engine::Camera*>{untagged});
}

TEST_F(Camera, PerspectiveProjectionPutsPointsOnTheScreen) {
  engine::Camera* cam = MakeCamera("cam");
  // Half the 60 degree field of view at depth 10 gives a half height of 10 * tan(30) = 5.774.
  // Times 4 / 3 this is a half width of 7.698, so these points fall on the edges of the screen.
  const float top = 10.f * std::tan(30.f * Mathf::Deg2Rad);
  const float right = top * 800.f / 600.f;
  struct Case {
    Vector3 world, screen;
  };
  const Case cases[] = {
      {{0, 0, 10}, {400, 300, 10}},
      {{0, top, 10}, {400, 600, 10}},
      {{-right, -top, 10}, {0, 0, 10}},
      {{right / 2, 0, 10}, {600, 300, 10}},
  };
  for (const Case& c : cases) {
    // Screen z is the distance in front of the camera in world units, which is what lets
    // ScreenToWorldPoint undo the projection.
    ExpectNear(cam->WorldToScreenPoint(c.world), c.screen, 1e-3f);
    ExpectNear(cam->ScreenToWorldPoint(c.screen), c.world, 1e-4f);
  }
  ExpectNear(cam->WorldToViewportPoint({0, top, 10}), {0.5f, 1.f, 10.f});

  // Turned to look along +x from (1, 2, 3).
  cam->transform()->set_position({1, 2, 3});
  // A turn of 90 degrees about y takes forward from +z to +x and right from +x to -z, so the right
  // edge of the screen lies at a smaller world z.
  cam->transform()->set_rotation(Quaternion::Euler(0, 90, 0));
  ExpectNear(cam->WorldToScreenPoint({11, 2, 3}), {400, 300, 10}, 1e-3f);
  ExpectNear(cam->WorldToScreenPoint({11, 2, 3 - right}), {800, 300, 10}, 1e-2f);
  ExpectNear(cam->ScreenToWorldPoint({800, 300, 10}), {11, 2, 3 - right}, 1e-4f);
}

TEST_F(Camera, ScreenRaysStartOnTheNearPlaneAndPassThroughThePoint) {
  engine::Camera* cam = MakeCamera("cam");
  cam->transform()->set_position({0, 1, -5});
  // The z of the screen point has no effect on the ray, as the last point with z 7 shows.
  for (const Vector3& screen : {Vector3(400, 300, 0), Vector3(0, 0, 0), Vector3(800, 450, 0), Vector3(123, 456, 7)}) {
    const Ray ray = cam->ScreenPointToRay(screen);
    EXPECT_NEAR(ray.direction.magnitude(), 1.f, 1e-5f);
    const Vector3 onNear = cam->WorldToScreenPoint(ray.origin);
    EXPECT_NEAR(onNear.z, 0.3f, 1e-4f);
    ExpectNear(Vector2(onNear), Vector2(screen), 1e-2f);
    const Vector3 far = cam->WorldToScreenPoint(ray.GetPoint(50.f));
    // A point 50 units along the ray must fall on the same pixel as its origin; a wrong direction
    // would show here and not at the near plane.
    ExpectNear(Vector2(far), Vector2(screen), 1e-2f);
  }
  const Ray centre = cam->ScreenPointToRay({400, 300, 0});
  // The camera is at z -5 and the near plane 0.3 in front of it.
  ExpectNear(centre.origin, {0, 1, -4.7f});
  ExpectNear(centre.direction, {0, 0, 1});
  const Ray viewport = cam->ViewportPointToRay({0.5f, 0.5f, 0});
  ExpectNear(viewport.direction, centre.direction);
}

TEST_F(Camera, OrthographicRaysAreParallel) {
  engine::Camera* cam = MakeCamera("cam");
  cam->orthographic = true;
  cam->orthographicSize = 3.f;
  // orthographicSize is half the height, so the view is 3 up and 4 to the side at any depth: the
  // corner is the same at depth 2 and at depth 50.
  const float halfWidth = 3.f * 800.f / 600.f;
  ExpectNear(cam->ScreenToWorldPoint({0, 0, 2}), {-halfWidth, -3, 2});
  ExpectNear(cam->WorldToScreenPoint({halfWidth, 3, 50}), {800, 600, 50}, 1e-3f);
  const Ray corner = cam->ScreenPointToRay({800, 600, 0});
  ExpectNear(corner.origin, {halfWidth, 3, 0.3f});
  ExpectNear(corner.direction, {0, 0, 1});
}

}  // namespace
