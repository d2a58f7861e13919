// The own interstitials: the picture panel slides in, reports, opens the
// app and ends with the end message; the video panel counts down, offers
// the skip after its delay, mutes its player, takes the skip path on a
// player error and ends on its end card.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Document.h"
#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Screen.h"
#include "engine/native/Bridge.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/InputModule.h"
#include "engine/ui/UiTypes.h"
#include "engine/testing/Videos.h"
#include "engine/video/VideoPlayer.h"
#include "promotion/PromoteManager.h"
#include "promotion/PromotionTypes.h"
#include "promotion/lua/PromotionBindings.h"
#include "promotion/lua/PromotionUiBindings.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "promotion/ui/InterstitialPanels.h"
#include "shell/ZNUtils.h"
#include "tests/promotion/ui/PromotionUiTest.h"

namespace interstitial_test {

using namespace engine;
using namespace engine::ui;
using MoreGame::DisplayInterstitialModel;
using MoreGame::InterstitialPicPanel;
using MoreGame::InterstitialVideoPanel;
using MoreGame::PromoteManager;

// A picture interstitial over a 400 x 300 screen: the picture 300 x 200 in
// the middle, the close button at its top right, the download button below.
const char* kPicLayout = R"({"objects": [{"name": "InterstitialPanelPic_L",
  "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                 {"type": "MoreGame.InterstitialPicPanel", "close": {"$ref": "InterstitialPanelPic_L/Container/Close:Image"},
                  "download": {"$ref": "InterstitialPanelPic_L/Container/Download:Image"},
                  "image": {"$ref": "InterstitialPanelPic_L/Container/Picture:MoreGame.WebImage"},
                  "button_en": {"$ref": "InterstitialPanelPic_L/Container/Download/En:RawImage"},
                  "button_zh": {"$ref": "InterstitialPanelPic_L/Container/Download/Zh:RawImage"},
                  "container": {"$ref": "InterstitialPanelPic_L/Container:RectTransform"},
                  "mask": {"$ref": "InterstitialPanelPic_L/Mask:RectTransform"}}],
  "children": [
    {"name": "Container", "components": [{"type": "RectTransform", "sizeDelta": [400, 300]}], "children": [
      {"name": "Picture", "components": [{"type": "RectTransform", "sizeDelta": [300, 200]}, {"type": "MoreGame.WebImage"}]},
      {"name": "Close", "components": [{"type": "RectTransform", "anchoredPosition": [160, 110], "sizeDelta": [30, 30]}, {"type": "Image"}]},
      {"name": "Download", "components": [{"type": "RectTransform", "anchoredPosition": [0, -125], "sizeDelta": [120, 40]}, {"type": "Image"}], "children": [
        {"name": "En", "components": [{"type": "RectTransform", "sizeDelta": [10, 10]}, {"type": "RawImage", "raycastTarget": false}]},
        {"name": "Zh", "components": [{"type": "RectTransform", "sizeDelta": [10, 10]}, {"type": "RawImage", "raycastTarget": false}]}]}]},
    {"name": "Mask", "active": false, "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "Image", "color": [0, 0, 0, 0]}]}]}]})";

// A video interstitial: the video part (video surface with its player, the
// skip, sound and play buttons) and the end card (close and play buttons).
const char* kVideoLayout = R"({"objects": [{"name": "InterstitialPanelVid_L",
  "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                 {"type": "MoreGame.InterstitialVideoPanel", "videoPanel": {"$ref": "InterstitialPanelVid_L/Video:MoreGame.VideoPlayPanel"},
                  "finalPanel": {"$ref": "InterstitialPanelVid_L/Final:MoreGame.FinalPanel"}}],
  "children": [
    {"name": "Video", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
       {"type": "MoreGame.VideoPlayPanel", "video": {"$ref": "InterstitialPanelVid_L/Video/Surface:RawImage"},
        "timeText": {"$ref": "InterstitialPanelVid_L/Video/Time:Text"}, "skipBtn": {"$ref": "InterstitialPanelVid_L/Video/Skip:Image"},
        "skipText": {"$ref": "InterstitialPanelVid_L/Video/Skip/Label:Text"}, "soundBtn": {"$ref": "InterstitialPanelVid_L/Video/Sound:Image"},
        "soundBtnMark": {"$ref": "InterstitialPanelVid_L/Video/Sound/Mark:Image"}, "playBtn": {"$ref": "InterstitialPanelVid_L/Video/Play:Image"},
        "blockBtn": {"$ref": "InterstitialPanelVid_L/Video/Play:Image"}, "gameName": {"$ref": "InterstitialPanelVid_L/Video/Name:Text"}}],
     "children": [
       {"name": "Surface", "components": [{"type": "RectTransform", "sizeDelta": [300, 200]}, {"type": "RawImage"}, {"type": "VideoPlayer"}]},
       {"name": "Time", "components": [{"type": "RectTransform", "anchoredPosition": [-170, 130], "sizeDelta": [40, 30]}, {"type": "Text", "raycastTarget": false}]},
       {"name": "Name", "components": [{"type": "RectTransform", "anchoredPosition": [0, -130], "sizeDelta": [100, 30]}, {"type": "Text", "raycastTarget": false}]},
       {"name": "Skip", "components": [{"type": "RectTransform", "anchoredPosition": [170, 130], "sizeDelta": [40, 30]}, {"type": "Image"}],
        "children": [{"name": "Label", "components": [{"type": "RectTransform", "sizeDelta": [40, 30]}, {"type": "Text", "raycastTarget": false}]}]},
       {"name": "Sound", "components": [{"type": "RectTransform", "anchoredPosition": [170, -130], "sizeDelta": [30, 30]}, {"type": "Image"}],
        "children": [{"name": "Mark", "components": [{"type": "RectTransform", "sizeDelta": [30, 30]}, {"type": "Image", "raycastTarget": false}]}]},
       {"name": "Play", "components": [{"type": "RectTransform", "anchoredPosition": [-170, -130], "sizeDelta": [40, 30]}, {"type": "Image"}]}]},
    {"name": "Final", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
       {"type": "MoreGame.FinalPanel", "closeBtn": {"$ref": "InterstitialPanelVid_L/Final/Close:Image"}, "playBtn": {"$ref": "InterstitialPanelVid_L/Final/Play:Image"}}],
     "children": [
       {"name": "Close", "components": [{"type": "RectTransform", "anchoredPosition": [170, 130], "sizeDelta": [30, 30]}, {"type": "Image"}]},
       {"name": "Play", "components": [{"type": "RectTransform", "anchoredPosition": [0, -100], "sizeDelta": [120, 40]}, {"type": "Image"}]}]}]}]})";

