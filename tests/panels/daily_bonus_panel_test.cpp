// The daily bonus panel from a layout in the built-in resources, driven by
// taps on the manual clock with the native stand-in answering the rewarded
// videos: the days panel's claim and extra day, the fifth day closing by
// itself, the gift box and its further gifts, and what the script is told.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/NativeFacts.h"
#include "engine/core/Prefs.h"
#include "engine/native/Bridge.h"
#include "engine/render/Texture2D.h"
#include "panel_support.h"
#include "engine/lua/Lua.h"
#include "panels/dailybonus/DailyBonusMainScript.h"
#include "panels/lua/PanelBindings.h"
#include "shell/ShellTypes.h"
#include "shell/ZNApplication.h"
#include "shell/ZNUtils.h"

namespace {

using namespace TAMSEL::MODULE::DailyBonus;
using engine::Prefs;
using engine::native::Bridge;
using nlohmann::json;

// A braced list of name and value pairs becomes a JSON object, so each component can be written as
// a table. The defaults give a 100 x 100 rectangle at the centre of its parent.
json RT(std::vector<float> at = {0, 0}, std::vector<float> size = {100, 100}) {
  return {{"type", "RectTransform"}, {"anchoredPosition", at}, {"sizeDelta", size}};
}
// The children key is left out when there are none. active is always written, so parts that the
// panel turns on later can start switched off.
json Node(const std::string& name, std::vector<json> components, std::vector<json> children = {}, bool active = true) {
  json n = {{"name", name}, {"components", components}, {"active", active}};
  if (!children.empty()) n["children"] = children;
  return n;
}
// A path alone refers to the object; a path with a colon and a type refers to that component on
// it.
json Ref(const std::string& path) { return {{"$ref", path}}; }
// Decoration must not catch taps: a label or icon lying over a tile or button would otherwise take
// the tap meant for it.
json Quiet(const char* type) { return {{"type", type}, {"raycastTarget", false}}; }

// Tiles i centred at screen (40 + 80 i, 150); the close buttons at (370, 270),
// "No, thanks." at (200, 50), the video buttons at (320, 50), the box at (200, 150).
std::string Layout(const std::string& root) {
  // References are full paths from the root, so the landscape and portrait prefabs need a layout
  // each, built with their own root name.
  const std::string day = root + "/DayPanel/", box = root + "/BoxPanel/";
  // Inner has to stay the first child, because a test reads the sorting layer from the canvas of
  // child 0.
  std::vector<json> dayChildren{Node("Inner", {RT(), {{"type", "Canvas"}}})};
  json days = json::array();
  for (int i = 0; i < 5; ++i) {
    const std::string t = day + "Tile" + std::to_string(i);
    // x runs from -160 in steps of 80 around the centre of a 400 wide screen: tile 0 lands at 200
    // - 160 = 40 and tile 4 at 200 + 160 = 360. At 60 wide the tiles leave gaps of 20, so a tap
    // can hit only one.
    dayChildren.push_back(Node(
        "Tile" + std::to_string(i),
        {RT({-160.f + 80.f * static_cast<float>(i), 0}, {60, 60}), {{"type", "Image"}},
         {{"type", "BonusItemScript"}, {"blockBg", Ref(t + ":Image")}, {"blockBgGlow", Ref(t + "/Glow:Image")},
          {"item", Ref(t + "/ItemBg/Item:RawImage")}, {"itemBg", Ref(t + "/ItemBg:Image")},
          {"mask", Ref(t + "/Mask:Image")}, {"nameOfDay", Ref(t + "/Name:Text")}, {"rightMark", Ref(t + "/Mark:Image")},
          {"giftFly", Ref(t + "/Fly:SortLayerHelperScript")}, {"giftDay", Ref(t + "/DayFx:SortLayerHelperScript")}}},
        {Node("Glow", {RT(), Quiet("Image")}),
         Node("ItemBg", {RT({0, 0}, {50, 50}), Quiet("Image")}, {Node("Item", {RT(), Quiet("RawImage")})}),
         Node("Mask", {RT(), Quiet("Image")}), Node("Name", {RT(), Quiet("Text")}), Node("Mark", {RT(), Quiet("Image")}),
         Node("Fly", {{{"type", "SortLayerHelperScript"}}}, {}, false),
         Node("DayFx", {{{"type", "SortLayerHelperScript"}}}, {}, false)}));
    // The position in this array is the day index that claims report and Prefs stores, so the
    // order of the loop matters.
    days.push_back(Ref(t + ":BonusItemScript"));
  }
  // Used for the day panel and the box panel alike. At (120, -100) from the centre it is tapped at
  // (320, 50), and only its background takes the tap.
  auto videoButton = [](const std::string& name) {
    return Node(name, {RT({120, -100}, {60, 40}), {{"type", "Image"}}},
                {Node("Icon", {RT(), Quiet("RawImage")}), Node("L0", {RT(), Quiet("Text")}),
                 Node("L1", {RT(), Quiet("Text")}), Node("L2", {RT(), Quiet("Text")})});
  };
  for (json n : {Node("GiftRoot", {RT({0, 100}), Quiet("Image")}), Node("GiftPanel", {RT()}),
                 Node("Title", {RT(), Quiet("Text")}), Node("Close", {RT({170, 120}, {40, 40}), {{"type", "Image"}}}),
                 Node("Thanks", {RT({0, -100}, {100, 30}), {{"type", "Text"}}}), videoButton("GetMore")})
    dayChildren.push_back(n);
  // The names on the left must match the script's fields. Day and box parts often share a name,
  // such as Close or GetMore, and are told apart only by the path in front.
  json panel = {
      {"type", "DailyBonusMainScript"},
      {"dayPanel", Ref(root + "/DayPanel:CanvasGroup")},
      {"days", days},
      {"giftRoot", Ref(day + "GiftRoot:RectTransform")},
      {"giftPanel", Ref(day + "GiftPanel")},
      {"panelTitle", Ref(day + "Title:Text")},
      {"closeBtn", Ref(day + "Close:Image")},
      {"thanksBtn", Ref(day + "Thanks:Text")},
      {"getMoreBtn", Ref(day + "GetMore:Image")},
      {"videoIcon", Ref(day + "GetMore/Icon:RawImage")},
      {"btnText", Ref(day + "GetMore/L0:Text")},
      {"btnText1", Ref(day + "GetMore/L1:Text")},
      {"btnText2", Ref(day + "GetMore/L2:Text")},
      {"boxPanel", Ref(root + "/BoxPanel")},
      {"boxAnim", Ref(box + "Box:SkeletonGraphic")},
      {"boxGiftRoot", Ref(box + "GiftRoot:RectTransform")},
      {"giftItem", Ref(box + "GiftRoot/Gift:RawImage")},
      {"boxCoinText", Ref(box + "GiftRoot/Coins:Text")},
      {"boxPanelTitle", Ref(box + "Title:Text")},
      {"boxCloseBtn", Ref(box + "Close:Image")},
      {"boxThanksBtn", Ref(box + "Thanks:Text")},
      {"boxGetMoreBtn", Ref(box + "GetMore:Image")},
      {"boxVideoIcon", Ref(box + "GetMore/Icon:RawImage")},
      {"boxBtnText", Ref(box + "GetMore/L0:Text")},
      {"boxBtnText1", Ref(box + "GetMore/L1:Text")},
      {"boxBtnText2", Ref(box + "GetMore/L2:Text")},
      {"charRoot", Ref(root + "/CharRoot:RectTransform")},
      {"fingerHint", Ref(root + "/Finger:FingerHintScript")},
      {"successParticle", Ref(root + "/Success:SortLayerHelperScript")},
      {"panelMask", Ref(root + "/Mask:RectTransform")},
  };
  // Both panels start inactive, so the script has to turn on the one the calendar calls for. Mask
  // comes last and covers the full 400 x 300 with a graphic that takes taps, so while it is active
  // it lies over everything else and swallows input.
  json doc = {{"objects",
               {Node(root, {RT({0, 0}, {400, 300}), {{"type", "Canvas"}}, {{"type", "GraphicRaycaster"}}, panel},
                     {Node("DayPanel", {RT({0, 0}, {400, 300}), {{"type", "CanvasGroup"}}}, dayChildren, false),
                      Node("BoxPanel", {RT({0, 0}, {400, 300})},
                           {Node("Box", {RT(), {{"type", "SkeletonGraphic"}}}),
                            Node("GiftRoot", {RT({0, 60}), Quiet("Image")},
                                 {Node("Gift", {RT(), Quiet("RawImage")}), Node("Coins", {RT(), Quiet("Text")})}),
                            Node("Title", {RT(), Quiet("Text")}),
                            Node("Close", {RT({170, 120}, {40, 40}), {{"type", "Image"}}}),
                            Node("Thanks", {RT({0, -100}, {100, 30}), {{"type", "Text"}}}), videoButton("GetMore")},
                           false),
                      Node("CharRoot", {RT()}),
                      Node("Finger", {RT(), Quiet("Image"),
                                      {{"type", "FingerHintScript"}, {"graphic", Ref(root + "/Finger:Image")}}}),
                      Node("Success", {{{"type", "SortLayerHelperScript"}}}, {}, false),
                      Node("Mask", {RT({0, 0}, {400, 300}), {{"type", "Image"}}}, {}, false)})}}};
  return doc.dump();
}

// Builds both prefabs and the sounds, then records whatever the panel tells its caller. Tests set
// the stored calendar and the video answers first, call Show, and from then on only tap and
// advance the clock.
class DailyBonusPanelTest : public panel_support::PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    RegisterShellTypes();
    savedLanguage = NativeFacts::channelLanguage;
    NativeFacts::channelLanguage = [] { return engine::SystemLanguage::English; };
    // Each entry is key, English, then Chinese. The two GET_FREE words fill the two-line label of
    // a ready video button, and CONNECTING fills the single label when no video is ready.
    WriteResource("words.txt", "CONNECTING=Connecting...|||连接中\nGET_FREE1=One more|||再来\nGET_FREE2=gift|||一个\n");
    WriteResource("DailyBonusPanel.prefab", Layout("DailyBonusPanel"));
    WriteResource("DailyBonusPanel_Portrait.prefab", Layout("DailyBonusPanel_Portrait"));
    // The cheer is drawn at random from Tamby_010 to Tamby_012, so all three have to exist or a
    // test would depend on the draw.
    for (const char* clip : {"bling1", "bling2", "Common_021", "English/Tamby_001", "English/Tamby_004",
                             "English/Tamby_005", "English/Tamby_010", "English/Tamby_011", "English/Tamby_012"})
      WriteResource(std::string("Sounds/") + clip + ".wav", engine::testing::SilentWav(0.05f));
    engine::GameObject::Create("_KPLibraryOrvane_")->AddComponent<ZNApplication>();
    for (int i = 0; i < 5; ++i) icons.push_back(std::make_shared<engine::Texture2D>(40, 20));
    // The box icons go by box index and pair up with the coins {5, 0} that Show passes: the first
    // box has coins, the second has none.
    boxIcons = {std::make_shared<engine::Texture2D>(30, 30), std::make_shared<engine::Texture2D>(60, 30)};
  }
  void TearDown() override {
    NativeFacts::channelLanguage = savedLanguage;
    PanelTest::TearDown();
  }
  // The stand-in's rewarded video: ready, and its play answered by a start, a
  // reward (or none) and a close on the next frame.
  static void Videos(bool ready, bool rewarded) {
    // The order of the replies is the order of events: start, reward if there is one, close. The
    // close repeats in its first field whether a reward was earned, so both must agree.
    json replies = json::array({"0#$#admob#$#54"});
    if (rewarded) replies.push_back("1#$#admob#$#53");
    replies.push_back(std::string(rewarded ? "1" : "0") + "#$#admob#$#55");
    // The replies hang on action 51, the play request, which is also the number LastPlayed and the
    // tests' Calls look for.
    Bridge::LoadTable({{"rewardedVideoReady", ready}, {"replies", {{"51", replies}}}});
  }
  // Returns null when today's bonus is taken, so the hooks are set only on a real panel. They are
  // assigned after the manager has returned but before any time passes, which is early enough to
  // catch the opening.
  DailyBonusMainScript* Show(bool landscape = true) {
    DailyBonusMainScript* panel = DailyBonusManager::Show(
        icons, boxIcons, {5, 0}, "Bonus", [this](engine::ui::RectTransform* r) { charRoot = r; },
        [this](int index, int from) { claims.push_back({index, from}); }, landscape, [this] { ++closed; }, nullptr);
    if (panel) {
      panel->OnPanelOpen = [this] { ++opened; };
      panel->DoGiftToLoot = [this](engine::ui::Graphic* g) { loot = g; };
      panel->OnStartPlayGetFreeRewardVideo = [this](int from) { videoFrom.push_back(from); };
      panel->OnVideoPlayedCallback = [this](int kind, int index, bool unlocked) {
        videos.push_back({kind, index, unlocked ? 1 : 0});
      };
    }
    return panel;
  }
  // Reads the mask's own flag, which here stands for "input is blocked".
  static bool MaskOn(DailyBonusMainScript* p) { return p->panelMask->gameObject()->activeSelf(); }
  // Also false when a parent is inactive, so a button inside a hidden panel does not count as
  // shown.
  static bool Shown(const engine::Component* c) { return c->gameObject()->activeInHierarchy(); }
  // Walks all recorded calls and keeps the parameter of the latest play request; empty if no video
  // was asked for.
  static std::string LastPlayed() {
    std::string key;
    for (const auto& c : Bridge::Calls())
      if (c.action == 51) key = c.param;
    return key;
  }
  static int Calls(int action) {
    int n = 0;
    for (const auto& c : Bridge::Calls()) n += c.action == action;
    return n;
  }

  std::function<engine::SystemLanguage()> savedLanguage;
  std::vector<std::shared_ptr<engine::Texture>> icons, boxIcons;
  // claims holds {index, from}, where from is 0 for a tapped day, 1 for a day won by video, 2 for
  // a tapped box and 3 for a box won by video. videos holds {kind, index, unlocked}.
  std::vector<std::vector<int>> claims, videos;
  std::vector<int> videoFrom;
  // Set by the panel's callbacks and not owned; loot is only compared, since its object may be
  // gone with the panel.
  engine::ui::RectTransform* charRoot = nullptr;
  engine::ui::Graphic* loot = nullptr;
  int opened = 0, closed = 0;
};

