// The want-more-coins panel through the event system on the manual clock,
// with the native stand-in answering the rewarded videos: the texts, the
// video button's two looks, every video close reported, and the closing text
// that can be tapped only once it has grown.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/NativeFacts.h"
#include "engine/lua/Lua.h"
#include "engine/native/Bridge.h"
#include "engine/render/Texture2D.h"
#include "panel_support.h"
#include "panels/ClaimCoin.h"
#include "painting/lua/PaintingBindings.h"
#include "panels/lua/PanelBindings.h"
#include "shell/ShellTypes.h"
#include "shell/ZNApplication.h"
#include "shell/ZNUtils.h"

namespace {

using TAMSEL::MODULE::ClaimCoinManager;
using TAMSEL::MODULE::ClaimCoinScript;
using engine::native::Bridge;
using nlohmann::json;

// Placed at (0, 20) on the screen's centre: the video button at screen
// (200, 110), the closing text at (50, 50).
std::string Layout(const std::string& n) {
  // The references are built from the root's name, so the same layout can be written under two
  // names with each copy pointing into itself.
  const panel_support::LayoutJson L{n};
  json quiet = [] { return json::object(); }();
  // Builds a component that lets taps through. The icon and the labels lie over the video button
  // and would otherwise catch the tap meant for its image.
  auto q = [](const char* type) { return json{{"type", type}, {"raycastTarget", false}}; };
  // Positions are offsets from the body's centre, which ends up at screen (200, 170). The video
  // button is therefore at 170 - 60 = 110, and the closing text at 200 - 150 = 50 and 170 - 120 =
  // 50. The closing text is a plain Text without the flag, since it has to take taps itself.
  json body = L.node("Body", {L.rt(0, 0, 400, 300)},
                   {L.node("Close", {L.rt(170, 120, 40, 40), {{"type", "Image"}}}),
                    L.node("Get", {L.rt(0, -60, 80, 40), {{"type", "Image"}}},
                         {L.node("Icon", {L.rt(0, 0, 10, 10), q("RawImage")}), L.node("L0", {L.rt(0, 0, 10, 10), q("Text")}),
                          L.node("L1", {L.rt(0, 0, 10, 10), q("Text")}), L.node("L2", {L.rt(0, 0, 10, 10), q("Text")})}),
                    L.node("Count", {L.rt(0, 60, 10, 10), q("Text")}), L.node("Coins", {L.rt(0, 80, 10, 10), q("Text")}),
                    L.node("CoinIcon", {L.rt(0, 40, 10, 10), q("RawImage")}),
                    L.node("CloseText", {L.rt(-150, -120, 60, 30), {{"type", "Text"}}})});
  json panel = {{"type", "ClaimCoinScript"},
                {"container", L.ref("Body:RectTransform")},
                {"maskLayer", L.ref("Mask:RectTransform")},
                {"closeBtn", L.ref("Body/Close:Image")},
                {"getBtn", L.ref("Body/Get:Image")},
                {"btnText", L.ref("Body/Get/L0:Text")},
                {"btnText1", L.ref("Body/Get/L1:Text")},
                {"btnText2", L.ref("Body/Get/L2:Text")},
                {"videoIcon", L.ref("Body/Get/Icon:RawImage")},
                {"countText", L.ref("Body/Count:Text")},
                {"coinText", L.ref("Body/Coins:Text")},
                {"coinIcon", L.ref("Body/CoinIcon:RawImage")},
                {"closeTextBtn", L.ref("Body/CloseText:Text")}};
  (void)quiet;
  json root = L.node(n, {L.rt(0, 0, 400, 300), {{"type", "AudioSource"}}, panel},
                   {L.node("Mask", {L.rt(0, 0, 400, 300)}), body});
  return json{{"objects", {root}}}.dump();
}

class ClaimCoinTest : public panel_support::PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    RegisterShellTypes();
    // The language hook is shared by the whole program, so the old one is kept and put back in
    // TearDown. With English fixed, the expected texts don't depend on the machine.
    savedLanguage = NativeFacts::channelLanguage;
    NativeFacts::channelLanguage = [] { return engine::SystemLanguage::English; };
    // Each line holds a key, the English text and the Chinese text, the last two parted by three
    // bars.
    WriteResource("words.txt",
                  "WANT_MORE_COINS=Want more coins?|||还想要金币吗？\nNO_THANKS=No, thanks|||不用了\n"
                  "CONNECTING=Connecting...|||连接中\nGET_FREE1=Watch|||观看\nGET_FREE2=for coins|||领金币\n");
    // One prefab serves the landscape layout and the other the portrait one; Show picks between
    // them by its first argument.
    WriteResource("ClaimCoinL.prefab", Layout("ClaimCoinL"));
    WriteResource("ClaimCoinP.prefab", Layout("ClaimCoinP"));
    engine::GameObject::Create("_KPLibraryOrvane_")->AddComponent<ZNApplication>();
  }
  void TearDown() override {
    NativeFacts::channelLanguage = savedLanguage;
    PanelTest::TearDown();
  }
  // Sets what the native side answers from now on: whether a video is ready, and which replies
  // follow a play request. The rewarded case differs by one extra reply between the other two, so
  // an early close still sends its first and last reply.
  static void Videos(bool ready, bool rewarded) {
    json replies = json::array({"0#$#admob#$#54"});
    if (rewarded) replies.push_back("1#$#admob#$#53");
    replies.push_back("0#$#admob#$#55");
    Bridge::LoadTable({{"rewardedVideoReady", ready}, {"replies", {{"51", replies}}}});
  }
  ClaimCoinScript* Show(bool landscape = true) {
    // The video callback adds each result to a list, so the tests can check the number and the
    // order of the reports and not just the latest one.
    auto* panel = ClaimCoinManager::Show(landscape, coin, 25, [this](int watched) { results.push_back(watched); },
                                         nullptr, nullptr);
    panel->OnStartPlayGetFreeRewardVideo = [this] { ++started; };
    return panel;
  }
  static int Plays() {
    int n = 0;
    // Counting by both action and key leaves out other native calls, and videos played under
    // another panel's key.
    for (const auto& c : Bridge::Calls()) n += c.action == 51 && c.param == "claimCoinKey";
    return n;
  }
  std::function<engine::SystemLanguage()> savedLanguage;
  std::shared_ptr<engine::Texture2D> coin = std::make_shared<engine::Texture2D>(64, 32);
  std::vector<int> results;
  int started = 0;
};

