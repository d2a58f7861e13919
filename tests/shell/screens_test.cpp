// The launch screen by language and settings, its bar and figure and its
// label on the manual clock; the loading screen through the menu -> game ->
// menu transitions, frame by frame.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "../engine/ui_support.h"
#include "core/NativeFacts.h"
#include "engine/core/Application.h"
#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/core/SceneManager.h"
#include "engine/lua/Lua.h"
#include "engine/testing/WorldTest.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiTypes.h"
#include "shell/LaunchSceneScript.h"
#include "shell/LoadingSceneScript.h"
#include "shell/ShellTypes.h"
#include "shell/ZNUtils.h"

namespace {

using engine::SystemLanguage;

// The tests in this fixture share one order: write the settings, build the screen, then step once.
// Only after that step do they read the fields the script fills in, such as the chosen bar, the
// label and the start position.
class LaunchScreenTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    RegisterShellTypes();
    engine::ui::RegisterUiTypes();
    // The language hook is static and outlives the test, while the lambda set below captures this
    // fixture. TearDown has to put the old hook back, or later callers would reach a destroyed
    // object.
    saved = NativeFacts::channelLanguage;
    NativeFacts::channelLanguage = [this] { return lang; };
    // A row is a key, the English text, three bars and the Chinese text. The row for "ten" leaves
    // its Chinese part empty.
    WriteResource("words.txt", "LOADING=Loading...|||加载中...\nten=Wait a...|||\n");
  }
  void TearDown() override {
    NativeFacts::channelLanguage = saved;
    WorldTest::TearDown();
  }
  // The six codes have different values, so the expected text also proves the order in which the
  // script joins them.
  void Settings(bool health, bool code) {
    WriteResource("SettingAsset.asset", std::string(R"({"type": "SettingAsset", "showHealthNotice": )") +
                                            (health ? "true" : "false") +
                                            R"(, "showTamselGameCode": )" + (code ? "true" : "false") +
                                            R"(, "code1": "审批1", "code2": "2", "code3": "3", "code4": "4",)" +
                                            R"( "code5": "5", "code6": "6"})");
  }
  // Both layouts on a canvas: a 400-pixel bar with a figure at x 20 in each.
  LaunchSceneScript* Build() {
    auto* canvas = engine::GameObject::Create("Canvas");
    canvas->AddComponent<engine::ui::Canvas>();
    auto* s = canvas->AddComponent<LaunchSceneScript>();
    // Both panels get the same geometry, so the checks on start position and bar width hold for
    // either language.
    for (const char* lang : {"EN", "CN"}) {
      auto* panel = ui_support::PlaceAt<engine::ui::RectTransform>(canvas, (std::string("Panel_") + lang).c_str(),
                                                                     {0, 0, 600, 400});
      auto* bar = ui_support::PlaceAt<engine::ui::Slider>(panel->gameObject(), "Bar", {100, 50, 400, 20});
      auto* figure = ui_support::PlaceAt<engine::ui::Graphic>(panel->gameObject(), "Figure", {20, 80, 30, 30});
      auto* label = ui_support::PlaceAt<engine::ui::Text>(panel->gameObject(), "Label", {100, 20, 200, 20});
      // Each conditional below yields the field itself, not a copy, so the assignment lands in the
      // member of the matching language.
      bool cn = std::string(lang) == "CN";
      (cn ? s->Panel_CN : s->Panel_EN) = panel;
      (cn ? s->ProgressBar_CN : s->ProgressBar_EN) = bar;
      (cn ? s->Loading_CN : s->Loading_EN) = figure;
      (cn ? s->LoadingText_CN : s->LoadingText_EN) = label;
    }
    s->HealthText = ui_support::PlaceAt<engine::ui::Text>(canvas, "Health", {0, 300, 600, 40});
    s->CopyRightText = ui_support::PlaceAt<engine::ui::Text>(canvas, "CopyRight", {0, 350, 600, 40});
    // A text that is not empty beforehand makes the empty result in the table meaningful: the
    // script must have cleared it.
    s->CopyRightText->set_text("placeholder");
    return s;
  }
  // The hook reads this at the moment it is called, so a test can change the language after SetUp,
  // as long as it does so before building the screen.
  SystemLanguage lang = SystemLanguage::English;
  std::function<SystemLanguage()> saved;
};

