// Each of the toolkit's meshes, effects and physics toys driven once from a
// Lua script, on scene objects built here.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/lua/Lua.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/WorldTest.h"
#include "tests/toolkit/meshes/mesh_support.h"
#include "toolkit/effects/lua/EffectsBindings.h"
#include "toolkit/meshes/lua/MeshesBindings.h"
#include "toolkit/physics/lua/PhysicsToysBindings.h"

namespace toys_lua_test {

using engine::GameObject;
using engine::Vector3;

// Fixture for toys that need real scene objects. A test builds the objects in C++, a script finds
// them by name and adds the toys, the world is stepped, and a second script samples the outcome
// into Lua globals for C++ to check. Objects needed by both scripts must therefore be globals too,
// such as Tool or Jelly.
class ToysLuaTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    engine::RegisterRenderTypes();
    engine::RegisterPhysicsTypes();
    RegisterToolkitMeshesBindings();
    RegisterToolkitEffectsBindings();
    RegisterToolkitPhysicsToysBindings();
    // A fixed size gives touch positions a known meaning: (80, 60) is the middle of the screen.
    engine::Screen::SetResolution(160, 120);
    // Matches the 0.02 s frames that the physics tests step with, so that frames and physics steps
    // keep the same pace.
    engine::Time::set_fixedDeltaTime(0.02f);
    lua = std::make_unique<engine::lua::State>();
  }
  // Listeners and object references held by the scripts are dropped before the world they belong
  // to.
  void TearDown() override {
    lua.reset();
    WorldTest::TearDown();
  }
  // A script error is reported with its traceback but ends only this helper; the calling test
  // carries on.
  void Run(const char* script) {
    auto r = lua->DoString(script, "test");
    ASSERT_TRUE(r.ok()) << r.error().message << "\n" << r.error().traceback;
  }
  std::unique_ptr<engine::lua::State> lua;
};

TEST_F(ToysLuaTest, ACubeIsCutFromLuaAndTheMeshCutterAnswersToo) {
  auto* go = GameObject::Create("Melon");
  auto cube = mesh_support::Cube();
  go->AddComponent<engine::MeshFilter>()->set_sharedMesh(cube);
  go->AddComponent<engine::MeshCollider>()->set_sharedMesh(cube);
  auto* body = go->AddComponent<engine::Rigidbody>();
  body->set_mass(2.f);
  // Without gravity the cube stays at the origin during the step, so a level plane through (0, 0,
  // 0) splits it into equal halves.
  body->useGravity = false;
  Run(R"lua(
    Tool = host.engine.GameObject.Find("Melon"):AddComponent("KPCuttingTool")
    Tool.CutForce = 0
  )lua");
  Step(1, 0.02f);
  // The volume is queried before the cut and so is that of the whole cube. The left half is then
  // cut again, through the plain mesh cutter and across x, which needs no scene object; both
  // resulting meshes must hold some geometry.
  Run(R"lua(
    Volume = Tool:QueryVolume()
    Cut, Left, Right = Tool:Cut({x = 0, y = 1, z = 0}, {x = 0, y = 0, z = 0})
    LeftMass = Left:GetComponent("engine.Rigidbody").mass
    local cutter = host.KPMeshCutter.New()
    local ok, a, b = cutter:CutMesh(Left:GetComponent("engine.MeshFilter").sharedMesh, {x = 1, y = 0, z = 0},
                                    {x = 0, y = 0, z = 0}, {x = 0, y = 0}, {x = 1, y = 1}, true, true)
    Quarter = #b.vertices > 0 and #a.triangles > 0
  )lua");
  EXPECT_EQ(lua->Get<float>("Volume").value(), 1.f);
  EXPECT_TRUE(lua->Get<bool>("Cut").value());
  // The mass of 2 is shared out between the halves, 1 for each.
  EXPECT_FLOAT_EQ(lua->Get<float>("LeftMass").value(), 1.f);
  EXPECT_TRUE(lua->Get<bool>("Quarter").value());
}