// Each test gets both layouts on a 400 x 300 screen and counts what the panels send out: end and
// fail messages through the two counters, reports through the manager's log. Layout positions are
// offsets from the screen's middle, so a tap goes to (200 + x, 150 + y).
class InterstitialTest : public promotion_test::PromotionUiTest {
 protected:
  void SetUp() override {
    PromotionUiTest::SetUp();
    SetUpScreen(400, 300);
    WriteResource("InterstitialPanelPic_L.prefab", kPicLayout);
    WriteResource("InterstitialPanelVid_L.prefab", kVideoLayout);
    // The log is static and outlives a test. Without this the counts in Reports would include the
    // reports of earlier tests.
    PromoteManager::mReportLog.clear();
    ZNUtils::OnInterstitialStop().Add([this] { ++ended; });
    ZNUtils::OnInterstitialFail().Add([this] { ++failed; });
    engine::native::Bridge::ClearCalls();
  }

  // Gives null when the layout does not open or its root lacks the component. Children are not
  // searched, so T has to be the panel type on the root object.
  template <typename T>
  T* Open(const std::string& layout) {
    GameObject* go = OpenLayout(layout);
    return go ? go->GetComponent<T>() : nullptr;
  }
  // The picture is registered with the test server in both cases. The video part adds an address
  // but no file; a test that wants playback must also call CacheVideo. The skip is allowed here,
  // after 5 s.
  DisplayInterstitialModel Model(bool video) {
    DisplayInterstitialModel m;
    m.packageName = "com.maker.puzzle";
    m.appLink = "market://details?id=com.maker.puzzle";
    m.pictureId = routes->AddPicture("inter.png");
    m.pictureName = "inter.png";
    m.gameName = "Puzzle";
    if (video) {
      m.videoUrl = server.url() + "/promote_app/videos/intro.mp4";
      m.videoName = "intro.mp4";
      m.videoId = "v7";
      m.videoSkipDelay = 5;
      m.isShowSkip = true;
    }
    return m;
  }
  // Writes the file where the worker looks for this address, so it has to run before SetData. A
  // video without this step is reported as not found. The length given here is the duration the
  // player reads back.
  void CacheVideo(const DisplayInterstitialModel& m, double seconds) {
    std::ofstream(worker->GetVideoFullLocalPath(m.videoUrl), std::ios::binary) << engine::testing::MinimalMp4(seconds);
  }
  // Counts the logged reports holding the exact JSON pair, written without spaces. The closing
  // quote is part of the search, so an action that merely begins with the same word is not
  // counted.
  static int Reports(const std::string& action) {
    int n = 0;
    for (const std::string& r : PromoteManager::mReportLog)
      if (r.find("\"actionType\":\"" + action + "\"") != std::string::npos) ++n;
    return n;
  }
  // Both count messages, not panels: one video interstitial that is watched and then closed raises
  // ended to 2.
  int ended = 0, failed = 0;
};

