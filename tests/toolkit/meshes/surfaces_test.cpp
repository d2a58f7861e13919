// Runtime meshes rewritten per frame: the water grid and its refraction
// cameras, the sprite sheet's tiles and bobbing, the fluid puddle's outline
// and waves; the water grid and a cut cube drawn from a fixed camera.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Screen.h"
#include "engine/physics/LayerMask.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/Golden.h"
#include "engine/testing/WorldTest.h"
#include "tests/toolkit/meshes/mesh_support.h"
#include "toolkit/meshes/KPFluidWave.h"
#include "toolkit/meshes/KPMeshCutter.h"
#include "toolkit/meshes/KPSpriteSheet.h"
#include "toolkit/meshes/Water.h"
#include "toolkit/meshes/lua/MeshesBindings.h"

namespace surfaces_test {

using engine::Color;
using engine::GameObject;
using engine::Vector2;
using engine::Vector3;
using engine::Vector4;

// Registers the render, physics and toolkit types before a test creates its objects, and fixes the
// screen at 160 x 120. Sizes and touch points in the tests are derived from that resolution: half
// precision gives an 80 x 60 target, and (80, 60) is the middle of the screen.
class SurfacesTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    engine::RegisterRenderTypes();
    engine::RegisterPhysicsTypes();
    RegisterToolkitMeshesTypes();
    engine::Screen::SetResolution(160, 120);
  }
  engine::Camera* MainCamera(Vector3 at, Vector3 lookAt) {
    auto* go = GameObject::Create("Main Camera");
    go->tag = "MainCamera";
    go->transform()->set_position(at);
    // The position is set first because LookAt turns the camera from where it stands.
    go->transform()->LookAt(lookAt);
    auto* camera = go->AddComponent<engine::Camera>();
    camera->clearFlags = engine::CameraClearFlags::SolidColor;
    camera->backgroundColor = Color(0.1f, 0.1f, 0.15f, 1.f);
    return camera;
  }
};

TEST_F(SurfacesTest, TheWaterGridIsCentredAndWindsUp) {
  auto* go = GameObject::Create("Pond");
  go->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(std::make_shared<engine::Material>("Water"));
  // The renderer and its material are in place before Water is added. No Step runs in this test,
  // so the mesh, the layer and the wave parameters checked below must be ready as soon as
  // AddComponent returns.
  auto* water = go->AddComponent<TAMSEL::Water>();
  auto mesh = go->GetComponent<engine::MeshFilter>()->sharedMesh();
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->name(), "_flat");
  // Ten cells a side give 11 x 11 = 121 vertices and 10 x 10 x 2 = 200 triangles, and index 120 is
  // the last corner.
  EXPECT_EQ(mesh->vertexCount(), 121);
  EXPECT_EQ(mesh->triangleCount(), 200);
  mesh->RecalculateBounds();
  EXPECT_EQ(mesh->bounds().min(), Vector3(-5, 0, -5));
  EXPECT_EQ(mesh->bounds().max(), Vector3(5, 0, 5));
  EXPECT_EQ(mesh->uv()[120], Vector2(1, 1));
  for (const Vector3& n : mesh->normals()) EXPECT_EQ(n, Vector3::up);
  EXPECT_EQ(go->layer, engine::LayerMask::NameToLayer("Water"));
  // Wave parameters: the direction by its angle, the rest as they are.
  const auto& m = *water->mMaterial;
  // The expected direction is 0.1 times the sine and cosine of the angle: (0, 0.1) at the start
  // and (0.1, 0) at 90 degrees, where float rounding calls for a tolerance.
  EXPECT_EQ(m.GetVector("_GDirectionAB"), Vector4(0, 0.1f, 0, 0));
  EXPECT_EQ(m.GetVector("_GAmplitude"), Vector4(2, 0, 0, 0));
  EXPECT_EQ(m.GetVector("_GSteepness"), Vector4(10, 0, 0, 0));
  water->WaveDirection = 90.f;
  // The new angle is pushed to the material by this call, and m is a reference, so the next read
  // sees it.
  water->ResetWave();
  const Vector4 ab = m.GetVector("_GDirectionAB");
  EXPECT_NEAR(ab.x, 0.1f, 1e-6f);
  EXPECT_NEAR(ab.y, 0.f, 1e-6f);
  // Destroyed: the grid goes with it.
  engine::DestroyImmediate(go);
  // The test's own shared pointer keeps the mesh object alive after the pond is gone, which is
  // what lets it see the vertices cleared.
  EXPECT_EQ(mesh->vertexCount(), 0);
}

