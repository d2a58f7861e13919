// Camera pan and zoom driven by scripted touches through a real camera over
// the ground plane: the ground follows the finger, the point under the pinch
// centre stays put, the distance clamps, the region pushes back, touches on
// UI or obstacles block until every finger lifts, and a level camera stays
// finite. Also the camera conversions it rests on, by hand, and a script.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/lua/Lua.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/testing/WorldTest.h"
#include "toolkit/camera/KPCameraMoveZoom.h"
#include "toolkit/camera/lua/CameraBindings.h"
#include "toolkit/screen/VuiTools.h"

namespace camera_move_zoom_test {

using engine::GameObject;
using engine::Input;
using engine::Quaternion;
using engine::TouchPhase;
using engine::Vector2;
using engine::Vector3;

bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

::testing::AssertionResult Near3(Vector3 got, Vector3 want, float tol = 1e-3f) {
  if ((got - want).magnitude() <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z << ") is not (" << want.x
                                       << ", " << want.y << ", " << want.z << ")";
}

class CameraMoveZoomTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    VuiTools::Reset();
    engine::Screen::SetResolution(800, 600);
    GameObject* go = GameObject::Create("Main Camera");
    go->transform()->set_position({0, 20, -20});
    go->transform()->set_rotation(Quaternion::Euler(45, 0, 0));  // looking down at 45 degrees
    cam = go->AddComponent<engine::Camera>();
    mover = go->AddComponent<KPCameraMoveZoom>();
    mover->MoveSmoothness = 0.f;
    Step();  // Start
  }
  void TearDown() override {
    VuiTools::Reset();
    WorldTest::TearDown();
  }
  Vector3 GroundUnder(Vector2 screen) const {
    Vector3 p;
    EXPECT_TRUE(mover->CalcHitGroundPointByScreenPos(screen, p));
    return p;
  }
  void Touch(int finger, TouchPhase phase, Vector2 at) { Input::QueueTouch(finger, phase, at); }
  Vector3 Position() const { return cam->transform()->position(); }

  engine::Camera* cam = nullptr;
  KPCameraMoveZoom* mover = nullptr;
};

TEST_F(CameraMoveZoomTest, TheConversionsMatchHandComputedPoints) {
  // Straight down the view: 20 / sin 45 to the ground.
  EXPECT_NEAR(mover->CalcDistanceOfPointToGround(Position()), 20.f * std::sqrt(2.f), 1e-3f);
  EXPECT_TRUE(Near3(GroundUnder({400, 300}), {0, 0, 0}));
  // The top edge of the view is 30 degrees above the centre ray: 15 degrees below level.
  const float top = 20.f / std::tan(15.f * engine::Mathf::Deg2Rad) - 20.f;
  EXPECT_TRUE(Near3(GroundUnder({400, 600}), {0, 0, top}, 2e-3f));
  // An orthographic camera looking straight down: screen pixels map linearly.
  cam->orthographic = true;
  cam->orthographicSize = 6.f;
  cam->transform()->set_rotation(Quaternion::Euler(90, 0, 0));
  const float halfWidth = 6.f * 800.f / 600.f;
  EXPECT_TRUE(Near3(GroundUnder({800, 600}), {halfWidth, 0, -20 + 6}));
  EXPECT_TRUE(Near3(GroundUnder({0, 300}), {-halfWidth, 0, -20}));
}

TEST_F(CameraMoveZoomTest, OneFingerDragsTheGroundAlong) {
  const Vector3 start = Position();
  Touch(0, TouchPhase::Began, {400, 300});
  Step();
  EXPECT_TRUE(Near3(Position(), start, 0));
  const Vector3 grabbed = GroundUnder({400, 300});
  Touch(0, TouchPhase::Moved, {520, 380});
  Step();
  EXPECT_TRUE(Near3(GroundUnder({520, 380}), grabbed, 1e-3f));  // the grabbed point is under the finger
  EXPECT_EQ(Position().y, start.y);
  Touch(0, TouchPhase::Moved, {300, 200});
  Step();
  EXPECT_TRUE(Near3(GroundUnder({300, 200}), grabbed, 1e-3f));
  Touch(0, TouchPhase::Ended, {300, 200});
  Step();
  mover->CanMove = false;
  const Vector3 held = Position();
  Touch(1, TouchPhase::Began, {400, 300});
  Step();
  Touch(1, TouchPhase::Moved, {100, 300});
  Step();
  EXPECT_TRUE(Near3(Position(), held, 0));
}

