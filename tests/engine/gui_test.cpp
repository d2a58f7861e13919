// The immediate-mode GUI: a console-like window drawn over the frame
// (golden picture), buttons that answer on release over them, scroll views
// dragged by the pointer, layout groups, and failures kept inside.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Screen.h"
#include "engine/core/World.h"
#include "engine/gui/GUI.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/Golden.h"
#include "engine/testing/WorldTest.h"

namespace gui_test {

using namespace engine;
using engine::testing::LogCapture;

// Runs whatever the test gives it as its OnGUI.
struct Panel : GUIBehaviour {
  std::function<void()> draw;
  void OnGUI() override {
    if (draw) draw();
  }
};

class GuiTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    RegisterRenderTypes();
    Screen::SetResolution(200, 150);
    panel = GameObject::Create("Panel")->AddComponent<Panel>();
  }
  // Screen points have their origin at the bottom-left; GUI points at the top-left.
  static Vector2 Screen(float guiX, float guiY) { return Vector2(guiX, 150.f - guiY); }
  void Press(Vector2 guiPoint) {
    Input::QueueMouseButton(0, true, Screen(guiPoint.x, guiPoint.y));
    Step();
  }
  void Release(Vector2 guiPoint) {
    Input::QueueMouseButton(0, false, Screen(guiPoint.x, guiPoint.y));
    Step();
  }
  Panel* panel = nullptr;
};

TEST_F(GuiTest, AConsoleWindowMatchesItsGoldenPicture) {
  std::vector<std::string> labels = {"Show log window", "Hide This", "Sounds", "Scene"};
  Vector2 scroll(0, 0);
  GUIStyle green = GUI::skin().label;
  green.normal.textColor = Color(0.2f, 1.f, 0.3f, 1.f);
  green.fontSize = 11;
  GUIStyle yellow = GUI::skin().button;
  yellow.normal.textColor = Color(1.f, 0.92f, 0.1f, 1.f);
  yellow.fontSize = 11;
  panel->draw = [&] {
    GUI::Box(Rect(0, 0, 200, 150), "");
    GUILayout::BeginArea(Rect(5, 5, 190, 140));
    GUILayout::SelectionGrid(-1, labels, 2, yellow, {GUILayout::MinHeight(40)});
    GUILayout::BeginHorizontal();
    GUILayout::Button("Clear", yellow, {GUILayout::Width(60), GUILayout::Height(20)});
    GUILayout::Button("Top", yellow, {GUILayout::Width(50), GUILayout::Height(20)});
    GUILayout::EndHorizontal();
    scroll = GUILayout::BeginScrollView(scroll);
    GUILayout::Label("12:00:01:\n<color=red>Something failed 出错了</color>", green);
    GUILayout::Label("12:00:02:\n<color=yellow>A warning</color>", green);
    GUILayout::EndScrollView();
    GUILayout::EndArea();
  };
  Step();
  engine::testing::ExpectGolden("tests/engine/golden", "gui_console", *SceneRenderer::screen(), 0, 0);
}

TEST_F(GuiTest, AButtonAnswersOnceWhenReleasedOverItAfterAPressOnIt) {
  std::vector<int> clicks;
  panel->draw = [&] {
    if (GUI::Button(Rect(10, 10, 80, 30), "Go")) clicks.push_back(Time::frameCount());
    if (GUI::Button(Rect(100, 10, 80, 30), "Other")) clicks.push_back(-Time::frameCount());
  };
  Press(Vector2(20, 20));
  EXPECT_TRUE(clicks.empty());  // pressed, not yet released
  Release(Vector2(30, 25));
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_GT(clicks[0], 0);
  Step(2);
  EXPECT_EQ(clicks.size(), 1u);
  // Pressed on one, released over the other: neither.
  Press(Vector2(20, 20));
  Release(Vector2(120, 20));
  EXPECT_EQ(clicks.size(), 1u);
  // Pressed outside, released over it: no click either.
  Press(Vector2(5, 100));
  Release(Vector2(20, 20));
  EXPECT_EQ(clicks.size(), 1u);
  // Disabled controls do not answer.
  panel->draw = [&] {
    GUI::enabled = false;
    if (GUI::Button(Rect(10, 10, 80, 30), "Go")) clicks.push_back(0);
    GUI::enabled = true;
  };
  Press(Vector2(20, 20));
  Release(Vector2(20, 20));
  EXPECT_EQ(clicks.size(), 1u);
}

TEST_F(GuiTest, ScrollViewsFollowADragAndStopAtTheirEnds) {
  Vector2 scroll(0, 0);
  int chosen = -1;
  panel->draw = [&] {
    scroll = GUI::BeginScrollView(Rect(0, 0, 100, 50), scroll, Rect(0, 0, 90, 200));
    if (GUI::Button(Rect(0, 100, 90, 20), "Far down")) chosen = 1;
    GUI::EndScrollView();
  };
  Press(Vector2(50, 40));
  Input::QueueMouseMove(Screen(50, 10));
  Step();
  EXPECT_FLOAT_EQ(scroll.y, 30.f);  // dragged up by 30: the content moved up
  Input::QueueMouseMove(Screen(50, -500));
  Step();
  EXPECT_FLOAT_EQ(scroll.y, 150.f);  // the end: content 200 in a view of 50
  Release(Vector2(50, -500));
  // The button now sits at 100 - 150 = -50: out of view, and clipped away from the pointer.
  Press(Vector2(50, 10));
  Release(Vector2(50, 10));
  EXPECT_EQ(chosen, -1);
}

TEST_F(GuiTest, LayoutStacksControlsAndAFailingOnGuiIsLogged) {
  LogCapture logs;
  std::vector<Rect> rects;
  panel->draw = [&] {
    GUILayout::BeginArea(Rect(10, 20, 100, 100));
    rects.push_back(GUILayout::GetRect(0, 15));
    GUILayout::BeginHorizontal();
    rects.push_back(GUILayout::GetRect(30, 10));
    rects.push_back(GUILayout::GetRect(20, 25));
    GUILayout::EndHorizontal();
    GUILayout::Space(5);
    rects.push_back(GUILayout::GetRect(0, 10, {GUILayout::Width(40)}));
    GUILayout::EndArea();
  };
  Step();
  ASSERT_EQ(rects.size(), 4u);
  EXPECT_EQ(rects[0], Rect(0, 0, 100, 15));
  EXPECT_EQ(rects[1], Rect(0, 15, 30, 10));
  EXPECT_EQ(rects[2], Rect(30, 15, 20, 25));
  EXPECT_EQ(rects[3], Rect(0, 45, 40, 10));  // after the row's tallest and the space

  panel->draw = [] {
    GUILayout::BeginArea(Rect(0, 0, 10, 10));
    throw std::runtime_error("drawing failed");
  };
  Step(3);
  EXPECT_TRUE(logs.Contains("drawing failed"));
  EXPECT_EQ(logs.Count("left a group"), 1);  // told once, not every frame
  panel->draw = [] { GUILayout::EndVertical(); };
  Step();
  EXPECT_TRUE(logs.Contains("no matching group"));
}

}  // namespace gui_test

namespace gui_test {

TEST_F(GuiTest, ANewWorldStartsWithAFreshSkinHoldingNoFont) {
  engine::GUI::skin().fontSize = 30;
  engine::GUI::skin().label.CalcSize("loads the default font");
  engine::World::Reset();
  EXPECT_EQ(engine::GUI::skin().fontSize, 14);
  EXPECT_EQ(engine::GUI::skin().font, nullptr);
}

}  // namespace gui_test