TEST_F(SurfacesTest, EachWaterHasItsRefractionCameraAndAFoundOneIsReused) {
  engine::Camera* main = MainCamera(Vector3(0, 5, -10), Vector3::zero);
  main->fieldOfView = 50.f;
  auto make = [](const char* name) {
    auto* go = GameObject::Create(name);
    go->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(std::make_shared<engine::Material>("Water"));
    return go->AddComponent<TAMSEL::Water>();
  };
  // This camera carries the name that B's water looks for and exists before B does, so B has to
  // adopt it while A has to make its own.
  auto* existing = GameObject::Create(std::string("B") + TAMSEL::Water::kRefractionSuffix);
  auto* existingCamera = existing->AddComponent<engine::Camera>();
  auto* a = make("A");
  auto* b = make("B");
  // Set before the first Step, so the target is sized with it: 160 x 0.5 = 80 by 120 x 0.5 = 60. A
  // keeps the full width of 160.
  b->RenderTexturePrecision = 0.5f;
  Step(1);
  ASSERT_TRUE(a->mRefractionCamera);
  ASSERT_TRUE(b->mRefractionCamera);
  EXPECT_NE(a->mRefractionCamera.get(), b->mRefractionCamera.get());
  EXPECT_EQ(b->mRefractionCamera.get(), existingCamera);
  engine::Camera* ra = a->mRefractionCamera.get();
  EXPECT_EQ(ra->gameObject()->name(), std::string("A") + TAMSEL::Water::kRefractionSuffix);
  // Bit 4 of the mask must be clear, which keeps layer 4 out of the refraction picture.
  EXPECT_EQ(ra->cullingMask & (1 << 4), 0);
  EXPECT_EQ(ra->fieldOfView, 50.f);
  EXPECT_EQ(ra->targetTexture->width(), 160);
  EXPECT_EQ(b->mRefractionCamera->targetTexture->width(), 80);
  EXPECT_EQ(b->mRefractionCamera->targetTexture->height(), 60);
  EXPECT_EQ(a->mMaterial->GetTexture("_RefractionTex"), ra->targetTexture);
  // Masked before comparing, so other depth modes may be set on the main camera as well.
  EXPECT_EQ(main->depthTextureMode & engine::DepthTextureMode::Depth, engine::DepthTextureMode::Depth);
  main->transform()->set_position(Vector3(1, 2, 3));
  Step(1);
  // The refraction camera has to follow the main camera on later frames too, not just copy its
  // place when it is set up.
  EXPECT_EQ(ra->transform()->position(), Vector3(1, 2, 3));
}

TEST_F(SurfacesTest, TheWaterGridFromAFixedCamera) {
  MainCamera(Vector3(0, 6, -8), Vector3::zero);
  auto* go = GameObject::Create("Pond");
  auto sheet = std::make_shared<engine::Texture2D>(8, 8);
  std::vector<Color> pixels;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) pixels.push_back(((x + y) % 2) ? Color(0.1f, 0.4f, 0.8f, 1) : Color(0.3f, 0.7f, 1.f, 1));
  sheet->SetPixels(pixels);
  // Point filtering keeps the checker's edges hard, so a shifted or stretched texture coordinate
  // shows up in the stored picture.
  sheet->set_filterMode(engine::FilterMode::Point);
  sheet->Apply();
  auto material = std::make_shared<engine::Material>("Unlit/Texture");
  material->set_mainTexture(sheet);
  material->SetFloat("_Cull", 2);
  go->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(material);
  go->AddComponent<TAMSEL::Water>();
  // One frame has to be drawn before the screen is read for the comparison.
  Step(1);
  engine::testing::ExpectGolden("tests/toolkit/golden", "water_grid", *engine::SceneRenderer::screen(), 2, 4);
}