TEST_F(LaunchScreenTest, TheLayoutFollowsTheLanguageAndTheSettings) {
  struct Row {
    SystemLanguage lang;
    bool health, code;
    bool cnShown;
    const char* copyRight;
  } rows[] = {
      {SystemLanguage::English, false, true, false, ""},  // English: no approval lines whatever the setting says
      {SystemLanguage::English, true, false, false, ""},
      {SystemLanguage::ChineseSimplified, true, true, true, "6 3 2\n审批1 4 5"},
      {SystemLanguage::ChineseSimplified, false, false, true, ""},
  };
  for (const Row& row : rows) {
    engine::World::Reset();  // a fresh settings record and text table for each row
    engine::Resources::Reset();
    lang = row.lang;
    Settings(row.health, row.code);
    LaunchSceneScript* s = Build();
    Step();
    const char* what = row.cnShown ? "Chinese" : "English";
    EXPECT_EQ(s->Panel_CN->gameObject()->activeSelf(), row.cnShown) << what;
    EXPECT_EQ(s->Panel_EN->gameObject()->activeSelf(), !row.cnShown) << what;
    EXPECT_EQ(s->ProgressBar.get(), (row.cnShown ? s->ProgressBar_CN : s->ProgressBar_EN).get()) << what;
    EXPECT_EQ(s->LoadingText.get(), (row.cnShown ? s->LoadingText_CN : s->LoadingText_EN).get()) << what;
    EXPECT_EQ(s->HealthText->gameObject()->activeSelf(), row.health) << what;
    // In the third row the codes come out as 6, 3, 2 on the first line and 1, 4, 5 on the second.
    // The fourth row is Chinese as well, but its setting is off, so the text is empty.
    EXPECT_EQ(s->CopyRightText->text(), row.copyRight) << what;
    EXPECT_EQ(s->loadingStr, row.cnShown ? "加载中..." : "Loading...") << what;
    // The Chinese label is three characters of three UTF-8 bytes each plus three dots: 6
    // characters but 12 bytes.
    EXPECT_EQ(s->loadingStrLength, row.cnShown ? 6 : 10) << what;  // characters, not bytes
    EXPECT_EQ(s->sourcePos, engine::Vector2(20, 80)) << what;
    EXPECT_FLOAT_EQ(s->progressBarWidth, 400.f) << what;
  }
}

TEST_F(LaunchScreenTest, TheFigureFollowsTheBarAtEveryStep) {
  Settings(false, false);
  LaunchSceneScript* s = Build();
  Step();
  auto* figure = engine::ui::RectOf(s->Loading.get());
  s->ProgressTo(1.f);
  float lastX = 20.f;
  // Twenty steps of 0.025 s make 0.5 s, and the bar has to be full by then. Halfway along, at a
  // value of 0.5, the figure would stand at 20 + 0.5 * 400 = 220.
  for (int i = 0; i < 20; ++i) {
    Step(1, 0.025f);
    float v = s->ProgressBar->value();
    EXPECT_FLOAT_EQ(figure->anchoredPosition().x, 20.f + v * 400.f) << "step " << i;
    EXPECT_FLOAT_EQ(figure->anchoredPosition().y, 80.f);
    EXPECT_GE(figure->anchoredPosition().x, lastX);
    lastX = figure->anchoredPosition().x;
  }
  EXPECT_FLOAT_EQ(s->ProgressBar->value(), 1.f);
  EXPECT_FLOAT_EQ(figure->anchoredPosition().x, 420.f);  // the bar's whole width from the start
  // Destroying the screen stops a running bar.
  s->ProgressTo(0.f);
  Step(1, 0.1f);
  float at = s->ProgressBar->value();
  // The bar belongs to the panel, not to the script, so it outlives the script. The reference is
  // taken first because s can't be read once it is destroyed.
  engine::Ref<engine::ui::Slider> bar = s->ProgressBar;
  engine::DestroyImmediate(s);
  // This is another 0.5 s, the time in which the bar covered its full range above, so a routine
  // that was still running would show as a changed value.
  Step(5, 0.1f);
  EXPECT_FLOAT_EQ(bar->value(), at);
}