TEST_F(DailyBonusPanelTest, TakenTodayShowsNothing) {
  Prefs::SetInt("bonus_key", 1);
  Prefs::SetString("bonus_claim_date", C::GetDateString());
  // The capture has to exist before Show, which writes the message while it runs.
  engine::testing::LogCapture log;
  EXPECT_EQ(Show(), nullptr);
  EXPECT_TRUE(log.Contains("daily gift NOT ready for claim !"));
}

// The longest path: open, claim day 1 by tap, win day 2 with a video, then decline and close. The
// mask is checked along the way because it is what keeps taps out while something moves.
TEST_F(DailyBonusPanelTest, FirstRunClaimsDayOneThenAVideoGivesDayTwo) {
  Videos(true, true);
  DailyBonusMainScript* panel = Show();
  engine::Ref panelAlive(panel);  // outlives the object, unlike the pointer
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(charRoot, panel->charRoot.get());
  EXPECT_EQ(panel->LayerName(), "Bonus");
  // The first frame starts the panel: greeting voice, title and mask are there, but the video
  // button waits until a gift has been claimed.
  Step();
  EXPECT_TRUE(MaskOn(panel));
  EXPECT_EQ(Played("Tamby_001"), 1);
  EXPECT_EQ(panel->panelTitle->text(), "Daily Bonus");
  EXPECT_FALSE(Shown(panel->getMoreBtn.get()));
  EXPECT_EQ(panel->dayPanel->transform()->GetChild(0)->GetComponent<engine::ui::Canvas>()->sortingLayerName, "Bonus");
  Seconds(1.5f);
  EXPECT_EQ(opened, 1);
  EXPECT_FALSE(MaskOn(panel));
  EXPECT_EQ(panel->days[0]->mState, ItemState::PreGot);
  EXPECT_EQ(panel->days[1]->mState, ItemState::Normal);
  EXPECT_EQ(panel->days[0]->nameOfDay->text(), "Day 1");

  Tap(40, 150);  // today's tile
  EXPECT_EQ(claims, (std::vector<std::vector<int>>{{0, 0}}));
  EXPECT_EQ(Prefs::GetInt("bonus_key", -1), 0);
  EXPECT_EQ(Prefs::GetString("bonus_claim_date"), C::GetDateString());
  EXPECT_TRUE(MaskOn(panel));
  EXPECT_TRUE(panel->giftPanel->activeSelf());
  EXPECT_EQ(Played("bling1"), 1);
  // The same 1.1 s as in the single tile's test. Only when the gift has arrived does the panel
  // offer the next one.
  Seconds(1.1f);  // the gift has flown and the root lit up
  ASSERT_TRUE(Shown(panel->getMoreBtn.get()));
  EXPECT_EQ(panel->btnText->text(), "");
  EXPECT_EQ(panel->btnText1->text(), "One more");
  EXPECT_EQ(panel->btnText2->text(), "gift");
  EXPECT_TRUE(MaskOn(panel)) << "until the thanks text has faded in";
  Seconds(2.6f);
  EXPECT_FALSE(MaskOn(panel));
  EXPECT_FLOAT_EQ(panel->thanksBtn->color().a, 1.f);

  Tap(320, 50);  // one more for a video
  EXPECT_EQ(videoFrom, std::vector<int>{0});
  ASSERT_GE(Calls(51), 1);
  EXPECT_EQ(LastPlayed(), "DayGetGift");
  // The report carries index 0, the day claimed before the video; the new claim then follows with
  // index 1 and from 1.
  Seconds(0.1f);  // the video plays and closes rewarded
  EXPECT_EQ(videos, (std::vector<std::vector<int>>{{1, 0, 1}}));
  Seconds(0.3f);
  EXPECT_EQ(claims, (std::vector<std::vector<int>>{{0, 0}, {1, 1}}));
  EXPECT_EQ(Prefs::GetInt("bonus_key", -1), 1);
  // The video moved the calendar on by one day but the stored date is today's, so day 3 stays
  // Normal and cannot be tapped as well.
  Seconds(4.f);
  EXPECT_EQ(panel->days[1]->mState, ItemState::Got);
  EXPECT_EQ(panel->days[2]->mState, ItemState::Normal) << "tomorrow's";
  EXPECT_FALSE(MaskOn(panel));

  // Taken now because the panel is destroyed by the time of the check. The pointer is compared and
  // not followed.
  engine::ui::Graphic* lastGift = panel->days[1]->item.get();
  Tap(200, 50);  // no, thanks
  Seconds(0.3f);
  EXPECT_EQ(Played("bling2"), 1);
  EXPECT_EQ(closed, 0);
  Seconds(2.8f);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(loot, lastGift) << "the last gift goes to the loot";
  EXPECT_FALSE(panelAlive);
}