TEST_F(SurfacesTest, ACutCubeFromAFixedCamera) {
  // Replaces the fixture's smaller screen before the camera is created.
  engine::Screen::SetResolution(240, 180);
  MainCamera(Vector3(2.f, 1.7f, -2.6f), Vector3::zero);
  auto texture = std::make_shared<engine::Texture2D>(4, 4);
  std::vector<Color> pixels;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      pixels.push_back(y >= 2 && x >= 2 ? Color(1.f, 0.85f, 0.2f, 1) : Color(0.2f + 0.15f * x, 0.6f, 0.25f + 0.1f * y, 1));
  texture->SetPixels(pixels);
  texture->set_filterMode(engine::FilterMode::Point);
  texture->Apply();
  KPMeshCutter cutter;
  std::shared_ptr<engine::Mesh> left, right;
  // The sides read the green quarter, the cut face the yellow one.
  auto cube = mesh_support::Cube();
  std::vector<Vector2> uv = cube->uv();
  // Halving squeezes each side face from 0..1 into 0..0.5, which is texels 0 and 1 of the four.
  // The cap gets offset 0.5 and size 0.5, so it reads texels 2 and 3, and the two colours cannot
  // mix.
  for (Vector2& t : uv) t = t * 0.5f;
  cube->set_uv(uv);
  cutter.CutMesh(*cube, engine::Plane(Vector3(1, 0.3f, 0).normalized(), 0.f), Vector2(0.5f, 0.5f),
                 Vector2(0.5f, 0.5f), true, true, left, right);
  int n = 0;
  for (const auto& half : {left, right}) {
    auto* go = GameObject::Create("Half");
    // Left is the half on the negative side of the plane and comes first in the loop. Moving the
    // halves 0.35 each way opens a gap of 0.7, and the left half's cap faces along the plane
    // normal, towards the camera's side.
    go->transform()->set_position(Vector3(n == 0 ? -0.35f : 0.35f, 0, 0));
    go->AddComponent<engine::MeshFilter>()->set_sharedMesh(half);
    auto material = std::make_shared<engine::Material>("Unlit/Texture");
    material->set_mainTexture(texture);
    material->SetFloat("_Cull", 2);
    go->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(material);
    ++n;
  }
  Step(1);
  engine::testing::ExpectGolden("tests/toolkit/golden", "cut_cube", *engine::SceneRenderer::screen(), 2, 4);
}

// Size must be a multiple of rows, or the last pixels would fall into a row numbered -1: size 10
// with 4 rows gives tile 2, and y = 9 gives 3 - 4. At most 8 rows keep the colour levels below 1.
std::shared_ptr<engine::Texture2D> RowSheet(int size, int rows) {
  // Each tile row its own red level, each column its own green level.
  auto sheet = std::make_shared<engine::Texture2D>(size, size);
  std::vector<Color> pixels(static_cast<std::size_t>(size) * size);
  const int tile = size / rows;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Pixel rows are stored from the bottom up while tiles are counted from the top. With size
      // 1024 and 8 rows a tile is 128 pixels, so y = 0 lies in row 7 and y = 1023 in row 0.
      const int rowFromTop = rows - 1 - y / tile;
      pixels[static_cast<std::size_t>(y) * size + x] = Color(rowFromTop / 8.f, (x / tile) / 8.f, 0, 1);
    }
  sheet->SetPixels(pixels);
  sheet->Apply();
  return sheet;
}

