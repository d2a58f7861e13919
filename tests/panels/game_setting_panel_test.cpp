// The parents' settings panel through the event system on the manual clock:
// the layout chosen by the entries asked for, the entries bound by name with
// their labels and icons, each tap's native call and report, the music
// switch, the award page that closes the panel, and the close button.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/NativeFacts.h"
#include "engine/audio/AudioListener.h"
#include "engine/lua/Lua.h"
#include "engine/native/Bridge.h"
#include "engine/render/ImageCodec.h"
#include "engine/ui/Text.h"
#include "panel_support.h"
#include "panels/GameSettingPanel.h"
#include "panels/lua/PanelPagesBindings.h"
#include "shell/ZNSound2D.h"

namespace {

using TAMSEL::MODULE::GameSettingManager;
using TAMSEL::MODULE::GameSettingPanelScript;
using engine::native::Bridge;

// Entry i of the container sits at screen pixel (30 + 40 i, 60); each has an
// icon (child 0), a label (child 1) and a second icon (child 2). The close
// button sits at (350, 250); the mask (child 2 of the root) covers the screen.
std::string Layout(const std::string& name, const std::vector<std::string>& entries) {
  // The entries are joined by hand, with a comma before each one but the first, because they
  // follow closeBtn in the same JSON array.
  std::string items;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) items += ",";
    // The x offset counts from the centre of the 400-pixel screen: entry 4 gets -170 + 160 = -10,
    // which is screen pixel 190. The order of the three children matters, as the panel and these
    // tests pick them by index.
    items += R"({"name": ")" + entries[i] + R"(", "components": [{"type": "RectTransform", "anchoredPosition": [)" +
             std::to_string(-170 + 40 * static_cast<int>(i)) + R"(, -90], "sizeDelta": [30, 30]}, {"type": "Image"}],
      "children": [{"name": "Icon", "components": [{"type": "RectTransform", "sizeDelta": [1, 1]}, {"type": "Image"}]},
                   {"name": "Label", "components": [{"type": "RectTransform", "sizeDelta": [1, 1]},
                                                    {"type": "Text", "text": "unset"}]},
                   {"name": "State", "components": [{"type": "RectTransform", "sizeDelta": [1, 1]}, {"type": "Image"}]}]})";
  }
  // The root's children are also found by position: Body, the container, is child 1 and Mask is
  // child 2. The mask starts inactive, so it takes no taps until the panel closes.
  return R"({"objects": [{"name": ")" + name + R"(",
    "components": [{"type": "RectTransform", "sizeDelta": [400, 300]}, {"type": "GameSettingPanelScript"}],
    "children": [
      {"name": "Backdrop", "components": [{"type": "RectTransform"}]},
      {"name": "Body", "components": [{"type": "RectTransform", "sizeDelta": [400, 300]}], "children": [
        {"name": "closeBtn", "components": [{"type": "RectTransform", "anchoredPosition": [150, 100],
                                             "sizeDelta": [40, 40]}, {"type": "Image"}]},)" +
         items + R"(]},
      {"name": "Mask", "active": false, "components": [{"type": "RectTransform", "sizeDelta": [400, 300]},
                                                       {"type": "Image"}]}]}]})";
}

// The position in this list is the entry number that TapEntry and the tables below use, so
// reordering it changes what they tap. The last name is one the panel does not know.
const std::vector<std::string> kAll = {"home",      "music",   "follow", "contactus", "rateus",
                                       "forparents", "userterms", "privacy", "show",    "extra"};

// Four equal pixels make a 2 x 2 image, enough for a sprite to load. The string is built from the
// byte range because PNG data contains zero bytes.
std::string Png(engine::Color32 colour) {
  std::vector<engine::Color32> pixels(4, colour);
  auto bytes = engine::image::EncodePng(pixels.data(), 2, 2, true);
  return std::string(bytes.begin(), bytes.end());
}