TEST_F(ToysLuaTest, TheWaterTheSheetAndThePuddleFromLua) {
  auto* pond = GameObject::Create("Pond");
  pond->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(std::make_shared<engine::Material>("Water"));
  auto* sheetObject = GameObject::Create("Sheet");
  sheetObject->AddComponent<engine::MeshFilter>()->set_sharedMesh(mesh_support::FlatGrid(1));
  auto material = std::make_shared<engine::Material>("Unlit/Texture");
  material->set_mainTexture(std::make_shared<engine::Texture2D>(64, 64));
  sheetObject->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(material);
  // DirectionX is read in the same script as ResetWave, with no frame between, so the material
  // must be updated by the call itself.
  Run(R"lua(
    local GameObject = host.engine.GameObject
    local water = GameObject.Find("Pond"):AddComponent("TAMSEL.Water")
    water.WaveDirection = 90
    water:ResetWave()
    DirectionX = water.mMaterial:GetVector("_GDirectionAB").x
    Sheet = GameObject.Find("Sheet"):AddComponent("KPSpriteSheet")
    Sheet.TileX = 4
    Sheet.TileY = 4
    Sheet.Frames = 8
    Puddle = GameObject.Create("Puddle"):AddComponent("KPFluidWave")
  )lua");
  // A frame of no length lets the new components run once before time counts; the 30 frames after
  // it then add up to exactly half a second.
  Step(1, 0.f);
  Step(30, 1.f / 60.f);
  // Eleven waves are offered and ten accepted: the call past the limit returns false and leaves
  // the list as it was. Setting BaseHeight has no result to compare; it only has to be accepted by
  // the binding.
  Run(R"lua(
    Tiles = Sheet.TileCount
    Tile = Sheet.CurrentTile
    Added = 0
    for i = 1, 11 do if Puddle:AddWaveInLocalPosition({x = i, y = 0, z = 0}) then Added = Added + 1 end end
    Waves = #Puddle.mWaves
    Puddle.BaseHeight = 3
  )lua");
  EXPECT_NEAR(lua->Get<float>("DirectionX").value(), 0.1f, 1e-6f);
  // The count comes from the 4 x 4 grid, not from Frames, which is 8.
  EXPECT_EQ(lua->Get<int>("Tiles").value(), 16);
  EXPECT_EQ(lua->Get<int>("Tile").value(), 4);  // half a second at 8 frames per second
  EXPECT_EQ(lua->Get<int>("Added").value(), 10);
  EXPECT_EQ(lua->Get<int>("Waves").value(), 10);
}

TEST_F(ToysLuaTest, TrailsAndEffectTimersFromLua) {
  auto* eye = GameObject::Create("Eye");
  eye->AddComponent<engine::Camera>();
  // DelayOperate is already enabled when it is added, before OperateArr is filled, so the script
  // switches it off and on to have it enabled again with the list in place. The trail gets 13
  // points at x = i / 20 to go one past its limit.
  Run(R"lua(
    local GameObject = host.engine.GameObject
    Scratch = GameObject.Find("Eye"):AddComponent("KPScratch")
    Begun = 0
    Scratch.OnScratchDragBegin:Add(function(s) Begun = Begun + 1 end)
    Scratch:AddScratch({x = 0.1, y = 0.5}, {x = 0.9, y = 0.5})
    Points = #Scratch.mHitScratchs[1].mPaths
    Triangles = #Scratch.mHitScratchs[1]:Vertices() // 3
    Scratch:OnDragStart()
    local trail = host.KPScratchRender.New()
    for i = 1, 13 do trail:AddNewPoint({x = i / 20, y = 0.5}) end
    Kept = #trail.mPaths
    First = trail.mPaths[1].x
    Spark = GameObject.Create("Spark")
    local effect = Spark:AddComponent("BaseEffectMono")
    effect.SpawnDelay = 0.5
    effect.RecycleDelay = -1
    local delay = GameObject.Create("Starter"):AddComponent("DelayOperate")
    delay.OperateArr = {{recycleDelay = 0, spawnDelay = 0.2, obj = Spark}}
    delay.enabled = false
    delay.enabled = true
    Hosts = host.DelayOperate.delayObj.name
  )lua");
  EXPECT_EQ(lua->Get<int>("Points").value(), 12);
  // Vertices() lists three entries for each triangle, hence the division by 3 in the script.
  EXPECT_EQ(lua->Get<int>("Triangles").value(), 40);
  // One event in all, although the script both added a scratch directly and started a drag.
  EXPECT_EQ(lua->Get<int>("Begun").value(), 1);
  EXPECT_EQ(lua->Get<int>("Kept").value(), 12);
  // The oldest point, 0.05, was dropped to make room, so the list now starts with the second, 2 /
  // 20 = 0.1.
  EXPECT_FLOAT_EQ(lua->Get<float>("First").value(), 0.1f);
  EXPECT_EQ(lua->Get<std::string>("Hosts").value(), "delay_effects");
  // 0.6 s in total, past both the 0.2 s of the DelayOperate entry and the effect's own SpawnDelay
  // of 0.5 s.
  Step(6, 0.1f);
  Run("Shown = Spark.activeSelf");
  EXPECT_TRUE(lua->Get<bool>("Shown").value());
}