TEST_F(CameraMoveZoomTest, APinchKeepsTheGroundPointUnderItsCentreAndClamps) {
  mover->ZoomInRatio = 20.f;
  std::vector<float> zooms;
  mover->OnZoom.Add([&](KPCameraMoveZoom* sender, float d) {
    EXPECT_EQ(sender, mover);
    zooms.push_back(d);
  });
  // An off-centre pinch: centre (300, 250).
  Touch(0, TouchPhase::Began, {200, 250});
  Touch(1, TouchPhase::Began, {400, 250});
  Step();
  const Vector3 underCentre = GroundUnder({300, 250});
  EXPECT_TRUE(Near3(mover->mLastHitGroundPos, underCentre));
  EXPECT_NEAR(mover->m2PointDistance, 0.25f, 1e-6f);
  // Apart by half the screen width: d grows by 0.5, 10 units along the view.
  const float before = mover->CalcDistanceOfPointToGround(Position());
  Touch(0, TouchPhase::Moved, {0, 250});
  Touch(1, TouchPhase::Moved, {600, 250});
  Step();
  ASSERT_EQ(zooms.size(), 1u);
  EXPECT_NEAR(zooms[0], before - 10.f, 1e-3f);
  EXPECT_NEAR(mover->CalcDistanceOfPointToGround(Position()), before - 10.f, 1e-3f);
  EXPECT_TRUE(Near3(GroundUnder({300, 250}), underCentre, 2e-3f));
  // A frame with no finger moving raises nothing.
  Step();
  EXPECT_EQ(zooms.size(), 1u);
  // Far apart: held at the nearest distance, the centre still fixed.
  Touch(0, TouchPhase::Moved, {-2000, 250});
  Touch(1, TouchPhase::Moved, {2600, 250});
  Step();
  EXPECT_NEAR(mover->CalcDistanceOfPointToGround(Position()), mover->MinCameraDis, 1e-3f);
  EXPECT_TRUE(Near3(GroundUnder({300, 250}), underCentre, 2e-3f));
  // Together again, far past the other end: held at the furthest.
  mover->ZoomInRatio = 400.f;
  Touch(0, TouchPhase::Moved, {299, 250});
  Touch(1, TouchPhase::Moved, {301, 250});
  Step();
  EXPECT_NEAR(mover->CalcDistanceOfPointToGround(Position()), mover->MaxCameraDis, 1e-3f);
  EXPECT_EQ(zooms.size(), 3u);
  // Zoom off: nothing moves.
  mover->CanZoom = false;
  const Vector3 held = Position();
  Touch(0, TouchPhase::Moved, {100, 250});
  Step();
  EXPECT_TRUE(Near3(Position(), held, 0));
}

TEST_F(CameraMoveZoomTest, LiftingOneFingerOfAPinchStartsThePanFromTheOther) {
  Touch(0, TouchPhase::Began, {300, 300});
  Touch(1, TouchPhase::Began, {500, 300});
  Step();
  Touch(0, TouchPhase::Ended, {300, 300});
  Step();
  EXPECT_EQ(mover->mLastScreenPos, Vector2(500, 300));
  const Vector3 grabbed = GroundUnder({500, 300});
  Touch(1, TouchPhase::Moved, {560, 330});
  Step();
  EXPECT_TRUE(Near3(GroundUnder({560, 330}), grabbed, 1e-3f));  // no jump
}