class GameSettingPanelTest : public panel_support::PanelTest {
 protected:
  // The language hook is saved before it is replaced. The replacement reads the fixture's field on
  // each call, so a test can switch language between two panels.
  void SetUp() override {
    PanelTest::SetUp();
    savedLanguage = NativeFacts::channelLanguage;
    NativeFacts::channelLanguage = [this] { return language; };
    WriteResource("words.txt",
                  "HOME_NAME=Home|||主页\nMUSIC_NAME=Music|||音乐\nFOLLOW_US=Follow us|||关注我们\n"
                  "CONTACT_US=Contact us|||联系我们\nRATE_US=Rate us|||评价我们\nFOR_PARENTS=For parents|||家长须知\n"
                  "TERMS_USE=Terms of use|||使用条款\nPRIVACY_POLICE=Privacy policy|||隐私政策\n"
                  "SHOW_NAME=Awards|||奖项\n");
    for (const char* sprite : {"music_on", "music_off", "tik_tok", "corvida"})
      WriteResource(std::string("imgs/") + sprite + ".png", Png({200, 100, 50, 255}));
    // The digits and the letter must match what LayoutName builds for OpenAll's arguments on a
    // landscape screen, or the panel's prefab is not found.
    WriteResource("GameSetting_1111l.prefab", Layout("GameSetting_1111l", kAll));
    engine::AudioListener::set_volume(1.f);
    GameSettingManager::awardPageHost = "https://awards.example/";
  }
  // All of these are static and outlive the test. The language hook also captures this fixture,
  // and the music tests leave the volume at 0.
  void TearDown() override {
    NativeFacts::channelLanguage = savedLanguage;
    engine::AudioListener::set_volume(1.f);
    GameSettingManager::awardPageHost = "https://www.tamsel.invalid";
    PanelTest::TearDown();
  }
  // Opens a panel with every optional entry asked for. Each panel reports into the same clicked
  // list, so taps on several panels add up there in order. The tap report is set after Show
  // returns, before any frame runs.
  GameSettingPanelScript* OpenAll() {
    auto* panel = GameSettingManager::Show("https://p.example/privacy", "https://p.example/terms",
                                           "https://p.example/parents", [this] { ++homes; }, nullptr, "app-7",
                                           "https://store.example/rate", "https://follow.example",
                                           "mail@p.example");
    panel->OnClickedBtn = [this](const std::string& name) { clicked.push_back(name); };
    Seconds(0.6f);  // opened, buttons live
    return panel;
  }
  // Entry i tapped; its click comes after the press-scale release (0.2 s).
  void TapEntry(std::size_t i) {
    Tap(30.f + 40.f * static_cast<float>(i), 60.f);
    Seconds(0.25f);
  }
  // Returns every native call since the last clear, in order and whatever the class, so a
  // comparison also catches calls nobody expected.
  static std::vector<std::pair<int, std::string>> NativeCalls() {
    std::vector<std::pair<int, std::string>> out;
    for (const auto& call : Bridge::Calls()) out.emplace_back(call.action, call.param);
    return out;
  }
  // Relies on Layout's child order and on the label having a Text; there is no null check.
  static std::string Label(engine::ui::Image* entry) {
    return entry->transform()->GetChild(1)->gameObject()->GetComponent<engine::ui::Text>()->text();
  }

  // Read through the hook installed in SetUp, so a change counts for whatever asks next.
  engine::SystemLanguage language = engine::SystemLanguage::English;
  std::function<engine::SystemLanguage()> savedLanguage;
  int homes = 0;
  std::vector<std::string> clicked;
};

