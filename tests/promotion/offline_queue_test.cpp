// The tracking offline queue on its own: the bound, the stored form and its
// reload behind this run's events, the per-frame drain, the offline store
// after a second, a restart in the middle of a queue, and the failure path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Prefs.h"
#include "engine/testing/WorldTest.h"
#include "promotion/QMBrokenNetworkLog.h"
#include "promotion/StoredQueue.h"

namespace {

using engine::Prefs;
using TAMSEL::HeaderPairs;
using TAMSEL::QMBrokenNetworkLog;

class OfflineQueue : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // Reachability is global engine state, so it is set before a test adds or drains anything.
    Online(true);
  }
  void Online(bool online) {
    engine::Application::set_internetReachability(online ? engine::NetworkReachability::ReachableViaCarrierDataNetwork
                                                         : engine::NetworkReachability::NotReachable);
  }
  void Start() {
    // The queue's component lives under this object, so destroying the object ends the queue's
    // run. The two callbacks stand for the senders: one gets queued events, the other gets failed
    // posts with the number of the new attempt, noted as "data#attempt".
    parent = engine::GameObject::Create("client");
    QMBrokenNetworkLog::Init(
        parent->transform(), [this](const std::string& json) { resent.push_back(json); },
        [this](const std::string& data, const HeaderPairs&, int attempt) {
          failedResent.push_back(data + "#" + std::to_string(attempt));
        });
  }
  static std::string Stored() { return Prefs::GetString(QMBrokenNetworkLog::QMKeyName, ""); }
  static std::string Event(int i) { return "{\"n\":" + std::to_string(i) + "}"; }

  engine::GameObject* parent = nullptr;
  std::vector<std::string> resent;
  std::vector<std::string> failedResent;
};

TEST_F(OfflineQueue, The2001stEventDropsTheOldestAndTheStoreHolds2000) {
  // The list is static and takes events without Start. No component is running, so nothing drains
  // while it fills. Events 0 to 2000 make 2001; event 0 is dropped, leaving 1 in front and 2000 at
  // the back.
  for (int i = 0; i < 2001; ++i) QMBrokenNetworkLog::AddNewLog(Event(i));
  ASSERT_EQ(QMBrokenNetworkLog::jsonList.size(), 2000u);
  EXPECT_EQ(QMBrokenNetworkLog::jsonList.front(), Event(1));
  EXPECT_EQ(QMBrokenNetworkLog::jsonList.back(), Event(2000));
  QMBrokenNetworkLog::Save();
  EXPECT_EQ(TAMSEL::SplitStoredQueue(Stored()).size(), 2000u);
  EXPECT_FALSE(QMBrokenNetworkLog::NeedToSave);
}

TEST_F(OfflineQueue, AStoredQueueLoadsBehindThisRunsEvents) {
  Online(false);
  // In the stored form "+++" follows each event, the last one included. Being offline keeps the
  // loaded events in the list where they can be compared.
  Prefs::SetString(QMBrokenNetworkLog::QMKeyName, "{\"a\":1}+++{\"b\":2}+++{\"c\":3}+++");
  QMBrokenNetworkLog::AddNewLog("{\"now\":1}");
  Start();
  Step();
  EXPECT_EQ(std::vector<std::string>(QMBrokenNetworkLog::jsonList.begin(), QMBrokenNetworkLog::jsonList.end()),
            (std::vector<std::string>{"{\"now\":1}", "{\"a\":1}", "{\"b\":2}", "{\"c\":3}"}));
  // Init runs once.
  Start();
  Step();
  // Still four: a second load would have appended the three stored events again.
  EXPECT_EQ(QMBrokenNetworkLog::jsonList.size(), 4u);
}