TEST_F(SurfacesTest, TheSpriteSheetCutsTilesTopRowFirstAndPlaysAtItsFrameRate) {
  auto* go = GameObject::Create("Sheet");
  go->AddComponent<engine::MeshFilter>()->set_sharedMesh(mesh_support::FlatGrid(2));
  auto material = std::make_shared<engine::Material>("Unlit/Texture");
  material->set_mainTexture(RowSheet(1024, 8));
  go->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(material);
  auto* sheet = go->AddComponent<KPSpriteSheet>();
  sheet->RollingSpeedX = 0.5f;
  // A zero time step lets the tiles be cut without moving playback on, so the second measured
  // below starts at zero.
  Step(1, 0.f);  // Start: the tiles are cut
  ASSERT_EQ(sheet->mSegmentTextures.size(), 64u);
  // The samples are both ends of the top row, the start of the second row, the tile reached after
  // one second, and the last tile. Index 24 is row 3, column 0, so its red is 3 / 8 and its green
  // 0.
  for (int index : {0, 7, 8, 24, 63}) {
    const auto& tile = sheet->mSegmentTextures[static_cast<std::size_t>(index)];
    EXPECT_EQ(tile->width(), 128);
    EXPECT_EQ(tile->height(), 128);
    const Color c = tile->GetPixel(5, 5);
    EXPECT_NEAR(c.r, (index / 8) / 8.f, 0.01f) << "tile " << index << " row";
    EXPECT_NEAR(c.g, (index % 8) / 8.f, 0.01f) << "tile " << index << " column";
  }
  Step(60, 1.f / 60.f);  // one second at 24 frames per second
  EXPECT_EQ(sheet->CurrentTile(), 24);
  auto* renderer = go->GetComponent<engine::MeshRenderer>();
  EXPECT_EQ(renderer->sharedMaterial()->mainTexture(), sheet->mSegmentTextures[24]);
  // A speed of 0.5 over 60 steps of 1/60 s gives 0.5; the tolerance absorbs the rounding of the
  // added steps.
  EXPECT_NEAR(renderer->sharedMaterial()->mainTextureOffset().x, 0.5f, 1e-3f);
  // The bobbing stays within WaveRange of the rest shape.
  const auto& rest = sheet->mVertices;
  const auto& now = go->GetComponent<engine::MeshFilter>()->sharedMesh()->vertices();
  // The bound is 0.1 either way from the stored rest height, with a little room for float
  // rounding.
  for (std::size_t i = 0; i < rest.size(); ++i) EXPECT_LE(std::fabs(now[i].y - rest[i].y), 0.1f + 1e-6f);
}

TEST_F(SurfacesTest, WithoutWaveRangeTheSheetNeverRewritesTheMesh) {
  auto* go = GameObject::Create("Sheet");
  auto mesh = mesh_support::FlatGrid(2);
  go->AddComponent<engine::MeshFilter>()->set_sharedMesh(mesh);
  auto material = std::make_shared<engine::Material>("Unlit/Texture");
  material->set_mainTexture(RowSheet(64, 8));
  go->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(material);
  auto* sheet = go->AddComponent<KPSpriteSheet>();
  // Set before the first Step, so the sheet never runs with waves switched on.
  sheet->WaveRange = 0.f;
  Step(1, 0.f);
  // Taken from the filter after the first Step rather than from the local mesh, so the revision
  // watched is that of the mesh the filter really carries by then.
  auto own = go->GetComponent<engine::MeshFilter>()->sharedMesh();
  const auto revision = own->revision();
  Step(30);
  EXPECT_EQ(own->revision(), revision);
}

TEST_F(SurfacesTest, ASheetWithoutItsPartsSaysWhatIsMissing) {
  // The capture starts before the objects exist, so it misses no message. Bare has no renderer at
  // all; NoMesh has a renderer and a material but no mesh, so it gets as far as the second
  // message.
  engine::testing::LogCapture log;
  GameObject::Create("Bare")->AddComponent<KPSpriteSheet>();
  auto* half = GameObject::Create("NoMesh");
  half->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(std::make_shared<engine::Material>("Unlit/Texture"));
  half->AddComponent<KPSpriteSheet>();
  Step(2);
  EXPECT_TRUE(log.Contains("Need a MeshRender and material!!!!"));
  EXPECT_TRUE(log.Contains("Need a mMeshFilter and mesh!!!!"));
}

class FluidWaveTest : public SurfacesTest {
 protected:
  // Adds only the wave component; the mesh, collider and renderer that the tests read come from
  // the component itself. The mesh is built during the first Step, so a test changes radius or
  // precision between this call and that Step.
  KPFluidWave* Puddle(const char* name = "Puddle") {
    auto* go = GameObject::Create(name);
    return go->AddComponent<KPFluidWave>();
  }
};