TEST_F(LaunchScreenTest, TheLabelsDotsAppearOneByOneEveryHalfSecond) {
  Settings(false, false);
  LaunchSceneScript* s = Build();
  Step();
  // Both fields are set after the first step, because the script has filled them from the word
  // table by then. The length is kept apart from the string and must be changed with it.
  s->loadingStr = "Wait a...!";  // ten characters
  s->loadingStrLength = 10;
  s->StartRoutine(s->UpdateText());
  // The label frame by frame (0.125 s each), as runs of one text.
  std::vector<std::pair<std::string, int>> runs{{s->LoadingText->text(), 1}};
  for (int i = 0; i < 22; ++i) {
    Step(1, 0.125f);
    if (s->LoadingText->text() == runs.back().first) {
      ++runs.back().second;
    } else {
      runs.push_back({s->LoadingText->text(), 1});
    }
  }
  ASSERT_EQ(runs.size(), 6u);
  const char* expected[] = {"Wait a.", "Wait a..", "Wait a...", "Wait a...!", "Wait a.", "Wait a.."};
  for (std::size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].first, expected[i]);
    // The first run includes the sample taken before any step and the last is cut off by the end
    // of the loop, so only the runs between them have a fixed length: 0.5 / 0.125 = 4 frames.
    if (i > 0 && i + 1 < runs.size()) {
      EXPECT_EQ(runs[i].second, 4) << "half a second each";
    }
  }
  // Chinese texts are cut by characters.
  s->loadingStr = "加载中...";
  s->loadingStrLength = 6;
  // Resetting the count restarts the cycle at its shortest cut, 6 - 3 = 3 characters. Five frames
  // are 0.625 s, enough for at least one half-second tick to rewrite the label.
  s->updateCount = 0;
  Step(5, 0.125f);
  EXPECT_EQ(s->LoadingText->text(), "加载中");
}

// ---- the loading screen ------------------------------------------------------

class LoadingScreenTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    RegisterShellTypes();
    engine::ui::RegisterUiTypes();
    // These flags are static. One left true by an earlier test would make Load ignore the call or
    // hold the target scene back.
    LoadingSceneScript::IsLoading = false;
    LoadingSceneScript::IsAdPlaying = false;
    WriteResource("Scenes/MainApp_Menu.scene", R"({"objects": [{"name": "Menu"}]})");
    WriteResource("Scenes/ColorBook_Page.scene", R"({"objects": [{"name": "Page"}]})");
    WriteResource("Scenes/Loading.scene", R"({"objects": [{"name": "LoadingScreen",
      "components": [{"type": "Canvas"}, {"type": "CanvasGroup"}, {"type": "LoadingSceneScript"}]}]})");
    engine::SceneManager::LoadScene("MainApp_Menu");
  }
  // One line per frame: the screen's alpha (or "-" without a screen) and the loaded scenes.
  std::string Frame() {
    std::string line;
    // The screen is looked up by name across scenes, because it stays alive after the Loading
    // scene has left the list.
    auto* screen = engine::GameObject::Find("LoadingScreen");
    if (screen) line = std::to_string(static_cast<int>(std::lround(
                  screen->GetComponent<engine::ui::CanvasGroup>()->alpha() * 100)));
    else line = "-";
    for (int i = 0; i < engine::SceneManager::sceneCount(); ++i)
      line += " " + engine::SceneManager::GetSceneAt(i)->name();
    return line;
  }
  std::vector<std::string> Run(int frames) {
    std::vector<std::string> out;
    for (int i = 0; i < frames; ++i) {
      // A sixteenth of a second is exact in binary, so the steps add up without rounding: four
      // make exactly 0.25 s.
      Step(1, 0.0625f);
      out.push_back(Frame());
    }
    return out;
  }
};

