// The photo viewer through the event system on the manual clock: the frame
// sized by the picture, the three buttons and what they raise, the once-a-day
// share gift bubble, and the share-finished callback on the app's return.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/G.h"
#include "engine/core/Prefs.h"
#include "engine/lua/Lua.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Text.h"
#include "panel_support.h"
#include "panels/ViewScreenPhoto.h"
#include "panels/lua/PanelPagesBindings.h"
#include "shell/ZNApplication.h"

namespace {

using TAMSEL::MODULE::ViewScreenPhotoManager;
using TAMSEL::MODULE::ViewScreenPhotoScript;

// The buttons show, save and share sit at screen pixels (100, 50), (200, 50)
// and (300, 50) while the frame is at scale 1; the close button at (350, 250).
std::string Button(const std::string& name, int x) {
  // x is the offset from the centre, so -100, 0 and 100 become screen x 100, 200 and 300. The
  // references start with the placeholder root name, which Layout replaces later. The label's font
  // size of 20 is the value a test expects to survive when the viewer sets a text with size 0.
  return R"({"name": ")" + name + R"(", "components": [{"type": "RectTransform", "anchoredPosition": [)" +
         std::to_string(x) + R"(, -100], "sizeDelta": [60, 30]}, {"type": "Image"},
      {"type": "IconTextButton", "btnName": {"$ref": "Viewer/Body/)" + name + R"(/Label:Text"},
       "icon": {"$ref": "Viewer/Body/)" + name + R"(/Icon:Image"}}],
    "children": [{"name": "Icon", "components": [{"type": "RectTransform", "sizeDelta": [1, 1]}, {"type": "Image"}]},
                 {"name": "Label", "components": [{"type": "RectTransform", "sizeDelta": [1, 1]},
                                                  {"type": "Text", "fontSize": 20}]}]})";
}

// "Viewer" stands for the root's name, given as root.
std::string Layout(const std::string& root) {
  // The text is written once for both layouts and its placeholder replaced afterwards. The loop
  // moves on by the length of the inserted name, because "ViewerL" itself contains "Viewer" and
  // would otherwise be found again without end. The type name ViewScreenPhotoScript does not
  // contain the placeholder, so it stays intact.
  std::string layout = R"({"objects": [{"name": "Viewer",
    "components": [{"type": "RectTransform", "sizeDelta": [400, 300]}, {"type": "AudioSource"},
      {"type": "ViewScreenPhotoScript", "container": {"$ref": "Viewer/Body:RectTransform"},
       "maskLayer": {"$ref": "Viewer/Mask:RectTransform"}, "closeBtn": {"$ref": "Viewer/Body/Close:Image"},
       "photo": {"$ref": "Viewer/Body/Photo:RawImage"}, "bubble": {"$ref": "Viewer/Body/Bubble:Image"},
       "showBtn": {"$ref": "Viewer/Body/Show:IconTextButton"}, "saveBtn": {"$ref": "Viewer/Body/Save:IconTextButton"},
       "shareBtn": {"$ref": "Viewer/Body/Share:IconTextButton"}}],
    "children": [
      {"name": "Body", "components": [{"type": "RectTransform", "sizeDelta": [400, 300]}], "children": [
        {"name": "Photo", "components": [{"type": "RectTransform", "anchoredPosition": [0, 60], "sizeDelta": [10, 10]},
                                         {"type": "RawImage", "raycastTarget": false}]},
        {"name": "Bubble", "active": false, "components": [{"type": "RectTransform"}, {"type": "Image"}],
         "children": [{"name": "Gift", "components": [{"type": "RectTransform"}, {"type": "RawImage"}]}]},
        {"name": "Close", "components": [{"type": "RectTransform", "anchoredPosition": [150, 100],
                                          "sizeDelta": [40, 40]}, {"type": "Image"}]},)" +
         Button("Show", -100) + "," + Button("Save", 0) + "," + Button("Share", 100) + R"(]},
      {"name": "Mask", "active": false, "components": [{"type": "RectTransform", "sizeDelta": [400, 300]},
                                                       {"type": "Image"}]}]}]})";
  // The root's own name and its references.
  for (std::size_t at = 0; (at = layout.find("Viewer", at)) != std::string::npos; at += root.size())
    layout.replace(at, 6, root);
  return layout;
}