TEST_F(ClaimCoinTest, ShowsTheCoinsAndAVideoButtonThatWaitsForAVideo) {
  Videos(false, false);
  ClaimCoinScript* panel = Show();
  EXPECT_EQ(panel->transform()->localPosition(), engine::Vector3(0, 20, 0));
  EXPECT_EQ(panel->countText->text(), "+25");
  EXPECT_EQ(panel->coinText->text(), "Want more coins?");
  EXPECT_EQ(panel->coinIcon->texture(), coin);
  EXPECT_EQ(panel->coinIcon->rectTransform()->sizeDelta(), engine::Vector2(64, 32)) << "native size";
  // The first step runs the panel's own update while the opening is still under way, which is
  // where the button is hidden and the closing text is filled in.
  Step();
  EXPECT_FALSE(panel->getBtn->gameObject()->activeSelf()) << "hidden while opening";
  EXPECT_EQ(panel->closeTextBtn->text(), "No, thanks");
  Seconds(0.6f);
  ASSERT_TRUE(panel->getBtn->gameObject()->activeSelf());
  EXPECT_EQ(panel->btnText->text(), "Connecting...");
  EXPECT_EQ(panel->btnText->color(), engine::Color(0.286f, 0.286f, 0.286f, 1.f));
  EXPECT_EQ(panel->btnText1->text(), "");
  Tap(200, 110);
  Step();
  EXPECT_EQ(started, 0) << "no video ready: the tap does nothing";
  EXPECT_EQ(Plays(), 0);

  // The answer changes while the panel is open, and one step is enough to switch the button, so
  // the panel keeps asking and needs no reopening.
  Bridge::SetAnswer(ZNUtils::kJavaClass, 52, "1");  // a video is ready now
  Step();
  // The two looks use different labels: the waiting text sits alone in btnText, the ready text is
  // split over btnText1 and btnText2. The labels of the other look must be emptied, or the texts
  // would overlap.
  EXPECT_EQ(panel->btnText->text(), "");
  EXPECT_EQ(panel->btnText1->text(), "Watch");
  EXPECT_EQ(panel->btnText2->text(), "for coins");
  EXPECT_EQ(panel->btnText2->color(), engine::Color(0.67f, 0.396f, 0.09f, 1.f));
  EXPECT_TRUE(panel->getBtnAnim.IsPlaying()) << "the button pulses";
}