TEST_F(InterstitialTest, APictureSlidesInAndATapOnItOpensTheAppAndCloses) {
  auto* panel = Open<InterstitialPicPanel>("InterstitialPanelPic_L");
  ASSERT_TRUE(panel);
  // SetData does its first work at once, without a frame: it raises the mask, puts the container
  // 1000 below its place and reports the show. The checks before the first Seconds call rely on
  // that.
  panel->SetData(Model(false));
  EXPECT_TRUE(panel->mask->gameObject()->activeSelf());
  EXPECT_EQ(panel->container->anchoredPosition(), Vector2(0, -1000));
  EXPECT_EQ(Reports("show"), 1);
  // The English download picture is the one chosen here, and the Chinese one is switched off.
  EXPECT_TRUE(panel->button_en->gameObject()->activeSelf());
  EXPECT_FALSE(panel->button_zh->gameObject()->activeSelf());
  // The slide is over within 0.3 s. Its end also takes the mask away, which has to be gone before
  // the taps below can reach the picture.
  Seconds(0.3f);
  EXPECT_EQ(panel->container->anchoredPosition(), Vector2(0, 0));
  EXPECT_FALSE(panel->mask->gameObject()->activeSelf());

  engine::testing::LogCapture log;
  // The reference turns false once the object is destroyed, so it can be tested after the close,
  // when the plain panel pointer may no longer be used.
  Ref<GameObject> go(panel->gameObject());
  Tap({200, 150});  // the picture
  Tap({200, 150});  // again, while it closes
  Seconds(0.2f);
  // The panel is still there for the second tap, so both taps are reported and both open the link.
  // The end message is the part that is held to one.
  EXPECT_EQ(Reports("click"), 2) << "each tap on the picture is a click";
  EXPECT_EQ(ended, 1) << "but the interstitial ends once";
  Seconds(0.5f);
  EXPECT_FALSE(go);
  EXPECT_EQ(OpenedLinks().size(), 2u);
  EXPECT_TRUE(log.Contains("OpenURL:<color=blue>market://details?id=com.maker.puzzle</color>"));
  // The newest entry belongs to a tap. It has to carry the kind of display and the promoted app's
  // package name, taken from the model.
  const std::string report = PromoteManager::mReportLog.back();
  EXPECT_NE(report.find("\"adShowType\":\"inter\""), std::string::npos) << report;
  EXPECT_NE(report.find("\"promoteAppId\":\"com.maker.puzzle\""), std::string::npos) << report;
}