TEST_F(CameraMoveZoomTest, ARegionPushesTheViewCentreBackToItsEdge) {
  mover->GroundRegionPolys = {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}};
  Touch(0, TouchPhase::Began, {400, 300});
  Step();
  Touch(0, TouchPhase::Moved, {100, 300});  // drags the view far to the right
  Step();
  Vector3 centre;
  ASSERT_TRUE(mover->CalcHitGroundPointByViewPoint({0.5f, 0.5f}, centre));
  EXPECT_NEAR(centre.x, 5.f, 1e-3f);
  EXPECT_NEAR(centre.z, 0.f, 1e-3f);
  // The nearest edge wins: past a corner, the corner.
  EXPECT_TRUE(Near3(mover->FixedPointToGroundRegionEdge({9, 0, 8}), {5, 0, 5}));
  EXPECT_TRUE(Near3(mover->FixedPointToGroundRegionEdge({1, 0, -7}), {1, 0, -5}));
  mover->GroundRegionPolys.clear();
  EXPECT_TRUE(Near3(mover->FixedPointToGroundRegionEdge({9, 0, 8}), {9, 0, 8}));
}

TEST_F(CameraMoveZoomTest, ATouchOnAnObstacleBlocksUntilEveryFingerLifts) {
  GameObject* rock = GameObject::Create("Rock");
  rock->layer = 8;
  rock->transform()->set_position({0, 0, 0});
  rock->AddComponent<engine::BoxCollider>()->size = {4, 1, 4};
  GameObject* grass = GameObject::Create("Grass");  // a collider on another layer does not block
  grass->transform()->set_position({0, 0, 12});
  grass->AddComponent<engine::BoxCollider>()->size = {4, 1, 4};
  mover->ObstacleLayer = 1 << 8;
  const Vector3 start = Position();
  Touch(0, TouchPhase::Began, {400, 300});
  Step();
  EXPECT_TRUE(mover->mIsObstacleTouched);
  Touch(0, TouchPhase::Moved, {500, 300});
  Touch(1, TouchPhase::Began, {100, 100});
  Step();
  Touch(1, TouchPhase::Moved, {150, 100});
  Step();
  Touch(0, TouchPhase::Ended, {500, 300});  // one finger still down
  Step();
  Touch(1, TouchPhase::Moved, {250, 100});
  Step();
  EXPECT_TRUE(Near3(Position(), start, 0));
  Touch(1, TouchPhase::Ended, {250, 100});
  Step();
  EXPECT_FALSE(mover->mIsObstacleTouched);
  // A new touch pans again, here starting on the grass.
  const Vector3 onGrass = GroundUnder({400, 420});
  EXPECT_GT(onGrass.z, 10.f);
  Touch(2, TouchPhase::Began, {400, 420});
  Step();
  EXPECT_FALSE(mover->mIsObstacleTouched);
  Touch(2, TouchPhase::Moved, {400, 380});
  Step();
  EXPECT_FALSE(Near3(Position(), start, 1e-3f));
}

TEST_F(CameraMoveZoomTest, ATouchOnAUiColliderBlocks) {
  // The UI camera of the UI root looks at its own collider, far from the scene.
  GameObject* root = GameObject::Create("UI Root");
  root->transform()->set_position({1000, 0, 0});
  VuiTools::SetUI(root);
  ASSERT_NE(VuiTools::UICamera(), nullptr);
  GameObject* button = GameObject::Create("Button", root);
  button->AddComponent<engine::BoxCollider>()->size = {2, 2, 1};
  const Vector3 start = Position();
  Touch(0, TouchPhase::Began, {400, 300});
  Step();
  EXPECT_TRUE(mover->mIsObstacleTouched);
  Touch(0, TouchPhase::Moved, {600, 300});
  Step();
  EXPECT_TRUE(Near3(Position(), start, 0));
  Touch(0, TouchPhase::Ended, {600, 300});
  Step();
  // Beside the button the touch pans; with the UI test off even the button does.
  Touch(1, TouchPhase::Began, {60, 60});
  Step();
  EXPECT_FALSE(mover->mIsObstacleTouched);
  Touch(1, TouchPhase::Ended, {60, 60});
  Step();
  mover->IsUiObstacle = false;
  Touch(2, TouchPhase::Began, {400, 300});
  Step();
  Touch(2, TouchPhase::Moved, {450, 300});
  Step();
  EXPECT_FALSE(Near3(Position(), start, 1e-3f));
}

