// Scripts take, cut and save screenshots through host.ZNUtils, with every
// binding of the app registered (textures reach Lua).
#include <gtest/gtest.h>

#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/lua/Lua.h"
#include "engine/render/Camera.h"
#include "engine/testing/WorldTest.h"
#include "shell/ZNUtils.h"
#include "shell/lua/LuaHostBindings.h"
#include "start/StartTypes.h"

namespace {

// Registers the start types and the full set of bindings, because a capture is handed to Lua as a
// texture and the script reads its size.
class ScreenshotBindings : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    RegisterStartTypes();
    RegisterAllLuaBindings();
    // Width and height differ, so a capture with its sides swapped would not pass the width check
    // of 64.
    engine::Screen::SetResolution(64, 48);
  }
  void TearDown() override {
    // ZNUtils keeps the last screenshot beyond a single call, so it is released while the world
    // still stands and does not reach the next test.
    ZNUtils::ReleaseLastScreenshot();
    WorldTest::TearDown();
  }
};

TEST_F(ScreenshotBindings, ScriptsCaptureCutAndSave) {
  auto* camGo = engine::GameObject::Create("Main Camera");
  camGo->tag = "MainCamera";
  camGo->AddComponent<engine::Camera>()->clearFlags = engine::CameraClearFlags::SolidColor;
  Step();
  engine::lua::State lua;
  // The order matters: the full capture is saved before the cut, because the 5 x 6 cut then takes
  // its place as the last screenshot, as the width of 5 shows.
  auto r = lua.DoString(R"(
    local shot = host.ZNUtils.CaptureScreen(false, -1)
    width = shot.width
    path = host.ZNUtils.SaveLastScreenshot(false)
    cut = host.ZNUtils.ClipCaptureScreenTexture(0, 0, 5, 6, true).height
    same = host.ZNUtils.GetLastScreenshotTexture2D().width
    pending = host.ZNUtils.s_watermarkInfo.NeedAppendWatermark
  )", "shots");
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(lua.Get<int>("width").value(), 64);
  EXPECT_EQ(lua.Get<std::string>("path").value(), (persistent / "screenshot.png").string());
  EXPECT_EQ(lua.Get<int>("cut").value(), 6);
  EXPECT_EQ(lua.Get<int>("same").value(), 5);
  EXPECT_FALSE(lua.Get<bool>("pending").value());
}

}  // namespace