TEST_F(InterstitialTest, TheCloseButtonEndsWithoutAClick) {
  auto* panel = Open<InterstitialPicPanel>("InterstitialPanelPic_L");
  panel->SetData(Model(false));
  Seconds(0.3f);
  Ref<GameObject> go(panel->gameObject());
  // The close button sits at (160, 110) from the middle: 200 + 160 = 360 and 150 + 110 = 260. That
  // is outside the picture, whose right edge is at 350, so the tap cannot count as a click on it.
  Tap({360, 260});
  Seconds(0.6f);
  EXPECT_FALSE(go);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(Reports("click"), 0);
  EXPECT_TRUE(OpenedLinks().empty());
}

TEST_F(InterstitialTest, AVideoCountsDownOffersTheSkipAfterItsDelayAndEndsOnTheEndCard) {
  DisplayInterstitialModel model = Model(true);
  // Eight seconds leave room on both sides of the 5 s skip delay: time to see the skip hidden,
  // then shown, and still time to use the other buttons before the end.
  CacheVideo(model, 8.0);
  auto* panel = Open<InterstitialVideoPanel>("InterstitialPanelVid_L");
  panel->SetData(model);
  EXPECT_EQ(Reports("show"), 1);
  // Playback is checked one frame after SetData, not directly after it.
  Step();
  // A plain pointer is enough here: at its end the video part is switched off and not destroyed,
  // so it stays readable until the whole panel is closed.
  auto* part = panel->videoPanel.get();
  ASSERT_TRUE(part->player()->isPlaying());
  // The player is given the worker's short local path, while CacheVideo wrote to the full one.
  // Both are made from the same address and must lead to the same file.
  EXPECT_EQ(part->player()->url, worker->GetVideoShortLocalPath(model.videoUrl));
  Seconds(0.5f);
  EXPECT_FLOAT_EQ(part->duration, 8.f);
  // About 7.5 s are left, and the text shows whole seconds rounded down, so 7.
  EXPECT_EQ(part->timeText->text(), "7");
  EXPECT_FALSE(part->skipBtn->gameObject()->activeSelf());
  Seconds(4.3f);  // 4.8 s
  EXPECT_FALSE(part->skipBtn->gameObject()->activeSelf());
  // The time goes from about 4.8 s to about 5.1 s and so crosses the delay of 5 s. The two checks
  // hold the skip to that moment within 0.3 s.
  Seconds(0.3f);
  EXPECT_TRUE(part->skipBtn->gameObject()->activeSelf());

  // Mute: the player only.
  Tap({370, 20});
  Seconds(0.2f);
  EXPECT_TRUE(part->player()->mute);
  EXPECT_TRUE(part->soundBtnMark->gameObject()->activeSelf());

  // The play button: a click and the app's page.
  Tap({30, 20});
  // The play button is at (-170, -130) from the middle, hence the tap at (30, 20). It reports a
  // click and opens the link but leaves the video running.
  Seconds(0.2f);
  EXPECT_EQ(Reports("click"), 1);
  EXPECT_EQ(OpenedLinks(), std::vector<std::string>({model.appLink}));

  // The waits so far add up to about 5.5 s; 3.1 s more gives about 8.6 s, past the 8 s of the
  // video.
  Seconds(3.1f);  // past the end
  // The first end message comes with the end of the video itself, while the end card is still
  // open.
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(part->gameObject()->activeSelf());
  EXPECT_TRUE(panel->finalPanel->gameObject()->activeSelf());
  EXPECT_EQ(part->timeText->text(), "0");

  Ref<GameObject> go(panel->gameObject());
  Tap({200, 50});  // the end card's play button
  Seconds(0.2f);
  // Clicks on the video part and on the end card go into the same count, so this is the second
  // one.
  EXPECT_EQ(Reports("click"), 2);
  Tap({370, 280});  // its close button
  Seconds(0.3f);
  EXPECT_FALSE(go);
  EXPECT_EQ(ended, 2) << "the end message follows the video part and the end card";
  // The change to the end card is not a new display, so the show is still reported once.
  EXPECT_EQ(Reports("show"), 1);
  EXPECT_EQ(failed, 0);
}