// With key 3 and an old date, the fifth tile is today's. There is no later day to offer, so the
// panel shows no video button and closes without a tap.
TEST_F(DailyBonusPanelTest, TheFifthDayClosesByItselfAndAVideoNotReadyOnlyHidesTheFinger) {
  Prefs::SetInt("bonus_key", 3);
  Prefs::SetString("bonus_claim_date", "2001-1-1");
  Videos(false, false);
  DailyBonusMainScript* panel = Show(false);
  ASSERT_NE(panel, nullptr);
  // Compares only the start of the name, so a suffix added when the prefab is instantiated does
  // not matter.
  EXPECT_EQ(panel->gameObject()->name().rfind("DailyBonusPanel_Portrait", 0), 0u);
  Seconds(1.6f);
  EXPECT_EQ(panel->days[4]->mState, ItemState::PreGot);
  EXPECT_EQ(panel->days[4]->nameOfDay->color(), C::PinkText);
  // Tile 4 is centred at 40 + 4 * 80 = 360.
  Tap(360, 150);
  EXPECT_EQ(claims, (std::vector<std::vector<int>>{{4, 0}}));
  Seconds(1.1f);
  EXPECT_FALSE(Shown(panel->getMoreBtn.get())) << "no day after the fifth";
  Seconds(3.f);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(Calls(51), 0);
}