TEST_F(FluidWaveTest, WithoutWallsThePuddleIsATwelveSidedDiscOfRadiusTen) {
  KPFluidWave* f = Puddle();
  Step(1, 0.f);
  const auto& mesh = *f->mMesh;
  EXPECT_EQ(f->mWaveVerticeEndIndex, 12 * 15);
  // The surface centre, 15 rings of 12, a bottom ring of 12 and the bottom centre: 194 vertices.
  EXPECT_EQ(mesh.vertexCount(), 1 + 12 * 15 + 12 + 1);
  // The 384 triangles are a centre fan of 12, 14 bands of 24, a side wall of 24 and a bottom fan
  // of 12, which equals 2 x 12 x 16.
  EXPECT_EQ(mesh.triangles().size(), 6u * 12 * 16);
  EXPECT_EQ(mesh.colors().size(), static_cast<std::size_t>(mesh.vertexCount()));
  EXPECT_EQ(mesh.vertices()[0], Vector3(0, 1, 0));
  for (int i = 0; i < 12; ++i) {
    // Ring k starts at k x 12 + 1 because index 0 is the centre; k = 14 is the outermost surface
    // ring. The bottom ring follows at 181, straight after the last wave vertex.
    const Vector3 rim = mesh.vertices()[static_cast<std::size_t>(14 * 12 + i + 1)];
    EXPECT_NEAR(Vector2(rim.x, rim.z).magnitude(), 10.f, 1e-4f);
    EXPECT_NEAR(rim.y, 1.f, 1e-6f);
    const Vector3 bottom = mesh.vertices()[static_cast<std::size_t>(f->mWaveVerticeEndIndex + 1 + i)];
    EXPECT_NEAR(Vector2(bottom.x, bottom.z).magnitude(), 10.f, 1e-4f);
    EXPECT_EQ(bottom.y, 0.f);
  }
  EXPECT_EQ(mesh.vertices().back(), Vector3::zero);
  EXPECT_TRUE(mesh_support::Closed(mesh));
  EXPECT_GT(mesh_support::Volume(mesh), 0.0);  // every face wound outward
  ASSERT_TRUE(f->mCollider);
  EXPECT_NEAR(f->mCollider->size.x, 20.f, 0.05f);
  EXPECT_EQ(f->mCollider->center.y, 1.f);
}

TEST_F(FluidWaveTest, TheOutlineStopsAtTheContainerWalls) {
  for (int side : {-1, 1}) {
    auto* wall = GameObject::Create("Wall");
    auto* box = wall->AddComponent<engine::BoxCollider>();
    box->size = Vector3(1, 4, 40);
    // The box is 1 wide, so a centre at 3.5 puts the inner face at 3, well inside the radius of 8
    // set below.
    wall->transform()->set_position(Vector3(side * 3.5f, 0, 0));
  }
  KPFluidWave* f = Puddle();
  f->MaxRadius = 8.f;
  Step(1, 0.f);
  const auto& rays = f->mRayTests;
  ASSERT_EQ(rays.size(), 12u);
  EXPECT_NEAR(rays[0].x, 3.f, 1e-4f);    // direction 0 meets the right wall's face
  EXPECT_NEAR(rays[6].x, -3.f, 0.02f);   // 6.28 / 12 x 6 is just short of half a turn
  EXPECT_NEAR(Vector2(rays[3].x, rays[3].z).magnitude(), 8.f, 1e-3f);  // along z: the longest ray
}

TEST_F(FluidWaveTest, WavesRiseSpreadAndTheEleventhIsRefused) {
  KPFluidWave* f = Puddle();
  Step(1, 0.f);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(f->AddWaveInLocalPosition(Vector3(0, 0, 0))) << i;
  // Ten waves is the limit. The refused call returns false and leaves the list as it was.
  EXPECT_FALSE(f->AddWaveInLocalPosition(Vector3(0, 0, 0)));
  EXPECT_EQ(f->mWaves.size(), 10u);

  // One wave's depth over time at its origin and 10 units away.
  KPWaveInfo w;
  struct Row {
    float time, distance, depth;
  };
  // The expected values delay a wave by distance / 5 and let it fade by 0.1 per unit of distance,
  // plus 0.5 per second once its local age passes 1 s. At 1.5 s and distance 2 the delay is 0.4
  // and the age 1.1, so the amplitude is 1 - 0.05 - 0.2 = 0.75.
  const Row rows[] = {
      {0.f, 0.f, 0.f},
      {0.5f, 0.f, std::sin(0.5f * 3.f)},
      {1.f, 0.f, std::sin(3.f)},
      {1.5f, 0.f, (1.f - 0.5f * 0.5f) * std::sin(4.5f)},
      {1.5f, 2.f, (1.f - 0.1f * 0.5f - 2.f * 0.1f) * std::sin((1.5f - 0.4f) * 3.f)},
      {1.9f, 10.f, 0.f},   // not reached yet
      {2.5f, 10.f, 0.f},   // reached, but its amplitude is spent over the distance
      {4.0f, 1.f, 0.f},    // faded: 1 - 2.8 x 0.5 - 0.1 < 0
  };
  for (const Row& r : rows) {
    // Setting the time directly makes each row independent of the rows before it.
    w.Time = r.time;
    EXPECT_NEAR(w.DepthAt(Vector2(r.distance, 0)), r.depth, 1e-5f) << r.time << " s at " << r.distance;
  }
}