TEST_F(InterstitialTest, WithoutSkippingTheSkipNeverShowsAndAMissingVideoTakesTheSkipPath) {
  DisplayInterstitialModel model = Model(true);
  model.isShowSkip = false;
  CacheVideo(model, 6.0);
  auto* panel = Open<InterstitialVideoPanel>("InterstitialPanelVid_L");
  panel->SetData(model);
  // 5.9 s is past the 5 s delay but short of the 6 s end. A skip that ignored isShowSkip would be
  // visible by now, and the end card has not yet taken over.
  Seconds(5.9f);
  EXPECT_FALSE(panel->videoPanel->skipBtn->gameObject()->activeSelf());
  // The panel goes before its video ends and sends no end message, so the counts below belong to
  // the second panel alone. It also makes room for a second panel of the same layout.
  DestroyImmediate(panel->gameObject());

  engine::testing::LogCapture log;
  DisplayInterstitialModel missing = Model(true);
  // Nothing is cached for this address, so the player fails to open its file. The skip is allowed
  // in this model, unlike in the first one.
  missing.videoUrl = server.url() + "/promote_app/videos/never.mp4";
  auto* other = Open<InterstitialVideoPanel>("InterstitialPanelVid_L");
  other->SetData(missing);
  Step(2);
  // An error raises both messages: the fail message for the video and the end message that a
  // finished video part sends too. The user then lands on the end card, as after a normal end.
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(ended, 1);
  EXPECT_TRUE(log.Contains("Video Play Error===>FileNotFound"));
  EXPECT_FALSE(other->videoPanel->gameObject()->activeSelf());
  EXPECT_TRUE(other->finalPanel->gameObject()->activeSelf());
}

TEST_F(InterstitialTest, AScriptFillsAPictureInterstitialAndClosesIt) {
  // The result is not kept, because the script looks the panel up itself by its path below the
  // canvas.
  Open<InterstitialPicPanel>("InterstitialPanelPic_L");
  engine::lua::RegisterEngineBindings();
  RegisterPromotionBindings();
  RegisterPromotionUiBindings();
  engine::lua::State lua;
  // The picture's address is known only at run time, so it is handed over as a global before the
  // chunk that reads it.
  lua.SetGlobal("Picture", routes->AddPicture("lua.png"));
  // The table names three fields and leaves out the rest, such as the picture's name and the video
  // fields. Panel is a global so that the later chunk can close the same panel.
  auto r = lua.DoString(R"lua(
    Panel = host.engine.GameObject.Find("Canvas/InterstitialPanelPic_L"):GetComponent("MoreGame.InterstitialPicPanel")
    Panel:SetData({packageName = "com.maker.lua", appLink = "market://details?id=com.maker.lua", pictureId = Picture})
  )lua", "interstitial");
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(Reports("show"), 1);
  // Lets the slide in finish, so that Close starts from the panel's resting place.
  Seconds(0.3f);
  ASSERT_TRUE(lua.DoString("Panel:Close()", "close").ok());
  Seconds(0.5f);
  // Close called from a script ends the interstitial in the same way as a tap on the button: one
  // end message, and the panel is destroyed.
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(FindObjectOfType<InterstitialPicPanel>());
}

}  // namespace interstitial_test