TEST_F(ToysLuaTest, AJellyJumpsAndABodyIsGrabbedFromLua) {
  auto* floor = GameObject::Create("Floor");
  floor->AddComponent<engine::BoxCollider>()->size = Vector3(20, 1, 20);
  // The box is 1 thick, so with its centre at -0.5 its top lies at y = 0.
  floor->transform()->set_position(Vector3(0, -0.5f, 0));
  auto* jellyObject = GameObject::Create("Jelly");
  jellyObject->transform()->set_position(Vector3(0, 1.2f, 0));
  jellyObject->AddComponent<engine::MeshFilter>()->set_sharedMesh(mesh_support::FlatGrid(2));
  auto* eye = GameObject::Create("Main Camera");
  eye->tag = "MainCamera";
  eye->transform()->set_position(Vector3(0, 0, -10));
  eye->AddComponent<engine::Camera>();
  auto* toy = GameObject::Create("Toy");
  toy->transform()->set_position(Vector3(0, 0, 5));
  toy->AddComponent<engine::BoxCollider>();
  auto* body = toy->AddComponent<engine::Rigidbody>();
  // Without gravity the toy does not fall while the jelly is given time to settle.
  body->useGravity = false;
  Run(R"lua(
    Jelly = host.engine.GameObject.Find("Jelly"):AddComponent("KPJellyObject")
    Jelly.IsInterconnect = false
    Drag = host.engine.GameObject.Find("Toy"):AddComponent("KPDragRigidBody")
    Touched = 0
    Drag.OnTouchBegin:Add(function(d) Touched = Touched + 1 end)
  )lua");
  // Two seconds for the jelly to drop from 1.2 and come to rest; Rest is taken after that, so
  // Risen measures the jump alone.
  Step(100, 0.02f);
  Run(R"lua(
    Springs = Jelly:SpringCount()
    Rest = Jelly.mMainRigidbody.transform.position.y
    Jelly:Jump(150)
  )lua");
  Step(5, 0.02f);
  // Queued before the step so that this frame picks it up, and the finger is still down when the
  // next script calls OnPress. The point is the middle of the screen, on the camera's axis, along
  // which the toy was placed.
  engine::Input::QueueTouch(0, engine::TouchPhase::Began, engine::Vector2(80, 60));
  Step(1, 0.02f);
  Run(R"lua(
    Risen = Jelly.mMainRigidbody.transform.position.y - Rest
    Drag:OnPress(true)
    Holding = Drag.mIsDragging
    local body = Drag.gameObject:GetComponent("engine.Rigidbody")
    body:AddForce({x = 0, y = 0, z = 1}, host.engine.ForceMode.VelocityChange)
    Speed = body.velocity.z
  )lua");
  EXPECT_EQ(lua->Get<int>("Springs").value(), 8);
  // Measured 0.12 s after the jump: five steps and the touch frame.
  EXPECT_GT(lua->Get<float>("Risen").value(), 0.1f);
  EXPECT_TRUE(lua->Get<bool>("Holding").value());
  EXPECT_EQ(lua->Get<int>("Touched").value(), 1);
  // VelocityChange ignores the mass, and the speed is read with no step between, so the force has
  // to act at once.
  EXPECT_FLOAT_EQ(lua->Get<float>("Speed").value(), 1.f);
}

}  // namespace toys_lua_test