TEST_F(GameSettingPanelTest, TheLayoutIsChosenByTheEntriesAskedForAndTheOrientation) {
  // Each of the first four arguments becomes one digit in the same order, and the last picks "l"
  // for landscape or "p" for portrait.
  EXPECT_EQ(GameSettingManager::LayoutName(false, false, false, false, false), "GameSetting_0000p");
  EXPECT_EQ(GameSettingManager::LayoutName(true, false, true, true, true), "GameSetting_1011l");
  // Portrait, with nothing but the three addresses every layout has.
  engine::Screen::SetResolution(300, 400);
  WriteResource("GameSetting_0000p.prefab", Layout("GameSetting_0000p", {"music", "privacy"}));
  // No home callback and empty optional addresses give four zeros. The empty terms and parents
  // addresses do not change the name.
  auto* panel = GameSettingManager::Show("https://p.example/privacy", "", "", nullptr, nullptr, "", "", "", "");
  // Compares just the start of the name, so a suffix added when the prefab is instantiated does no
  // harm.
  EXPECT_EQ(panel->gameObject()->name().rfind("GameSetting_0000p", 0), 0u);
  EXPECT_EQ(panel->transform()->parent(), canvas->transform()) << "the scene's first canvas";
  EXPECT_TRUE(panel->musicBtn);
  EXPECT_TRUE(panel->privacyBtn);
  EXPECT_FALSE(panel->homeBtn) << "absent from this layout";
  EXPECT_FALSE(panel->showBtn);
  ASSERT_NE(panel->mAudioSource(), nullptr) << "added when the layout has none";
  // Every fact on, in landscape.
  engine::Screen::SetResolution(400, 300);
  auto* full = OpenAll();
  EXPECT_EQ(full->gameObject()->name().rfind("GameSetting_1111l", 0), 0u);
}

TEST_F(GameSettingPanelTest, EntriesAreBoundByNameWithTheirLabelsAndIcons) {
  auto* panel = OpenAll();
  EXPECT_EQ(panel->container->gameObject()->name(), "Body");
  EXPECT_EQ(panel->maskLayer->gameObject()->name(), "Mask");
  EXPECT_EQ(panel->closeBtn->gameObject()->name(), "closeBtn");
  // Each pair holds the field the panel filled and the English text from words.txt. An entry bound
  // to the wrong field would show another entry's label.
  const std::vector<std::pair<engine::ui::Image*, std::string>> labels = {
      {panel->homeBtn.get(), "Home"},          {panel->musicBtn.get(), "Music"},
      {panel->followBtn.get(), "Follow us"},   {panel->contactBtn.get(), "Contact us"},
      {panel->rateUsBtn.get(), "Rate us"},     {panel->forparentsBtn.get(), "For parents"},
      {panel->usertermsBtn.get(), "Terms of use"}, {panel->privacyBtn.get(), "Privacy policy"},
      {panel->showBtn.get(), "Awards"}};
  for (const auto& [entry, text] : labels) {
    // Stops the test here, since the next lines dereference the entry.
    ASSERT_NE(entry, nullptr) << text;
    EXPECT_EQ(Label(entry), text);
    auto* label = entry->transform()->GetChild(1)->gameObject()->GetComponent<engine::ui::Text>();
    // The tolerance is tight enough to tell 0.176 from 45/255, which is about 0.1765.
    EXPECT_NEAR(label->color().r, 0.176f, 1e-6f);
    EXPECT_FLOAT_EQ(label->color().a, 1.f);
  }
  // The unknown entry still has its Text child, so a panel that labelled by position instead of by
  // name would have overwritten "unset".
  auto* extra = panel->container->Find("extra");
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(extra->GetChild(1)->gameObject()->GetComponent<engine::ui::Text>()->text(), "unset") << "left alone";
  ASSERT_TRUE(panel->musicIcon);
  // The two icons sit at different places: the music icon is the entry's third child, the follow
  // icon its first.
  EXPECT_EQ(panel->musicIcon->gameObject(), panel->musicBtn->transform()->GetChild(2)->gameObject());
  ASSERT_TRUE(panel->musicIcon->sprite());
  EXPECT_EQ(panel->musicIcon->sprite(), panel->mMusicOn);
  EXPECT_EQ(panel->mMusicOn->name(), "music_on");
  ASSERT_TRUE(panel->followIcon);
  EXPECT_EQ(panel->followIcon->gameObject(), panel->followBtn->transform()->GetChild(0)->gameObject());
  EXPECT_EQ(panel->followIcon->sprite()->name(), "corvida");

  // The first panel stays open. The new one asks for the language again while it is being set up
  // and so picks the other sprite and the Chinese column.
  language = engine::SystemLanguage::Chinese;
  auto* zh = OpenAll();
  EXPECT_EQ(zh->followIcon->sprite()->name(), "tik_tok");
  EXPECT_EQ(Label(zh->privacyBtn.get()), "隐私政策");
}

