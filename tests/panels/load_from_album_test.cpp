// The album chooser through the event system on the manual clock: shown as
// laid out, its two labels by language, and the two choices reported while
// the panel stays open, from C++ and from Lua.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "core/NativeFacts.h"
#include "engine/lua/Lua.h"
#include "panel_support.h"
#include "panels/LoadFromAlbum.h"
#include "panels/lua/PanelBindings.h"

namespace {

using TAMSEL::MODULE::LoadFromAlbumManager;
using TAMSEL::MODULE::LoadFromAlbumScript;
using nlohmann::json;

// Placed at (0, 20): "load" at screen (200, 210), "take" at (200, 130).
std::string Layout() {
  const std::string n = "LoadFromAlbumP";
  const panel_support::LayoutJson L{n};
  // The labels take no raycasts, so a tap on the text lands on the button image beneath it.
  auto q = [](const char* type) { return json{{"type", type}, {"raycastTarget", false}}; };
  // The screen centre is at y 150 and the panel sits 20 higher, so Load is at 150 + 20 + 40 = 210
  // and Take at 150 + 20 - 40 = 130.
  json body = L.node("Body", {L.rt(0, 0, 400, 300)},
                   {L.node("Load", {L.rt(0, 40, 160, 50), {{"type", "Image"}}}, {L.node("Label", {L.rt(-20, 0, 100, 40), q("Text")})}),
                    L.node("Take", {L.rt(0, -40, 160, 50), {{"type", "Image"}}}, {L.node("Label", {L.rt(-20, 0, 100, 40), q("Text")})})});
  // Every part is wired by reference, so renaming a node above means changing its path here too.
  json panel = {{"type", "LoadFromAlbumScript"},   {"container", L.ref("Body:RectTransform")},
                {"maskLayer", L.ref("Mask:RectTransform")}, {"loadBtn", L.ref("Body/Load:Image")},
                {"takeBtn", L.ref("Body/Take:Image")},   {"loadText", L.ref("Body/Load/Label:Text")},
                {"takeText", L.ref("Body/Take/Label:Text")}};
  json root = L.node(n, {L.rt(0, 0, 400, 300), panel}, {L.node("Mask", {L.rt(0, 0, 400, 300)}), body});
  return json{{"objects", {root}}}.dump();
}

class LoadFromAlbumTest : public panel_support::PanelTest {
 protected:
  // Must run the base SetUp first. The language hook is saved before being replaced by one that
  // reads the field below, so a test can set the language before it opens the panel.
  void SetUp() override {
    PanelTest::SetUp();
    savedLanguage = NativeFacts::channelLanguage;
    NativeFacts::channelLanguage = [this] { return language; };
    WriteResource("words.txt", "LOAD_FROM_ALBUM=From the album|||从相册选择\nTAKE_PHOTO=Take a photo|||拍照\n");
    WriteResource("LoadFromAlbumP.prefab", Layout());
  }
  // The hook is static and captures this fixture, so the saved one goes back before the fixture is
  // destroyed.
  void TearDown() override {
    NativeFacts::channelLanguage = savedLanguage;
    PanelTest::TearDown();
  }
  // Both buttons are centred and 160 wide, so x = 200 hits them on either screen size used here
  // and y alone picks the choice.
  void Choose(float y) {
    Tap(200, y);
    Seconds(0.3f);  // the press-scale click comes after the release
  }
  engine::SystemLanguage language = engine::SystemLanguage::English;
  std::function<engine::SystemLanguage()> savedLanguage;
};

TEST_F(LoadFromAlbumTest, ShownAsLaidOutItReportsBothChoicesAndStaysOpen) {
  int loads = 0, takes = 0, finished = 0;
  LoadFromAlbumScript* panel = LoadFromAlbumManager::Show([&] { ++loads; }, [&] { ++takes; },
                                                          [&] { ++finished; return nullptr; }, nullptr, nullptr);
  EXPECT_EQ(panel->transform()->localPosition(), engine::Vector3(0, 20, 0));
  // Checked before any frame has run: an opening animation would start from a smaller scale, and
  // the popup sound would already be counted.
  EXPECT_EQ(panel->container->localScale(), engine::Vector3::one) << "no opening";
  EXPECT_EQ(Played("popup"), 0);
  Step();
  EXPECT_EQ(panel->loadText->text(), "From the album");
  EXPECT_EQ(panel->takeText->text(), "Take a photo");
  EXPECT_EQ(panel->loadText->alignment(), engine::TextAnchor::MiddleLeft);
  // In English the label keeps the offset written in Layout(); the Chinese case below moves it.
  EXPECT_EQ(panel->loadText->rectTransform()->anchoredPosition(), engine::Vector2(-20, 0));
  Choose(210);
  EXPECT_EQ(loads, 1);
  Choose(130);
  EXPECT_EQ(takes, 1);
  EXPECT_EQ(finished, 0) << "kept for the caller";
  // The finish callback is neither called nor dropped; the panel still holds it after both
  // choices.
  EXPECT_TRUE(panel->mOnFinished);
  EXPECT_TRUE(engine::IsAlive(panel));
}

TEST_F(LoadFromAlbumTest, ChineseLabelsAreCentredAndAChoiceWithoutCallbackDoesNothing) {
  language = engine::SystemLanguage::Chinese;
  // The centre is now (150, 100), which puts Load at 100 + 20 + 40 = 160 and Take at 80. The tap's
  // x of 200 is 50 from the centre, within the button's half width of 80.
  engine::Screen::SetResolution(300, 200);  // landscape: the same layout
  // Brings the canvas to the new size before the panel is placed on it.
  engine::ui::Canvas::ForceUpdateCanvases();
  int takes = 0;
  LoadFromAlbumScript* panel = LoadFromAlbumManager::Show(nullptr, [&] { ++takes; }, nullptr, nullptr, nullptr);
  EXPECT_EQ(panel->gameObject()->name().rfind("LoadFromAlbumP", 0), 0u);
  Step();
  // In Chinese both labels get a fixed size and position, whatever the layout says.
  for (auto* label : {panel->loadText.get(), panel->takeText.get()}) {
    EXPECT_EQ(label->alignment(), engine::TextAnchor::MiddleCenter);
    EXPECT_EQ(label->fontSize(), 36);
    EXPECT_EQ(label->rectTransform()->anchoredPosition(), engine::Vector2(60, 0));
  }
  EXPECT_EQ(panel->loadText->text(), "从相册选择");
  Choose(160);  // "load" on this screen: nothing set
  EXPECT_TRUE(engine::IsAlive(panel));
  Choose(80);
  EXPECT_EQ(takes, 1);
}

TEST_F(LoadFromAlbumTest, ScriptsHearTheChoice) {
  RegisterPanelBindings();
  engine::lua::State lua;
  // The script passes its callbacks in the same order as C++, album first and photo second, so
  // swapped arguments would leave "album" in chose.
  ASSERT_TRUE(lua.DoString(R"(
    Panel = host.TAMSEL.MODULE.LoadFromAlbumManager.Show(function() chose = "album" end,
                                                         function() chose = "photo" end, nil)
  )", "album").ok());
  Step();
  Choose(130);
  EXPECT_EQ(lua.Get<std::string>("chose").value_or(""), "photo");
}

}  // namespace
