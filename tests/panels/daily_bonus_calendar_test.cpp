// The daily bonus calendar in the preferences store, its texts, voices and
// fonts; a day tile driven by taps (reveal, claim, the flight of its gift,
// the shake of a later day); and the blinking finger.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "core/NativeFacts.h"
#include "engine/assets/Document.h"
#include "engine/assets/Resources.h"
#include "engine/core/Prefs.h"
#include "engine/render/Texture2D.h"
#include "engine/text/Font.h"
#include "engine/tween/Tween.h"
#include "panel_support.h"
#include "panels/dailybonus/BonusItemScript.h"
#include "panels/dailybonus/DailyBonusCalendar.h"

namespace {

using namespace TAMSEL::MODULE::DailyBonus;
using engine::Prefs;

// Base of both fixtures here. The channel language is a global hook, so SetUp swaps in a lambda
// that reads the member language on each call, and a test changes language with a plain
// assignment. The calendar itself lives in Prefs, which the tests write through Calendar or
// directly.
class DailyBonusTest : public panel_support::PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    // The old hook has to be saved before it is overwritten, because TearDown has no other copy to
    // put back.
    savedLanguage = NativeFacts::channelLanguage;
    NativeFacts::channelLanguage = [this] { return language; };
    WriteResource("words.txt", "OK=OK|||好\n");  // the language comes with the text table
  }
  void TearDown() override {
    // The installed lambda holds this fixture's this pointer. Left in place, it would be called by
    // later tests after the fixture is gone.
    NativeFacts::channelLanguage = savedLanguage;
    PanelTest::TearDown();
  }
  // bonusKey is the zero-based index of the last claimed day: 1 means that days 1 and 2 are taken.
  // Without a claim today a fixed past date is written, so the date comparison fails on whatever
  // day the test runs.
  static void Calendar(int bonusKey, bool claimedToday) {
    Prefs::SetInt(C::BONUS_KEY, bonusKey);
    Prefs::SetString(C::BONUS_CLAIM_DATE, claimedToday ? C::GetDateString() : "2001-1-1");
  }
  // The two module fonts as built-in resources (regular and bold Noto CJK).
  bool LinkFonts() {
    const std::filesystem::path system = "/usr/share/fonts/opentype/noto";
    // Only the bold file is looked for. A false return lets the caller skip its font checks
    // instead of failing on a machine without the fonts.
    if (!std::filesystem::exists(system / "NotoSansCJK-Bold.ttc")) return false;
    std::filesystem::create_directories(resources / "Font");
    // The regular face stands behind simhei and the bold one behind Berlin X-Bold, so isBold()
    // alone tells which of the two names GetFont loaded. create_symlink throws if the link exists,
    // so call this once per resource folder.
    std::filesystem::create_symlink(system / "NotoSansCJK-Regular.ttc", resources / "Font/simhei.ttc");
    std::filesystem::create_symlink(system / "NotoSansCJK-Bold.ttc", resources / "Font/Berlin X-Bold.ttc");
    return true;
  }
  engine::SystemLanguage language = engine::SystemLanguage::English;
  std::function<engine::SystemLanguage()> savedLanguage;
};

// Each row is a stored calendar with the five tile states it must give. With key 1, tiles 0 and 1
// are Got; tile 2 is PreGot if the stored date is old and Normal if it is today's, yet its name is
// yellow either way. Yellow therefore follows the next day in line, not whether it can be claimed
// now.
TEST_F(DailyBonusTest, TheCalendarOffersOneTilePerDay) {
  struct Row {
    const char* what;
    int bonusKey;  // -2: never written
    bool claimedToday;
    std::vector<ItemState> states;
    int yellow;  // the tile whose name is yellow, -1 for none
  } rows[] = {
      {"fresh install", -2, false, {ItemState::PreGot, ItemState::Normal, ItemState::Normal, ItemState::Normal, ItemState::Normal}, 0},
      {"day 2 claimed today", 1, true, {ItemState::Got, ItemState::Got, ItemState::Normal, ItemState::Normal, ItemState::Normal}, 2},
      {"day 2 claimed on an earlier day", 1, false, {ItemState::Got, ItemState::Got, ItemState::PreGot, ItemState::Normal, ItemState::Normal}, 2},
      {"the fifth day is today's, never yellow", 3, false, {ItemState::Got, ItemState::Got, ItemState::Got, ItemState::Got, ItemState::PreGot}, -1},
      {"all five claimed", 4, false, {ItemState::Got, ItemState::Got, ItemState::Got, ItemState::Got, ItemState::Got}, -1},
  };
  for (const Row& row : rows) {
    // Both keys of the previous row must go, otherwise the row that writes nothing would inherit
    // its day or date.
    Prefs::DeleteAll();
    if (row.bonusKey != -2) Calendar(row.bonusKey, row.claimedToday);
    EXPECT_EQ(C::IsShouldClaimed(), !row.claimedToday) << row.what;
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(C::GetItemState(i), row.states[static_cast<std::size_t>(i)]) << row.what << ", tile " << i;
      EXPECT_EQ(C::GetNameOfDayColor(i), i == row.yellow ? C::YellowText : C::PinkText) << row.what << ", tile " << i;
    }
  }
}