TEST_F(LoadingScreenTest, EveryTransitionFadesInSwapsTheScenesFadesOutAndEnds) {
  // The first frame is 0.0625 / 0.2 = 0.3125 of the fade, and 1 - (1 - 0.3125)^2 = 0.527 gives 53.
  // The second gives 86, and the third, 99.6, rounds to 100. The fade out mirrors this: 100 - 53 =
  // 47, then 14.
  const std::vector<std::string> toPage = {
      // On top of the menu, fading in over 0.2 s (the engine's default ease).
      "53 MainApp_Menu Loading", "86 MainApp_Menu Loading", "100 MainApp_Menu Loading",
      "100 MainApp_Menu Loading", "100 MainApp_Menu Loading",  // faded in: the menu's unload is under way
      "100 Loading", "100 Loading", "100 Loading", "100 Loading", "100 Loading",  // the wait (0.25 s)
      "47 ColorBook_Page",  // the game scene is the only one; the screen kept itself and fades out
      "14 ColorBook_Page", "0 ColorBook_Page", "0 ColorBook_Page",
      "- ColorBook_Page",  // gone
      "- ColorBook_Page"};
  LoadingSceneScript::Load("ColorBook_Page", "Loading", 0.25f);
  EXPECT_TRUE(LoadingSceneScript::IsLoading);
  EXPECT_EQ(LoadingSceneScript::CurrentSceneName, "MainApp_Menu");
  LoadingSceneScript::Load("MainApp_Menu", "Loading", 0.f);  // ignored while the first runs
  EXPECT_EQ(Run(static_cast<int>(toPage.size())), toPage);
  EXPECT_FALSE(LoadingSceneScript::IsLoading);

  // And back: the second transition works as the first did.
  LoadingSceneScript::Load("MainApp_Menu", "Loading", 0.25f);
  std::vector<std::string> back = Run(static_cast<int>(toPage.size()));
  std::vector<std::string> expectedBack;
  for (std::string line : toPage) {
    // The swap goes through a marker, since replacing one name directly with the other would leave
    // both the same. "53 MainApp_Menu Loading" becomes "53 @ Loading" and ends as "53
    // ColorBook_Page Loading".
    line = std::regex_replace(line, std::regex("MainApp_Menu"), "@");
    line = std::regex_replace(line, std::regex("ColorBook_Page"), "MainApp_Menu");
    expectedBack.push_back(std::regex_replace(line, std::regex("@"), "ColorBook_Page"));
  }
  EXPECT_EQ(back, expectedBack);
  EXPECT_FALSE(LoadingSceneScript::IsLoading);
}

TEST_F(LoadingScreenTest, AnAdThatPlaysHoldsTheTargetSceneBack) {
  LoadingSceneScript::IsAdPlaying = true;
  LoadingSceneScript::Load("ColorBook_Page", "Loading", 0.f);
  // With no wait asked for, twenty frames are more than a whole transition needs, so a screen
  // still opaque at the end is held by the ad alone.
  std::vector<std::string> frames = Run(20);
  EXPECT_EQ(frames.back(), "100 Loading");
  LoadingSceneScript::IsAdPlaying = false;
  frames = Run(8);
  // The frame after the release still shows the loading scene; the swap and the first step of the
  // fade out appear together in the next one.
  EXPECT_EQ(frames[0], "100 Loading");
  EXPECT_EQ(frames[1], "47 ColorBook_Page");
  EXPECT_EQ(frames.back(), "- ColorBook_Page");
}

TEST_F(LoadingScreenTest, ScriptsStartATransition) {
  engine::lua::State lua;
  // The flag is read in the same chunk as the call, before any frame runs, so Load must set it at
  // once.
  auto r = lua.DoString(R"(
    host.LoadingSceneScript.Load("ColorBook_Page", "Loading", 0)
    busy = host.LoadingSceneScript.IsLoading
  )", "load");
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_TRUE(lua.Get<bool>("busy").value());
  // Sixteen frames were enough for the transition with a 0.25 s wait, so they also cover this one
  // without a wait.
  std::vector<std::string> frames = Run(16);
  EXPECT_EQ(frames.back(), "- ColorBook_Page");
}

}  // namespace
