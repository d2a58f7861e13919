// The tracking client against the local server: the first-run events and
// their order, the signs over the bytes received, sessions on the manual
// clock, the midnight roll-over by date, and the failure path (a 500 for a
// minute costs a bounded number of posts, a 400 is dropped at once).
#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "core/CryptUtils.h"
#include "engine/assets/Json.h"
#include "engine/core/Prefs.h"
#include "promotion/QMBrokenNetworkLog.h"
#include "promotion/QuillmereHelper.h"
#include "promotion/StoredQueue.h"
#include "engine/core/GameObject.h"
#include "tests/promotion/PromotionTest.h"
#include "toolkit/utils/KestoCSUtils.h"

namespace {

using engine::Prefs;
using engine::testing::LogCapture;
using promotion_test::kDeviceId;
using promotion_test::kTrackingKey;
using TAMSEL::QMBrokenNetworkLog;
using TAMSEL::QuillmereHelper;

// The event a debug build adds at start-up, dropped like any other.
#ifdef NDEBUG
constexpr int kDebugBuildEvents = 0;
#else
constexpr int kDebugBuildEvents = 1;
#endif

class Tracking : public promotion_test::PromotionTest {
 protected:
  void SetUp() override {
    PromotionTest::SetUp();
    server.AddRoute("POST", "/track.do", [this](const localserver::Request&, localserver::Response& r) {
      r.status = status.load();
      r.body = r.status == 200 ? "{\"code\":0}" : "no";
    });
  }
  // A debug build also sends its own event at start-up: the tests look past it.
  static bool IsDebugBuildEvent(const engine::Json& event) { return event["action"] == QuillmereHelper::QM_EVENT_DAMN_IT; }
  // The posts the tracking server received, in order.
  std::vector<localserver::Request> TrackPosts() const {
    std::vector<localserver::Request> out;
    for (const auto& r : server.RequestsFor("/track.do"))
      if (!IsDebugBuildEvent(engine::Json::parse(r.body)["events"][0])) out.push_back(r);
    return out;
  }
  // The actions posted to the tracking server, in order.
  std::vector<std::string> PostedActions() const {
    std::vector<std::string> out;
    for (const auto& r : TrackPosts()) out.push_back(engine::Json::parse(r.body)["events"][0]["action"]);
    return out;
  }
  // The events waiting in the offline queue.
  static std::vector<engine::Json> Queued() {
    std::vector<engine::Json> out;
    for (const auto& text : QMBrokenNetworkLog::jsonList) {
      engine::Json event = engine::Json::parse(text)["events"][0];
      if (!IsDebugBuildEvent(event)) out.push_back(std::move(event));
    }
    return out;
  }
  static std::vector<std::string> QueuedActions() {
    std::vector<std::string> out;
    for (const auto& e : Queued()) out.push_back(e["action"]);
    return out;
  }
  void NotFirstRun() { Prefs::SetInt("_QM_INSTALL", 1); }