class ViewScreenPhotoTest : public panel_support::PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    RegisterRootAndSoundTypes();
    // The application object must exist before a viewer opens, since the viewer subscribes to its
    // foreground and background events.
    app = engine::GameObject::Create("Boot")->AddComponent<ZNApplication>();
    WriteResource("words.txt", "SHOW_NAME=Show|||展示\nSAVE_PHOTO=Save|||保存\nSHARE_PHOTO=Share|||分享\n");
    // The root's name differs from the file's name here, and the tests look for the root's.
    WriteResource("ViewScreenPhotoL.prefab", Layout("ViewerL"));
    WriteResource("ViewScreenPhotoP.prefab", Layout("ViewerP"));
  }
  // Opens a viewer of a w x h picture; callbacks land in `heard`.
  ViewScreenPhotoScript* Open(int w = 1000, int h = 800) {
    // Replaced by each Open. The recorders compare with this member when they run, so after a
    // second Open a click in the first viewer would be noted as "another".
    picture = std::make_shared<engine::Texture2D>(w, h);
    // Builds one recorder per button. Holding the bare char pointer is fine because the arguments
    // are string literals, which last for the whole run.
    auto record = [this](const char* what) {
      return [this, what](std::shared_ptr<engine::Texture> t) {
        heard.push_back(std::string(what) + (t == picture ? " the photo" : " another"));
      };
    };
    auto* viewer = ViewScreenPhotoManager::Show(picture, gift, record("show"), record("save"), record("share"),
                                                [this] { heard.push_back("finished"); }, nullptr, nullptr);
    // Lets the opening animation finish, so that the frame has its final scale and taps are
    // accepted.
    Seconds(0.6f);
    return viewer;
  }
  void TapButton(int i) {
    // Right only while the frame is at scale 1. The default picture of 1000 x 800 gives that, its
    // smaller side being 800; with another scale the buttons would lie elsewhere.
    Tap(100.f * static_cast<float>(i), 50.f);
    Seconds(0.25f);
  }

  ZNApplication* app = nullptr;
  std::shared_ptr<engine::Texture2D> picture;
  std::shared_ptr<engine::Texture2D> gift = std::make_shared<engine::Texture2D>(64, 48);
  std::vector<std::string> heard;
};

TEST_F(ViewScreenPhotoTest, TheFrameGrowsWithThePicturesSmallerSide) {
  ViewScreenPhotoScript* viewer = Open(1600, 1200);
  EXPECT_EQ(viewer->gameObject()->name().rfind("ViewerL", 0), 0u);
  EXPECT_EQ(viewer->photo->texture(), picture);
  EXPECT_EQ(viewer->mShowingPhoto, picture);
  // The scale is the smaller side over 800: 1200 / 800 = 1.5. The opening animation must end at
  // this value and not at 1.
  EXPECT_EQ(viewer->container->localScale(), engine::Vector3(1.5f, 1.5f, 1.5f)) << "kept once open";
  // The photo is sized to 0.68 of the picture and divided by the frame's scale, which cancels out
  // on screen: 1600 * 0.68 / 1.5 = 725.333 and 1200 * 0.68 / 1.5 = 544.
  EXPECT_NEAR(viewer->photo->rectTransform()->sizeDelta().x, 725.333f, 1e-3f);
  EXPECT_NEAR(viewer->photo->rectTransform()->sizeDelta().y, 544.f, 1e-3f);
  // Portrait screens get the other layout.
  engine::Screen::SetResolution(300, 400);
  ViewScreenPhotoScript* tall = Open(400, 900);
  EXPECT_EQ(tall->gameObject()->name().rfind("ViewerP", 0), 0u);
  // Here the width is the smaller side: 400 / 800 = 0.5. The photo's height is then 900 * 0.68 /
  // 0.5 = 1224 in the frame's own units.
  EXPECT_EQ(tall->container->localScale(), engine::Vector3(0.5f, 0.5f, 0.5f));
  EXPECT_NEAR(tall->photo->rectTransform()->sizeDelta().y, 900 * 0.68f / 0.5f, 1e-3f);
}

