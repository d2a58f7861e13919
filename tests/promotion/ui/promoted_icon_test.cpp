// The promoted icon: its picture and rounding from the worker, the show
// report, a tap per 60-frame window opening the native more-games dialog
// (behind the parental gate when the settings ask), drags that open
// nothing, the corner mark by language, and the visible-icon searches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/NativeFacts.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/Sounds.h"
#include "engine/ui/ScrollRect.h"
#include "panels/PanelTypes.h"
#include "panels/ParentControl.h"
#include "promotion/ui/EmbededMoreGameScript.h"
#include "promotion/ui/MoreGameButtons.h"
#include "tests/promotion/ui/PromotionUiTest.h"

namespace promoted_icon_test {

using namespace engine;
using namespace engine::ui;
using MoreGame::EmbededMoreGameScript;
using MoreGame::WebImage;

// A gate whose body has a close button at screen pixel (350, 250) and ten digit keys.
std::string GateLayout(const std::string& name) {
  // `keys` collects the ten key objects and `refs` the references to their images in the same
  // order, so entry d of numBtns is the key named d.
  std::string keys, refs;
  for (int d = 0; d < 10; ++d) {
    // A comma goes before each entry but the first, which keeps both lists valid JSON.
    if (d) keys += ",", refs += ",";
    // The keys stand 40 apart from x -180 (digit 0) to x 180 (digit 9); being 30 wide, they leave
    // gaps of 10.
    keys += R"({"name": ")" + std::to_string(d) + R"(", "components": [{"type": "RectTransform", "anchoredPosition": [)" +
            std::to_string(-180 + 40 * d) + R"(, -100], "sizeDelta": [30, 30]}, {"type": "Image"}]})";
    refs += R"({"$ref": ")" + name + "/Body/" + std::to_string(d) + R"(:Image"})";
  }
  // Each reference starts with the layout's own name, so the layout resolves under either prefab
  // name. Close sits at (150, 100) from the centre; on a 400 x 300 screen centred at (200, 150)
  // that is pixel (350, 250).
  return R"({"objects": [{"name": ")" + name + R"(", "components": [{"type": "RectTransform", "sizeDelta": [400, 300]},
    {"type": "AudioSource"}, {"type": "ParentControlScript", "container": {"$ref": ")" + name + R"(/Body:RectTransform"},
     "maskLayer": {"$ref": ")" + name + R"(/Mask:RectTransform"}, "closeBtn": {"$ref": ")" + name + R"(/Body/Close:Image"},
     "displayText": [{"$ref": ")" + name + R"(/Body/S0:Text"}, {"$ref": ")" + name + R"(/Body/S1:Text"}, {"$ref": ")" + name + R"(/Body/S2:Text"}],
     "numBtns": [)" + refs + R"(]}],
    "children": [{"name": "Mask", "active": false, "components": [{"type": "RectTransform", "sizeDelta": [400, 300]}]},
      {"name": "Body", "components": [{"type": "RectTransform", "sizeDelta": [400, 300]}], "children": [
        {"name": "S0", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
        {"name": "S1", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
        {"name": "S2", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
        {"name": "Close", "components": [{"type": "RectTransform", "anchoredPosition": [150, 100], "sizeDelta": [40, 40]}, {"type": "Image"}]},)" +
         keys + R"(]}]}]})";
}

// Supplies what the icon and the gate load (sounds, gate layouts, default picture), with native
// calls recorded by the bridge. A test usually picks the gate setting first, then makes an icon,
// then steps.
class PromotedIconTest : public promotion_test::PromotionUiTest {
 protected:
  void SetUp() override {
    PromotionUiTest::SetUp();
    // Replaced before any icon exists, so an icon sees the Chinese language from its first frame.
    if (chinese) NativeFacts::channelLanguage = [] { return engine::SystemLanguage::ChineseSimplified; };
    SetUpScreen(400, 300);
    RegisterPanelTypes();
    for (const char* clip : {"button", "popup", "close", "wrong"})
      WriteResource(std::string("Audio/") + clip + ".wav", engine::testing::SilentWav(0.1f));
    // Both names get the same layout, so the tests hold whichever of the two is loaded.
    WriteResource("ParentControlL.prefab", GateLayout("ParentControlL"));
    WriteResource("ParentControlP.prefab", GateLayout("ParentControlP"));
    // A real encoded picture under the default icon path, so an icon has something to show without
    // a download.
    const auto png = std::make_shared<Texture2D>(64, 64)->EncodeToPNG();
    WriteResource(std::string(MoreGame::PromoteManager::kDefaultIconPath) + ".png", std::string(png.begin(), png.end()));
    // Calls made during set-up are dropped, so each test counts from zero.
    engine::native::Bridge::ClearCalls();
  }
  // Replaces the whole settings resource. Tests that tap call it before creating the icon.
  void Gate(bool on) {
    WriteResource("SettingAsset.asset", std::string(R"({"type": "SettingAsset", "IsParentControlEnable": )") +
                                            (on ? "true" : "false") + "}");
  }
  // An icon of 80 x 80 centred at screen pixel (x, y).
  EmbededMoreGameScript* Icon(float x, float y, GameObject* parent = nullptr) {
    auto* go = GameObject::Create("Icon", parent ? parent : canvasGo);
    // The picture component goes on before the script; the script later gives access to it through
    // mRawImage.
    go->AddComponent<WebImage>();
    auto* rt = RectOf(go);
    // Anchored to the parent's lower left corner, so on the canvas (x, y) are screen pixels, and
    // an icon at x 200 covers 160 to 240.
    rt->set_anchorMin({0, 0});
    rt->set_anchorMax({0, 0});
    rt->set_sizeDelta({80, 80});
    rt->set_anchoredPosition({x, y});
    // No frame has run when this returns, so a test can still set flags such as IsShowAdCornerMark
    // before the icon starts.
    return go->AddComponent<EmbededMoreGameScript>();
  }
  // Counts the calls with this action number since the last ClearCalls, whatever their parameters.
  static int Calls(int action) {
    int n = 0;
    for (const auto& call : engine::native::Bridge::Calls())
      if (call.action == action) ++n;
    return n;
  }
  // Steps to just past the next frame number divisible by 60.
  void ToNextWindow() {
    while (Time::frameCount() % 60 != 59) Step();
    // From frame 179, say, the two steps pass 180 and end on 181. Nearly a whole window then lies
    // ahead, so the touches that follow cannot straddle a boundary.
    Step(2);
  }
  // A picture resource of w x h.
  void WritePicture(const std::string& name, int w, int h) {
    const auto png = std::make_shared<Texture2D>(w, h)->EncodeToPNG();
    WriteResource(name + ".png", std::string(png.begin(), png.end()));
  }
  // Read in SetUp, so it has to be set in a constructor; a change in a test body comes too late.
  bool chinese = false;
  // The native more-games dialog, the show and the click reports.
  static constexpr int kDialog = 25, kShowReport = 145, kClickReport = 146;
};

TEST_F(PromotedIconTest, StartsWithAnIconAndAShowReport) {
  Gate(false);
  EmbededMoreGameScript* icon = Icon(200, 150);
  Step(2);
  ASSERT_TRUE(icon->mRawImage());
  EXPECT_TRUE(icon->mRawImage()->texture()) << "the worker's default icon";
  // The icon script itself installs the cache function on its picture; Icon() sets none.
  EXPECT_TRUE(icon->mRawImage()->cacheImageAction);
  // Two frames have run, so this also shows that the report is sent once and not on each frame.
  ASSERT_EQ(Calls(kShowReport), 1);
  for (const auto& c : engine::native::Bridge::Calls())
    if (c.action == kShowReport) {
      EXPECT_EQ(c.param, "moregame_butt_game_own");
    }
}

TEST_F(PromotedIconTest, TwoTapsInOneWindowOpenTheDialogOnceAndADragOpensNothing) {
  Gate(false);
  EmbededMoreGameScript* icon = Icon(200, 150);
  Step(2);
  // Both taps must fall into one window, or the second could rightly open the dialog again.
  ToNextWindow();
  Tap({200, 150});
  Tap({200, 150});
  EXPECT_EQ(Calls(kDialog), 1);
  EXPECT_EQ(Calls(kClickReport), 0) << "the entry icons are not ready: no click report";
  // The first tap uses up the window, and the icon stays unclickable for the rest of it.
  EXPECT_FALSE(icon->isClickable);
  const int dialogAction = kDialog;

  // A drag that ends on the icon opens nothing; the next tap works.
  ToNextWindow();
  // The finger goes from 190 to 215 and lifts at 210, all inside the icon's 160 to 240. So it is
  // the movement, not a lift outside the icon, that keeps the dialog shut.
  Input::QueueTouch(0, TouchPhase::Began, {190, 150});
  Step();
  Input::QueueTouch(0, TouchPhase::Moved, {215, 150});
  Step();
  Input::QueueTouch(0, TouchPhase::Ended, {210, 150});
  Step();
  EXPECT_EQ(Calls(dialogAction), 1);
  // No new window is awaited here: a drag does not use up the window, so the next tap opens the
  // dialog at once.
  Tap({200, 150});
  EXPECT_EQ(Calls(dialogAction), 2);
}

TEST_F(PromotedIconTest, BehindTheGateACancelOpensNothing) {
  Gate(true);
  Icon(200, 150);
  Step(2);
  engine::native::Bridge::ClearCalls();
  ToNextWindow();
  Tap({200, 150});
  Step(30);
  // Finding the gate proves that the tap landed. Without this check, a tap that missed would also
  // give zero dialog calls.
  auto* gate = FindObjectOfType<TAMSEL::MODULE::ParentControlScript>();
  ASSERT_TRUE(gate) << "the gate opened";
  EXPECT_EQ(Calls(kDialog), 0);
  Tap({350, 250});  // its close button
  // Gives the gate time to close and be destroyed, and a late dialog call time to show up in the
  // counts below.
  Step(60);
  EXPECT_FALSE(FindObjectOfType<TAMSEL::MODULE::ParentControlScript>());
  EXPECT_EQ(Calls(kDialog), 0);
  EXPECT_EQ(Calls(kClickReport), 0);
}

TEST_F(PromotedIconTest, TheCornerMarkFollowsTheLanguageAndSitsAtTheBottomLeft) {
  Gate(false);
  // The two marks differ in shape, so the size of the mark shows which was loaded: 20 x 10 gives a
  // height of 12, 20 x 20 a height of 24.
  WritePicture("ad", 20, 10);
  WritePicture("adcn", 20, 20);
  EmbededMoreGameScript* icon = Icon(200, 150);
  icon->IsShowAdCornerMark = true;
  Step(3);
  auto* marker = icon->mMarker();
  ASSERT_TRUE(marker);
  ASSERT_TRUE(marker->texture());
  EXPECT_EQ(marker->gameObject()->name(), "AdCornerMark");
  auto* rt = RectOf(marker->gameObject());
  // Half of the icon's 80 pixels to the left of and below its centre, which is its lower left
  // corner.
  EXPECT_EQ(rt->localPosition(), Vector3(-40, -40, 0));
  // 80 * 0.3 = 24 wide, and 24 * 10 / 20 = 12 high.
  EXPECT_EQ(rt->sizeDelta(), Vector2(24, 12));  // 0.3 of the icon's width, the texture's aspect
  EXPECT_EQ(marker->r, Vector4(0, 0, 0, 15));
}

class ChineseIconTest : public PromotedIconTest {
 protected:
  // The constructor runs before SetUp, which reads the flag to install the language.
  ChineseIconTest() { chinese = true; }
};

TEST_F(ChineseIconTest, AChineseAppShowsTheMarkNamedWithCn) {
  Gate(false);
  WritePicture("ad", 20, 10);
  WritePicture("adcn", 20, 20);
  EmbededMoreGameScript* icon = Icon(200, 150);
  icon->IsShowAdCornerMark = true;
  Step(3);
  ASSERT_TRUE(icon->mMarker() && icon->mMarker()->texture());
  // Only "adcn" is 20 pixels high; "ad" is 10.
  EXPECT_EQ(icon->mMarker()->texture()->height(), 20) << "the Chinese mark";
  EXPECT_EQ(RectOf(icon->mMarker()->gameObject())->sizeDelta(), Vector2(24, 24));
}

TEST_F(PromotedIconTest, TheVisibleSearchesSkipEmbeddedIconsAndOffScreenOnes) {
  EmbededMoreGameScript* shown = Icon(100, 150);
  EmbededMoreGameScript* embedded = Icon(300, 150);
  // This icon lies wholly on the screen (260 to 340), so the flag alone keeps it out of the
  // result.
  embedded->isEmbedded = true;
  // Covers x 350 to 430 on a screen 400 wide: being partly visible is not enough for the search.
  Icon(390, 150);  // half off the screen
  auto* big = GameObject::Create("Big", canvasGo);
  auto* bigRect = big->AddComponent<RectTransform>();
  bigRect->set_sizeDelta({100, 100});
  big->AddComponent<MoreGame::MoreGameBigButton>();
  Step();
  // The big button is on the screen as well but is missing here; it has its own search below.
  EXPECT_EQ(EmbededMoreGameScript::GetAllVisibleScripts(nullptr), std::vector<EmbededMoreGameScript*>({shown}));
  EXPECT_EQ(EmbededMoreGameScript::GetAllVisibleBigMoreGame(nullptr).size(), 1u);
  // Moved 600 pixels to the right on a 400-pixel screen. No step follows, so the search must work
  // from the current position and not from a result kept since the last frame.
  bigRect->set_anchoredPosition({600, 0});
  EXPECT_TRUE(EmbededMoreGameScript::GetAllVisibleBigMoreGame(nullptr).empty());
}

TEST_F(PromotedIconTest, InAScrollViewDragsScrollAndATapStillOpens) {
  Gate(false);
  auto* view = GameObject::Create("View", canvasGo);
  view->AddComponent<Image>();
  auto* viewRect = RectOf(view);
  viewRect->set_anchorMin({0, 0});
  viewRect->set_anchorMax({0, 0});
  viewRect->set_pivot({0, 0});
  viewRect->set_sizeDelta({400, 300});
  auto* scroll = view->AddComponent<ScrollRect>();
  // Only sideways scrolling is on, so the drag shows in x alone. Unrestricted movement keeps the
  // content from being pulled back afterwards.
  scroll->vertical = false;
  scroll->movementType = MovementType::Unrestricted;
  auto* content = GameObject::Create("Content", view)->AddComponent<RectTransform>();
  content->set_sizeDelta({800, 300});
  scroll->content = content;
  EmbededMoreGameScript* icon = Icon(200, 150, content->gameObject());
  icon->gameObject()->AddComponent<MoreGame::DragScrollRect>();
  Step(2);
  // Drops the start-up calls, so the dialog counts below come from the drag and the tap alone.
  engine::native::Bridge::ClearCalls();
  ToNextWindow();
  // The drag is judged against the content's position just before it, not against 0.
  const float x0 = content->anchoredPosition().x;
  Input::QueueTouch(0, TouchPhase::Began, {200, 150});
  Step();
  Input::QueueTouch(0, TouchPhase::Moved, {170, 150});
  Step();
  Input::QueueTouch(0, TouchPhase::Moved, {140, 150});
  Step();
  Input::QueueTouch(0, TouchPhase::Ended, {140, 150});
  Step();
  // The finger moves 60 pixels to the left; more than 20 is asked for, which leaves room for the
  // distance used up before a drag counts as one.
  EXPECT_LT(content->anchoredPosition().x, x0 - 20.f) << "the drag moved the scroll view";
  EXPECT_EQ(Calls(kDialog), 0);
  // Lets the scroll view's after-glide run out, so the icon stands still when its position is
  // read.
  Step(120);
  ToNextWindow();
  // The icon moved with the content, so its place is read again, and only after ToNextWindow,
  // which runs more frames.
  const Vector3 at = RectOf(icon->gameObject())->position();
  Tap({at.x, at.y});
  EXPECT_EQ(Calls(kDialog), 1);
}

}  // namespace promoted_icon_test