// Claims on an empty store, where the day index reads -1 and the date is empty. The stored values
// are then read back under literal key names, so renaming a key, which would lose players' saved
// progress, fails here.
TEST_F(DailyBonusTest, AClaimStoresTheDayAndTodaysDate) {
  EXPECT_EQ(C::GotDayInx(), -1);
  EXPECT_EQ(C::GetClaimedDateString(), "");
  C::SetItemGot();
  // The fallback -9 is no valid day index, so a key that was never written cannot pass for day 0.
  EXPECT_EQ(Prefs::GetInt("bonus_key", -9), 0);
  const std::string today = Prefs::GetString("bonus_claim_date");
  EXPECT_EQ(today, C::GetDateString());
  // Month and day carry no leading zero: 2001-1-1 matches and 2001-01-01 does not. A padded format
  // would no longer equal dates that are already stored.
  EXPECT_TRUE(std::regex_match(today, std::regex("[0-9]{4}-[1-9][0-9]?-[1-9][0-9]?"))) << today;
  EXPECT_FALSE(C::IsShouldClaimed());
  EXPECT_EQ(C::GetItemState(1), ItemState::Normal) << "tomorrow's";
  // The claim above already stored today's date, so an old one is put back first; otherwise
  // SaveClaimedDate could do nothing and still pass.
  Prefs::SetString("bonus_claim_date", "2001-1-1");
  C::SaveClaimedDate();  // the box writes only the date
  EXPECT_EQ(C::GotDayInx(), 0);
  EXPECT_EQ(C::GetClaimedDateString(), today);
}

TEST_F(DailyBonusTest, EnglishTextsVoicesAndFont) {
  EXPECT_EQ(C::PanelTitle(), "Daily Bonus");
  EXPECT_EQ(C::BtnThanksText(), "No, thanks.");
  EXPECT_EQ(C::GetText("LOG_IN_EVERYDAY"), "Please log in every day to get bonus! ");
  EXPECT_EQ(C::GetNameOfDay(2), "Day 3");
  std::map<std::string, int> drawn;
  // The cheer is drawn at random from three clips. 3000 draws give about 1000 each with a standard
  // deviation near 26, so the bounds of 850 and 1150 lie more than five deviations away and an
  // even draw practically never fails.
  for (int i = 0; i < 3000; ++i) ++drawn[C::GetSoundName("AUDIO_CHEERS_BOX")];
  // The size is checked before the loop because drawn[clip] inserts a zero entry for a missing
  // clip, which would hide a wrong set of names.
  ASSERT_EQ(drawn.size(), 3u);
  for (const char* clip : {"English/Tamby_010", "English/Tamby_011", "English/Tamby_012"}) {
    EXPECT_GT(drawn[clip], 850) << clip;
    EXPECT_LT(drawn[clip], 1150) << clip;
  }
  EXPECT_EQ(C::GetSoundName("AUDIO_COME_TOMORROW"), "English/Tamby_001");
  // The skip comes after the text and voice checks, so these still run where the fonts are not
  // installed.
  if (!LinkFonts()) GTEST_SKIP() << "fonts-noto-cjk is not installed";
  auto font = C::GetFont();
  ASSERT_TRUE(font);
  EXPECT_TRUE(font->isBold()) << "Berlin X-Bold";
  EXPECT_EQ(C::GetFont(), font) << "kept";
}

