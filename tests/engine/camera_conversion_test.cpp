// Camera conversions against points worked out by hand: a perspective camera
// looking straight down, an orthographic one looking along +z, and a camera
// drawing into part of the screen.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/testing/WorldTest.h"

namespace {

using engine::Quaternion;
using engine::Vector3;

::testing::AssertionResult Near3(Vector3 got, Vector3 want, float tol = 1e-4f) {
  if ((got - want).magnitude() <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z << ") is not (" << want.x
                                       << ", " << want.y << ", " << want.z << ")";
}

class CameraConversionTest : public engine::testing::WorldTest {
 protected:
  engine::Camera* Make(Vector3 at, Quaternion rotation) {
    engine::GameObject* go = engine::GameObject::Create("Cam");
    go->transform()->set_position(at);
    go->transform()->set_rotation(rotation);
    return go->AddComponent<engine::Camera>();
  }
};

TEST_F(CameraConversionTest, APerspectiveCameraLookingStraightDown) {
  engine::Screen::SetResolution(600, 600);
  engine::Camera* cam = Make({0, 10, 0}, Quaternion::Euler(90, 0, 0));  // forward -y, up +z, right +x
  cam->fieldOfView = 90.f;  // tan 45 = 1 each way on a square screen
  const float s = std::sqrt(0.5f);
  EXPECT_TRUE(Near3(cam->ViewportPointToRay({1, 0.5f, 0}).direction, {s, -s, 0}));
  EXPECT_TRUE(Near3(cam->ViewportPointToRay({0.5f, 1, 0}).direction, {0, -s, s}));
  EXPECT_TRUE(Near3(cam->ScreenPointToRay({0, 0, 0}).direction, Vector3(-1, -1, -1).normalized()));
  EXPECT_TRUE(Near3(cam->ViewportPointToRay({0.5f, 0.5f, 0}).origin, {0, 10 - 0.3f, 0}));
  // (3, 0, 4) is 10 below: x 0.3 and y 0.4 of the half view.
  EXPECT_TRUE(Near3(cam->WorldToViewportPoint({3, 0, 4}), {0.65f, 0.7f, 10}));
  EXPECT_TRUE(Near3(cam->WorldToScreenPoint({3, 0, 4}), {390, 420, 10}, 1e-3f));
  EXPECT_TRUE(Near3(cam->ViewportToWorldPoint({0.65f, 0.7f, 10}), {3, 0, 4}));
  EXPECT_TRUE(Near3(cam->ScreenToWorldPoint({390, 420, 5}), {1.5f, 5, 2}));
}

TEST_F(CameraConversionTest, AnOrthographicCameraAndAPartOfTheScreen) {
  engine::Screen::SetResolution(800, 400);
  engine::Camera* cam = Make({2, 3, -10}, Quaternion::identity);
  cam->orthographic = true;
  cam->orthographicSize = 5.f;  // 10 high, 20 wide
  EXPECT_TRUE(Near3(cam->ScreenToWorldPoint({600, 100, 7}), {7, 0.5f, -3}));
  EXPECT_TRUE(Near3(cam->WorldToScreenPoint({7, 0.5f, 40}), {600, 100, 50}, 1e-3f));
  const engine::Ray ray = cam->ScreenPointToRay({600, 100, 0});
  EXPECT_TRUE(Near3(ray.origin, {7, 0.5f, -9.7f}));
  EXPECT_TRUE(Near3(ray.direction, {0, 0, 1}));
  // Drawing into the right half: its own square viewport.
  cam->rect = engine::Rect(0.5f, 0, 0.5f, 1);
  EXPECT_FLOAT_EQ(cam->aspect(), 1.f);
  EXPECT_TRUE(Near3(cam->ScreenToViewportPoint({600, 200, 3}), {0.5f, 0.5f, 3}));
  EXPECT_TRUE(Near3(cam->ViewportToScreenPoint({0, 1, 0}), {400, 400, 0}));
  EXPECT_TRUE(Near3(cam->ScreenToWorldPoint({800, 400, 1}), {7, 8, -9}));
}

}  // namespace