TEST_F(GameSettingPanelTest, EachTapReportsItsNameAndMakesItsCall) {
  OpenAll();
  struct Case {
    std::size_t entry;
    std::vector<std::pair<int, std::string>> calls;
  };
  // Entries 1 and 8 are missing because they change state or close the panel, and have tests of
  // their own. The parents, terms and privacy pages add "|||1" to the address; the follow page
  // goes out without it.
  const std::vector<Case> cases = {
      {0, {}},
      {2, {{1, "https://follow.example"}}},
      {3, {{2, "mail@p.example"}}},
      {4, {{23, ",,https://store.example/rate,0"}}},
      {5, {{1, "https://p.example/parents|||1"}}},
      {6, {{1, "https://p.example/terms|||1"}}},
      {7, {{1, "https://p.example/privacy|||1"}}},
      {9, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kAll[c.entry]);
    Bridge::ClearCalls();
    // The recorder keeps counting through the loop, so each case compares with the count just
    // before its own tap.
    const int sounds = Played("button");
    TapEntry(c.entry);
    EXPECT_EQ(NativeCalls(), c.calls);
    EXPECT_EQ(Played("button"), sounds + (c.entry == 9 ? 0 : 1));
  }
  // The home entry makes no native call; its effect is the callback passed to Show.
  EXPECT_EQ(homes, 1);
  EXPECT_EQ(clicked, (std::vector<std::string>{"home", "follow", "contactus", "rateus", "forparents", "userterms",
                                               "privacy"}))
      << "the unknown entry is not the panel's";
}

TEST_F(GameSettingPanelTest, TheMusicEntrySwitchesTheListenerAndTheMute) {
  auto* panel = OpenAll();
  // A level between off and full shows that the switch does not remember it: the first tap takes
  // 0.5 to 0, the second goes to 1, not back to 0.5.
  engine::AudioListener::set_volume(0.5f);
  TapEntry(1);
  EXPECT_FLOAT_EQ(engine::AudioListener::volume(), 0.f);
  EXPECT_TRUE(ZNSound2D::Mute());
  EXPECT_EQ(panel->musicIcon->sprite(), panel->mMusicOff);
  TapEntry(1);
  EXPECT_FLOAT_EQ(engine::AudioListener::volume(), 1.f);
  EXPECT_FALSE(ZNSound2D::Mute());
  EXPECT_EQ(panel->musicIcon->sprite(), panel->mMusicOn);
  EXPECT_EQ(clicked, (std::vector<std::string>{"music", "music"}));
  // A panel made while the music is off shows the off icon.
  TapEntry(1);
  // The volume is 0 at this point, and the new panel must take its icon from that state, as no tap
  // has been made on it.
  auto* later = OpenAll();
  EXPECT_EQ(later->musicIcon->sprite(), later->mMusicOff);
}

TEST_F(GameSettingPanelTest, TheAwardEntryReportsClosesAndOpensTheAwardPage) {
  auto* panel = OpenAll();
  engine::Ref<GameSettingPanelScript> panelAlive = panel;  // outlives the object, unlike the pointer
  int closed = 0;
  panel->OnClosed = [&] { ++closed; };
  // Drops whatever opening the panel recorded, so the comparison below sees the tap alone.
  Bridge::ClearCalls();
  TapEntry(8);
  EXPECT_EQ(clicked, std::vector<std::string>{"show"});
  // The parameter joins the app id given to Show and the page address with "|". The address is
  // awardPageHost followed by the page's path.
  EXPECT_EQ(NativeCalls(),
            (std::vector<std::pair<int, std::string>>{{29, "app-7|https://awards.example/award/award_show.action"}}));
  // TapEntry has already run 0.25 s past the release, yet the panel still exists, so reading
  // through the raw pointer is valid here. After the next half second only the Ref may be used.
  EXPECT_TRUE(panel->maskLayer->gameObject()->activeSelf()) << "closing";
  Seconds(0.5f);
  EXPECT_FALSE(static_cast<bool>(panelAlive));
  EXPECT_EQ(closed, 1);
}