TEST_F(CameraMoveZoomTest, PlayIgnoresTheFingerDownAndPauseStopsEverything) {
  Touch(0, TouchPhase::Began, {400, 300});
  Step();
  mover->Pause();
  const Vector3 start = Position();
  Touch(0, TouchPhase::Moved, {500, 300});
  Step();
  EXPECT_TRUE(Near3(Position(), start, 0));
  mover->Play(false);
  Touch(0, TouchPhase::Moved, {600, 300});
  Step();
  EXPECT_TRUE(Near3(Position(), start, 0));
  Touch(0, TouchPhase::Ended, {600, 300});
  Step();
  Touch(1, TouchPhase::Began, {400, 300});
  Step();
  Touch(1, TouchPhase::Moved, {420, 300});
  Step();
  EXPECT_FALSE(Near3(Position(), start, 1e-3f));
}

TEST_F(CameraMoveZoomTest, TheGlideClosesTheGapByFrameTimeTimesSmoothness) {
  mover->MoveSmoothness = 1.f;
  const Vector3 start = Position();
  mover->mDestPosition = start + Vector3(6, 0, 0);
  Step(1, 0.1f);
  EXPECT_TRUE(Near3(Position(), start + Vector3(0.6f, 0, 0), 1e-4f));
  Step(1, 0.1f);
  EXPECT_TRUE(Near3(Position(), start + Vector3(0.6f + 0.54f, 0, 0), 1e-4f));
  mover->MoveSmoothness = 0.f;
  Step();
  EXPECT_TRUE(Near3(Position(), start + Vector3(6, 0, 0), 0));
}

TEST_F(CameraMoveZoomTest, ScriptMovesLookAtTargetsAndKeepThemInView) {
  mover->MoveToTarget({7, 0, 3});
  mover->FixPositionToDest();
  Vector3 centre;
  ASSERT_TRUE(mover->CalcHitGroundPointByViewPoint({0.5f, 0.5f}, centre));
  EXPECT_TRUE(Near3(centre, {7, 0, 3}));
  mover->MoveToTarget({0, 0, 0}, {0.25f, 0.75f});
  mover->FixPositionToDest();
  ASSERT_TRUE(mover->CalcHitGroundPointByViewPoint({0.25f, 0.75f}, centre));
  EXPECT_TRUE(Near3(centre, {0, 0, 0}));
  // A target far to the side is pulled just inside the rectangle.
  mover->LimitTargetInViewPortRegion({60, 0, 0}, 0.2f, 0.2f, 0.8f, 0.8f);
  mover->FixPositionToDest();
  const Vector3 vp = cam->WorldToViewportPoint({60, 0, 0});
  EXPECT_NEAR(vp.x, 0.8f, 1e-3f);
  // Already inside: nothing moves.
  const Vector3 held = Position();
  mover->LimitTargetInViewPortRegion({60, 0, 0}, {0.1f, 0.1f}, {0.9f, 0.9f});
  EXPECT_TRUE(Near3(mover->mDestPosition, held, 1e-4f));
  // The distance to the ground, clamped to the limits.
  mover->SetCameraDisToGround(15.f);
  mover->FixPositionToDest();
  EXPECT_NEAR(mover->CalcDistanceOfPointToGround(Position()), 15.f, 1e-3f);
  mover->SetCameraDisToGround(500.f);
  mover->FixPositionToDest();
  EXPECT_NEAR(mover->CalcDistanceOfPointToGround(Position()), 50.f, 1e-3f);
  // Below the ground the camera is put back above it.
  EXPECT_TRUE(Near3(mover->ClampCameraDis({0, -5, 0}, cam->transform()->forward(), 10, 50),
                    Vector3(0, 0, -5) - cam->transform()->forward() * 10.f, 1e-3f));
}

