// The SDK wrappers over the native bridge's stand-in (every call recorded,
// the key from the deployment settings and never in the log), and the
// promotion and tracking classes driven from real Lua.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Json.h"
#include "engine/core/GameObject.h"
#include "engine/lua/Lua.h"
#include "engine/native/Bridge.h"
#include "promotion/PromoteManager.h"
#include "promotion/PromotionTypes.h"
#include "promotion/QMBrokenNetworkLog.h"
#include "promotion/SdkWrappers.h"
#include "promotion/lua/PromotionBindings.h"
#include "promotion/lua/TrackingBindings.h"
#include "shell/ZNChannelUtils.h"
#include "shell/lua/ShellBindings.h"
#include "tests/promotion/PromotionTest.h"

namespace {

using engine::native::Bridge;
using engine::testing::LogCapture;
using localserver::PromotionRoutes;
using Route = localserver::PromotionRoutes::Route;
using TAMSEL::CorvidaEventHelper;
using TAMSEL::QMBrokenNetworkLog;
using TAMSEL::ValtraceEventHelper;

// Shared by the bridge and log checks, so both look for the same text: the key must reach the
// native side but appear in no log line.
const std::string kAttributionKey = "Vq7Rk2Lm9Xp4Tn6Bw3Hs8D";

// Keeps the order in which the calls were made, which the checks by index depend on, and leaves
// out calls made to other Java classes. The result is a copy, so clearing the bridge's record
// later does not affect it.
std::vector<Bridge::Call> CallsOf(const std::string& javaClass) {
  std::vector<Bridge::Call> out;
  for (const auto& c : Bridge::Calls())
    if (c.javaClass == javaClass) out.push_back(c);
  return out;
}

class Sdks : public promotion_test::PromotionTest {};

// Without a developer key Init logs the fact and makes no native call. With one, it makes three
// calls in a fixed order: the key, the package name and the name of the callback object.
TEST_F(Sdks, TheAttributionSdkGetsTheDeploymentKeyThenTheAppIdThenStarts) {
  LogCapture log;
  ValtraceEventHelper::SetSettings({""});
  ValtraceEventHelper::Init("id123", "com.tamsel.glimmerpark");
  EXPECT_TRUE(CallsOf(ValtraceEventHelper::kJavaClass).empty());
  EXPECT_TRUE(log.Contains("no developer key is set"));

  ValtraceEventHelper::SetSettings({kAttributionKey});
  ValtraceEventHelper::Init("id123", "com.tamsel.glimmerpark");
  ValtraceEventHelper::TrackEvent("purchase", {{"item", "crayons"}});
  ValtraceEventHelper::TrackEvent("plain");
  ValtraceEventHelper::TrackLevelAchievedEvent(3);
  ValtraceEventHelper::TrackTutorialCompleteEvent("t1", "painting");
  ValtraceEventHelper::StopTracking();
  const auto calls = CallsOf(ValtraceEventHelper::kJavaClass);
  // Three calls from Init, four events and the stop make eight, so an extra or missing call shifts
  // the indexes below.
  ASSERT_EQ(calls.size(), 8u);
  EXPECT_EQ(calls[0].action, ValtraceEventHelper::SetDevKey);
  EXPECT_EQ(calls[0].param, kAttributionKey);
  EXPECT_EQ(calls[1].param, "com.tamsel.glimmerpark");
  EXPECT_EQ(calls[2].param, ValtraceEventHelper::kCallbackObject);
  EXPECT_EQ(calls[3].param, R"({"name":"purchase","values":{"item":"crayons"}})");
  EXPECT_EQ(calls[4].param, R"({"name":"plain","values":{}})");
  // The level was passed as the number 3 but is sent as text.
  EXPECT_EQ(calls[5].param, R"({"name":"af_level_achieved","values":{"af_level":"3"}})");
  EXPECT_EQ(engine::Json::parse(calls[6].param)["values"]["af_success"], "1");
  EXPECT_EQ(calls[7].action, ValtraceEventHelper::Stop);
  for (const auto& line : log.lines()) EXPECT_EQ(line.message.find(kAttributionKey), std::string::npos);
}

// The initialisation state belongs to the wrapper, not to the component, so two components lead to
// one Initialize call. The component asks the bridge on later frames whether the SDK is ready, and
// activation is reported once when it is.
TEST_F(Sdks, TheSocialSdkInitialisesOnceAndReportsActivation) {
  LogCapture log;
  // Not initialised: events are refused, the component starts the initialisation once.
  CorvidaEventHelper::TrackEvent("x");
  EXPECT_TRUE(log.Contains("Corvida SDK Has Not Initialize!"));
  engine::GameObject::Create("a")->AddComponent<CorvidaEventHelper>();
  engine::GameObject::Create("b")->AddComponent<CorvidaEventHelper>();
  Step();
  // The answer is set after the first frame, so the component first meets an SDK that is not ready
  // and must go on asking.
  Bridge::SetAnswer(CorvidaEventHelper::kJavaClass, CorvidaEventHelper::IsInitialized, "Y");
  Step(2);
  EXPECT_TRUE(log.Contains("Success to Initialize the Corvida SDK"));
  int inits = 0, activations = 0;
  for (const auto& c : CallsOf(CorvidaEventHelper::kJavaClass)) {
    // Adds the comparison as 0 or 1, which counts the matching calls.
    inits += c.action == CorvidaEventHelper::Initialize;
    activations += c.action == CorvidaEventHelper::ActivateApp;
  }
  EXPECT_EQ(inits, 1);
  EXPECT_EQ(activations, 1);
  Bridge::ClearCalls();
  CorvidaEventHelper::TrackTutorialCompleteEvent("t1", "painting");
  CorvidaEventHelper::TrackLevelAchievedEvent(2);
  const auto calls = CallsOf(CorvidaEventHelper::kJavaClass);
  std::vector<std::string> events;
  // The wrapper may make other native calls around an event, such as asking for its state, so the
  // events alone are picked out.
  for (const auto& c : calls)
    if (c.action == CorvidaEventHelper::LogEvent) events.push_back(c.param);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0],
            R"({"name":"fb_mobile_tutorial_completion","value":null,"parameters":{"fb_success":1,"fb_content_id":"t1","fb_content_type":"painting"}})");
  // Here the level is sent as text, while fb_success above is a number. The exact comparison fixes
  // both types.
  EXPECT_EQ(events[1], R"({"name":"fb_mobile_level_achieved","value":null,"parameters":{"fb_level":"2"}})");
}

