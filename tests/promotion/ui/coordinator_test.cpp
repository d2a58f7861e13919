// The promotion UI coordinator: native surfaces counted on the Google Play
// channel only, big more-games buttons put away while two things show and
// brought back once none does, and the own interstitial opened once at a time
// from the layout its kind and the screen's orientation name.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/lua/BindingCheck.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "promotion/lua/PromotionUiBindings.h"
#include "engine/testing/Videos.h"
#include "promotion/ui/InterstitialPanels.h"
#include "promotion/ui/MoreGameButtons.h"
#include "promotion/ui/PromoteUIManager.h"
#include "shell/ZNUtils.h"
#include "tests/promotion/ui/PromotionUiTest.h"

namespace coordinator_test {

using namespace engine;
using namespace engine::ui;
using MoreGame::InterstitialDataModel;
using MoreGame::MoreGameBigButton;
using MoreGame::PromoteUIManager;

// Builds the smallest template that can stand in for a real layout: one object with a
// RectTransform and the given panel component. Both strings are pasted into the JSON unescaped, so
// they must hold no quotes or backslashes.
std::string Layout(const std::string& name, const std::string& panel) {
  return R"({"objects": [{"name": ")" + name + R"(", "components": [{"type": "RectTransform"}, {"type": ")" + panel +
         R"("}]}]})";
}

// Each test starts on a 400 x 300 screen with four stub layouts in the resources, a reset
// coordinator and a listener counting interstitial starts. A test that depends on the channel sets
// it itself, before InitCallback runs.
class CoordinatorTest : public promotion_test::PromotionUiTest {
 protected:
  void SetUp() override {
    PromotionUiTest::SetUp();
    SetUpScreen(400, 300);
    for (const char* kind : {"Pic", "Vid"})
      for (const char* side : {"L", "P"}) {
        // The file name and the panel type spell the video kind differently: "Vid" with "L" gives
        // InterstitialPanelVid_L holding MoreGame.InterstitialVideoPanel, while "Pic" is used
        // unchanged in both. The test on the first letter makes that switch.
        const std::string name = std::string("InterstitialPanel") + kind + "_" + side;
        WriteResource(name + ".prefab", Layout(name, std::string("MoreGame.Interstitial") + (kind[0] == 'P' ? "Pic" : "Video") + "Panel"));
      }
    // The channel name is static and outlives the fixture, so it is kept here and put back in
    // TearDown; otherwise one test's channel would leak into the next.
    savedChannel = ZNUtils::sChannelName;
    PromoteUIManager::Reset();
    ZNUtils::OnInterstitialStart().Add([this] { ++started; });
  }
  void TearDown() override {
    ZNUtils::sChannelName = savedChannel;
    PromoteUIManager::Reset();
    PromotionUiTest::TearDown();
  }
  // The button component goes on last, when the object already has its parent and size, because
  // adding it is enough to announce the button: the banner test finds a count of 1 without a
  // single frame in between.
  MoreGameBigButton* BigButton(const char* name) {
    auto* go = GameObject::Create(name, canvasGo);
    go->AddComponent<RectTransform>()->set_sizeDelta({100, 60});
    return go->AddComponent<MoreGameBigButton>();
  }
  // Puts an entry straight into the worker's list, with no promotion data fetched. The picture is
  // set for both kinds; any type other than "vid" gets no video.
  void QueueInterstitial(const std::string& type) {
    auto data = std::make_shared<InterstitialDataModel>();
    data->materialType = type;
    data->appId = "com.maker.puzzle";
    data->appLink = "market://details?id=com.maker.puzzle";
    data->materialsPic.pic = routes->AddPicture("inter.png");
    if (type == "vid") {
      data->materialsVid.vid = server.url() + "/promote_app/videos/intro.mp4";
      // The clip is written where the worker keeps its local copy of this URL, as the tests show
      // the interstitial without stepping a frame. The stream is a temporary, so the file is
      // flushed and closed by the end of this statement, before the entry is queued.
      std::ofstream(worker->GetVideoFullLocalPath(data->materialsVid.vid), std::ios::binary)
          << engine::testing::MinimalMp4(5);
    }
    worker->mInterstitialData.push_back(data);
  }