TEST_F(CameraMoveZoomTest, ALevelCameraNeverProducesNaN) {
  cam->transform()->set_rotation(Quaternion::identity);  // looking along the ground
  cam->transform()->set_position({0, 5, 0});
  mover->GroundRegionPolys = {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}};
  mover->SavePosition();
  EXPECT_EQ(mover->CalcDistanceOfPointToGround(Position()), 0.f);
  EXPECT_TRUE(Near3(mover->ClampCameraDis(Position(), cam->transform()->forward(), 10, 50), {0, 5, 0}, 0));
  Vector3 p;
  EXPECT_FALSE(mover->CalcHitGroundPointByViewPoint({0.5f, 0.8f}, p));
  EXPECT_EQ(p, Vector3::zero);
  // Touches over the sky and the ground, a pinch, and the script moves.
  Touch(0, TouchPhase::Began, {400, 500});
  Step();
  Touch(0, TouchPhase::Moved, {400, 100});
  Step();
  Touch(1, TouchPhase::Began, {200, 100});
  Step();
  Touch(0, TouchPhase::Moved, {700, 50});
  Touch(1, TouchPhase::Moved, {100, 550});
  Step();
  Touch(0, TouchPhase::Ended, {700, 50});
  Touch(1, TouchPhase::Ended, {100, 550});
  Step();
  mover->MoveToTarget({3, 0, 3});
  mover->LimitTargetInViewPortRegion({30, 0, 3}, 0.2f, 0.2f, 0.8f, 0.8f);
  mover->SetCameraDisToGround(20.f);
  mover->LimitMoving();
  Step(3);
  EXPECT_TRUE(Finite(Position()));
  EXPECT_TRUE(Finite(mover->mDestPosition));
  EXPECT_TRUE(Finite(mover->mLastHitGroundPos));
}

class CameraMoveZoomLuaTest : public CameraMoveZoomTest {
 protected:
  void SetUp() override {
    CameraMoveZoomTest::SetUp();
    RegisterToolkitCameraBindings();
    lua = std::make_unique<engine::lua::State>();
  }
  void TearDown() override {
    lua.reset();
    CameraMoveZoomTest::TearDown();
  }
  std::unique_ptr<engine::lua::State> lua;
};

TEST_F(CameraMoveZoomLuaTest, AScriptMovesTheCameraAndHearsTheZoom) {
  auto r = lua->DoString(R"lua(
    local mover = host.engine.GameObject.Find("Main Camera"):GetComponent("KPCameraMoveZoom")
    Mover = mover
    mover.ZoomInRatio = 20
    Zooms = 0
    mover.OnZoom:Add(function(sender, distance) Zooms = Zooms + 1; Distance = distance end)
    mover:MoveToTarget({x = 2, y = 0, z = 4})
    mover:FixPositionToDest()
    Hit, Point = mover:CalcHitGroundPointByScreenPos({x = 400, y = 300})
    mover:OnDoubleTouchBegin({x = 400, y = 300}, 0.25)
    mover:OnDoubleMoving(0.5)
  )lua", "camera");
  ASSERT_TRUE(r.ok()) << r.error().message << "\n" << r.error().traceback;
  EXPECT_TRUE(lua->Get<bool>("Hit").value());
  EXPECT_NEAR(lua->Get<float>("Point.x").value(), 2.f, 1e-3f);
  EXPECT_NEAR(lua->Get<float>("Point.z").value(), 4.f, 1e-3f);
  EXPECT_EQ(lua->Get<int>("Zooms").value(), 1);
  EXPECT_NEAR(lua->Get<float>("Distance").value(), 20.f * std::sqrt(2.f) - 5.f, 1e-3f);
}

}  // namespace camera_move_zoom_test