// A value of the wrong type is refused with an error that names its key, and an array in place of
// an object is refused too. Null is accepted, so a deployment without these settings still starts.
TEST_F(Sdks, DeploymentSettingsAreCheckedAndApplied) {
  std::string error;
  EXPECT_FALSE(ApplyPromotionDeployment(nlohmann::json{{"trackingAppKey", 5}}, &error));
  EXPECT_NE(error.find("trackingAppKey"), std::string::npos);
  EXPECT_FALSE(ApplyPromotionDeployment(nlohmann::json::array(), &error));
  EXPECT_TRUE(ApplyPromotionDeployment(nullptr));
  ASSERT_TRUE(ApplyPromotionDeployment(
      {{"trackingAppKey", "aaaabbbbccccdddd"}, {"attributionKey", kAttributionKey}, {"trackingHost", "http://t.example/"}}));
  EXPECT_EQ(TAMSEL::QuillmereHelper::settings().appKey, "aaaabbbbccccdddd");
  // The host was given with a slash at its end, and the joined address must still have a single
  // one before track.do.
  EXPECT_EQ(TAMSEL::QuillmereHelper::QM_URL(), "http://t.example/track.do");
  EXPECT_EQ(ValtraceEventHelper::settings().developerKey, kAttributionKey);
}

// The first question creates the worker and gets false, since no icon reply has arrived; the
// answer turns true once the reply is in. Asking again and calling InitPromote reuse the same
// worker, so the server sees one icon request.
TEST_F(Sdks, TheNativeBridgeStartsTheWorkerAndAsksItWhetherMoreGamesShow) {
  RegisterPromotionTypes();
  routes->Script(Route::Icons, {200, routes->IconReply(1, 1)});
  EXPECT_FALSE(ZNChannelUtils::IsAllowMoreGame());  // creates the worker, which asks at once
  ZNNativeCalls::InitPromote();                      // a second start does nothing
  ASSERT_TRUE(StepUntil([] { return ZNChannelUtils::IsAllowMoreGame(); }, 0.3f));
  EXPECT_EQ(server.RequestsFor(PromotionRoutes::Path(Route::Icons)).size(), 1u);
  EXPECT_NE(engine::GameObject::Find("PromoteLogSwitcher"), nullptr);
}