TEST_F(ViewScreenPhotoTest, TheButtonsAreLabelledAndRaiseTheirCallbacksWithThePhoto) {
  ViewScreenPhotoScript* viewer = Open();
  EXPECT_EQ(viewer->showBtn->btnName->text(), "Show");
  EXPECT_EQ(viewer->saveBtn->btnName->text(), "Save");
  EXPECT_EQ(viewer->shareBtn->btnName->text(), "Share");
  EXPECT_EQ(viewer->shareBtn->btnName->fontSize(), 20) << "size 0 keeps the layout's";
  // Opening a viewer must not write the date by itself, or the day would count as shared before
  // anyone pressed the button.
  EXPECT_FALSE(engine::Prefs::HasKey(ViewScreenPhotoScript::SHARE_DATE_KEY));
  TapButton(1);
  TapButton(2);
  EXPECT_FALSE(engine::Prefs::HasKey(ViewScreenPhotoScript::SHARE_DATE_KEY)) << "only share marks the day";
  TapButton(3);
  EXPECT_EQ(heard, (std::vector<std::string>{"show the photo", "save the photo", "share the photo"}));
  // The date is kept as text in the form G::GetDateString gives, so whether today was shared is a
  // matter of comparing two strings.
  EXPECT_EQ(engine::Prefs::GetString(ViewScreenPhotoScript::SHARE_DATE_KEY), G::GetDateString());
}

TEST_F(ViewScreenPhotoTest, AnIconTextButtonChangesOnlyWhatItIsGiven) {
  ViewScreenPhotoScript* viewer = Open();
  TAMSEL::MODULE::IconTextButton* button = viewer->saveBtn.get();
  auto sprite = engine::Sprite::Create(gift, engine::Rect{0, 0, 64, 48}, engine::Vector2(0.5f, 0.5f));
  // The text is a key into the words, not the label itself: SHARE_PHOTO comes out as "Share". The
  // null action leaves the click set by the viewer in place.
  button->Set(sprite, "SHARE_PHOTO", nullptr, 32);
  EXPECT_EQ(button->icon->sprite(), sprite);
  EXPECT_EQ(button->btnName->text(), "Share");
  EXPECT_EQ(button->btnName->fontSize(), 32);
  // A null sprite, an empty key and a null action each mean "leave as it is". The 12 is ignored
  // too, because no text comes with it.
  button->Set(nullptr, "", nullptr, 12);
  EXPECT_EQ(button->icon->sprite(), sprite);
  EXPECT_EQ(button->btnName->text(), "Share");
  EXPECT_EQ(button->btnName->fontSize(), 32) << "a size comes only with a text";
  // The label now says "Share", yet the save callback answers: relabelling a button does not
  // change what it does.
  TapButton(2);
  EXPECT_EQ(heard, std::vector<std::string>{"save the photo"}) << "the earlier click stays without a new one";
}

TEST_F(ViewScreenPhotoTest, TheGiftBubbleShowsOncePerDayAndTheReturnGrantsItOnce) {
  // Both values are stored before Open because the viewer reads them while opening. An earlier
  // date with the gift already granted is the state left by a previous day's share.
  engine::Prefs::SetString(ViewScreenPhotoScript::SHARE_DATE_KEY, "2001-1-1");
  engine::Prefs::SetInt(ViewScreenPhotoScript::SHARE_DONE_KEY, 1);
  ViewScreenPhotoScript* viewer = Open();
  ASSERT_TRUE(viewer->bubble->gameObject()->activeSelf()) << "not shared today";
  // The gift picture is the bubble's first child, so the layout must keep it at index 0.
  auto* shown = viewer->bubble->transform()->GetChild(0)->gameObject()->GetComponent<engine::ui::RawImage>();
  EXPECT_EQ(shown->texture(), gift);
  EXPECT_EQ(shown->rectTransform()->sizeDelta(), engine::Vector2(64, 48)) << "at the gift's native size";
  // Opening on a day without a share sets the flag back to 0, and the next return to the app may
  // then grant the gift.
  EXPECT_EQ(engine::Prefs::GetInt(ViewScreenPhotoScript::SHARE_DONE_KEY), 0) << "re-armed";

  TapButton(3);
  // One trip away and back, then a second return. The first return finds the flag at 0, reports
  // and sets it to 1; the second finds 1 and stays silent, so "finished" appears once.
  app->ApplicationDidEnterBackground();
  app->ApplicationWillEnterForeground();
  app->ApplicationWillEnterForeground();
  EXPECT_EQ(heard, (std::vector<std::string>{"share the photo", "finished"}));
  EXPECT_TRUE(viewer->isShared);
  EXPECT_EQ(engine::Prefs::GetInt(ViewScreenPhotoScript::SHARE_DONE_KEY), 1);

  // Shared today: a new viewer hides the bubble and does not re-arm the gift.
  heard.clear();
  // The share tap above stored today's date, and that alone decides that this viewer hides the
  // bubble and leaves the flag at 1.
  ViewScreenPhotoScript* again = Open();
  EXPECT_FALSE(again->bubble->gameObject()->activeSelf());
  EXPECT_EQ(engine::Prefs::GetInt(ViewScreenPhotoScript::SHARE_DONE_KEY), 1);
  // The first viewer was never closed and still listens, so the empty record speaks for both of
  // them.
  app->ApplicationWillEnterForeground();
  EXPECT_TRUE(heard.empty());
  // isShared belongs to one viewer and is set when that viewer reports; it is not read back from
  // the stored flag.
  EXPECT_FALSE(again->isShared);
}