  std::atomic<int> status{200};
};

TEST_F(Tracking, FirstRunOfflineQueuesInstallAndDeviceInfoAndPostsThemInOrderOnceOnline) {
  Online(false);
  QuillmereHelper::Init("1160", "");
  QuillmereHelper::TriggerAppStartEvent();
  Step(3);
  EXPECT_EQ(QueuedActions(), (std::vector<std::string>{"install", "deviceinfo", "login"}));
  EXPECT_EQ(Prefs::GetInt("_QM_INSTALL"), 1);
  EXPECT_FALSE(KestoCSUtils::IsOldUser());  // the first install is marked under this version
  EXPECT_TRUE(TrackPosts().empty());

  LogCapture log;
  Online(true);
  ASSERT_TRUE(StepUntil([&] { return TrackPosts().size() == 3; }));
  // Re-posted oldest first (the three posts then run side by side).
  std::vector<std::string> resent;
  for (const auto& line : log.lines())
    if (line.message.find("RESEND-TRACK-QM-EVENT") != std::string::npos) {
      const engine::Json event = engine::Json::parse(line.message.substr(line.message.find('\n') + 1))["events"][0];
      if (!IsDebugBuildEvent(event)) resent.push_back(event["action"]);
    }
  EXPECT_EQ(resent, (std::vector<std::string>{"install", "deviceinfo", "login"}));
  std::map<std::string, engine::Json> byAction;
  for (const auto& r : TrackPosts()) {
    // Signed over the bytes that arrived, with the deployment's key.
    EXPECT_EQ(r.Header("sign"), QuillmereHelper::Sign(r.body, kTrackingKey));
    EXPECT_EQ(r.Header("Content-Type"), "application/json");
    const engine::Json json = engine::Json::parse(r.body);
    EXPECT_EQ(json["app"], "1160");
    EXPECT_EQ(json["uid"], kDeviceId);
    EXPECT_EQ(json["ver"], "1.2.3");
    EXPECT_EQ(json["confVersion"], 1230);
    byAction[json["events"][0]["action"]] = json["events"][0];
  }
  ASSERT_EQ(byAction.size(), 3u);
  EXPECT_EQ(byAction["login"]["v6"], "1");  // the app start
  EXPECT_EQ(byAction["login"]["v7"], "1");  // Wi-Fi
  EXPECT_EQ(byAction["install"]["v2"], "Android 13");
  EXPECT_EQ(byAction["install"]["v3"], "0");
  EXPECT_EQ(byAction["deviceinfo"].size(), 3u + 8u);
  EXPECT_EQ(byAction["deviceinfo"]["v7"], "1|3-3");
}

TEST_F(Tracking, ScriptEventsNeedInitAndAtMostEightParameters) {
  LogCapture log;
  QuillmereHelper::Track("levelStart", {"1"});
  EXPECT_TRUE(log.Contains("未正确初始化[QuillmereHelper]"));
  NotFirstRun();
  Online(false);
  QuillmereHelper::Init("1160", "");
  Step();
  QMBrokenNetworkLog::jsonList.clear();
  QuillmereHelper::Track("levelStart", {"1", "2", "3", "4", "5", "6", "7", "8", "9"});
  EXPECT_TRUE(log.Contains("Quillmere 统计参数不能超过8个!"));
  EXPECT_TRUE(QMBrokenNetworkLog::jsonList.empty());
  QuillmereHelper::Track("x", {});
  QuillmereHelper::TrackADS("1", "2", QuillmereHelper::ADS_FAILED::None);
  QuillmereHelper::TrackADS("1", "2", QuillmereHelper::ADS_FAILED::Timeout);
  ASSERT_EQ(Queued().size(), 3u);
  EXPECT_EQ(Queued()[0].size(), 3u);  // action, level and time only
  EXPECT_EQ(Queued()[1]["v1"], "1");
  EXPECT_EQ(Queued()[1]["v2"], "2");
  EXPECT_EQ(Queued()[1]["v3"], "");
  EXPECT_EQ(Queued()[1]["v4"], "ReachableViaLocalAreaNetwork");
  EXPECT_EQ(Queued()[2]["v3"], "Timeout");
  QuillmereHelper::SetLevel(4);
  QuillmereHelper::Track("x", {});
  EXPECT_EQ(Queued()[3]["level"], 4);
}

TEST_F(Tracking, SessionsOnTheManualClock) {
  NotFirstRun();
  Online(false);
  QuillmereHelper::Init("1160", "");
  Step();
  auto* client = QuillmereHelper::Instance.get();
  ASSERT_NE(client, nullptr);
  const int first = Prefs::GetInt("SessionIndex");
  EXPECT_EQ(first, 1);

  struct Case {
    const char* what;
    double awaySeconds;
    int growth;
  };
  // Away for 59 s keeps the session, 61 s starts the next one, and a clock
  // set back (the pause after the resume) starts one too.
  const std::vector<Case> cases = {{"59 s away", 59, 0}, {"61 s away", 61, 1}, {"clock set back", -600, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Step(1, 5.f);  // a session of a few seconds
    client->OnApplicationPause(true);
    const int before = Prefs::GetInt("SessionIndex");
    utcStart += c.awaySeconds;
    client->OnApplicationPause(false);
    EXPECT_EQ(Prefs::GetInt("SessionIndex"), before + c.growth);
  }

  // A pause under a second sends "background" and no session record.
  QMBrokenNetworkLog::jsonList.clear();
  Step(1, 0.4f);
  client->OnApplicationPause(true);
  EXPECT_EQ(QueuedActions(), (std::vector<std::string>{"background"}));
  // Seconds since the session began, as a double (the frame's 0.4f).
  EXPECT_EQ(Queued()[0]["v1"], "0.40000009536743164");

  // A longer one sends both: whole seconds and the session number.
  client->OnApplicationPause(false);
  QMBrokenNetworkLog::jsonList.clear();
  QuillmereHelper::durationPic = 2.5f;
  Step(1, 3.7f);
  client->OnApplicationPause(true);
  ASSERT_EQ(QueuedActions(), (std::vector<std::string>{"background", "sessionRecord"}));
  EXPECT_EQ(Queued()[0]["v2"], "2.5");
  EXPECT_EQ(Queued()[1]["v1"], "3");
  EXPECT_EQ(Queued()[1]["v2"], std::to_string(Prefs::GetInt("SessionIndex")));
  // The resume resets the durations and clears the app-start mark.
  client->OnApplicationPause(false);
  EXPECT_EQ(QuillmereHelper::durationPic, 0.f);
  EXPECT_EQ(Queued().back()["v6"], "0");
}

TEST_F(Tracking, MidnightRollsTheSessionOverByDateEvenWhenTicksMissTheSecond) {
  struct Case {
    const char* what;
    int offset;
    double localStart;  // seconds after local midnight minus one day
    float step;
  };
  // Local 23:59:57.5 at UTC-5 (and UTC+5:30), then frames of 1.3 s or one of 3 s: no tick lands
  // on 00:00:00 exactly.
  const std::vector<Case> cases = {
      {"UTC-5, 1.3 s frames", -5 * 3600, 86400 - 2.5, 1.3f},
      {"UTC+5:30, one 3 s frame", 5 * 3600 + 1800, 86400 - 2.5, 3.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::testing::ResetEngine();
    engine::Time::SetClock(clock.Source());
    clock.now = 0;
    // 2024-05-06 00:00:00 local is 1714953600 - offset in UTC.
    SetWallClock(1714953600.0 - c.offset + c.localStart - 86400, c.offset);
    NotFirstRun();
    Prefs::SetInt("SessionIndex", 4);
    Online(false);
    QuillmereHelper::Init("1160", "");
    Step(1, 0.1f);
    const int index = Prefs::GetInt("SessionIndex");
    QMBrokenNetworkLog::jsonList.clear();
    for (int i = 0; i < 4; ++i) Step(1, c.step);
    ASSERT_EQ(QueuedActions(), (std::vector<std::string>{"background", "sessionRecord", "login"}));
    EXPECT_EQ(Queued()[1]["v2"], std::to_string(index));
    EXPECT_EQ(Prefs::GetInt("SessionIndex"), index + 1);
    // The next day carries on quietly.
    QMBrokenNetworkLog::jsonList.clear();
    Step(5, 1.f);
    EXPECT_TRUE(QMBrokenNetworkLog::jsonList.empty());
  }
}

TEST_F(Tracking, AServerFailingForAMinuteCostsABoundedNumberOfPosts) {
  NotFirstRun();
  status = 500;
  LogCapture log;
  QuillmereHelper::Init("1160", "");
  QuillmereHelper::Track("levelEnd", {"1"});
  StepFor(60, 0.25f);
  // Two events (the start-up login and this one), each posted at most
  // kMaxAttempts times with growing waits, then given up.
  const auto posts = TrackPosts().size();
  EXPECT_EQ(posts, 2u * QMBrokenNetworkLog::kMaxAttempts);
  EXPECT_EQ(log.Count("QM dropped an event after 6 failed posts"), 2 + kDebugBuildEvents);
  EXPECT_EQ(QMBrokenNetworkLog::PendingRetries(), 0u);
  // The retries are the same bytes with the same sign.
  for (const auto& r : TrackPosts()) EXPECT_EQ(r.Header("sign"), QuillmereHelper::Sign(r.body, kTrackingKey));
  EXPECT_EQ(QMBrokenNetworkLog::RetryWait(1), 1.f);
  EXPECT_EQ(QMBrokenNetworkLog::RetryWait(3), 4.f);
  EXPECT_EQ(QMBrokenNetworkLog::RetryWait(30), QMBrokenNetworkLog::kMaxRetryWait);
}

TEST_F(Tracking, ARefusedPostIsDroppedAtOnce) {
  NotFirstRun();
  status = 400;
  LogCapture log;
  QuillmereHelper::Init("1160", "");
  QuillmereHelper::Track("levelEnd", {"1"});
  StepFor(20, 0.25f);
  EXPECT_EQ(TrackPosts().size(), 2u);
  EXPECT_EQ(log.Count("QM dropped an event the server refused: 400 Bad Request"), 2 + kDebugBuildEvents);
  EXPECT_EQ(QMBrokenNetworkLog::PendingRetries(), 0u);
}

TEST_F(Tracking, AnAppThatEndsDuringAPostSendsItOnTheNextRun) {
  NotFirstRun();
  server.SetFault("/track.do", localserver::Fault::StallBeforeHeaders());
  QuillmereHelper::Init("1160", "");
  Step();
  QuillmereHelper::Track("levelEnd", {"9"});
  ASSERT_TRUE(StepUntil([&] { return TrackPosts().size() == 2; }));
  EXPECT_EQ(QMBrokenNetworkLog::PostsOnTheirWay(), 2u + kDebugBuildEvents);
  // The app ends while both posts wait for their answers.
  engine::DestroyImmediate(engine::GameObject::Find(QuillmereHelper::kObjectName));
  auto stored = TAMSEL::SplitStoredQueue(Prefs::GetString(QMBrokenNetworkLog::QMKeyName));
  std::erase_if(stored, [](const std::string& text) { return IsDebugBuildEvent(engine::Json::parse(text)["events"][0]); });
  // The two posts run side by side, so they may reach the server in either order.
  std::vector<std::string> sent;
  for (const auto& r : TrackPosts()) sent.push_back(r.body);
  std::sort(stored.begin(), stored.end());
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(stored, sent);
  server.ReleaseStalls();
}

TEST_F(Tracking, TheDomesticReportSignsItsPathAndEscapesItsValues) {
  NotFirstRun();
  engine::native::Bridge::SetAnswer(ZNNativeCalls::kJavaClass, 126, "a&b c");
  server.AddRoute("GET", "/cn/installs.do/quillmere/1160", [](const localserver::Request&, localserver::Response& r) {
    r.body = "ok";
  });
  LogCapture log;
  QuillmereHelper::Init("1160", "");
  Step();
  QuillmereHelper::Instance->TrackDomesticActiveUser();
  ASSERT_TRUE(StepUntil([&] { return log.Contains("QM Get Method succeeds."); }));
  const auto got = server.RequestsFor("/cn/installs.do/quillmere/1160");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].params.at("network"), "a&b c");
  EXPECT_EQ(got[0].params.at("id"), kDeviceId);
  EXPECT_EQ(got[0].params.at("osVersion"), "13");
  EXPECT_EQ(got[0].Header("sign"),
            QuillmereHelper::Sign("/installs.do/quillmere/1160?" + got[0].query, kTrackingKey));
}

TEST_F(Tracking, NeitherTheKeyNorTheDeviceIdOrAddressIsLoggedInFull) {
  LogCapture log;
  QuillmereHelper::Init("1160", "");
  QuillmereHelper::TriggerAppStartEvent();
  ASSERT_TRUE(StepUntil([&] { return TrackPosts().size() >= 3; }));
  QuillmereHelper::Instance->TrackDomesticActiveUser();
  StepFor(1, 0.1f);
  const std::string ip = TAMSEL::IPManager::GetIP(TAMSEL::IPManager::ADDRESSFAM::IPv4).value_or("");
  ASSERT_FALSE(log.lines().empty());
  EXPECT_TRUE(log.Contains("TRACK-QM-EVENT"));
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.message.find(kTrackingKey), std::string::npos) << line.message;
    EXPECT_EQ(line.message.find(kDeviceId), std::string::npos) << line.message;
    if (ip.size() >= 7) {
      EXPECT_EQ(line.message.find("\"" + ip + "\""), std::string::npos) << line.message;
    }
  }
}

}  // namespace