// Gives each test its own Lua state, with the promotion, shell and tracking classes reachable from
// scripts under host.
class PromotionLua : public promotion_test::PromotionTest {
 protected:
  // The types and bindings are registered before the state is made, so that they are there when
  // its scripts look them up.
  void SetUp() override {
    PromotionTest::SetUp();
    RegisterPromotionTypes();
    RegisterShellBindings();
    RegisterPromotionBindings();
    RegisterTrackingBindings();
    state = std::make_unique<engine::lua::State>();
  }
  // The state goes first because it may hold references to host objects and handlers, which have
  // to be released while the world they belong to still exists.
  void TearDown() override {
    state.reset();
    PromotionTest::TearDown();
  }
  // Reports a script error with its Lua traceback and returns false, so ASSERT_TRUE around it
  // stops the test. A failed assert inside the chunk arrives the same way.
  bool Run(const std::string& chunk) {
    auto result = state->DoString(chunk, "test");
    if (!result) ADD_FAILURE() << result.error().message << "\n" << result.error().traceback;
    return static_cast<bool>(result);
  }
  std::unique_ptr<engine::lua::State> state;
};

TEST_F(PromotionLua, ScriptsTrackEventsAndQueueReports) {
  // While offline, tracked events stay in QMBrokenNetworkLog::jsonList, where the test can read
  // what would have been sent.
  Online(false);
  // The script runs in one go without a frame in between. Its last assert shows that a timestamp
  // is cut, not rounded: 1715000000.7 gives 1715000000.
  ASSERT_TRUE(Run(R"(
    local Q = host.TAMSEL.QuillmereHelper
    Q.Track("early")                       -- before Init: a warning, nothing sent
    Q.Init("1160")
    Q.TriggerAppStartEvent()
    Q.Level = 3
    Q.DurationPic = 1.5
    Q.Track("levelEnd", {1, 2.5, "three", true})
    Q.TrackADS(7, "banner", host.TAMSEL.QuillmereHelper.ADS_FAILED.Cooldown)
    assert(Q.IsQuillmereEnabled())
    assert(Q.Level == 3)
    assert(Q.ConvertToUnixTimestamp(1715000000.7) == 1715000000)
  )"));
  std::vector<engine::Json> events;
  for (const auto& text : QMBrokenNetworkLog::jsonList) events.push_back(engine::Json::parse(text)["events"][0]);
  ASSERT_GE(events.size(), 4u);
  // The script's last two calls were levelEnd and TrackADS, so they are found by counting from the
  // end, whatever was queued before them.
  const engine::Json& level = events[events.size() - 2];
  EXPECT_EQ(level["action"], "levelEnd");
  EXPECT_EQ(level["level"], 3);
  EXPECT_EQ(level["v1"], "1");
  EXPECT_EQ(level["v2"], "2.5");
  EXPECT_EQ(level["v3"], "three");
  // Lua values become text in the host's manner: true is sent as True, and the whole number 1 as 1
  // without a decimal point.
  EXPECT_EQ(level["v4"], "True");
  EXPECT_EQ(events.back()["v1"], "7");
  EXPECT_EQ(events.back()["v3"], "Cooldown");

  Online(true);
  routes->Script(Route::Icons, {200, routes->IconReply(1, 1)});
  // InitPromote creates the worker that M.Instance then returns. No frame has run yet, so the
  // script sees the state before a reply: nothing enabled, no current interstitial and an icon
  // with a round angle of 0.
  ASSERT_TRUE(Run(R"(
    local M = host.MoreGame.PromoteManager
    M.isPromoteLogEnabled = true
    host.ZNUtils.InitPromote()
    local m = M.Instance
    assert(m.deviceModel == "IOS" and m.language == "en" and m.appKey == "com.tamsel.coloring")
    assert(m.sessionId == 1 and m.sessionFlag == "1")
    assert(not m.isMoreGameEnabled and not m.isInterstitialReady)
    assert(m.currentInterstitial == nil)
    m:ReportAd("com.tamsel.puzzle", host.MoreGame.C.AD_ACTION_CLICK, "", "inner", "inter", "inner", "", "", "", "")
    local icon = m:GetRandomIcon(true)
    assert(icon ~= nil and icon.roundAngle == 0)
    assert(m:GetVideoShortLocalPath("http://v.example/a.mp4"):find("^more_game/video/%x+%.mp4$"))
    assert(not host.MoreGame.C.IsOpenableLink("javascript:x"))
    finished = nil
    m.OnMoreGameEntryDataFinished = function(ok) finished = ok end
  )"));
  // No frame has been stepped since the script queued it, so the worker has not had a chance to
  // post the report.
  EXPECT_EQ(MoreGame::PromoteManager::mReportLog.size(), 1u);
  ASSERT_TRUE(StepUntil([&] { return MoreGame::PromoteManager::Instance()->isMoreGameEntryDataFetchFinished; }, 0.3f));
  // Runs in the same state, so it sees the global set by the Lua handler. This shows that the
  // function assigned from the script was called with true.
  ASSERT_TRUE(Run("assert(finished == true)"));
}

}  // namespace
