/*
 * Checks the ZNUtils helpers against a small live scene, files in a temporary folder and tables of
 * inputs with known answers. Each test runs on its own LocalUtils fixture, which fixes the screen
 * at 800 by 600 so that pixel results can be worked out by hand. The hit tests call BuildScene
 * first, because the camera, box and sphere pointers are null until then. Helpers that answer over
 * several frames are started as routines on a Host component, and StepUntil advances the world
 * until their callback has run. Bad input is mostly checked twice: by the fallback value returned,
 * and by a LogCapture created just before the failing calls.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Paths.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/Renderer.h"
#include "engine/testing/WorldTest.h"
#include "shell/ZNUtils.h"

namespace fs = std::filesystem;

namespace {

using engine::BoxCollider;
using engine::Color;
using engine::GameObject;
using engine::Json;
using engine::Mesh;
using engine::MeshCollider;
using engine::MeshFilter;
using engine::Quaternion;
using engine::RaycastHit;
using engine::SphereCollider;
using engine::Vector2;
using engine::Vector3;
using engine::testing::LogCapture;

// Stands for a rigid body: the combine step knows them by their type name.
struct Rigidbody : engine::Component {};

// Runs routines.
struct Host : engine::Component {};

// The parent folder is made first because an ofstream cannot create one, and a folder that already
// exists is no error. The stream is a temporary, so it is flushed and closed at the end of its
// statement and the file can be read straight afterwards. Binary mode keeps byte order marks and
// line ends exactly as given.
void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The three low bits of i choose the sign of x, y and z, so the eight values give the eight
// corners of a unit cube around the origin. For example i = 5 (binary 101) gives (0.5, -0.5, 0.5).
// No triangles are set, so this mesh suits bounds checks and not raycasts.
std::shared_ptr<Mesh> CubeMesh() {
  auto mesh = std::make_shared<Mesh>();
  std::vector<Vector3> v;
  for (int i = 0; i < 8; ++i) v.push_back({(i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f});
  mesh->set_vertices(v);
  return mesh;
}

// The unit quad facing -z.
std::shared_ptr<Mesh> QuadMesh() {
  auto mesh = std::make_shared<Mesh>();
  mesh->set_vertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}});
  mesh->set_uv({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
  // The diagonal from (0,0) to (1,1) splits the quad: triangle 0 holds the points with y above x,
  // triangle 1 those with y below x. The combine test relies on this order when it checks
  // triangleIndex.
  mesh->set_triangles({0, 1, 2, 0, 2, 3});
  return mesh;
}

// Fixture shared by all the tests here. It adds a streaming folder, a fixed screen size and an
// optional three-object scene to the engine's WorldTest.
class LocalUtils : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    // Overriding SetUp replaces the base version, so it has to be called by hand, and before the
    // lines that build on it.
    WorldTest::SetUp();
    engine::RegisterPhysicsTypes();
    engine::RegisterRenderTypes();
    // Expected pixel values depend on this size: centre is half of it, and the 800 / 600 aspect
    // ratio enters the sum in ScreenPositionsOfObjects.
    engine::Screen::SetResolution(800, 600);
    // Tests write files below this folder and read them back through ZNUtils by relative name, so
    // it has to be the same folder that the streaming assets helpers resolve against.
    streaming = temp / "streaming";
    fs::create_directories(streaming);
  }

  // A main camera at the origin looking along +z, a box at z 10 and a
  // sphere behind it at z 20 on layer 8.
  void BuildScene() {
    GameObject* camObject = GameObject::Create("Main Camera");
    // The overloads that take no camera depend on finding this one, and it is the only camera in
    // the scene unless a test adds another.
    camObject->tag = "MainCamera";
    camera = camObject->AddComponent<engine::Camera>();
    box = GameObject::Create("box");
    box->transform()->set_position({0, 0, 10});
    box->AddComponent<BoxCollider>();
    sphere = GameObject::Create("sphere");
    sphere->transform()->set_position({0, 0, 20});
    // A layer of its own lets a mask of 1 << 8 pick out the sphere and pass through the box, which
    // stays on the default layer.
    sphere->layer = 8;
    sphere->AddComponent<SphereCollider>();
  }

  // Steps frames until the predicate holds (a worker thread may be involved).
  bool StepUntil(const std::function<bool()>& done) {
    // Allows at most 1000 rounds of 5 ms, so a callback that never comes fails the test after some
    // five seconds instead of hanging it. The sleep gives a worker thread real time to finish, and
    // Step then lets the world deliver the result.
    for (int i = 0; i < 1000 && !done(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      Step();
    }
    // Asked once more because the last Step of the loop may be the one that made it true.
    return done();
  }

  fs::path streaming;
  // These three stay null until BuildScene runs, so a test that uses them must call it first.
  engine::Camera* camera = nullptr;
  GameObject* box = nullptr;
  GameObject* sphere = nullptr;
  const Vector3 centre{400, 300, 0};
};

// ---------------------------------------------------------------- hit tests

TEST_F(LocalUtils, ScreenPointHitsTheNearestOrAnyHitObject) {
  BuildScene();
  EXPECT_TRUE(ZNUtils::IsScreenPointHitGameObject(centre, box));
  EXPECT_FALSE(ZNUtils::IsScreenPointHitGameObject(centre, sphere)) << "the box is in front";
  EXPECT_FALSE(ZNUtils::IsScreenPointHitGameObject({0, 0, 0}, box)) << "a corner misses everything";

  // The hit is filled in even when the answer is false: the ray did strike something, just not the
  // object asked about. Callers can therefore read what was in the way.
  RaycastHit hit;
  EXPECT_FALSE(ZNUtils::IsScreenPointHitGameObject(centre, sphere, hit));
  EXPECT_EQ(hit.collider->gameObject(), box) << "the nearest hit is reported";
  // The last argument switches from "is it the nearest hit" to "is it among the hits", which lets
  // the ray find the sphere through the box.
  ASSERT_TRUE(ZNUtils::IsScreenPointHitGameObject(centre, sphere, hit, true));
  EXPECT_EQ(hit.collider->gameObject(), sphere);
  // The sphere has radius 0.5, so its front is at z 19.5. A distance of 19.2 means the ray starts
  // 0.3 in front of the camera, at the near plane, and not at the camera's position.
  EXPECT_NEAR(hit.distance, 19.2f, 1e-3f) << "from the near plane";
  EXPECT_NEAR(hit.point.z, 19.5f, 1e-4f);
  // A null target gives false even in the any-hit mode.
  EXPECT_FALSE(ZNUtils::IsScreenPointHitGameObject(centre, nullptr, true));

  // A camera given explicitly, looking down from above.
  GameObject* topObject = GameObject::Create("top");
  topObject->transform()->set_position({0, 50, 20});
  // A turn of 90 degrees about x points the view straight down. The camera stands above z 20, so
  // the box at z 10 is out of the way and the sphere is now the nearest hit, struck at its top at
  // y 0.5.
  topObject->transform()->set_rotation(Quaternion::Euler(90, 0, 0));
  auto* top = topObject->AddComponent<engine::Camera>();
  EXPECT_TRUE(ZNUtils::IsScreenPointHitGameObject(centre, sphere, top));
  ASSERT_TRUE(ZNUtils::IsScreenPointHitGameObject(centre, sphere, top, hit, false));
  EXPECT_NEAR(hit.point.y, 0.5f, 1e-4f);
}

// Disabling the only camera leaves the overloads without a camera argument with nothing to cast
// from. They answer false, or the zero vector for a screen position, and do not fail on a null
// camera.
TEST_F(LocalUtils, HitTestsWithoutACameraAnswerFalse) {
  BuildScene();
  RaycastHit hit;
  camera->set_enabled(false);
  EXPECT_FALSE(ZNUtils::IsScreenPointHitGameObject(centre, box));
  EXPECT_FALSE(ZNUtils::IsScreenPointHitGameObject(centre, box, hit, true));
  EXPECT_FALSE(ZNUtils::IsWorldPointHitGameObject({0, 0, 10}, box));
  EXPECT_FALSE(ZNUtils::ScreenPointRaycastClosestPoint(centre, hit));
  EXPECT_EQ(ZNUtils::QueryPositionInScreen(box), Vector3::zero);
}

// The world point only sets the direction of the ray. Aiming at the sphere's centre at z 20 still
// meets the box at z 10 first, so the box counts as hit and the sphere does not, unless any hit is
// accepted.
TEST_F(LocalUtils, WorldPointHitTestCastsFromTheCamera) {
  BuildScene();
  EXPECT_TRUE(ZNUtils::IsWorldPointHitGameObject({0, 0, 20}, box));
  EXPECT_FALSE(ZNUtils::IsWorldPointHitGameObject({0, 0, 20}, sphere));
  RaycastHit hit;
  ASSERT_TRUE(ZNUtils::IsWorldPointHitGameObject({0, 0, 20}, sphere, camera, hit, true));
  EXPECT_EQ(hit.collider->gameObject(), sphere);
}

// The optional arguments are a layer mask and then a maximum distance. Both are measured against
// the same ray through the screen centre, so each refusal below comes from the argument alone.
TEST_F(LocalUtils, ScreenPointRaycastClosestPointHonoursDistanceAndMask) {
  BuildScene();
  RaycastHit hit;
  ASSERT_TRUE(ZNUtils::ScreenPointRaycastClosestPoint(centre, hit));
  EXPECT_EQ(hit.collider->gameObject(), box);
  // The front face of the box is at z 9.5, less the 0.3 to the near plane.
  EXPECT_NEAR(hit.distance, 9.2f, 1e-3f) << "measured from the near plane";
  // All layers are allowed here, but the box is 9.2 away and the limit is 5.
  EXPECT_FALSE(ZNUtils::ScreenPointRaycastClosestPoint(centre, hit, ~0, 5.f));
  ASSERT_TRUE(ZNUtils::ScreenPointRaycastClosestPoint(centre, hit, 1 << 8, 100.f));
  EXPECT_EQ(hit.collider->gameObject(), sphere);
  // The mask skips the box, and the sphere at 19.2 lies beyond the limit of 10, so nothing is left
  // to hit.
  EXPECT_FALSE(ZNUtils::ScreenPointRaycastClosestPoint(centre, hit, 1 << 8, 10.f));
}

TEST_F(LocalUtils, ScreenPositionsOfObjects) {
  BuildScene();
  // Half the view height at depth 10 is 10 * tan(30°), about 5.77, for a vertical field of view of
  // 60 degrees. Times the aspect ratio 4/3 this is about 7.70, the x that falls exactly on the
  // right edge of the screen.
  const float right = 10.f * std::tan(30.f * engine::Mathf::Deg2Rad) * 800.f / 600.f;
  GameObject* side = GameObject::Create("side");
  side->transform()->set_position({right, 0, 10});
  const Vector3 p = ZNUtils::QueryPositionInScreen(side);
  EXPECT_NEAR(p.x, 800.f, 1e-2f);
  EXPECT_NEAR(p.y, 300.f, 1e-2f);
  // The depth is not passed on: z is 0 although the object is 10 units away.
  EXPECT_EQ(p.z, 0.f);
  // The box projects to (400, 300) and the side object to (800, 300), so the distance in pixels is
  // 400.
  EXPECT_NEAR(ZNUtils::QueryDistanceInScreen(box, side), 400.f, 1e-2f);
  EXPECT_EQ(ZNUtils::QueryPositionInScreen(nullptr), Vector3::zero);
}

// ------------------------------------------------------------------ objects

TEST_F(LocalUtils, FindByNameLooksAtChildrenThenDepthFirst) {
  // root -> [a -> [b -> [x]], c -> [x], y];  a -> [y] too.
  GameObject* root = GameObject::Create("root");
  // Creation order sets the order of the children, and the depth-first results below depend on it:
  // root gets a, c and y, while a gets b and y.
  GameObject* a = GameObject::Create("a", root);
  GameObject* b = GameObject::Create("b", a);
  GameObject* deepX = GameObject::Create("x", b);
  GameObject* c = GameObject::Create("c", root);
  GameObject::Create("x", c);
  GameObject::Create("y", a);
  GameObject* directY = GameObject::Create("y", root);

  EXPECT_EQ(ZNUtils::FindGameObjectByName(root, "c"), c);
  // The plain search looks at direct children only, and both objects named x lie deeper.
  EXPECT_EQ(ZNUtils::FindGameObjectByName(root, "x"), nullptr);
  EXPECT_EQ(ZNUtils::FindGameObjectByName(nullptr, "c"), nullptr);
  // Two objects are called x. The branch of a is searched to its end before c, so the one below b
  // wins although the other is nearer to the root.
  EXPECT_EQ(ZNUtils::FindGameObjectByNameInAllChildren(root, "x"), deepX);
  // The direct children are compared before any branch is entered. A pure depth-first walk would
  // have returned the y below a.
  EXPECT_EQ(ZNUtils::FindGameObjectByNameInAllChildren(root, "y"), directY);
  EXPECT_EQ(ZNUtils::FindGameObjectByNameInAllChildren(root, "none"), nullptr);
  EXPECT_EQ(ZNUtils::FindGameObjectByNameInAllChildren(nullptr, "x"), nullptr);
}

// The parent has an offset and a scale, and the child has values of its own, so a frame that was
// kept or only partly reset would show. With a zero local position the child ends up at the
// parent's (3, 4, 5).
TEST_F(LocalUtils, AddChildResetsTheLocalFrame) {
  GameObject* parent = GameObject::Create("parent");
  parent->layer = 5;
  parent->transform()->set_position({3, 4, 5});
  parent->transform()->set_localScale({2, 2, 2});
  GameObject* child = GameObject::Create("child");
  child->layer = 1;
  child->transform()->set_position({9, 9, 9});
  child->transform()->set_localScale({7, 7, 7});
  child->transform()->set_rotation(Quaternion::Euler(10, 20, 30));

  EXPECT_EQ(ZNUtils::AddChild(parent, child, false), child);
  EXPECT_EQ(child->transform()->parent(), parent->transform());
  // Passing false keeps the child's own layer. Without the argument it takes the parent's layer,
  // as the next call shows.
  EXPECT_EQ(child->layer, 1);
  EXPECT_EQ(child->transform()->localPosition(), Vector3::zero);
  EXPECT_EQ(child->transform()->localScale(), Vector3::one);
  EXPECT_EQ(child->transform()->localRotation(), Quaternion::identity);
  EXPECT_EQ(child->transform()->position(), Vector3(3, 4, 5));

  ZNUtils::AddChild(parent, child);
  EXPECT_EQ(child->layer, 5);
  // A null parent is legal and moves the child to the top level, where the reset local frame is
  // also its world frame. A null child, by contrast, is an error and returns null.
  ZNUtils::AddChild(nullptr, child);
  EXPECT_EQ(child->transform()->parent(), nullptr);
  EXPECT_EQ(child->transform()->position(), Vector3::zero);

  LogCapture log;
  EXPECT_EQ(ZNUtils::AddChild(parent, nullptr), nullptr);
  EXPECT_EQ(log.Count(engine::LogType::Error), 1);
}

// The result is a mask and not a layer number. Default is layer 0 and UI layer 5, so the first
// mask is 1 + 32 = 33. An unknown name is logged and adds no bit, while the known names beside it
// still count.
TEST_F(LocalUtils, CalcLayerSetsOneBitPerKnownName) {
  EXPECT_EQ(ZNUtils::CalcLayer({"Default", "UI"}), 1 | (1 << 5));
  EXPECT_EQ(ZNUtils::CalcLayer({}), 0);
  LogCapture log;
  EXPECT_EQ(ZNUtils::CalcLayer({"Water", "NoSuchLayer"}), 1 << 4);
  EXPECT_TRUE(log.Contains("NoSuchLayer"));
}

// Both helpers walk the whole tree, inactive objects included. The shader change must leave the
// shared material alone, because other objects may draw with it, and a renderer without a material
// must stay without one.
TEST_F(LocalUtils, RenderersGetTheLayerAndTheirOwnMaterialWithTheShader) {
  auto shared = std::make_shared<engine::Material>("Unlit/Texture");
  GameObject* root = GameObject::Create("root");
  GameObject* a = GameObject::Create("a", root);
  GameObject* hidden = GameObject::Create("hidden", root);
  GameObject* plain = GameObject::Create("plain", root);
  hidden->SetActive(false);
  auto* ra = a->AddComponent<engine::MeshRenderer>();
  auto* rh = hidden->AddComponent<engine::MeshRenderer>();
  ra->set_sharedMaterial(shared);
  rh->set_sharedMaterial(shared);
  auto* bare = root->AddComponent<engine::MeshRenderer>();  // no material

  ZNUtils::SetAllRenderersLayer(root, "UI");
  // The root changes too, since it carries the renderer without a material. Having a renderer is
  // what counts, not having something to draw.
  EXPECT_EQ(root->layer, 5);
  EXPECT_EQ(a->layer, 5);
  EXPECT_EQ(hidden->layer, 5);
  EXPECT_EQ(plain->layer, 0) << "no renderer";

  ZNUtils::SetShader(root, "Custom/Paint");
  EXPECT_EQ(ra->sharedMaterial()->shader(), "Custom/Paint");
  EXPECT_EQ(rh->sharedMaterial()->shader(), "Custom/Paint");
  EXPECT_NE(ra->sharedMaterial(), shared) << "each renderer changed its own copy";
  EXPECT_EQ(shared->shader(), "Unlit/Texture");
  EXPECT_EQ(bare->sharedMaterial(), nullptr);

  LogCapture log;
  ZNUtils::SetAllRenderersLayer(root, "NoSuchLayer");
  EXPECT_EQ(log.Count(engine::LogType::Error), 1);
  // An unknown layer name is logged once and leaves the layers as they were.
  EXPECT_EQ(a->layer, 5);
}

// The root's cube has size 2 after scaling and covers x 9 to 11. The child's local offset of 3 is
// doubled to 6, which puts it at x 16 and makes it cover 15 to 17. Together they give 9 to 17.
TEST_F(LocalUtils, BoundsInWorldCoverActiveMeshesOnly) {
  GameObject* root = GameObject::Create("root");
  root->transform()->set_position({10, 0, 0});
  root->transform()->set_localScale({2, 2, 2});
  root->AddComponent<MeshFilter>()->set_sharedMesh(CubeMesh());
  GameObject* child = GameObject::Create("child", root);
  child->transform()->set_localPosition({3, 0, 0});  // world x 16, cube of size 2
  child->AddComponent<MeshFilter>()->set_sharedMesh(CubeMesh());
  GameObject* off = GameObject::Create("off", root);
  // Placed far out on purpose: this cube would lie around x 210, so counting the inactive object
  // would stretch the maximum beyond 17.
  off->transform()->set_localPosition({100, 0, 0});
  off->AddComponent<MeshFilter>()->set_sharedMesh(CubeMesh());
  off->SetActive(false);
  GameObject::Create("empty", root);  // nothing to measure: adds nothing

  engine::Bounds b = ZNUtils::CalcGamaObjectBoundsInWorld(root);
  EXPECT_EQ(b.min(), Vector3(9, -1, -1));
  EXPECT_EQ(b.max(), Vector3(17, 1, 1));

  // A skinned mesh counts by its local bounds once it has a root bone.
  GameObject* skin = GameObject::Create("skin");
  auto* smr = skin->AddComponent<engine::SkinnedMeshRenderer>();
  smr->localBounds = engine::Bounds({0, 1, 0}, {2, 2, 2});
  // Until a root bone is set the skinned mesh adds nothing, and an object with nothing to measure
  // gives bounds of size zero.
  EXPECT_EQ(ZNUtils::CalcGamaObjectBoundsInWorld(skin).size(), Vector3::zero);
  smr->rootBone = skin->transform();
  skin->transform()->set_position({0, 0, 5});
  b = ZNUtils::CalcGamaObjectBoundsInWorld(skin);
  // The local centre (0, 1, 0) is moved by the bone's position (0, 0, 5). The order matters: the
  // position is set before the bounds are asked for again.
  EXPECT_EQ(b.center, Vector3(0, 1, 5));
  EXPECT_EQ(b.size(), Vector3(2, 2, 2));
  EXPECT_EQ(ZNUtils::CalcGamaObjectBoundsInWorld(nullptr).size(), Vector3::zero);
}

// The vertices are rewritten relative to the target and not to the world. The target stands at x
// 10, so the left quad at world x 8 starts at -2 and the right one at world x 12 starts at 2.
TEST_F(LocalUtils, CombineMeshCollidersMergesIntoTheTargetsSpace) {
  GameObject* target = GameObject::Create("target");
  target->transform()->set_position({10, 0, 0});
  GameObject* left = GameObject::Create("left", target);
  left->transform()->set_localPosition({-2, 0, 0});
  auto* leftCollider = left->AddComponent<MeshCollider>();
  leftCollider->set_sharedMesh(QuadMesh());
  left->AddComponent<Rigidbody>();
  GameObject* right = GameObject::Create("right", target);
  right->transform()->set_localPosition({2, 0, 0});
  auto* rightCollider = right->AddComponent<MeshCollider>();
  rightCollider->set_sharedMesh(QuadMesh());
  engine::Ref<Rigidbody> rightBody = right->AddComponent<Rigidbody>();
  // Plain pointers would dangle once the components are destroyed. A Ref turns false instead,
  // which lets the test ask whether the sources are gone.
  engine::Ref<MeshCollider> leftRef = leftCollider, rightRef = rightCollider;

  MeshCollider* merged = ZNUtils::CombineMeshCollidersToTarget(target, true);
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->gameObject(), target);
  // No frame has been stepped yet, so the old colliders and bodies must be gone as soon as the
  // call returns.
  EXPECT_FALSE(leftRef);
  EXPECT_FALSE(rightRef);
  EXPECT_EQ(left->GetComponent<Rigidbody>(), nullptr);
  EXPECT_EQ(right->GetComponent<Rigidbody>(), nullptr);
  EXPECT_FALSE(rightBody);

  const auto& mesh = *merged->sharedMesh();
  ASSERT_EQ(mesh.vertexCount(), 8);
  EXPECT_EQ(mesh.triangleCount(), 4);
  // Each quad has four vertices, appended in child order, so index 0 is the first corner of the
  // left quad and index 4 the first corner of the right one.
  EXPECT_EQ(mesh.vertices()[0], Vector3(-2, 0, 0));
  EXPECT_EQ(mesh.vertices()[4], Vector3(2, 0, 0));
  EXPECT_EQ(mesh.bounds().min(), Vector3(-2, 0, 0));
  EXPECT_EQ(mesh.bounds().max(), Vector3(3, 1, 0));

  RaycastHit hit;
  // World x 12.25 is 0.25 inside the right quad, and y is 0.75. There y is above x, which selects
  // that quad's first triangle. The left quad contributes triangles 0 and 1, so the expected index
  // is 2.
  ASSERT_TRUE(engine::Physics::Raycast(engine::Ray({12.25f, 0.75f, -5}, {0, 0, 1}), &hit));
  EXPECT_EQ(hit.collider, merged);
  EXPECT_EQ(hit.triangleIndex, 2);
  // A step lets work left for the end of the frame happen, and one collider must still remain on
  // the target.
  Step();
  EXPECT_EQ(target->GetComponents<MeshCollider>().size(), 1u);

  // Without destroyRigidbody the bodies stay.
  GameObject* other = GameObject::Create("other");
  // The mesh sits on the target itself this time, not on a child.
  other->AddComponent<MeshCollider>()->set_sharedMesh(QuadMesh());
  other->AddComponent<Rigidbody>();
  ZNUtils::CombineMeshCollidersToTarget(other, false);
  EXPECT_NE(other->GetComponent<Rigidbody>(), nullptr);

  LogCapture log;
  EXPECT_EQ(ZNUtils::CombineMeshCollidersToTarget(nullptr, true), nullptr);
  EXPECT_EQ(log.Count(engine::LogType::Error), 1);
}

// The prefab is named by its resource path without the extension. Two instances are made below a
// holder at x 10 to show how the position argument is understood.
TEST_F(LocalUtils, InstantiatePrefabCopiesABuiltInTemplate) {
  WriteResource("Prefabs/Ball.prefab", R"({"objects": [{"name": "Ball", "transform": {"position": [1, 2, 3]},
      "components": [{"type": "SphereCollider", "radius": 2}]}]})");
  GameObject* ball = ZNUtils::InstantiatePrefab("Prefabs/Ball");
  ASSERT_NE(ball, nullptr);
  ASSERT_NE(ball->GetComponent<SphereCollider>(), nullptr);
  EXPECT_FLOAT_EQ(ball->GetComponent<SphereCollider>()->radius, 2.f);
  EXPECT_EQ(ball->transform()->position(), Vector3(1, 2, 3));

  GameObject* holder = GameObject::Create("holder");
  holder->transform()->set_position({10, 0, 0});
  GameObject* held = ZNUtils::InstantiatePrefab("Prefabs/Ball", holder);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->transform()->parent(), holder->transform());

  GameObject* placed = ZNUtils::InstantiatePrefab("Prefabs/Ball", {0, 5, 0}, Quaternion::Euler(0, 90, 0), holder);
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(placed->transform()->parent(), holder->transform());
  // The position given is in world space: the result is (0, 5, 0) although the holder is at x 10.
  EXPECT_EQ(placed->transform()->position(), Vector3(0, 5, 0));

  LogCapture log;
  EXPECT_EQ(ZNUtils::InstantiatePrefab("Prefabs/Missing"), nullptr);
  // A path that climbs out with ".." is refused with null, like a missing prefab, though a file of
  // that name does exist.
  EXPECT_EQ(ZNUtils::InstantiatePrefab("../Prefabs/Ball"), nullptr);
  EXPECT_GE(log.Count(engine::LogType::Error), 2);
}

// ------------------------------------------------------------ files and texts

TEST_F(LocalUtils, ReadFileAllTextReadsDecodesOrLogsTheMissingFile) {
  const fs::path plain = temp / "texts" / "plain.txt";
  WriteFile(plain, "h\xC3\xA9llo");
  WriteFile(temp / "texts" / "bom.txt", "\xEF\xBB\xBFwith bom");
  // The length is given because the text contains zero bytes, at which a plain literal would stop.
  // The six bytes are the little-endian UTF-16 mark and two characters of two bytes each.
  WriteFile(temp / "texts" / "utf16.txt", std::string("\xFF\xFEh\0i\0", 6));
  // The literal is split because b is also a hex digit and would otherwise be read as part of the
  // \xFF escape.
  WriteFile(temp / "texts" / "broken.txt", "a\xFF" "b");

  EXPECT_EQ(ZNUtils::ReadFileAllText(plain.string()), "h\xC3\xA9llo");
  // ASCII decoding replaces every byte above 127, so the two bytes of the accented letter become
  // two question marks.
  EXPECT_EQ(ZNUtils::ReadFileAllText(plain.string(), ZNUtils::Encoding::ASCII), "h??llo");
  EXPECT_EQ(ZNUtils::ReadFileAllText((temp / "texts" / "bom.txt").string()), "with bom");
  EXPECT_EQ(ZNUtils::ReadFileAllText((temp / "texts" / "utf16.txt").string()), "hi");
  // A byte that is not valid UTF-8 becomes the replacement character U+FFFD, written here as its
  // three bytes, and the rest of the text survives.
  EXPECT_EQ(ZNUtils::ReadFileAllText((temp / "texts" / "broken.txt").string()), "a\xEF\xBF\xBD" "b");

  LogCapture log;
  const std::string missing = (temp / "texts" / "missing.txt").string();
  EXPECT_EQ(ZNUtils::ReadFileAllText(missing), "");
  EXPECT_TRUE(log.Contains("File not exist at: " + missing));
  EXPECT_EQ(ZNUtils::ReadFileAllText((temp / "texts").string()), "") << "a folder is no file";
  EXPECT_EQ(log.Count(engine::LogType::Error), 2);
}

// For a plain path the callback runs only if the file is there. If it is missing, the routine
// logs, ends, and never calls back, so a caller must not wait for the callback alone.
TEST_F(LocalUtils, ReadFileAllTextRoutineCallsBackOnlyForAFile) {
  const fs::path file = temp / "routine.txt";
  WriteFile(file, "routine text");
  auto* host = GameObject::Create("host")->AddComponent<Host>();
  std::optional<std::string> got;
  // The callback writes to a local through a reference, so the test must wait for it before that
  // local goes out of scope.
  host->StartRoutine(ZNUtils::ReadFileAllText(file.string(), [&](const std::string& text) { got = text; }));
  ASSERT_TRUE(StepUntil([&] { return got.has_value(); }));
  EXPECT_EQ(*got, "routine text");

  LogCapture log;
  bool called = false;
  const std::string missing = (temp / "nope.txt").string();
  auto handle = host->StartRoutine(
      ZNUtils::ReadFileAllText(missing, ZNUtils::Encoding::UTF8, [&](const std::string&) { called = true; }));
  Step(3);
  EXPECT_FALSE(called);
  // Not being called could also mean the routine is still waiting. A finished handle shows that it
  // gave up.
  EXPECT_FALSE(handle.IsRunning());
  EXPECT_TRUE(log.Contains("File not exist at: " + missing));
}

TEST_F(LocalUtils, AddressesAreReadWithTheWebLoader) {
  const fs::path file = temp / "web.txt";
  WriteFile(file, "from the loader");
  const std::string url = "file://" + fs::absolute(file).string();
  EXPECT_EQ(ZNUtils::ReadFileAllText(url), "from the loader");

  auto* host = GameObject::Create("host")->AddComponent<Host>();
  std::optional<std::string> got;
  host->StartRoutine(ZNUtils::ReadFileAllText(url, [&](const std::string& text) { got = text; }));
  ASSERT_TRUE(StepUntil([&] { return got.has_value(); }));
  EXPECT_EQ(*got, "from the loader");

  LogCapture log;
  const std::string missingUrl = "file://" + fs::absolute(temp / "none.txt").string();
  EXPECT_EQ(ZNUtils::ReadFileAllText(missingUrl), "");
  EXPECT_EQ(log.Count(engine::LogType::Warning), 1);
  // The optional separates "called with an empty text" from "not called yet", which a plain string
  // could not do.
  std::optional<std::string> empty;
  host->StartRoutine(ZNUtils::ReadFileAllText(missingUrl, [&](const std::string& text) { empty = text; }));
  ASSERT_TRUE(StepUntil([&] { return empty.has_value(); }));
  EXPECT_EQ(*empty, "") << "a failed fetch still answers, with no text";
}

// Names are relative to the streaming folder. Each plist value keeps its kind in the Json result,
// except that a date stays as text and a data element becomes binary.
TEST_F(LocalUtils, StreamingAssetsFilesAndPlists) {
  WriteFile(streaming / "data" / "summary.json", R"({"ok": true})");
  EXPECT_EQ(ZNUtils::ReadStreamingAssetsFileAllText("data/summary.json"), R"({"ok": true})");

  auto* host = GameObject::Create("host")->AddComponent<Host>();
  std::optional<std::string> got;
  host->StartRoutine(
      ZNUtils::ReadStreamingAssetsFileAllText("data/summary.json", [&](const std::string& t) { got = t; }));
  ASSERT_TRUE(StepUntil([&] { return got.has_value(); }));
  EXPECT_EQ(*got, R"({"ok": true})");

  WriteFile(streaming / "Info.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>name</key><string>Coloring</string>
  <key>count</key><integer>42</integer>
  <key>below</key><integer>-3</integer>
  <key>scale</key><real>1.5</real>
  <key>enabled</key><true/>
  <key>tags</key><array><string>a</string><string>b</string></array>
  <key>nested</key><dict><key>inner</key><string>deep</string></dict>
  <key>when</key><date>2001-01-02T00:00:00Z</date>
  <key>blob</key><data>AQID</data>
</dict></plist>)");
  const Json dict = ZNUtils::ReadStreamingAssetsPlist("Info.plist");
  EXPECT_EQ(dict["name"], "Coloring");
  EXPECT_EQ(dict["count"], 42);
  EXPECT_EQ(dict["below"], -3);
  EXPECT_EQ(dict["scale"], 1.5);
  EXPECT_EQ(dict["enabled"], true);
  EXPECT_EQ(dict["tags"], Json::array({"a", "b"}));
  EXPECT_EQ(ZNUtils::ReadDictStringByKeys(dict, {"nested", "inner"}), "deep");
  EXPECT_EQ(dict["when"], "2001-01-02T00:00:00Z");
  // The kind is checked first, because get_binary throws on a Json value of another type.
  ASSERT_TRUE(dict["blob"].is_binary());
  EXPECT_EQ(dict["blob"].get_binary(), (std::vector<std::uint8_t>{1, 2, 3}));

  WriteFile(streaming / "list.plist",
            R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><array><integer>1</integer>)"
            R"(<string>two</string></array></plist>)");
  EXPECT_EQ(ZNUtils::ReadStreamingAssetsPlistArray("list.plist"), Json::array({1, "two"}));

  LogCapture log;
  // The reader must match the top-level element. The wrong kind, a missing file and a broken
  // document all give an empty container of the requested kind, so callers never receive null
  // here.
  EXPECT_EQ(ZNUtils::ReadStreamingAssetsPlist("list.plist"), Json::object()) << "an array is no dictionary";
  EXPECT_EQ(ZNUtils::ReadStreamingAssetsPlistArray("Info.plist"), Json::array());
  EXPECT_EQ(ZNUtils::ReadStreamingAssetsPlist("missing.plist"), Json::object());
  EXPECT_TRUE(log.Contains("File not exist at: "));
  WriteFile(streaming / "bad.plist", "<plist><dict><key>x</key>");
  EXPECT_EQ(ZNUtils::ReadStreamingAssetsPlist("bad.plist"), Json::object());
  // A path that leaves the streaming folder gives an empty text and a log line that says it was
  // refused.
  EXPECT_EQ(ZNUtils::ReadStreamingAssetsFileAllText("../outside.txt"), "");
  EXPECT_TRUE(log.Contains("refused path"));
}

TEST_F(LocalUtils, QueryAllFilePathsWalksTheTree) {
  const fs::path root = temp / "tree";
  // sub.meta and skip.meta stand beside folders of the same name, while the other two .meta files
  // stand beside files. The needMeta case depends on this difference.
  for (const char* f : {"a.txt", "a.txt.meta", "sub.meta", "sub/b.png", "sub/b.png.meta", "skip.meta", "skip/c.txt",
                        "sub/deeper/d.txt"})
    WriteFile(root / f, "x");
  const std::string r = root.string();
  struct Case {
    const char* what;
    bool needMeta;
    std::vector<std::string> exclude;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"no meta", false, {}, {r + "/a.txt", r + "/skip/c.txt", r + "/sub/b.png", r + "/sub/deeper/d.txt"}},
      {"file metas, not folder metas",
       true,
       {},
       {r + "/a.txt", r + "/a.txt.meta", r + "/skip/c.txt", r + "/sub/b.png", r + "/sub/b.png.meta",
        r + "/sub/deeper/d.txt"}},
      {"excluded folders", false, {"skip", "deeper"}, {r + "/a.txt", r + "/sub/b.png"}},
      {"empty exclude texts are ignored", false, {""}, {r + "/a.txt", r + "/skip/c.txt", r + "/sub/b.png",
                                                       r + "/sub/deeper/d.txt"}},
  };
  // The vectors are compared in order, so the list must come back sorted by path and not in the
  // order the file system happens to give.
  for (const Case& c : cases) EXPECT_EQ(ZNUtils::QueryAllFilePaths(r, c.needMeta, c.exclude), c.expected) << c.what;

  EXPECT_TRUE(ZNUtils::QueryAllFilePaths((temp / "nowhere").string()).empty());
  EXPECT_TRUE(ZNUtils::QueryAllFilePaths(r, false, {"tree"}).empty()) << "the root itself excluded";

  // Every call hands out its own list.
  std::vector<std::string> first = ZNUtils::QueryAllFilePaths(r);
  // Changing the returned list must not affect the next call, which finds the four files without
  // metas again.
  first.clear();
  first.push_back("changed");
  EXPECT_EQ(ZNUtils::QueryAllFilePaths(r).size(), 4u);

  // A linked folder is not entered (no loop through a link to the root).
  std::error_code ec;
  fs::create_directory_symlink(root, root / "sub" / "loop", ec);
  // Making a link can fail, for instance when the platform or the user's rights do not allow it.
  // The check is then skipped and the test does not fail.
  if (!ec) {
    EXPECT_EQ(ZNUtils::QueryAllFilePaths(r).size(), 4u);
  }
}

// The list takes a start number and a digit count: 3 names from 1 with 2 digits give 01 to 03. In
// CreateFileName the path is itself a format text, where {0} is the number and doubled braces
// stand for one brace.
TEST_F(LocalUtils, FileNamesAndLists) {
  auto list = ZNUtils::CreateFileList("p", 3, ".png", 1, 2);
  ASSERT_EQ(list.size, 3);
  EXPECT_EQ(list[0], "p01.png");
  EXPECT_EQ(list[1], "p02.png");
  EXPECT_EQ(list[2], "p03.png");
  EXPECT_EQ(ZNUtils::CreateFileList("p", 0, ".png", 1, 2).size, 0);

  struct Case {
    std::string path;
    int no;
    std::string suffix;
    int digits;
    std::string expected;
  };
  const Case cases[] = {
      {"frames/f_", 7, ".png", 3, "frames/f_007.png"},
      {"f", 1234, "", 2, "f1234"},
      {"f", -5, ".png", 3, "f-005.png"},
      {"f", 5, "", 0, "f5"},
      {"a{{b}}", 1, "", 2, "a{b}01"},
      {"x{0}_", 7, "", 3, "x7_007"},
  };
  // The digit count is a minimum: 1234 with 2 digits keeps all four. The sign is not counted, so
  // -5 with 3 digits gives -005. In "x{0}_" the number 7 appears plain at the placeholder and
  // padded to 007 at the end.
  for (const Case& c : cases) EXPECT_EQ(ZNUtils::CreateFileName(c.path, c.no, c.suffix, c.digits), c.expected);

  LogCapture log;
  // The number is the only argument, so {1} refers to nothing. A lone closing brace and a negative
  // digit count are refused as well, each with an empty name and one logged error.
  EXPECT_EQ(ZNUtils::CreateFileName("bad{1}", 1, "", 2), "");
  EXPECT_EQ(ZNUtils::CreateFileName("bad}", 1, "", 2), "");
  EXPECT_EQ(ZNUtils::CreateFileName("f", 1, "", -1), "");
  EXPECT_EQ(log.Count(engine::LogType::Error), 3);
}

// Asking for a folder also creates it, nested levels included. A path that climbs out or is
// absolute returns an empty text and must not leave a folder behind.
TEST_F(LocalUtils, WritableFoldersAreCreatedBelowThePersistentFolder) {
  const std::string shots = ZNUtils::GetWritableFolderPath("shots");
  EXPECT_EQ(shots, persistent.string() + "/shots");
  EXPECT_TRUE(fs::is_directory(shots));
  EXPECT_TRUE(fs::is_directory(ZNUtils::GetCachesFolderPath("cache/pictures/")));
  // An empty name gives the persistent folder itself with a trailing slash, so a file name can be
  // appended directly.
  EXPECT_EQ(ZNUtils::GetWritableFolderPath(""), persistent.string() + "/");

  LogCapture log;
  EXPECT_EQ(ZNUtils::GetWritableFolderPath("../escape"), "");
  EXPECT_EQ(ZNUtils::GetWritableFolderPath("/tmp/abs"), "");
  EXPECT_FALSE(fs::exists(temp / "escape"));
  EXPECT_EQ(log.Count(engine::LogType::Error), 2);
}

// The parsers do not fail on bad text: a part that cannot be read becomes 0 and readable parts are
// kept, so "(abc,50)" gives (0, 50). Without an opening parenthesis, as in "320" or ",5)", the
// whole position is zero.
TEST_F(LocalUtils, ParsesPositionAndVectorTexts) {
  struct PositionCase {
    std::string text;
    Vector2 expected;
  };
  const PositionCase positions[] = {
      {"(320,50)", {320, 50}}, {"(1.5,-2.25)", {1.5f, -2.25f}}, {"320", {0, 0}}, {",5)", {0, 0}},
      {"(abc,50)", {0, 50}},   {"(3,)", {3, 0}},                {"(3,", {3, 0}}, {"", {0, 0}},
  };
  for (const auto& c : positions) EXPECT_EQ(ZNUtils::ParsePositionString(c.text), c.expected) << c.text;

  EXPECT_EQ(ZNUtils::ParseVector2String("(1.50, -2.00)"), Vector2(1.5f, -2.f));
  EXPECT_EQ(ZNUtils::ParseVector2String("(7.0, y)"), Vector2(7.f, 0.f));
  EXPECT_EQ(ZNUtils::ParseVector3String("(1.0, 2.0, 3.5)"), Vector3(1.f, 2.f, 3.5f));
  EXPECT_EQ(ZNUtils::ParseVector3String("(1.0, x, 3.0)"), Vector3(1.f, 0.f, 3.f));
  // A missing third part counts as 0, so a two-part text can be read as a Vector3.
  EXPECT_EQ(ZNUtils::ParseVector3String("(4.0, 5.0)"), Vector3(4.f, 5.f, 0.f));
  EXPECT_EQ(ZNUtils::ParseVector3String(""), Vector3::zero);
}

// The keys are followed one level at a time. An empty list of keys returns the document itself,
// and a missing key or a step into a value that is not an object ends in null.
TEST_F(LocalUtils, DictReadersFollowKeys) {
  const Json o = Json::parse(R"({"a": {"b": {"s": "text", "f": 1.5, "i": 7, "big": 1e12}}, "top": 1})");
  EXPECT_EQ(ZNUtils::ReadDictObjectByKeys(o, {"a", "b", "s"}), "text");
  EXPECT_EQ(ZNUtils::ReadDictObjectByKeys(o, {}), o);
  EXPECT_TRUE(ZNUtils::ReadDictObjectByKeys(o, {"a", "x", "s"}).is_null());
  EXPECT_TRUE(ZNUtils::ReadDictObjectByKeys(o, {"top", "deeper"}).is_null());
  EXPECT_EQ(ZNUtils::ReadDictStringByKeys(o, {"a", "b", "s"}), "text");
  EXPECT_FLOAT_EQ(ZNUtils::ReadDictFloatByKeys(o, {"a", "b", "f"}), 1.5f);
  // A whole number is accepted where a float is wanted. The other direction is refused below,
  // since 1.5 would lose its fraction.
  EXPECT_FLOAT_EQ(ZNUtils::ReadDictFloatByKeys(o, {"a", "b", "i"}), 7.f);
  EXPECT_EQ(ZNUtils::ReadDictIntByKeys(o, {"a", "b", "i"}), 7);
  EXPECT_EQ(ZNUtils::ReadDictStringByKeys(o, {"missing"}), "");
  EXPECT_EQ(ZNUtils::ReadDictIntByKeys(o, {"missing"}), 0);

  LogCapture log;
  EXPECT_EQ(ZNUtils::ReadDictStringByKeys(o, {"a", "b", "i"}), "");
  EXPECT_EQ(ZNUtils::ReadDictIntByKeys(o, {"a", "b", "f"}), 0);
  // 1e12 does not fit into an int, so it is refused with 0 and an error instead of being cut down.
  // It is one of four mismatches, each logged once.
  EXPECT_EQ(ZNUtils::ReadDictIntByKeys(o, {"a", "b", "big"}), 0);
  EXPECT_EQ(ZNUtils::ReadDictFloatByKeys(o, {"a", "b", "s"}), 0.f);
  EXPECT_EQ(log.Count(engine::LogType::Error), 4);
}

// CreateAnsi hands out a raw buffer that the caller owns and gives back with ReleaseAnsi. The text
// has to be copied out with AnsiToStr before that. Null reads as an empty text.
TEST_F(LocalUtils, AnsiBuffersRoundTrip) {
  char* buffer = ZNUtils::CreateAnsi("native \xE4\xB8\xAD");
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(ZNUtils::AnsiToStr(buffer), "native \xE4\xB8\xAD");
  ZNUtils::ReleaseAnsi(buffer);
  EXPECT_EQ(ZNUtils::AnsiToStr(nullptr), "");
  // The amount depends on the machine, so only the sign can be checked.
  EXPECT_GE(ZNUtils::CheckAvailableSpace(), 0);
}

// ---------------------------------------------------------- small utilities

TEST_F(LocalUtils, CanClickLimitsTheRateOnRealTime) {
  // The fixture's clock is set by hand, so the limits can be tested to the exact moment without
  // waiting.
  clock.now = 100.0;
  EXPECT_TRUE(ZNUtils::CanClick("a", 1.f));
  clock.now = 100.5;
  EXPECT_FALSE(ZNUtils::CanClick("a", 1.f));
  EXPECT_TRUE(ZNUtils::CanClick("b", 1.f)) << "keys are separate";
  EXPECT_TRUE(ZNUtils::CanClick(1.f)) << "the default key";
  clock.now = 101.0;
  EXPECT_FALSE(ZNUtils::CanClick("a", 1.f)) << "exactly t is not more than t";
  // This is 1.2 after the accepted click at 100.0. Had the rejected click at 100.5 been recorded,
  // only 0.7 would have passed and this one would fail.
  clock.now = 101.2;
  EXPECT_TRUE(ZNUtils::CanClick("a", 1.f)) << "the rejected click did not move the record";
  EXPECT_FALSE(ZNUtils::CanClick("a", 1.f));
  EXPECT_DOUBLE_EQ(ZNUtils::s_canClickLastTimeMap["a"], 101.2);
  // The record of last clicks is static and would outlive a world. A reset has to empty it, or
  // times from an earlier world would block clicks in the next.
  engine::World::Reset();
  EXPECT_TRUE(ZNUtils::s_canClickLastTimeMap.empty());
}

// Digests are upper-case hex. The time texts change from run to run, so only their shape is
// checked: 14 digits for date and time, 8 for the date alone.
TEST_F(LocalUtils, SmallHelpers) {
  EXPECT_EQ(ZNUtils::Md5("hello"), "5D41402ABC4B2A76B9719D911017C592");
  EXPECT_EQ(ZNUtils::Md5("h\xC3\xA9llo"), "4C654B1E9F349696BE9B84F27A9965AA") << "é hashes as ?";

  const std::string now = ZNUtils::GetSystemYMDHMS();
  EXPECT_EQ(now.size(), 14u);
  EXPECT_EQ(ZNUtils::GetSystemYMD().size(), 8u);
  EXPECT_TRUE(now.find_first_not_of("0123456789") == std::string::npos);

  for (int i = 0; i < 50; ++i) {
    const int r = ZNUtils::RandomInt(3);
    EXPECT_GE(r, 0);
    EXPECT_LT(r, 3);
  }
  // The upper bound is exclusive, so 0 leaves no valid number. The answer is then 0.
  EXPECT_EQ(ZNUtils::RandomInt(0), 0);

  // At 320 dpi one dp is two pixels, so 160 dpi is the density at which both are equal. A dpi of
  // 0, meaning no usable value, falls back to a factor of 1, which also avoids a division by zero
  // in Pixel2Dp.
  engine::Screen::SetDpi(320);
  EXPECT_FLOAT_EQ(ZNUtils::Dp2Pixel(10.f), 20.f);
  EXPECT_FLOAT_EQ(ZNUtils::Pixel2Dp(20.f), 10.f);
  EXPECT_EQ(ZNUtils::Dp2Pixel(Vector2(1, 2)), Vector2(2, 4));
  EXPECT_EQ(ZNUtils::Pixel2Dp(Vector3(2, 4, 6)), Vector3(1, 2, 3));
  engine::Screen::SetDpi(0);
  EXPECT_FLOAT_EQ(ZNUtils::Dp2Pixel(10.f), 10.f);
  EXPECT_FLOAT_EQ(ZNUtils::Pixel2Dp(10.f), 10.f);
  EXPECT_EQ(ZNUtils::Dp2Pixel(Vector3(1, 2, 3)), Vector3(1, 2, 3));
}

// ------------------------------------------------------- geometry and colour

TEST_F(LocalUtils, HueColourRoundTrips) {
  for (int hue = 0; hue < 360; hue += 15) {
    const Color c = ZNUtils::Hue2RGB(static_cast<float>(hue), 0.5f);
    EXPECT_FLOAT_EQ(c.a, 0.5f);
    EXPECT_NEAR(ZNUtils::RGB2Hue(c), static_cast<float>(hue), 1e-3f) << hue;
  }
  EXPECT_FLOAT_EQ(ZNUtils::RGB2Hue(Color(0, 0, 1, 1)), 240.f);
  EXPECT_EQ(ZNUtils::Hue2RGB(240, 1), Color(0, 0, 1, 1));
  // A negative hue gives the colour of its positive value and does not wrap round to 240.
  EXPECT_EQ(ZNUtils::Hue2RGB(-120, 1), ZNUtils::Hue2RGB(120, 1));
  // 480.7 loses its fraction and then 360, which leaves 120.
  EXPECT_EQ(ZNUtils::Hue2RGB(480.7f, 1), ZNUtils::Hue2RGB(120, 1)) << "whole degrees, wrapped";
  // Grey has equal channels and therefore no hue, and 0 is returned for it.
  EXPECT_FLOAT_EQ(ZNUtils::RGB2Hue(Color(0.3f, 0.3f, 0.3f, 1)), 0.f);
  // Red is the largest channel and blue exceeds green by half, which gives -30 degrees, moved up
  // by 360 to 330.
  EXPECT_NEAR(ZNUtils::RGB2Hue(Color(1, 0, 0.5f, 1)), 330.f, 1e-3f);
}

TEST_F(LocalUtils, FastSineAndSquareRoot) {
  for (int k = 0; k < 360; ++k) {
    const double exact = std::sin(k * 3.14159265358979323846 / 180.0);
    // The table holds one sine per whole degree, rounded to five decimals. The rounding can be off
    // by 5e-6, and 1e-7 is added for float precision.
    EXPECT_NEAR(ZNUtils::HighPerformanceSin(static_cast<float>(k)), exact, 5e-6 + 1e-7) << k;
    EXPECT_NEAR(ZNUtils::s_sin_values[k], std::round(exact * 1e5) / 1e5, 1e-7) << k;
  }
  EXPECT_FLOAT_EQ(ZNUtils::HighPerformanceSin(30.9f), 0.5f);
  EXPECT_FLOAT_EQ(ZNUtils::HighPerformanceSin(-30.f), -0.5f);
  EXPECT_FLOAT_EQ(ZNUtils::HighPerformanceSin(390.f), 0.5f);
  // The fraction is cut towards zero: -390.5 becomes -390, the same angle as -30. Rounding down
  // would give -391 and a different table entry.
  EXPECT_FLOAT_EQ(ZNUtils::HighPerformanceSin(-390.5f), -0.5f);
  EXPECT_FLOAT_EQ(ZNUtils::HighPerformanceCos(0.f), 1.f);
  EXPECT_FLOAT_EQ(ZNUtils::HighPerformanceCos(60.f), 0.5f);
  // NaN cannot be turned into a table index, so it is answered with 0.
  EXPECT_FLOAT_EQ(ZNUtils::HighPerformanceSin(std::nanf("")), 0.f);

  // The root is an approximation with a relative error of up to 0.2 percent, so the tolerance
  // grows with the result. Zero must come out exactly.
  EXPECT_NEAR(ZNUtils::Sqrt(4.f), 2.f, 2.f * 0.002f);
  EXPECT_EQ(ZNUtils::Sqrt(0.f), 0.f);
  for (float x : {0.25f, 1.f, 2.f, 100.f, 12345.f})
    EXPECT_NEAR(ZNUtils::Sqrt(x), std::sqrt(x), std::sqrt(x) * 0.002f) << x;
}

// A value outside the range is not cut off at the edge but let through in part: 12 overshoots 10
// by 2 and comes back as about 10.618, and -2 mirrors this at the lower end. The overshoot is
// limited to |bufferFactor| times the range, here 0.2 * 10 = 2.
TEST_F(LocalUtils, ElasticClamp) {
  EXPECT_NEAR(ZNUtils::Clamp(12, 0, 10, 0.2f, 1), 10.618f, 1e-3f);
  EXPECT_NEAR(ZNUtils::Clamp(-2, 0, 10, 0.2f, 1), -0.618f, 1e-3f);
  EXPECT_FLOAT_EQ(ZNUtils::Clamp(5, 0, 10, 0.2f, 1), 5.f);
  // An overshoot as small as 0.0005 snaps to the edge, so a value easing back does come to rest
  // there.
  EXPECT_FLOAT_EQ(ZNUtils::Clamp(10.0005f, 0, 10, 0.2f, 1), 10.f);
  EXPECT_NEAR(ZNUtils::Clamp(1000, 0, 10, -0.2f, 1), 12.f, 1e-4f) << "never past |bufferFactor| x range";
  EXPECT_NEAR(ZNUtils::Clamp(12, 0, 10, 0.2f, 0), 12.f, 1e-4f);
  // With equal limits the range is zero and leaves no room for an overshoot, so the limit itself
  // is returned.
  EXPECT_FLOAT_EQ(ZNUtils::Clamp(12, 3, 3, 0.2f, 1), 3.f);
}

TEST_F(LocalUtils, PointsAndPolygons) {
  const std::vector<Vector2> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  // An L shape: (8, 8) lies within its outer box but in the cut-out corner, which a plain bounding
  // test would get wrong.
  const std::vector<Vector2> ell = {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}};
  struct Case {
    const std::vector<Vector2>* poly;
    Vector2 p;
    bool inside;
  };
  // Fewer than three corners enclose no area, so the answer is false for any point.
  const std::vector<Vector2> two = {{0, 0}, {0, 10}};
  const std::vector<Vector2> none;
  const Case cases[] = {
      {&square, {5, 5}, true}, {&square, {15, 5}, false}, {&square, {-1, 5}, false}, {&ell, {2, 8}, true},
      {&ell, {8, 8}, false},   {&ell, {8, 2}, true},      {&two, {5, 5}, false},     {&none, {0, 0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ZNUtils::IsPointInPoly(c.p, *c.poly), c.inside) << c.p.x << "," << c.p.y;

  // The sign tells the side: positive to the left of the direction from the first line point to
  // the second, negative to the right, and zero on the line.
  EXPECT_EQ(ZNUtils::IsPointOnLine({5, 5}, {0, 0}, {10, 10}), 0.f);
  EXPECT_GT(ZNUtils::IsPointOnLine({0, 5}, {0, 0}, {10, 10}), 0.f);
  EXPECT_LT(ZNUtils::IsPointOnLine({5, 0}, {0, 0}, {10, 10}), 0.f);

  EXPECT_EQ(ZNUtils::CalcLineIntersection({0, 0}, {2, 2}, {0, 2}, {2, 0}), Vector2(1, 1));
  // The inputs describe endless lines, not segments: the first runs only from x 0 to 1, yet it
  // meets the second at x 5.
  EXPECT_EQ(ZNUtils::CalcLineIntersection({0, 0}, {1, 0}, {5, -1}, {5, 3}), Vector2(5, 0));
  const Vector2 parallel = ZNUtils::CalcLineIntersection({0, 0}, {1, 1}, {0, 1}, {1, 2});
  // Parallel lines have no meeting point, and the result then has a component that is not finite.
  // Callers have to test for that before using it.
  EXPECT_FALSE(std::isfinite(parallel.x) && std::isfinite(parallel.y));

  EXPECT_FLOAT_EQ(ZNUtils::CalcIncludedAngle(Vector2(1, 0), Vector2(0, 1)), 90.f);
  EXPECT_FLOAT_EQ(ZNUtils::CalcIncludedAngle(Vector2(0, 1), Vector2(1, 0)), -90.f);
  // The angle is signed and positive counter-clockwise, and exactly opposite directions come out
  // as -180, not 180.
  EXPECT_FLOAT_EQ(ZNUtils::CalcIncludedAngle(Vector2(1, 0), Vector2(-1, 0)), -180.f);
  EXPECT_FLOAT_EQ(ZNUtils::CalcIncludedAngle(Vector2(1, 1), Vector2(2, 2)), 0.f);
  // The Vector3 form ignores z, so the depths 5 and -3 do not change the 90 degrees.
  EXPECT_FLOAT_EQ(ZNUtils::CalcIncludedAngle(Vector3(1, 0, 5), Vector3(0, 1, -3)), 90.f);
}

// The return value says whether the foot of the perpendicular lies on the segment. If not, the
// nearer end is the closest point: from (14, 3) that is (10, 0), at a distance of 5 by the sides 4
// and 3. A foot exactly on an end still counts as on the segment.
TEST_F(LocalUtils, ClosestPointOnLineProjectsOrPicksTheNearerEnd) {
  struct Case {
    Vector2 a, b, p;
    bool onSegment;
    Vector2 closest;
    float d;
  };
  const Case cases[] = {
      {{0, 0}, {10, 0}, {5, 3}, true, {5, 0}, 3},
      {{0, 0}, {10, 0}, {5, -3}, true, {5, 0}, 3},
      {{0, 0}, {10, 0}, {-3, 4}, false, {0, 0}, 5},
      {{0, 0}, {10, 0}, {14, 3}, false, {10, 0}, 5},
      {{0, 0}, {10, 0}, {10, 2}, true, {10, 0}, 2},
      {{0, 0}, {10, 10}, {0, 10}, true, {5, 5}, std::sqrt(50.f)},
      {{2, 2}, {-2, -2}, {2, -2}, true, {0, 0}, std::sqrt(8.f)},
  };
  for (const Case& c : cases) {
    Vector2 closest;
    // Starts at a value no distance can have, so a call that leaves it unset would be noticed.
    float d = -1;
    EXPECT_EQ(ZNUtils::ClosestPointOnLine(c.a, c.b, c.p, closest, d), c.onSegment);
    EXPECT_NEAR(closest.x, c.closest.x, 1e-4f);
    EXPECT_NEAR(closest.y, c.closest.y, 1e-4f);
    EXPECT_NEAR(d, c.d, 1e-4f);
  }
}

// A vertex is dropped when the bend there is below the threshold. The comparison is strict, so a
// threshold of 0 keeps even a point in the middle of a straight edge. The outline is closed, so
// the first and last vertices are neighbours, and a shape lying on one line loses every vertex.
TEST_F(LocalUtils, OptimizePolygonDropsFlatVertices) {
  struct Case {
    const char* what;
    std::vector<Vector2> in;
    float optimization;
    std::vector<Vector2> expected;
  };
  const std::vector<Case> cases = {
      {"a collinear midpoint", {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}, 0.1f, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
      {"the first vertex dropped ends the pass there",
       {{5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},
       0.1f,
       {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
      {"nothing below zero", {{0, 0}, {5, 0}, {10, 0}, {10, 10}}, 0.f, {{0, 0}, {5, 0}, {10, 0}, {10, 10}}},
      {"a slight bend under the threshold", {{0, 0}, {5, 0.01f}, {10, 0}, {10, 10}}, 1.f, {{0, 0}, {10, 0}, {10, 10}}},
      {"all on one line", {{0, 0}, {1, 0}, {2, 0}}, 0.1f, {}},
      {"empty", {}, 0.1f, {}},
  };
  for (const Case& c : cases) {
    // Filled beforehand to show that the result replaces the old content instead of being
    // appended, even when it is empty.
    std::vector<Vector2> out = {{99, 99}};
    ZNUtils::OptimizePolygon(c.in, out, c.optimization);
    EXPECT_EQ(out, c.expected) << c.what;
  }
}

}  // namespace