  std::string savedChannel;
  int started = 0;
};

TEST_F(CoordinatorTest, OnOtherChannelsNativeEventsChangeNothing) {
  ZNUtils::sChannelName = "HUAWEI";
  PromoteUIManager::InitCallback();
  ZNUtils::OnBannerShow().Raise();
  ZNUtils::OnInterstitialStart().Raise();
  EXPECT_FALSE(PromoteUIManager::isBannerShow);
  EXPECT_FALSE(PromoteUIManager::isInterstitialShow);
  EXPECT_EQ(PromoteUIManager::showCount, 0);
  // Compared with the worker's own switch instead of a fixed true, so the check holds whichever
  // way that switch is set.
  EXPECT_EQ(PromoteUIManager::isMoreGameCanShow(), worker->isMoreGameEnabled());
}

TEST_F(CoordinatorTest, ABannerBesideABigButtonPutsTheButtonAwayUntilItHides) {
  ZNUtils::sChannelName = "GOOGLE_PLAY";
  PromoteUIManager::InitCallback();
  // The capture has to exist before the button does, since the show message is logged while the
  // button is being created.
  engine::testing::LogCapture log;
  MoreGameBigButton* big = BigButton("BigMoreGames");
  EXPECT_TRUE(log.Contains("PROMOTE: OnMoreGameShow"));
  EXPECT_TRUE(PromoteUIManager::isMoreGameShow);
  EXPECT_EQ(PromoteUIManager::showCount, 1);
  EXPECT_TRUE(big->gameObject()->activeSelf()) << "one surface changes nothing";

  // The banner takes the count from 1 to 2, the point at which the big button is deactivated and
  // remembered in closedScripts for its return.
  ZNUtils::OnBannerShow().Raise();
  EXPECT_EQ(PromoteUIManager::showCount, 2);
  EXPECT_TRUE(log.Contains("PROMOTE: showing count = 2"));
  EXPECT_TRUE(log.Contains("PROMOTE: close BigMoreGames"));
  EXPECT_FALSE(big->gameObject()->activeSelf());
  ASSERT_EQ(PromoteUIManager::closedScripts.size(), 1u);
  EXPECT_FALSE(PromoteUIManager::isMoreGameCanShow());

  // The count drops from 2 to 0, not to 1, because the inactive button is left out. It still reads
  // 0 after the raise has reactivated the button, so reopening does not count the button again
  // within the same raise.
  ZNUtils::OnBannerHide().Raise();
  EXPECT_EQ(PromoteUIManager::showCount, 0) << "the put-away button is not visible";
  EXPECT_TRUE(log.Contains("PROMOTE: open BigMoreGames"));
  EXPECT_TRUE(big->gameObject()->activeSelf());
  EXPECT_TRUE(PromoteUIManager::closedScripts.empty());
}

TEST_F(CoordinatorTest, OneInterstitialAtATimeFromTheLayoutOfItsKindAndOrientation) {
  engine::testing::LogCapture log;
  EXPECT_FALSE(PromoteUIManager::ShowInterstitial());
  EXPECT_TRUE(log.Contains("INTERSTITIAL: failed to show interstitial <--- Not data or cached ready"));

  // The order matters: the video is expected from the first call and the picture from the second,
  // after the screen has been turned.
  QueueInterstitial("vid");
  QueueInterstitial("pic");
  ASSERT_TRUE(PromoteUIManager::ShowInterstitial());
  GameObject* open = PromoteUIManager::instertitialObject.get();
  ASSERT_TRUE(open);
  // rfind with position 0 is a starts-with test, so a suffix added to the instance's name does no
  // harm.
  EXPECT_EQ(open->name().rfind("InterstitialPanelVid_L", 0), 0u) << open->name();
  EXPECT_TRUE(open->GetComponent<MoreGame::InterstitialVideoPanel>());
  EXPECT_EQ(started, 1) << "the start message";
  // A refused call neither raises the start message nor uses up the queued picture, which the
  // later call still opens.
  EXPECT_FALSE(PromoteUIManager::ShowInterstitial()) << "one is open";
  EXPECT_EQ(started, 1);

  // Destroying the panel at once empties the coordinator's handle without a frame passing. The new
  // size is taller than wide, so the next layout must end in _P instead of _L.
  DestroyImmediate(open);
  Screen::SetResolution(300, 400);
  ASSERT_TRUE(PromoteUIManager::ShowInterstitial()) << "the current one was cleared: the next is taken";
  EXPECT_EQ(PromoteUIManager::instertitialObject->name().rfind("InterstitialPanelPic_P", 0), 0u);
  EXPECT_EQ(started, 2);
}

