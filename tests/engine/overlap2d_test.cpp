// Circle, area and point queries against boxes and circles, turned and
// scaled, with the layer mask, the depth band and the top-first order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Overlap2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/testing/WorldTest.h"

namespace {

using engine::Collider2D;
using engine::GameObject;
using engine::Overlap2D;
using engine::Vector2;
using engine::Vector3;

class Overlap2DTest : public engine::testing::WorldTest {
 protected:
  GameObject* At(const char* name, Vector3 p) {
    auto* go = GameObject::Create(name);
    go->transform()->set_position(p);
    return go;
  }
  static std::vector<std::string> Names(const std::vector<Collider2D*>& found) {
    std::vector<std::string> out;
    for (auto* c : found) out.push_back(c->gameObject()->name());
    return out;
  }
};

TEST_F(Overlap2DTest, ShapesMeetByTheirTurnedAndScaledOutlines) {
  // A 2 x 2 box turned 45 degrees: its corner reaches sqrt(2) along x.
  auto* box = At("Box", {0, 0, 0});
  box->AddComponent<engine::BoxCollider2D>()->size = {2, 2};
  box->transform()->set_rotation(engine::Quaternion::Euler(0, 0, 45));
  // A circle of radius 0.5 scaled by 2 at x = 10.
  auto* ball = At("Ball", {10, 0, 0});
  ball->AddComponent<engine::CircleCollider2D>()->radius = 0.5f;
  ball->transform()->set_localScale({2, 2, 1});
  // A plain 2 x 2 box higher up.
  At("Plain", {0, 20, 0})->AddComponent<engine::BoxCollider2D>()->size = {2, 2};
  using Names_ = std::vector<std::string>;
  struct Row {
    const char* what;
    std::vector<Collider2D*> got;
    Names_ want;
  } rows[] = {
      {"circle touching the turned corner", Overlap2D::Circle({1.9f, 0}, 0.5f), {"Box"}},
      {"circle short of the turned corner", Overlap2D::Circle({2.0f, 0}, 0.5f), {}},
      {"circle reaching the scaled ball", Overlap2D::Circle({7.5f, 0}, 1.6f), {"Ball"}},
      {"circle short of the scaled ball", Overlap2D::Circle({7.5f, 0}, 1.4f), {}},
      {"area over the corner", Overlap2D::Area({1.3f, -0.1f}, {3, 0.1f}), {"Box"}},
      // Inside the unturned box's bounds but outside the turned one.
      {"area by a flat side", Overlap2D::Area({1.1f, 1.1f}, {0.9f, 0.9f}), {}},
      {"area over both, corners reversed", Overlap2D::Area({12, 1}, {-1, -1}), {"Box", "Ball"}},
      {"area near the ball", Overlap2D::Area({8.7f, 1.5f}, {9.2f, 2}), {}},
      {"point in the ball", Overlap2D::Point({10.9f, 0}), {"Ball"}},
      {"point past the ball", Overlap2D::Point({11.1f, 0}), {}},
      // A thin bar along the diagonal through the plain box's corner, and across it.
      {"turned bar over the corner", Overlap2D::Box({1.6f, 21.6f}, {2, 0.2f}, 45), {"Plain"}},
      {"turned bar beside the corner", Overlap2D::Box({1.6f, 21.6f}, {2, 0.2f}, -45), {}},
      {"turned bar reaching the ball", Overlap2D::Box({10, 2.5f}, {3.2f, 0.2f}, 90), {"Ball"}},
  };
  for (const Row& row : rows) EXPECT_EQ(Names(row.got), row.want) << row.what;
}

TEST_F(Overlap2DTest, MaskDepthAndTopFirstOrder) {
  auto make = [&](const char* name, float z, int order, int layer) {
    auto* go = At(name, {0, 0, z});
    go->layer = layer;
    go->AddComponent<engine::BoxCollider2D>();
    if (order >= 0) go->AddComponent<engine::SpriteRenderer>()->sortingOrder = order;
    return go;
  };
  make("Low", 0, 1, 0);
  make("High", 0, 5, 0);
  make("Bare", -1, -1, 0);   // no renderer: order 0, nearer the viewer
  make("BareFar", 3, -1, 0);
  make("Deep", 150, 9, 0);   // outside a band of 100
  make("Other", 0, 7, 8);
  EXPECT_EQ(Names(Overlap2D::Point({0, 0}, 1 << 0, -100, 100)), (std::vector<std::string>{"High", "Low", "Bare", "BareFar"}));
  EXPECT_EQ(Names(Overlap2D::Circle({0.8f, 0}, 0.5f, 1 << 8)), (std::vector<std::string>{"Other"}));
  EXPECT_EQ(Names(Overlap2D::Area({0, 0}, {1, 1}, ~0, 100, 200)), (std::vector<std::string>{"Deep"}));
  GameObject::Find("High")->SetActive(false);
  EXPECT_EQ(Names(Overlap2D::Point({0, 0}, 1 << 0, -100, 100)), (std::vector<std::string>{"Low", "Bare", "BareFar"}));
}

}  // namespace
