// The UI layer from Lua: placing rectangles, images and buttons, a scripted
// tap reaching a Lua click handler, pointer data in an event trigger
// callback, and the bound members scripts rely on.
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Screen.h"
#include "engine/lua/BindingCheck.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "engine/testing/WorldTest.h"
#include "engine/ui/UiTypes.h"

namespace ui_lua_test {

using namespace engine;

// Lua scripts build a user interface through the engine bindings, and the C++ side then sends it
// input and reads the results back. Values cross over as Lua globals: a script assigns them
// without local, and state->Get fetches them by name, after Step when an event has to set them.
// The types and bindings are registered before the Lua state is created.
class UiLuaTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    ui::RegisterUiTypes();
    lua::RegisterEngineBindings();
    Screen::SetResolution(200, 100);
    Screen::SetDpi(160);
    state = std::make_unique<lua::State>();
  }
  void TearDown() override {
    // Closed before the world, while the objects its variables and callbacks refer to still exist.
    state.reset();
    WorldTest::TearDown();
  }
  // ASSERT_TRUE leaves only this helper, so after a script error the calling test goes on; its Get
  // calls then fall back to zero values through value_or, and the expectations fail without a
  // crash.
  void Run(const std::string& code) {
    auto r = state->DoString(code, "test");
    ASSERT_TRUE(r.ok()) << r.error().message;
  }
  std::unique_ptr<lua::State> state;
};

TEST_F(UiLuaTest, ScriptsBuildAUiAndReceiveATap) {
  // The canvas is updated before the button exists, so the corners read later are in screen
  // pixels. The button's centre is 50 left of the middle of a 200 x 100 screen, at (50, 50), and
  // it covers x 20 to 80 and y 30 to 70.
  Run(R"(
    local GO = host.engine.GameObject
    local es = GO.Create("EventSystem")
    es:AddComponent("EventSystem"); es:AddComponent("StandaloneInputModule")
    local canvas = GO.Create("Canvas")
    canvas:AddComponent("Canvas"); canvas:AddComponent("GraphicRaycaster")
    host.engine.Canvas.ForceUpdateCanvases()
    local b = GO.Create("Play", canvas)
    local img = b:AddComponent("Image")
    img.color = {r = 1, g = 0, b = 0, a = 1}
    img.type = host.engine.UI.Image.Type.Filled
    img.fillAmount = 2          -- clamped
    local rt = b.transform
    rt.sizeDelta = {x = 60, y = 40}
    rt.anchoredPosition = {x = -50, y = 0}
    button = b:AddComponent("Button")
    clicks = 0
    button.onClick:Add(function() clicks = clicks + 1 end)
    local trigger = b:AddComponent("EventTrigger")
    downAt = nil
    trigger:AddListener(host.engine.EventSystems.EventTriggerType.PointerDown, function(e)
      downAt = e.position.x .. "," .. e.position.y .. " on " .. e.pointerCurrentRaycast.gameObject.name
    end)
    fill = img.fillAmount
    corner = rt:GetWorldCorners()[1].x
    inside = host.engine.RectTransformUtility.RectangleContainsScreenPoint(rt, {x = 50, y = 50}, nil)
  )");
  EXPECT_EQ(state->Get<double>("fill").value_or({}), 1.0);
  EXPECT_EQ(state->Get<double>("corner").value_or({}), 20.0);  // centre 50 minus half of 60
  EXPECT_TRUE(state->Get<bool>("inside").value_or({}));
  // Press and release get a step each; the press sets downAt, the release completes the click.
  Input::QueueTouch(0, TouchPhase::Began, {50, 50});
  Step();
  Input::QueueTouch(0, TouchPhase::Ended, {50, 50});
  Step();
  EXPECT_EQ(state->Get<int>("clicks").value_or({}), 1);
  // Coordinates reach Lua as floats, so joining them into a string writes 50.0.
  EXPECT_EQ(state->Get<std::string>("downAt").value_or({}), "50.0,50.0 on Play");
}

TEST_F(UiLuaTest, TheMembersScriptsUseAreBound) {
  // Checks only that the names exist, without calling them. Each missing one is reported as its
  // own non-fatal failure, so a single run lists them all.
  auto missing = lua::MissingBindings(*state,
      {{"engine.RectTransform", "anchoredPosition"}, {"engine.RectTransform", "sizeDelta"},
       {"engine.RectTransform", "GetWorldCorners"}, {"engine.Canvas", "sortingOrder"},
       {"engine.CanvasGroup", "alpha"}, {"engine.CanvasGroup", "blocksRaycasts"}, {"engine.UI.Image", "sprite"},
       {"engine.UI.Image", "fillAmount"}, {"engine.UI.RawImage", "uvRect"}, {"engine.UI.Button", "onClick"},
       {"engine.UI.ScrollRect", "normalizedPosition"}, {"engine.UI.Slider", "value"},
       {"engine.EventSystems.PointerEventData", "pointerId"}, {"engine.EventSystems.EventSystem", "current"},
       {"engine.Sprite", "Create"}, {"engine.RectTransformUtility", "ScreenPointToLocalPointInRectangle"}});
  for (auto& row : missing) ADD_FAILURE() << lua::Describe(row);
}

}  // namespace ui_lua_test