TEST_F(CoordinatorTest, AdsGoToTheOutsideNetworkUnlessTheOwnInterstitialOpens) {
  // Counts over the whole bridge record, so totals build up across the test and the record is
  // cleared first. The parameter is the number given to ShowAds, as text.
  const auto chartboost = [] {
    int n = 0;
    for (const auto& call : engine::native::Bridge::Calls())
      if (call.action == 2000 && call.param == "3") ++n;
    return n;
  };
  engine::native::Bridge::ClearCalls();
  for (int i = 0; i < 8; ++i) PromoteUIManager::ShowAds(3);
  EXPECT_EQ(chartboost(), 8) << "nothing of our own to show";
  EXPECT_FALSE(PromoteUIManager::instertitialObject);

  QueueInterstitial("pic");
  // Seeding here makes the draws repeatable whatever the first eight calls used. At one in four,
  // 40 calls would all miss only about once in 100,000 seeds.
  engine::Random::InitState(7);
  for (int i = 0; i < 40; ++i) PromoteUIManager::ShowAds(3);
  EXPECT_TRUE(PromoteUIManager::instertitialObject) << "one in four tries the own one";
  // Of the 40 calls one opens the picture; later tries find it open and fall back to the outside
  // network, giving 8 + 39 = 47.
  EXPECT_EQ(chartboost(), 8 + 39) << "only the one that opened takes no outside ad";
}