TEST_F(DailyBonusTest, ChineseTextsVoicesAndFont) {
  // The hook reads this member when it is called, so assigning it after SetUp is enough to switch
  // texts, voice folder and font.
  language = engine::SystemLanguage::Chinese;
  EXPECT_EQ(C::PanelTitle(), "每日登录奖励");
  EXPECT_EQ(C::BtnThanksText(), "不，谢谢");
  EXPECT_EQ(C::GetNameOfDay(0), "第一天");
  EXPECT_EQ(C::GetSoundName("AUDIO_COME_TOMORROW"), "Chinese/Tamby_001");
  if (!LinkFonts()) GTEST_SKIP() << "fonts-noto-cjk is not installed";
  auto font = C::GetFont();
  ASSERT_TRUE(font);
  EXPECT_FALSE(font->isBold()) << "simhei";
}

// A tile of 100 x 100 pixels at the centre of the screen over a gift root at
// the top left; the frame is 80 x 80.
const char* kTile = R"({"objects": [{"name": "Board", "components": [{"type": "RectTransform", "sizeDelta": [400, 300]}],
  "children": [
  {"name": "GiftRoot", "components": [{"type": "RectTransform", "anchoredPosition": [-150, 100]}, {"type": "Image"}]},
  {"name": "Tile", "components": [{"type": "RectTransform", "sizeDelta": [100, 100]}, {"type": "Image"},
     {"type": "BonusItemScript", "blockBg": {"$ref": "Board/Tile:Image"}, "blockBgGlow": {"$ref": "Board/Tile/Glow:Image"},
      "item": {"$ref": "Board/Tile/Item:RawImage"}, "itemBg": {"$ref": "Board/Tile/ItemBg:Image"},
      "lightBg": {"$ref": "Board/Tile/Light:RawImage"}, "mask": {"$ref": "Board/Tile/Mask:Image"},
      "nameOfDay": {"$ref": "Board/Tile/Name:Text"}, "rightMark": {"$ref": "Board/Tile/Mark:Image"},
      "giftFly": {"$ref": "Board/Tile/GiftFly:SortLayerHelperScript"},
      "giftDay": {"$ref": "Board/Tile/GiftDay:SortLayerHelperScript"}}],
   "children": [
     {"name": "Glow", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
     {"name": "Light", "components": [{"type": "RectTransform"}, {"type": "RawImage"}]},
     {"name": "ItemBg", "components": [{"type": "RectTransform", "sizeDelta": [80, 80]}, {"type": "Image"}]},
     {"name": "Item", "components": [{"type": "RectTransform", "sizeDelta": [10, 10]}, {"type": "RawImage"}]},
     {"name": "Mask", "components": [{"type": "RectTransform"}, {"type": "Image", "raycastTarget": false}]},
     {"name": "Name", "components": [{"type": "RectTransform"}, {"type": "Text", "raycastTarget": false}]},
     {"name": "Mark", "components": [{"type": "RectTransform"}, {"type": "Image", "raycastTarget": false}]},
     {"name": "GiftFly", "active": false, "components": [{"type": "SortLayerHelperScript"}]},
     {"name": "GiftDay", "active": false, "components": [{"type": "SortLayerHelperScript"}]}]}]}]})";

// Puts one real tile on the canvas from the kTile layout and counts its callbacks. ShowAs starts
// the reveal; after that a test only taps, sets states and lets time pass.
class BonusTileTest : public DailyBonusTest {
 protected:
  void SetUp() override {
    DailyBonusTest::SetUp();
    // "Bonus" is the layer name ShowAs passes to the tile, and the day effect is later expected to
    // report it.
    engine::ui::Canvas::SetSortingLayers({"Default", "Bonus"});
    WriteResource("Board.prefab", kTile);
    auto prefab = engine::Resources::Load<engine::ObjectTemplate>("Board");
    ASSERT_TRUE(prefab);
    board = engine::Instantiate(*prefab, canvasGo->transform());
    tile = board->GetComponentInChildren<BonusItemScript>();
    giftRoot = engine::ui::RectOf(board->transform()->Find("GiftRoot")->gameObject());
    // The three sprites have the same size and differ only as objects, since the tests compare
    // pointers to tell the normal look from the highlighted one.
    normalBlock = engine::Sprite::Create(std::make_shared<engine::Texture2D>(4, 4), {0, 0, 4, 4}, {0.5f, 0.5f});
    // Set before any Show, so a tile that is not highlighted can be checked to have kept its own
    // sprite.
    tile->blockBg->set_sprite(normalBlock);
    highBlock = engine::Sprite::Create(std::make_shared<engine::Texture2D>(4, 4), {0, 0, 4, 4}, {0.5f, 0.5f});
    highItem = engine::Sprite::Create(std::make_shared<engine::Texture2D>(4, 4), {0, 0, 4, 4}, {0.5f, 0.5f});
    // The shape matters for the fitting checks: 200 x 100 in an 80 x 80 frame scales by 0.4 to 80
    // x 40, and the factor 0.95 makes it 76 x 38.
    icon = std::make_shared<engine::Texture2D>(200, 100);  // 2:1
  }
  void ShowAs(ItemState state) {
    // The three callbacks count the claiming tap, the arrival of the gift and the end of the
    // reveal. The second one returns the member coroutine Arrived instead of being a coroutine
    // itself, so the coroutine's frame keeps the fixture pointer and does not depend on the lambda
    // object staying alive.
    tile->StartRoutine(tile->Show("Bonus", nullptr, "Day 1", icon, state, highBlock, highItem, C::YellowText, giftRoot,
                                  [this] { ++claims; }, [this]() -> engine::Routine { return Arrived(); },
                                  [this] { ++shown; }));
  }
  engine::Routine Arrived() {
    ++arrived;
    co_return;
  }
  // Looks at the object's own flag only, so an inactive parent does not change the answer.
  bool Shown(const engine::Component* c) const { return c->gameObject()->activeSelf(); }