TEST_F(FluidWaveTest, TheSurfaceMovesWithTheWavesAndTheyAgeOut) {
  KPFluidWave* f = Puddle();
  // A smaller grid, chosen before the first Step builds the mesh, keeps the hundreds of surface
  // steps below cheap.
  f->Precision = 8;
  f->PrecisionCircle = 4;
  Step(1, 0.f);
  f->AddWaveInLocalPosition(Vector3(0, 0, 0));
  f->StepSurface(0.f);
  f->StepSurface(0.25f);
  f->StepSurface(0.25f);
  // Vertex 0 is the centre: the wave is half a second old there.
  EXPECT_NEAR(f->mMesh->vertices()[0].y, 1.f + std::sin(0.25f * 3.f), 1e-5f);
  for (int i = 0; i < 700; ++i) f->StepSurface(0.01f);  // 7.5 s: past Duration + DestoryDelay
  EXPECT_TRUE(f->mWaves.empty());
  EXPECT_NEAR(f->mMesh->vertices()[0].y, 1.f, 1e-6f);
  for (const Vector3& n : f->mMesh->normals()) EXPECT_NEAR(n.magnitude(), 1.f, 1e-4f);
  // A wave that never fades stays.
  f->AddWaveInLocalPosition(Vector3(1, 0, 0), 5, 1, 3, 0.1f, -1.f, 0.5f, 0.f);
  // Ten seconds in all, longer than the 7.5 s after which the first wave was gone.
  for (int i = 0; i < 100; ++i) f->StepSurface(0.1f);
  EXPECT_EQ(f->mWaves.size(), 1u);
}

TEST_F(FluidWaveTest, ANewLevelTakesEffectAtTheNextFrame) {
  KPFluidWave* f = Puddle();
  Step(1, 0.f);
  f->set_BaseHeight(2.5f);
  // The setter alone must not touch the mesh; surface and collider both follow in the next Step.
  // No waves are running, so the centre can be compared exactly.
  EXPECT_EQ(f->mMesh->vertices()[0].y, 1.f);
  Step(1);
  EXPECT_EQ(f->mMesh->vertices()[0].y, 2.5f);
  EXPECT_EQ(f->mCollider->center.y, 2.5f);
  f->set_Color(Color::red);
  f->set_SmoothValue(2.f);
  // No Step comes between the setters and these checks, so colour and smoothness reach the
  // material at once, unlike the level.
  auto material = f->mMeshRender->sharedMaterial();
  EXPECT_EQ(material->shader(), "KPShader/Fluid Wave");
  EXPECT_EQ(material->color(), Color::red);
  EXPECT_EQ(material->GetFloat("_Smooth"), 2.f);
}

TEST_F(FluidWaveTest, ATouchOnTheSurfaceStartsAWave) {
  MainCamera(Vector3(0, 10, -1), Vector3::zero);
  KPFluidWave* f = Puddle();
  Step(1, 0.f);
  int touched = 0;
  f->OnTouch.Add([&](KPFluidWave*) { ++touched; });
  engine::Input::QueueTouch(0, engine::TouchPhase::Began, Vector2(80, 60));
  // The Step makes the queued touch current, so OnPress finds a position to work with; its zero
  // duration keeps time from moving.
  Step(1, 0.f);
  f->OnPress(true);
  EXPECT_EQ(touched, 1);
  ASSERT_EQ(f->mWaves.size(), 1u);
  // The centre ray meets the surface (level 1) a tenth short of the origin.
  EXPECT_NEAR(f->mWaves[0].Position.x, 0.f, 0.02f);
  // Position.y holds the local z. The ray from (0, 10, -1) to the origin has covered 0.9 of its
  // way at height 1, so z = -1 + 0.9 = -0.1.
  EXPECT_NEAR(f->mWaves[0].Position.y, -0.1f, 0.02f);
}

}  // namespace surfaces_test