TEST_F(CoordinatorTest, EveryWidgetMemberScriptsUseIsBound) {
  engine::lua::RegisterEngineBindings();
  RegisterPromotionUiBindings();
  // Types and members are matched as text, so a renamed binding still compiles and only shows up
  // here. Names must keep the exact spelling scripts use, and a member newly used by scripts needs
  // its own row.
  const std::vector<engine::lua::BindingRow> rows = {
      {"MoreGame.PromoteUIManager", "InitCallback"}, {"MoreGame.PromoteUIManager", "ShowAds"},
      {"MoreGame.PromoteUIManager", "ShowInterstitial"}, {"MoreGame.PromoteUIManager", "isMoreGameCanShow"},
      {"MoreGame.PromoteUIManager", "CheckAdStatus"}, {"MoreGame.PromoteUIManager", "CheckMoreGameStatus"},
      {"MoreGame.UI.PageView", "ShowPage"}, {"MoreGame.UI.PageView", "GotoPage"}, {"MoreGame.UI.PageView", "NextPage"},
      {"MoreGame.UI.PageView", "PrevPage"}, {"MoreGame.UI.PageView", "HasNextPage"}, {"MoreGame.UI.PageView", "HasPrevPage"},
      {"MoreGame.UI.PageView", "Init"}, {"MoreGame.UI.PageView", "currentPage"}, {"MoreGame.UI.PageView", "totalPage"},
      {"MoreGame.UI.PageIndicator", "Build"}, {"MoreGame.UI.PageIndicator", "ShowPage"}, {"MoreGame.UI.PageIndicator", "iPage"},
      {"MoreGame.WebImage", "url"}, {"MoreGame.WebImage", "extend"}, {"MoreGame.WebImage", "SetNativeSize"},
      {"MoreGame.WebImage", "fetchImageAction"}, {"MoreGame.WebImage", "cacheImageAction"},
      {"MoreGame.RoundCornerRawImage", "Radius"}, {"MoreGame.RoundCornerRawImage", "TriangleNum"},
      {"MoreGame.PromoteUIScript", "OpenP1"}, {"MoreGame.PromoteUIScript", "OnClickMoreGame"},
      {"MoreGame.PromoteUIScript", "CloseAll"}, {"MoreGame.MoreGameButtonScript", "Show"},
      {"MoreGame.MoreGameButtonScript", "Hide"}, {"MoreGame.MoreGameButtonScript", "zh"}, {"MoreGame.MoreGameButtonScript", "en"},
      {"MoreGame.MoreGameButtonScript", "OnClick"}, {"MoreGame.MoreGameButtonScript", "DefaultIcon"},
      {"MoreGame.MoreGameButtonScript", "DefaultURL"}, {"MoreGame.MoreGameButtonScript", "clickSound"},
      {"MoreGame.MoreGameButtonScript", "popupSound"}, {"MoreGame.InterstitialPicPanel", "SetData"},
      {"MoreGame.InterstitialPicPanel", "Close"}, {"MoreGame.InterstitialVideoPanel", "SetData"},
      {"MoreGame.InterstitialVideoPanel", "OnClickPlay"}, {"MoreGame.VideoPlayPanel", "SetData"},
      {"MoreGame.FinalPanel", "SetData"}, {"MoreGame.EmbededMoreGameScript", "mRawImage"},
      {"MoreGame.EmbededMoreGameScript", "SetGameIcon"}, {"MoreGame.EmbededMoreGameScript", "SetCornerMark"},
      {"MoreGame.EmbededMoreGameScript", "OnMoreGameClicked"}, {"MoreGame.EmbededMoreGameScript", "PlayClickSound"},
      {"MoreGame.EmbededMoreGameScript", "GetAllVisibleScripts"}, {"MoreGame.EmbededMoreGameScript", "GetAllVisibleBigMoreGame"},
      {"MoreGame.IconScript", "SetAction"}, {"MoreGame.IconScript", "OnClicked"}, {"MoreGame.IconScript", "ChangeTexture"},
      {"MoreGame.NativeCachedFile", "Load"}};
  // ADD_FAILURE does not stop the test, so one run reports every missing binding.
  for (auto& row : engine::lua::MissingBindings(rows)) ADD_FAILURE() << engine::lua::Describe(row);
}

TEST_F(CoordinatorTest, AScriptOpensTheInterstitialAndReadsTheCount) {
  ZNUtils::sChannelName = "GOOGLE_PLAY";
  QueueInterstitial("pic");
  engine::lua::RegisterEngineBindings();
  RegisterPromotionUiBindings();
  engine::lua::State lua;
  // The results are Lua globals because the test reads them back by name; a local such as ui is
  // gone once the chunk ends. isMoreGameCanShow is read as a property here, though C++ calls it as
  // a function.
  auto r = lua.DoString(R"lua(
    local ui = host.MoreGame.PromoteUIManager
    ui.InitCallback()
    Opened = ui.ShowInterstitial()
    Again = ui.ShowInterstitial()
    Count = ui.showCount
    CanShow = ui.isMoreGameCanShow
    Panel = ui.instertitialObject
  )lua", "coordinator");
  ASSERT_TRUE(r.ok()) << r.error().message;
  // Each fallback is the opposite of the expected value, so a global that is missing or of the
  // wrong type fails the check instead of passing by accident.
  EXPECT_TRUE(lua.Get<bool>("Opened").value_or(false));
  EXPECT_FALSE(lua.Get<bool>("Again").value_or(true));
  EXPECT_EQ(lua.Get<int>("Count").value_or(-1), 1) << "the own interstitial's start message counts";
  EXPECT_FALSE(lua.Get<bool>("CanShow").value_or(true));
}

}  // namespace coordinator_test