  // These three point into the instantiated scene and own nothing.
  engine::GameObject* board = nullptr;
  BonusItemScript* tile = nullptr;
  engine::ui::RectTransform* giftRoot = nullptr;
  std::shared_ptr<engine::Sprite> normalBlock, highBlock, highItem;
  std::shared_ptr<engine::Texture2D> icon;
  int claims = 0, shown = 0, arrived = 0;
};

// Follows today's tile through its whole life: the reveal with highlight and turning light, the
// tap that claims, the flight under the gift root, the root lighting up and finally its pulse.
TEST_F(BonusTileTest, TodaysTileRevealsHighlightedAndItsTapFliesTheGiftToTheRoot) {
  EXPECT_EQ(tile->transform()->localScale(), engine::Vector3::zero) << "hidden until shown";
  EXPECT_FALSE(Shown(tile->mask.get()));
  EXPECT_FALSE(Shown(tile->blockBgGlow.get()));
  // No time passes between this call and the checks up to the day effect, so Show has to set text,
  // icon size, sprites and effect before its first wait.
  ShowAs(ItemState::PreGot);
  EXPECT_EQ(tile->nameOfDay->text(), "Day 1");
  EXPECT_EQ(tile->nameOfDay->color(), C::YellowText);
  EXPECT_EQ(tile->item->rectTransform()->sizeDelta(), engine::Vector2(76, 38)) << "fitted into the frame at 0.95";
  EXPECT_TRUE(Shown(tile->blockBgGlow.get()));
  EXPECT_EQ(tile->blockBg->sprite(), highBlock);
  EXPECT_EQ(tile->itemBg->sprite(), highItem);
  ASSERT_TRUE(Shown(tile->giftDay.get()));
  EXPECT_EQ(tile->giftDay->LayerName(), "Bonus");
  EXPECT_EQ(tile->giftDay->LayerValue(), 50);
  Seconds(0.3f);
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(Shown(tile->lightBg.get()));
  EXPECT_TRUE(engine::DOTween::IsTweening(tile->lightBg->transform(), true)) << "the light turns";
  Seconds(0.2f);

  // The middle of the 100 x 100 tile. The claim is reported with the tap itself and not when the
  // gift lands, so the day counts even while the flight is still running.
  Tap(200, 150);
  EXPECT_EQ(claims, 1);
  EXPECT_FALSE(Shown(tile->lightBg.get()));
  EXPECT_FALSE(Shown(tile->giftDay.get()));
  EXPECT_EQ(tile->item->transform()->parent(), giftRoot) << "the gift flies under the root";
  // The item needs a canvas of its own with overridden sorting: once it is a child of the root,
  // its drawing order would otherwise come from the root's place in the hierarchy.
  ASSERT_NE(tile->item->gameObject()->GetComponent<engine::ui::Canvas>(), nullptr);
  EXPECT_TRUE(tile->item->gameObject()->GetComponent<engine::ui::Canvas>()->overrideSorting);
  EXPECT_EQ(tile->item->gameObject()->GetComponent<engine::ui::Canvas>()->sortingOrder(), 5);
  EXPECT_TRUE(Shown(tile->giftFly.get()));
  // The root's own picture is fully transparent during the flight and is lit only after the gift
  // has landed.
  EXPECT_EQ(giftRoot->GetComponent<engine::ui::Graphic>()->color(), engine::Color::clear);
  // The flight is over by now, with the icon still at 2:1. The arrival routine runs only after the
  // root has lit up, between 0.75 s and 1.1 s after the tap.
  Seconds(0.75f);
  EXPECT_EQ(tile->item->rectTransform()->anchoredPosition(), engine::Vector2(0, 35));
  EXPECT_EQ(tile->item->rectTransform()->sizeDelta(), engine::Vector2(450, 225)) << "fitted into the gift bound";
  EXPECT_FALSE(Shown(tile->giftFly.get()));
  EXPECT_EQ(arrived, 0) << "the root still lights up";
  Seconds(0.35f);
  EXPECT_EQ(arrived, 1);
  EXPECT_TRUE(engine::DOTween::IsTweening(giftRoot->GetComponent<engine::ui::Graphic>(), true)) << "the root pulses";
}