// Key 4 means all five days are claimed, and from then on the panel shows the box. The first box
// opens on a tap, the next one after a rewarded video, each with its own icon and coins.
TEST_F(DailyBonusPanelTest, TheBoxGivesAGiftAndAVideoAnother) {
  Prefs::SetInt("bonus_key", 4);
  Prefs::SetString("bonus_claim_date", "2001-1-1");
  Videos(true, true);
  DailyBonusMainScript* panel = Show();
  ASSERT_NE(panel, nullptr);
  Step();
  EXPECT_TRUE(panel->boxPanel->activeSelf());
  EXPECT_FALSE(panel->dayPanel->gameObject()->activeSelf());
  Seconds(0.4f);
  EXPECT_FLOAT_EQ(panel->boxAnim->transform()->localScale().x, 0.8f);
  ASSERT_NE(panel->boxAnim->Current(1), nullptr);
  EXPECT_EQ(panel->boxAnim->Current(1)->animation, "aniIdle");
  EXPECT_TRUE(panel->boxAnim->Current(1)->loop);
  Seconds(2.f);
  EXPECT_EQ(opened, 1);

  Tap(200, 150);  // the box
  EXPECT_EQ(claims, (std::vector<std::vector<int>>{{0, 2}}));
  EXPECT_EQ(Prefs::GetInt("bonus_key", -1), 4) << "a box writes only the date";
  EXPECT_EQ(Prefs::GetString("bonus_claim_date"), C::GetDateString());
  EXPECT_EQ(panel->boxAnim->Current(1)->animation, "aniOpen") << "the first box opens at once";
  EXPECT_EQ(panel->giftItem->texture(), boxIcons[0]);
  EXPECT_EQ(panel->boxCoinText->text(), "+ 5");
  // A second tap must not pay out again while the first box is still opening.
  Tap(200, 150);
  EXPECT_EQ(claims.size(), 1u) << "the box gives its tap once";
  Seconds(3.f);
  // The used box has been moved far below the 300 high screen, leaving only the gift and the
  // buttons.
  EXPECT_EQ(panel->boxAnim->rectTransform()->anchoredPosition().y, -2000.f);
  EXPECT_FLOAT_EQ(panel->boxCloseBtn->color().a, 1.f);
  EXPECT_FALSE(MaskOn(panel));

  Tap(320, 50);  // a video for one more box
  EXPECT_EQ(videoFrom, std::vector<int>{1});
  EXPECT_EQ(LastPlayed(), "BoxGetGift");
  Seconds(0.1f);
  EXPECT_EQ(videos, (std::vector<std::vector<int>>{{3, 0, 1}})) << "reported with the box index before the new one";
  // The box index goes from 0 to 1 and from changes to 3. The claim is made before the new box
  // opens, as the idle animation checked next shows.
  EXPECT_EQ(claims, (std::vector<std::vector<int>>{{0, 2}, {1, 3}}));
  EXPECT_EQ(panel->boxAnim->Current(1)->animation, "aniIdle") << "idles 0.6 s first";
  EXPECT_FALSE(panel->boxAnim->Current(1)->loop);
  EXPECT_EQ(panel->giftItem->texture(), boxIcons[1]);
  EXPECT_FALSE(panel->boxCoinText->gameObject()->activeSelf()) << "no coins: no coin text";
  // Together with the 0.1 s above this passes the 0.6 s idle, so the opening has begun.
  Seconds(0.6f);
  EXPECT_EQ(panel->boxAnim->Current(1)->animation, "aniOpen");
}