TEST_F(OfflineQueue, OnlineItDrainsFivePerFrameAndStoresAfterEachFrame) {
  Start();
  Step();
  // Thirteen entries in all. The first frame takes the empty text and events 0 to 3, leaving 8;
  // the second takes 4 to 8, leaving 3; the third takes the rest.
  QMBrokenNetworkLog::AddNewLog("");  // an empty text is dropped and counts toward the five
  for (int i = 0; i < 12; ++i) QMBrokenNetworkLog::AddNewLog(Event(i));
  const std::vector<std::size_t> expectedLeft = {8, 3, 0};
  std::size_t sent = 0;
  for (std::size_t frame = 0; frame < expectedLeft.size(); ++frame) {
    Step();
    EXPECT_EQ(QMBrokenNetworkLog::jsonList.size(), expectedLeft[frame]) << frame;
    // The store has to shrink along with the list. If it lagged behind, a restart would send again
    // what had already gone out.
    EXPECT_EQ(TAMSEL::SplitStoredQueue(Stored()).size(), expectedLeft[frame]) << frame;
    EXPECT_GT(resent.size(), sent);
    sent = resent.size();
  }
  ASSERT_EQ(resent.size(), 12u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(resent[i], Event(i));
}

TEST_F(OfflineQueue, OfflineANewEventIsStoredOnceASecondHasPassed) {
  Online(false);
  Start();
  Step();
  QMBrokenNetworkLog::AddNewLog(Event(1));
  // The time since the event runs 0.3 s, then 0.9 s, then 1.1 s, so the store may be written only
  // in the last step.
  Step(1, 0.3f);
  EXPECT_EQ(Stored(), "");
  Step(2, 0.3f);
  EXPECT_EQ(Stored(), "");
  Step(1, 0.2f);
  EXPECT_EQ(Stored(), Event(1) + "+++");
  EXPECT_TRUE(resent.empty());
}

TEST_F(OfflineQueue, ARestartInTheMiddleOfTheQueueLosesNothing) {
  Start();
  Step();
  for (int i = 0; i < 12; ++i) QMBrokenNetworkLog::AddNewLog(Event(i));
  // A failed post waits apart from the ordinary list, so the shutdown has to save it as well.
  QMBrokenNetworkLog::AddNewLog("x", 503, Event(100), {{"sign", "s"}}, 1);  // waiting for its retry
  Step();  // five go out
  // The app ends: the component stores what is left; the next run starts afresh.
  engine::DestroyImmediate(parent);
  // Saving and then reloading makes the next run read what was really written, not what was left
  // in memory.
  ASSERT_TRUE(Prefs::Save());
  // The static list outlives the component. Left filled, it would hold the same events a second
  // time once the store is loaded.
  EXPECT_TRUE(QMBrokenNetworkLog::jsonList.empty());
  Prefs::Reload();
  // Offline, the second run sends nothing, so what was sent before and what is queued now can be
  // joined without overlap.
  Online(false);
  Start();
  Step();
  std::vector<std::string> all = resent;
  all.insert(all.end(), QMBrokenNetworkLog::jsonList.begin(), QMBrokenNetworkLog::jsonList.end());
  std::vector<std::string> expected;
  for (int i = 0; i < 5; ++i) expected.push_back(Event(i));
  // The waiting retry is stored ahead of the rest of the queue, so event 100 comes before events 5
  // to 11.
  expected.push_back(Event(100));
  for (int i = 5; i < 12; ++i) expected.push_back(Event(i));
  EXPECT_EQ(all, expected);
}

TEST_F(OfflineQueue, FailedPostsComeBackAfterAGrowingWaitAndRefusalsNever) {
  Start();
  Step();
  // The 400 and 404 answers are refusals and are dropped at once. Code 0, no connection, and 503
  // are worth another try, hence two pending. The last argument is the attempt that has just
  // failed.
  QMBrokenNetworkLog::AddNewLog("400 Bad Request", 400, Event(1), {}, 1);
  QMBrokenNetworkLog::AddNewLog("404 Not Found", 404, Event(2), {}, 1);
  QMBrokenNetworkLog::AddNewLog("Couldn't connect to server", 0, Event(3), {}, 1);
  QMBrokenNetworkLog::AddNewLog("503 Service Unavailable", 503, Event(4), {}, 3);
  EXPECT_EQ(QMBrokenNetworkLog::PendingRetries(), 2u);
  Step(1, 0.5f);
  EXPECT_TRUE(failedResent.empty());
  Step(1, 0.6f);  // 1.1 s: the first failure's wait is over
  // Attempt 1 failed, so the resend is numbered 2.
  EXPECT_EQ(failedResent, (std::vector<std::string>{Event(3) + "#2"}));
  // The clock reaches 4.1 s, just past the longer wait of the post that had already failed three
  // times.
  Step(1, 3.f);  // the third failure waits 4 s
  EXPECT_EQ(failedResent.size(), 2u);
  EXPECT_EQ(failedResent[1], Event(4) + "#4");
  // At the limit of attempts a failed post is given up and not scheduled again.
  QMBrokenNetworkLog::AddNewLog("500", 500, Event(5), {}, QMBrokenNetworkLog::kMaxAttempts);
  EXPECT_EQ(QMBrokenNetworkLog::PendingRetries(), 0u);
}

}  // namespace
