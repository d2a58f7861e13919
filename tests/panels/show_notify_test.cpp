// The picture notice through the event system on the manual clock: its
// pictures and label, the button that grows inside the opening and then
// pulses, the caller's action, and the layout chosen by the screen's shape.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "core/NativeFacts.h"
#include "engine/render/Texture2D.h"
#include "engine/tween/Tween.h"
#include "panel_support.h"
#include "panels/ShowNotify.h"

namespace {

using TAMSEL::MODULE::ShowNotifyManager;
using TAMSEL::MODULE::ShowNotifyScript;
using nlohmann::json;

// The "go" button at screen (200, 70) on a 400 x 300 screen.
std::string Layout(const std::string& n) {
  auto ref = [&](const std::string& path) { return json{{"$ref", n + "/" + path}}; };
  auto node = [](const std::string& name, json components, json children = json::array()) {
    return json{{"name", name}, {"components", components}, {"children", children}};
  };
  auto rt = [](float x, float y, float w, float h) {
    return json{{"type", "RectTransform"}, {"anchoredPosition", {x, y}}, {"sizeDelta", {w, h}}};
  };
  auto q = [](const char* type) { return json{{"type", type}, {"raycastTarget", false}}; };
  json body = node("Body", {rt(0, 0, 400, 300)},
                   {node("Main", {rt(0, 40, 200, 100), q("RawImage")}), node("Title", {rt(0, 120, 100, 20), q("RawImage")}),
                    node("Info", {rt(0, -20, 100, 20), q("RawImage")}),
                    node("Close", {rt(170, 120, 40, 40), {{"type", "Image"}}}),
                    node("Go", {rt(0, -80, 80, 40), {{"type", "Image"}}}, {node("Label", {rt(0, 0, 60, 30), q("Text")})})});
  json panel = {{"type", "ShowNotifyScript"},      {"container", ref("Body:RectTransform")},
                {"maskLayer", ref("Mask:RectTransform")}, {"closeBtn", ref("Body/Close:Image")},
                {"title", ref("Body/Title:RawImage")}, {"info", ref("Body/Info:RawImage")},
                {"mainImage", ref("Body/Main:RawImage")}, {"btnText", ref("Body/Go/Label:Text")}};
  json root = node(n, {rt(0, 0, 400, 300), {{"type", "AudioSource"}}, panel}, {node("Mask", {rt(0, 0, 400, 300)}), body});
  return json{{"objects", {root}}}.dump();
}

class ShowNotifyTest : public panel_support::PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    savedLanguage = NativeFacts::channelLanguage;
    NativeFacts::channelLanguage = [] { return engine::SystemLanguage::English; };
    WriteResource("words.txt", "GO_NOW=Go now!|||马上去\n");
    WriteResource("ShowNotifyL.prefab", Layout("ShowNotifyL"));
    WriteResource("ShowNotifyP.prefab", Layout("ShowNotifyP"));
  }
  void TearDown() override {
    NativeFacts::channelLanguage = savedLanguage;
    PanelTest::TearDown();
  }
  std::function<engine::SystemLanguage()> savedLanguage;
  std::shared_ptr<engine::Texture2D> main = std::make_shared<engine::Texture2D>(8, 8),
                                     titleTex = std::make_shared<engine::Texture2D>(8, 2),
                                     infoTex = std::make_shared<engine::Texture2D>(8, 1);
};

TEST_F(ShowNotifyTest, TheButtonGrowsInsideTheOpeningThenPulsesAndRunsTheCallersAction) {
  int went = 0;
  ShowNotifyScript* panel = ShowNotifyManager::Show(main, titleTex, infoTex, [&] { ++went; }, nullptr, nullptr);
  engine::Ref panelAlive(panel);  // outlives the object, unlike the pointer
  EXPECT_EQ(panel->gameObject()->name().rfind("ShowNotifyL", 0), 0u) << "wider than tall";
  EXPECT_EQ(panel->mainImage->texture(), main);
  EXPECT_EQ(panel->title->texture(), titleTex);
  EXPECT_EQ(panel->info->texture(), infoTex);
  ASSERT_TRUE(panel->btnTran);
  EXPECT_EQ(panel->btnTran->gameObject()->name(), "Go");
  EXPECT_EQ(panel->btnTran->localScale(), engine::Vector3::zero);
  Step();
  EXPECT_EQ(panel->btnText->text(), "Go now!");
  Seconds(0.55f);
  EXPECT_TRUE(panel->maskLayer->gameObject()->activeSelf()) << "the button is still growing";
  Seconds(0.3f);
  EXPECT_FALSE(panel->maskLayer->gameObject()->activeSelf());
  EXPECT_TRUE(engine::DOTween::IsTweening(panel->btnTran.get(), true)) << "pulsing";
  Seconds(1.f);
  EXPECT_GT(panel->btnTran->localScale().x, 1.05f);

  Tap(200, 70);
  Seconds(0.3f);
  EXPECT_EQ(went, 1);
  EXPECT_TRUE(panelAlive) << "the notice stays open";
  Tap(370, 270);  // the close button
  Seconds(0.4f);
  EXPECT_FALSE(panelAlive);
}

TEST_F(ShowNotifyTest, WithoutAnActionTheButtonOnlyPulsesAndATallScreenTakesThePortraitLayout) {
  engine::Screen::SetResolution(300, 400);
  engine::ui::Canvas::ForceUpdateCanvases();
  ShowNotifyScript* panel = ShowNotifyManager::Show(main, titleTex, infoTex, nullptr, nullptr, nullptr);
  engine::Ref panelAlive(panel);  // outlives the object, unlike the pointer
  EXPECT_EQ(panel->gameObject()->name().rfind("ShowNotifyP", 0), 0u);
  Seconds(1.f);
  EXPECT_TRUE(engine::DOTween::IsTweening(panel->btnTran.get(), true));
  Tap(150, 120);
  Seconds(0.3f);
  EXPECT_TRUE(panelAlive);
}

}  // namespace