// The panel hears the end of videos it did not ask for. It passes them on with its own kind and
// index but must not claim, or a video for something else would give away a box.
TEST_F(DailyBonusPanelTest, AnotherPanelsVideoIsReportedAndOnlyLiftsTheMask) {
  Prefs::SetInt("bonus_key", 4);
  Prefs::SetString("bonus_claim_date", "2001-1-1");
  Videos(true, true);
  DailyBonusMainScript* panel = Show();
  ASSERT_NE(panel, nullptr);
  Seconds(2.8f);
  ASSERT_EQ(opened, 1);
  // Called from outside the panel with a key that is neither DayGetGift nor BoxGetGift.
  ZNUtils::PlayGetFreeRewardVideo("coins", true);
  Seconds(0.1f);
  EXPECT_EQ(videos, (std::vector<std::vector<int>>{{3, 0, 1}}));
  EXPECT_TRUE(claims.empty());
  EXPECT_FALSE(MaskOn(panel));
}

// Drives the same panel from Lua: functions become its callbacks, and fields, lists and constants
// are read back through the bindings.
TEST_F(DailyBonusPanelTest, ScriptsShowThePanelAndHearTheClaims) {
  Videos(false, false);
  RegisterPanelBindings();
  engine::lua::State lua;
  // claims, Panel and the results are globals so that later chunks and lua.Get can reach them; DB
  // is local, which is why the next chunk spells out the full path. Lua counts from 1, so
  // coinNums[1] is the first entry, 3.
  ASSERT_TRUE(lua.DoString(R"(
    local DB = host.TAMSEL.MODULE.DailyBonus
    claims = {}
    fresh = DB.C.GetItemState(0) == DB.ItemState.PreGot and DB.C.GotDayInx == -1
    Panel = DB.DailyBonusManager.Show({}, {}, {3}, "Bonus", function(root) rootName = root.gameObject.name end,
        function(index, from) claims[#claims + 1] = index .. ":" .. from end, true, function() closed = true end)
    Panel.OnPanelOpen = function() opened = true end
    tiles = #Panel.days
    layer = Panel.LayerName
    coins = Panel.coinNums[1]
    dayKey = DB.DailyBonusMainScript.mDayGetFreeKey
  )", "menu").ok());
  // Each fallback differs from the expected value, so a global that was never set fails the check
  // instead of passing by chance.
  EXPECT_TRUE(lua.Get<bool>("fresh").value_or(false));
  EXPECT_EQ(lua.Get<std::string>("rootName").value_or(""), "CharRoot");
  EXPECT_EQ(lua.Get<int>("tiles").value_or(0), 5);
  EXPECT_EQ(lua.Get<std::string>("layer").value_or(""), "Bonus");
  EXPECT_EQ(lua.Get<int>("coins").value_or(0), 3);
  EXPECT_EQ(lua.Get<std::string>("dayKey").value_or(""), "DayGetGift");
  Seconds(1.6f);
  EXPECT_TRUE(lua.Get<bool>("opened").value_or(false));
  Tap(40, 150);
  ASSERT_TRUE(lua.DoString(R"(
    claimed = table.concat(claims, ",")
    got = host.TAMSEL.MODULE.DailyBonus.C.GotDayInx
    label = Panel.btnText.text
  )", "after").ok());
  EXPECT_EQ(lua.Get<std::string>("claimed").value_or(""), "0:0");
  EXPECT_EQ(lua.Get<int>("got").value_or(-1), 0);
  // The button gets its label only after the gift has arrived, so the label is read again in a
  // fresh chunk.
  Seconds(1.1f);
  ASSERT_TRUE(lua.DoString("label = Panel.btnText.text", "label").ok());
  EXPECT_EQ(lua.Get<std::string>("label").value_or(""), "Connecting...") << "no video ready";
}

}  // namespace
