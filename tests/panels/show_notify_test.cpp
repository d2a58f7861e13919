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
  const panel_support::LayoutJson L{n};
  // These graphics ignore raycasts. The label lies over the middle of the button, so tapping there
  // has to reach the button's own image and not the text.
  auto q = [](const char* type) { return json{{"type", type}, {"raycastTarget", false}}; };
  // Offsets count from the centre of the screen. On 400 x 300 the button at (0, -80) is tapped at
  // (200, 70) and the close button at (170, 120) is tapped at (370, 270); on a 300 x 400 screen
  // the same button is at (150, 120).
  json body = L.node("Body", {L.rt(0, 0, 400, 300)},
                   {L.node("Main", {L.rt(0, 40, 200, 100), q("RawImage")}), L.node("Title", {L.rt(0, 120, 100, 20), q("RawImage")}),
                    L.node("Info", {L.rt(0, -20, 100, 20), q("RawImage")}),
                    L.node("Close", {L.rt(170, 120, 40, 40), {{"type", "Image"}}}),
                    L.node("Go", {L.rt(0, -80, 80, 40), {{"type", "Image"}}}, {L.node("Label", {L.rt(0, 0, 60, 30), q("Text")})})});
  // The button's transform is not among the references; only its label is. The first test
  // therefore checks by name that btnTran ended up on "Go".
  json panel = {{"type", "ShowNotifyScript"},      {"container", L.ref("Body:RectTransform")},
                {"maskLayer", L.ref("Mask:RectTransform")}, {"closeBtn", L.ref("Body/Close:Image")},
                {"title", L.ref("Body/Title:RawImage")}, {"info", L.ref("Body/Info:RawImage")},
                {"mainImage", L.ref("Body/Main:RawImage")}, {"btnText", L.ref("Body/Go/Label:Text")}};
  json root = L.node(n, {L.rt(0, 0, 400, 300), {{"type", "AudioSource"}}, panel}, {L.node("Mask", {L.rt(0, 0, 400, 300)}), body});
  return json{{"objects", {root}}}.dump();
}

class ShowNotifyTest : public panel_support::PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    savedLanguage = NativeFacts::channelLanguage;
    // The label's text depends on this global hook, so the language is fixed here and the earlier
    // hook returns in TearDown.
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
  // Three separate objects, so comparing pointers in the test shows that no picture landed in
  // another's place.
  std::shared_ptr<engine::Texture2D> main = std::make_shared<engine::Texture2D>(8, 8),
                                     titleTex = std::make_shared<engine::Texture2D>(8, 2),
                                     infoTex = std::make_shared<engine::Texture2D>(8, 1);
};

TEST_F(ShowNotifyTest, TheButtonGrowsInsideTheOpeningThenPulsesAndRunsTheCallersAction) {
  int went = 0;
  // No time passes between this call and the first checks. The pictures and the button's zero
  // scale must be in place before the first frame, or the button would flash at full size.
  ShowNotifyScript* panel = ShowNotifyManager::Show(main, titleTex, infoTex, [&] { ++went; }, nullptr, nullptr);
  engine::Ref panelAlive(panel);  // outlives the object, unlike the pointer
  EXPECT_EQ(panel->gameObject()->name().rfind("ShowNotifyL", 0), 0u) << "wider than tall";
  EXPECT_EQ(panel->mainImage->texture(), main);
  EXPECT_EQ(panel->title->texture(), titleTex);
  EXPECT_EQ(panel->info->texture(), infoTex);
  ASSERT_TRUE(panel->btnTran);
  EXPECT_EQ(panel->btnTran->gameObject()->name(), "Go");
  EXPECT_EQ(panel->btnTran->localScale(), engine::Vector3::zero);
  // One frame is enough for the label to get its words; it is not checked before that.
  Step();
  EXPECT_EQ(panel->btnText->text(), "Go now!");
  // The mask stays up until the button has finished growing, not merely until the panel is open.
  // The two waits bracket that moment between about 0.55 s and 0.85 s.
  Seconds(0.55f);
  EXPECT_TRUE(panel->maskLayer->gameObject()->activeSelf()) << "the button is still growing";
  Seconds(0.3f);
  EXPECT_FALSE(panel->maskLayer->gameObject()->activeSelf());
  EXPECT_TRUE(engine::DOTween::IsTweening(panel->btnTran.get(), true)) << "pulsing";
  Seconds(1.f);
  // A lower bound, because the exact scale depends on where in the pulse the clock stands; above
  // 1.05 it has clearly grown past its resting size.
  EXPECT_GT(panel->btnTran->localScale().x, 1.05f);

  // The centre of the button is hit whatever scale the pulse has reached.
  Tap(200, 70);
  Seconds(0.3f);
  EXPECT_EQ(went, 1);
  EXPECT_TRUE(panelAlive) << "the notice stays open";
  Tap(370, 270);  // the close button
  Seconds(0.4f);
  EXPECT_FALSE(panelAlive);
}

TEST_F(ShowNotifyTest, WithoutAnActionTheButtonOnlyPulsesAndATallScreenTakesThePortraitLayout) {
  // The resolution must change before Show, which picks the layout from the screen's shape. The
  // canvases are then updated at once so that the tap below uses the new geometry.
  engine::Screen::SetResolution(300, 400);
  engine::ui::Canvas::ForceUpdateCanvases();
  ShowNotifyScript* panel = ShowNotifyManager::Show(main, titleTex, infoTex, nullptr, nullptr, nullptr);
  engine::Ref panelAlive(panel);  // outlives the object, unlike the pointer
  EXPECT_EQ(panel->gameObject()->name().rfind("ShowNotifyP", 0), 0u);
  Seconds(1.f);
  EXPECT_TRUE(engine::DOTween::IsTweening(panel->btnTran.get(), true));
  // With a null action the tap must do nothing: neither fail nor close the notice.
  Tap(150, 120);
  Seconds(0.3f);
  EXPECT_TRUE(panelAlive);
}

}  // namespace