TEST_F(ClaimCoinTest, EveryVideoCloseIsReportedAndThePanelStaysOpen) {
  Videos(true, true);
  ClaimCoinScript* panel = Show();
  engine::Ref panelAlive(panel);  // outlives the object, unlike the pointer
  Seconds(0.6f);
  Tap(200, 110);
  EXPECT_EQ(started, 1);
  EXPECT_EQ(Plays(), 1);
  // The request goes out with the tap, but the replies arrive on the next step, so the result is
  // checked after it.
  Step();
  EXPECT_EQ(results, std::vector<int>{1});
  // Loading a new table changes the outcome of the next play, and the panel reports 0 because the
  // rewarding reply is missing.
  Videos(true, false);  // closed early
  Tap(200, 110);
  Step();
  EXPECT_EQ(results, (std::vector<int>{1, 0}));
  Videos(true, true);
  // This video is started under another key and not by the panel's button, yet its close is
  // reported too. The panel listens to video closes in general and doesn't filter by key.
  ZNUtils::PlayGetFreeRewardVideo("other", true);  // another panel's video
  Step();
  EXPECT_EQ(results, (std::vector<int>{1, 0, 1}));
  EXPECT_TRUE(panelAlive);
}

TEST_F(ClaimCoinTest, TheClosingTextTakesTapsOnlyOnceItHasGrown) {
  Videos(false, false);
  ClaimCoinScript* panel = Show(false);
  engine::Ref panelAlive(panel);  // outlives the object, unlike the pointer
  // Only the start of the name is compared, which leaves room for a suffix added when the prefab
  // is instantiated.
  EXPECT_EQ(panel->gameObject()->name().rfind("ClaimCoinP", 0), 0u);
  Seconds(1.f);
  EXPECT_EQ(panel->closeTextBtn->transform()->localScale(), engine::Vector3::zero);
  Tap(50, 50);
  // Half a second is longer than a closing takes, so a panel still alive now shows that the early
  // tap was ignored and not merely still being handled.
  Seconds(0.5f);
  EXPECT_TRUE(panelAlive) << "not grown yet";
  // This brings the total to 2.5 seconds, by which time the text has grown from zero to full size
  // and takes the same tap.
  Seconds(1.f);
  EXPECT_EQ(panel->closeTextBtn->transform()->localScale(), engine::Vector3::one);
  Tap(50, 50);
  EXPECT_EQ(Played("close"), 0) << "the closing text has no sound of its own";
  Seconds(0.4f);
  EXPECT_FALSE(panelAlive);
  // Closing without a video must not call the video callback, not even with 0.
  EXPECT_TRUE(results.empty());
}

TEST_F(ClaimCoinTest, ScriptsShowThePanelAndHearTheVideo) {
  Videos(true, true);
  // The script makes a Texture2D itself, so the painting bindings are needed besides the panel
  // ones, and both are registered before the Lua state is made.
  RegisterPaintingBindings();  // textures
  RegisterPanelBindings();
  engine::lua::State lua;
  // The callbacks store their values in globals so that the test can read them after the chunk has
  // ended.
  ASSERT_TRUE(lua.DoString(R"(
    Panel = host.TAMSEL.MODULE.ClaimCoinManager.Show(true, host.engine.Texture2D.new(32, 32), 40, function(watched) result = watched end)
    Panel.OnStartPlayGetFreeRewardVideo = function() started = true end
    count = Panel.countText.text
    width = Panel.coinIcon.texture.width
  )", "coins").ok());
  EXPECT_EQ(lua.Get<std::string>("count").value_or(""), "+40");
  EXPECT_EQ(lua.Get<int>("width").value_or(0), 32);
  Seconds(0.6f);
  Tap(200, 110);
  Step();
  EXPECT_TRUE(lua.Get<bool>("started").value_or(false));
  // The fallback of -1 tells a callback that never ran from one that reported 0 for an unrewarded
  // video.
  EXPECT_EQ(lua.Get<int>("result").value_or(-1), 1);
}

}  // namespace