// Covers the two kinds of tile that give nothing. A later day answers a tap with a shake, during
// which it refuses further taps; a claimed day shows its mask and mark.
TEST_F(BonusTileTest, ALaterDayShakesAndAClaimedOneShowsItsMark) {
  ShowAs(ItemState::Normal);
  Seconds(0.5f);
  EXPECT_FALSE(Shown(tile->giftDay.get()));
  EXPECT_EQ(tile->blockBg->sprite(), normalBlock);
  Tap(200, 150);
  EXPECT_EQ(claims, 0);
  EXPECT_FALSE(tile->takesTaps()) << "shaking";
  Seconds(0.35f);
  EXPECT_TRUE(tile->takesTaps());
  EXPECT_EQ(tile->item->transform()->parent(), tile->transform()) << "nothing flew";

  // Changes the state without a new Show, so SetState has to bring in the mask and grow the mark
  // to full size by itself.
  tile->SetState(ItemState::Got);
  Seconds(0.3f);
  EXPECT_TRUE(Shown(tile->mask.get()));
  EXPECT_EQ(tile->rightMark->transform()->localScale(), engine::Vector3::one);
  Tap(200, 150);
  EXPECT_EQ(claims, 0) << "a claimed tile gives nothing";
  // A value outside the enumeration is refused with an exception instead of leaving the tile in a
  // half-set look.
  EXPECT_THROW(tile->SetState(static_cast<ItemState>(7)), std::invalid_argument);
}

// A claimed tile reports its reveal later than today's tile, which is done within 0.3 s, because
// its mark has to appear first. The second half puts a blinking finger on the same tile.
TEST_F(BonusTileTest, AClaimedTileRevealsWithItsMarkAndTheFingerBlinks) {
  ShowAs(ItemState::Got);
  Seconds(0.2f);
  EXPECT_EQ(shown, 0) << "waits for the mark";
  Seconds(0.35f);
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(Shown(tile->mask.get()));
  EXPECT_EQ(tile->blockBg->sprite(), normalBlock);

  auto* fingerGo = engine::GameObject::Create("Finger", canvasGo);
  auto* graphic = fingerGo->AddComponent<engine::ui::Image>();
  auto* finger = fingerGo->AddComponent<FingerHintScript>();
  // No layout wires this finger, so its graphic has to be set by hand before a target is given.
  finger->graphic = graphic;
  // The finger keeps lambdas that refer to both locals, so they must live as long as it is being
  // stepped.
  std::vector<bool> hints;
  bool allowed = true;
  finger->SetFingerClickTarget(tile->transform(), {1, 2, 0}, [&](bool v) { hints.push_back(v); },
                               [&] { return allowed; });
  EXPECT_EQ(fingerGo->transform()->position(), tile->transform()->position() + engine::Vector3(1, 2, 0));
  Step();  // started: shown
  EXPECT_TRUE(graphic->enabled());
  Seconds(1.7f);
  EXPECT_FALSE(graphic->enabled()) << "hidden after 1.666 s";
  allowed = false;
  Seconds(3.f);
  EXPECT_FALSE(graphic->enabled()) << "the predicate says no";
  // A turn that the predicate refuses is not reported: the callback has heard one show and one
  // hide, and no second pair.
  EXPECT_EQ(hints, (std::vector<bool>{true, false}));
  allowed = true;
  Seconds(4.7f);
  EXPECT_TRUE(graphic->enabled());
  finger->HideFinger();
  EXPECT_FALSE(graphic->enabled()) << "at once";
  // The same wait that brought the finger back above now passes after HideFinger, and the last
  // thing the callback heard is still that it is hidden.
  Seconds(4.7f);
  EXPECT_EQ(hints.back(), false);
}

}  // namespace