TEST_F(GameSettingPanelTest, TheCloseButtonClosesOnceThoughBoundTwice) {
  auto* panel = OpenAll();
  engine::Ref<GameSettingPanelScript> panelAlive = panel;  // outlives the object, unlike the pointer
  int closed = 0;
  panel->OnClosed = [&] { ++closed; };
  // Plain Tap without the extra wait: the sound and the mask are checked right after the release
  // frame, so closing does not wait for the press-scale release.
  Tap(350, 250);
  EXPECT_EQ(Played("close"), 1);
  EXPECT_TRUE(panel->maskLayer->gameObject()->activeSelf());
  Seconds(0.5f);
  EXPECT_FALSE(static_cast<bool>(panelAlive));
  // Both the callback and the sound must come once. A second run of the close handler would raise
  // either count to 2.
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(clicked.empty()) << "the close button is not reported";
}

TEST_F(GameSettingPanelTest, ScriptsOpenThePanelAndHearEveryTap) {
  RegisterPanelPagesBindings();
  engine::lua::State lua;
  // The arguments match OpenAll, with nil where C++ passes nullptr. The homes counted here is a
  // Lua global; the fixture's field of that name is not touched.
  ASSERT_TRUE(lua.DoString(R"(
    local M = host.TAMSEL.MODULE
    homes, taps = 0, {}
    local panel = M.GameSettingManager.Show("https://p.example/privacy", "https://p.example/terms",
        "https://p.example/parents", function() homes = homes + 1 end, nil, "app-7",
        "https://store.example/rate", "https://follow.example", "mail@p.example")
    panel.OnClickedBtn = function(name) taps[#taps + 1] = name end
    hasMusic = panel.musicBtn ~= nil and panel.musicIcon ~= nil and panel.followIcon ~= nil
    Panel = panel
  )", "settings").ok());
  EXPECT_TRUE(lua.Get<bool>("hasMusic").value_or(false));
  Seconds(0.6f);
  TapEntry(0);
  TapEntry(7);
  // Joins the reported names into one string, so a single comparison checks both their number and
  // their order.
  ASSERT_TRUE(lua.DoString(R"(order = table.concat(taps, ","))", "after").ok());
  EXPECT_EQ(lua.Get<std::string>("order").value_or(""), "home,privacy");
  EXPECT_EQ(lua.Get<int>("homes").value_or(0), 1);
}

TEST_F(GameSettingPanelTest, AScriptOpensAPlacedPanelWithItsOwnAddresses) {
  RegisterPanelPagesBindings();
  // Puts the panel on the canvas without the manager, so no addresses are set yet. The zero
  // position keeps the entries at the pixels TapEntry uses.
  auto* placed = TAMSEL::MODULE::InstantiatePanel<GameSettingPanelScript>("GameSetting_1111l", canvas, {0, 0, 0});
  placed->gameObject()->set_name("Placed");
  placed->OnClickedBtn = [this](const std::string& name) { clicked.push_back(name); };
  engine::lua::State lua;
  // The panel's own Show takes its arguments in another order than the manager's: here the app id
  // is second and the follow address third. The tap report set from C++ must survive this call.
  ASSERT_TRUE(lua.DoString(R"(
    local panel = host.engine.GameObject.Find("Placed"):GetComponent("GameSettingPanelScript")
    panel:Show(nil, "app-9", "https://follow.example/me", "", "", "", "", "", nil, nil)
  )", "placed").ok());
  Seconds(0.6f);
  Bridge::ClearCalls();
  TapEntry(2);
  TapEntry(8);
  // The follow address and app id come from the script, while the award host is still the shared
  // static one from SetUp.
  EXPECT_EQ(NativeCalls(), (std::vector<std::pair<int, std::string>>{
                               {1, "https://follow.example/me"},
                               {29, "app-9|https://awards.example/award/award_show.action"}}));
  EXPECT_EQ(clicked, (std::vector<std::string>{"follow", "show"}));
}

}  // namespace
