// Tweens and the scene renderer as scripts use them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/SceneRenderer.h"
#include "engine/testing/WorldTest.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTypes.h"

namespace lua_tween_render_test {

using namespace engine;

class LuaTweenRender : public engine::testing::WorldTest {
 protected:
  // The base fixture is set up first. The types are then registered before the Lua state is
  // created, so scripts can use names such as "Graphic" and E.Ease.
  void SetUp() override {
    WorldTest::SetUp();
    RegisterRenderTypes();
    ui::RegisterUiTypes();
    lua::RegisterEngineBindings();
    state = std::make_unique<lua::State>();
  }
  void TearDown() override {
    // The state goes before the world, so Lua values that refer to engine objects are dropped
    // while the base fixture is still up.
    state.reset();
    WorldTest::TearDown();
  }
  // An ASSERT in a helper leaves only the helper. A script error is therefore reported with its
  // traceback, but the calling test carries on.
  void Run(const std::string& code) {
    auto r = state->DoString(code, "test");
    ASSERT_TRUE(r.ok()) << r.error().message << "\n" << r.error().traceback;
  }
  std::unique_ptr<lua::State> state;
};

TEST_F(LuaTweenRender, ScriptsTweenTransformsRunSequencesAndKillByIdOrTarget) {
  GameObject* box = GameObject::Create("Box");
  Run(R"(
    local E = host.engine
    box = E.GameObject.Find("Box")
    log = {}
    local t = box.transform:DOScale(2, 0.5):SetEase(E.Ease.Linear):SetId("grow")
    t:OnComplete(function() log[#log + 1] = "grown" end)
    seq = E.DOTween.Sequence()
    seq:Append(box.transform:DOLocalMoveX(4, 0.25):SetEase(E.Ease.Linear))
       :AppendInterval(0.25)
       :AppendCallback(function() log[#log + 1] = "moved" end)
    wait = seq:WaitForCompletion()
    spin = box.transform:DOLocalRotate({x = 0, y = 0, z = 90}, 10):SetLoops(-1, E.LoopType.Yoyo)
  )");
  // Three steps of 0.25 s make 0.75 s. The scale tween ends at 0.5 s, and the sequence ends there
  // too: 0.25 s of movement plus a 0.25 s interval.
  Step(3, 0.25f);
  EXPECT_FLOAT_EQ(box->transform()->localScale().x, 2.f);
  EXPECT_FLOAT_EQ(box->transform()->localPosition().x, 4.f);
  // Both callbacks fall due at 0.5 s, so this also pins their order: the tween created first
  // reports first.
  EXPECT_EQ(state->Eval<std::string>("return table.concat(log, ',')", "test").value(), "grown,moved");
  // Only the endless rotation is left; the finished tween and sequence no longer count.
  EXPECT_EQ(state->Eval<int>("return host.engine.DOTween.TotalPlayingTweens()", "test").value(), 1);
  EXPECT_TRUE(state->Eval<bool>("return host.engine.DOTween.IsTweening(box.transform)", "test").value());
  Run("host.engine.DOTween.Kill(box.transform)");
  EXPECT_EQ(DOTween::TotalActiveTweens(), 0);
  // The script still holds spin, so a handle must answer for a tween that has been killed.
  EXPECT_FALSE(state->Eval<bool>("return spin:IsActive()", "test").value());
}

TEST_F(LuaTweenRender, ScriptsFadeGraphicsAndMoveRectangles) {
  auto* canvas = GameObject::Create("Canvas");
  canvas->AddComponent<ui::Canvas>();
  auto* item = GameObject::Create("Item", canvas);
  item->AddComponent<ui::Graphic>();
  Run(R"(
    local E = host.engine
    local item = E.GameObject.Find("Item")
    local g = item:GetComponent("Graphic")
    g:DOFade(0, 0.5):SetEase(E.Ease.Linear)
    item.transform:DOAnchorPosY(-100, 0.5):SetEase(E.Ease.Linear)
  )");
  // This is half of the 0.5 s duration, so linear easing puts both values midway: alpha 1 to 0
  // gives 0.5, and y 0 to -100 gives -50.
  Step(1, 0.25f);
  EXPECT_NEAR(item->GetComponent<ui::Graphic>()->color().a, 0.5f, 1e-5f);
  EXPECT_NEAR(ui::RectOf(item)->anchoredPosition().y, -50.f, 1e-4f);
}

TEST_F(LuaTweenRender, ScriptsSetCameraDrawingAndReadTheScreen) {
  // The small size is set before the camera draws, so row 15, column 20 below is the middle of a
  // 40 by 30 image.
  Screen::SetResolution(40, 30);
  Run(R"(
    local E = host.engine
    local go = E.GameObject.Create("Cam")
    cam = go:AddComponent("Camera")
    cam.clearFlags = E.CameraClearFlags.SolidColor
    cam.backgroundColor = {r = 0, g = 1, b = 0, a = 1}
  )");
  // A frame must pass before the screen holds the camera's clear colour.
  Step();
  auto screen = SceneRenderer::screen();
  EXPECT_EQ(screen->row(15)[20], Color32(0, 255, 0, 255));
  // The path goes in as a global instead of being pasted into the script, where backslashes would
  // be read as escapes.
  state->SetGlobal("path", (temp / "shot.png").string());
  Run(R"(
    saved = host.engine.ScreenCapture.CaptureScreenshot(path)
    host.engine.SceneRenderer.enabled = false
  )");
  EXPECT_TRUE(state->Eval<bool>("return saved", "test").value());
  EXPECT_TRUE(std::filesystem::exists(temp / "shot.png"));
  EXPECT_FALSE(SceneRenderer::enabled());
}

}  // namespace lua_tween_render_test
