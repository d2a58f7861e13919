// The press button (scripted touches through the event system on the manual
// clock) and the screen visibility of UI rectangles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Extensions.h"
#include "core/lua/CoreBindings.h"
#include "engine/core/Time.h"
#include "engine/lua/Lua.h"
#include "engine/render/Camera.h"
#include "engine/tween/Tween.h"
#include "engine/ui/RectTransform.h"
#include "pointer_support.h"

namespace {

using namespace pointer_support;
using TollbrookMain::Extensions;
using engine::GameObject;
using engine::ui::PointerEventData;
// Drives the press button and the visibility counters through the PointerTest fixture, where
// touches are queued on engine::Input and Step moves the manual clock in frames of 1/60 s. A
// queued touch has its effect in a following Step, so each check comes after one. The button tests
// follow a press, its tween, the release and the click that the release tween brings. The
// visibility test needs no touches and compares corner counts with known rectangles, first in
// screen pixels and then through a camera.
const auto B = engine::TouchPhase::Began, E = engine::TouchPhase::Ended;

using ExtensionsUiTest = PointerTest;

TEST_F(ExtensionsUiTest, OnUpClickShrinksOnPressAndClicksAfterTheReleaseTween) {
  struct Row {
    const char* what;
    bool doScale;
    engine::Vector2 releaseAt;
    bool destroyBeforeClick;
    // Local x scale expected once the press tween has ended: 0.8 with doScale, 1 without it.
    float pressedScale;
    bool clicked;
  } rows[] = {
      {"scaled press, release on the button", true, {20, 20}, false, 0.8f, true},
      {"no scale: the click still waits for the tween", false, {20, 20}, false, 1.f, true},
      {"released outside the button still clicks", true, {180, 80}, false, 0.8f, true},
      {"destroyed before the click arrives", true, {20, 20}, true, 0.8f, false},
  };
  for (const Row& row : rows) {
    GameObject* go = Box("Button", {10, 10, 40, 40});
    std::vector<std::string> clicks;
    // Stays negative until a click arrives, so it cannot be mistaken for a real time.
    float clickedAt = -1.f;
    engine::Vector2 clickPosition;
    Extensions::OnUpClick(
        go,
        [&](GameObject* from, PointerEventData* e) {
          clicks.push_back(from->name());
          clickedAt = engine::Time::time();
          // A failed ASSERT inside the lambda leaves the lambda alone; the test itself runs on.
          ASSERT_NE(e, nullptr);
          clickPosition = e->position;
        },
        row.doScale);
    // The box covers 10 to 50 on both axes, so (20, 20) presses it in every row.
    engine::Input::QueueTouch(0, B, {20, 20});
    Step(10);  // the press tween has ended
    EXPECT_NEAR(go->transform()->localScale().x, row.pressedScale, 1e-4) << row.what;
    engine::Input::QueueTouch(0, E, row.releaseAt);
    Step();
    const float releasedAt = engine::Time::time();
    // The row without scaling also has one tween playing, because the click hangs on that tween
    // and not on the scale.
    EXPECT_EQ(engine::DOTween::TotalPlayingTweens(), 1) << row.what;
    if (row.destroyBeforeClick) engine::Destroy(go);
    Step(6);  // 0.1 s: still waiting for its delay or growing
    EXPECT_TRUE(clicks.empty()) << row.what;
    // Together with the 6 frames before, 26 frames or about 0.43 s have passed, well beyond the
    // 0.2 s at which the click is due.
    Step(20);
    if (row.clicked) {
      ASSERT_EQ(clicks, std::vector<std::string>{"Button"}) << row.what;
      // The callback can run on frame boundaries only, so the time may be off by up to one and a
      // half frames (0.025 s).
      EXPECT_NEAR(clickedAt - releasedAt, 0.2f, 1.5f / 60.f) << row.what;
      // The event carries the place of the release, not of the press: (180, 80) in the row
      // released outside.
      EXPECT_EQ(clickPosition, row.releaseAt) << row.what;
      EXPECT_NEAR(go->transform()->localScale().x, 1.f, 1e-4) << row.what;
      engine::Destroy(go);
    } else {
      EXPECT_TRUE(clicks.empty()) << row.what;
    }
    Step();
  }
}

TEST_F(ExtensionsUiTest, OnUpClickTweensCarryTheButtonIdAndWorkFromLua) {
  Box("Play", {10, 10, 40, 40});
  RegisterCoreBindings();
  engine::lua::State lua;
  // The script's "clicked" has no "local", so it is a global that lua.Get can read afterwards.
  ASSERT_TRUE(lua.DoString(R"(
    local go = host.engine.GameObject.Find("Play")
    host.TollbrookMain.Extensions.OnUpClick(go, function(o, e) clicked = o.name end, true)
  )", "button").ok());
  engine::Input::QueueTouch(0, B, {20, 20});
  Step();
  // Killing by id returns how many tweens it hit: exactly the press tween. The release below must
  // still lead to a click after that.
  EXPECT_EQ(engine::DOTween::Kill(std::string(Extensions::kButtonTweenId)), 1);
  engine::Input::QueueTouch(0, E, {20, 20});
  Step(20);
  EXPECT_EQ(lua.Get<std::string>("clicked").value_or(""), "Play");
}

TEST_F(ExtensionsUiTest, VisibilityCountsTheCornersOnScreen) {
  struct Row {
    const char* what;
    engine::Rect r;
    int corners;
  } rows[] = {
      {"inside", {10, 10, 40, 40}, 4},
      {"the whole screen, edges included", {0, 0, 200, 100}, 4},
      {"half past the right edge", {180, 10, 40, 40}, 2},
      {"one corner in the lower left", {-20, -20, 30, 30}, 1},
      {"off screen", {300, 10, 40, 40}, 0},
  };
  for (const Row& row : rows) {
    auto* rt = engine::ui::RectOf(Box(row.what, row.r));
    // With a null camera the corners are compared as pixels of the 200 x 100 screen. A box from x
    // 180 to 220 keeps its two left corners.
    EXPECT_EQ(Extensions::CountCornersVisibleFrom(rt, nullptr), row.corners) << row.what;
    EXPECT_EQ(Extensions::IsFullyVisibleFrom(rt, nullptr), row.corners == 4) << row.what;
    EXPECT_EQ(Extensions::IsVisibleFrom(rt, nullptr), row.corners > 0) << row.what;
  }
  EXPECT_EQ(Extensions::CountCornersVisibleFrom(nullptr, nullptr), 0);

  // A world rectangle 2 x 2 units through an orthographic camera 5 units high
  // on an 800 x 600 screen (60 pixels per unit, the origin at (400, 300)).
  engine::Screen::SetResolution(800, 600);
  auto* cam = GameObject::Create("Cam")->AddComponent<engine::Camera>();
  cam->orthographic = true;
  // The size is half the visible height, so 10 units fill 600 pixels.
  cam->orthographicSize = 5;
  cam->transform()->set_position({0, 0, -10});
  auto* world = GameObject::Create("World")->AddComponent<engine::ui::RectTransform>();
  world->set_sizeDelta({2, 2});
  EXPECT_TRUE(Extensions::IsFullyVisibleFrom(world, cam));
  world->set_position({7, 0, 0});  // spans x 760 .. 880 pixels
  EXPECT_EQ(Extensions::CountCornersVisibleFrom(world, cam), 2);
  // Only the lower left corner, at (760, 540), is still within 800 x 600.
  world->set_position({7, 5, 0});  // and y 540 .. 660
  EXPECT_EQ(Extensions::CountCornersVisibleFrom(world, cam), 1);
}

}  // namespace