TEST_F(ViewScreenPhotoTest, AReturnWhileArmedGrantsTheGiftWithoutAShareAndClosingStopsListening) {
  ViewScreenPhotoScript* viewer = Open();
  engine::Ref<ViewScreenPhotoScript> viewerAlive = viewer;  // outlives the object, unlike the pointer
  // A missing date counts as not shared today, so a first run shows the bubble and arms the gift.
  EXPECT_TRUE(viewer->bubble->gameObject()->activeSelf()) << "no share recorded yet";
  EXPECT_EQ(app->onApplicationWillEnterForeground.Count(), 1u);
  EXPECT_EQ(app->onApplicationDidEnterBackground.Count(), 1u);
  // The share button was not pressed. What counts on a return is the armed flag, not whether a
  // share was started.
  app->ApplicationWillEnterForeground();
  EXPECT_EQ(heard, std::vector<std::string>{"finished"});
  Tap(350, 250);
  Seconds(0.5f);
  EXPECT_FALSE(static_cast<bool>(viewerAlive));
  // Were the subscription left behind, the application's next event would call into a destroyed
  // viewer.
  EXPECT_EQ(app->onApplicationWillEnterForeground.Count(), 0u) << "unsubscribed when destroyed";
  EXPECT_EQ(app->onApplicationDidEnterBackground.Count(), 0u);
}

TEST_F(ViewScreenPhotoTest, ScriptsShowAPictureAndHearTheButtons) {
  // The script reaches the manager through host.TAMSEL.MODULE, so the bindings are registered
  // before any script runs.
  RegisterPanelPagesBindings();
  engine::lua::State lua;
  // Handed over as the base type Texture, the type the callbacks receive. The 800 x 800 size keeps
  // the frame at scale 1, so TapButton's positions hold, and it is the width the script reports.
  lua.SetGlobal("Picture", std::shared_ptr<engine::Texture>(std::make_shared<engine::Texture2D>(800, 800)));
  // The script's variables are globals on purpose: the later chunks run in the same state and
  // still find heard and Viewer. The viewer is opened without the fixture's Open, so the C++
  // record stays unused and the opening time is waited for separately.
  ASSERT_TRUE(lua.DoString(R"(
    local M = host.TAMSEL.MODULE
    heard = {}
    Viewer = M.ViewScreenPhotoManager.Show(Picture, nil,
        function(t) heard[#heard + 1] = "show " .. t.width end,
        function(t) heard[#heard + 1] = "save" end,
        function(t) heard[#heard + 1] = "share" end,
        function() heard[#heard + 1] = "finished" end, nil, nil)
  )", "viewer").ok());
  Seconds(0.6f);
  TapButton(1);
  // The viewer is armed, as no share is stored, so this return reports "finished" and sets
  // isShared without a share tap.
  app->ApplicationWillEnterForeground();
  // A script relabels a button and gives it its own action.
  ASSERT_TRUE(lua.DoString(R"(
    Viewer.saveBtn:Set(nil, "SHARE_PHOTO", function() heard[#heard + 1] = "own save" end, 24)
    saveLabel = Viewer.saveBtn.btnName.text
  )", "relabel").ok());
  EXPECT_EQ(lua.Get<std::string>("saveLabel").value_or(""), "Share");
  TapButton(2);
  ASSERT_TRUE(lua.DoString(R"(
    order = table.concat(heard, ",")
    shared = Viewer.isShared
    label = Viewer.showBtn.btnName.text
  )", "after").ok());
  EXPECT_EQ(lua.Get<std::string>("label").value_or(""), "Show");
  // "own save" stands alone, with no "save" before it: an action passed to Set replaces the
  // earlier one and is not added to it.
  EXPECT_EQ(lua.Get<std::string>("order").value_or(""), "show 800,finished,own save");
  EXPECT_TRUE(lua.Get<bool>("shared").value_or(false));
}

}  // namespace
