/*
 * Feeds text messages to ZNUtils::Native_Callback and checks what comes out on the other side. A
 * message is a tag, a value and an action number joined by "#$#"; the action leads to a ZNUtils
 * event, a broadcast to components, a notice to the root component or, if it has no rule of its
 * own, the pending handler. The fixture subscribes a recorder to the events before each test, so
 * outcomes can be compared as text such as "OnAdsClick(5)". Events, sources, unlock marks and the
 * handler are static, so a test must set the state it relies on before it sends a message.
 */
#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/audio/AudioListener.h"
#include "engine/core/Application.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/native/Bridge.h"
#include "engine/testing/WorldTest.h"
#include "shell/ZNApplication.h"
#include "shell/ZNSound2D.h"
#include "shell/ZNUtils.h"

using engine::native::Bridge;

namespace {

std::string Text(int v) { return std::to_string(v); }
// A string literal passed to Text would land here and not in the std::string overload, because
// pointer to bool is a built-in conversion and wins over a user-defined one. Keep passing real
// std::string objects.
std::string Text(bool v) { return v ? "true" : "false"; }
std::string Text(const std::string& v) { return v; }

// Hears one message name and keeps what arrived.
class Listener : public engine::Component {
 public:
  std::vector<std::string> got;
  void Listen(const std::string& method) {
    // The pointer form of any_cast gives null on a type mismatch and does not throw. The match is
    // exact, so a payload holding a const char* is kept as "<other>".
    OnMessage(method, [this](const std::any& arg) {
      if (!arg.has_value()) got.push_back("<none>");
      else if (auto* s = std::any_cast<std::string>(&arg)) got.push_back(*s);
      else got.push_back("<other>");
    });
  }
};

class NativeMessages : public engine::testing::WorldTest {
 protected:
  // Every event raised and every pending-handler call, as "Name(args)".
  std::vector<std::string> raised;
  // Entries carry no name, just the tag and the value: tag 5 with "hello" becomes "5,hello", and
  // an empty value leaves the comma at the end, as in "-1,".
  std::vector<std::string> pending;

  // The base set-up comes first, then one recorder per event. These subscriptions count: a test
  // that needs an event without subscribers has to clear it.
  void SetUp() override {
    WorldTest::SetUp();
    Listen("OnGetFreeRewardVideoStart", ZNUtils::OnGetFreeRewardVideoStart());
    Listen("OnGetFreeRewardVideoCallback", ZNUtils::OnGetFreeRewardVideoCallback());
    Listen("OnGetFreeRewardVideoClose", ZNUtils::OnGetFreeRewardVideoClose());
    Listen("OnInterstitialStart", ZNUtils::OnInterstitialStart());
    Listen("OnInterstitialStop", ZNUtils::OnInterstitialStop());
    Listen("OnInterstitialFail", ZNUtils::OnInterstitialFail());
    Listen("OnAdsClick", ZNUtils::OnAdsClick());
    Listen("OnFeedListShow", ZNUtils::OnFeedListShow());
    Listen("OnFeedListHide", ZNUtils::OnFeedListHide());
    Listen("OnBannerShow", ZNUtils::OnBannerShow());
    Listen("OnBannerHide", ZNUtils::OnBannerHide());
    Listen("OnMoreGameShow", ZNUtils::OnMoreGameShow());
    Listen("OnMoreGameHide", ZNUtils::OnMoreGameHide());
    Listen("OnMoreGameButtonClickedCallback", ZNUtils::OnMoreGameButtonClickedCallback());
    Listen("OnChartboostParentControlCallback", ZNUtils::OnChartboostParentControlCallback());
    Listen("OnMoreGameDialogClickedCallback", ZNUtils::OnMoreGameDialogClickedCallback());
    Listen("OnRateClickedCallback", ZNUtils::OnRateClickedCallback());
    Listen("OnOfferwallCallback", ZNUtils::OnOfferwallCallback());
    Listen("OnShowGDPRDialog", ZNUtils::OnShowGDPRDialog());
    Listen("OnShareResultCallback", ZNUtils::OnShareResultCallback());
    Listen("OnRequestCameraPermissionCallback", ZNUtils::OnRequestCameraPermissionCallback());
  }

  template <typename... A>
  void Listen(const std::string& name, engine::Event<A...>& event) {
    // The name is captured by copy, because the reference passed to Listen ends with the call
    // while the subscription lives on.
    event.Add([this, name](A... args) {
      // Expands the event's arguments through the Text overloads, so one template serves every
      // signature. An event without arguments gives an empty list and is recorded as "Name()"; a
      // string "key-1" and an int 0 give "Name(key-1,0)".
      std::vector<std::string> parts = {Text(args)...};
      std::string joined;
      for (std::size_t i = 0; i < parts.size(); ++i) joined += (i ? "," : "") + parts[i];
      raised.push_back(name + "(" + joined + ")");
    });
  }

  // Installs the handler by the same route a caller waiting for a reply would use. The tag it
  // records is the one in the incoming message, not a number passed here.
  void SetPendingHandler() {
    ZNUtils::CallAction_Void_Callback(3, 0, "", [this](int tag, const std::string& value) {
      pending.push_back(std::to_string(tag) + "," + value);
    });
  }

  ZNApplication* MakeRoot() {
    auto* go = engine::GameObject::Create("root");
    return go->AddComponent<ZNApplication>();
  }
};

TEST_F(NativeMessages, EachMessageRaisesExactlyItsEvent) {
  struct Row {
    std::string message;
    std::vector<std::string> events;
    // Defaults let a row that expects no handler call and no error stop after its events, so what
    // is left out is still checked, as empty or zero.
    std::vector<std::string> pendingCalls = {};
    int errors = 0;
  };
  // Read a row as tag, value, action: "25#$#x#$#91" raises OnOfferwallCallback(25) from its tag,
  // while "0#$#-2|a|b#$#122" raises OnAdsClick(-2) from the text before the first "|". For 999 the
  // tag becomes the flag: 1 gives true, 7 gives false.
  const std::vector<Row> rows = {
      // Well-formed messages of the table.
      {"0#$#src#$#53", {"OnGetFreeRewardVideoCallback(key-1,0)"}},
      {"1#$#src#$#54", {"OnGetFreeRewardVideoStart(key-1,1)"}},
      {"2#$#src#$#55", {"OnGetFreeRewardVideoClose(key-1,2)"}},
      {"0#$#x#$#74", {"OnMoreGameButtonClickedCallback()"}},
      {"0#$#x#$#81", {"OnChartboostParentControlCallback()"}},
      {"0#$#x#$#84", {"OnMoreGameDialogClickedCallback()"}},
      {"0#$#x#$#87", {"OnRateClickedCallback()"}},
      {"25#$#x#$#91", {"OnOfferwallCallback(25)"}},
      {"0#$##$#94", {}},
      {"0#$##$#95", {}},
      {"0#$#crosspromote#$#119", {"OnInterstitialStart()"}},
      {"0#$#crosspromote#$#120", {"OnInterstitialStop()"}},
      {"0#$#crosspromote#$#121", {"OnInterstitialFail()"}},
      {"0#$#5|banner#$#122", {"OnAdsClick(5)"}},
      {"0#$#7#$#122", {"OnAdsClick(7)"}},
      {"0#$#-2|a|b#$#122", {"OnAdsClick(-2)"}},
      {"0#$##$#131", {"OnShowGDPRDialog()"}},
      {"0#$##$#141", {"OnFeedListShow()"}},
      {"0#$##$#142", {"OnFeedListHide()"}},
      {"0#$##$#144", {}},
      {"0#$##$#153", {"OnBannerShow()"}},
      {"0#$##$#154", {"OnBannerHide()"}},
      {"7#$#abc#$#999", {"OnShareResultCallback(false,abc)"}},
      {"1#$##$#999", {"OnShareResultCallback(true,)"}},
      {"0#$#Y#$#6002", {"OnRequestCameraPermissionCallback(true)"}},
      {"0#$#N#$#6002", {"OnRequestCameraPermissionCallback(false)"}},
      {"0#$#y#$#6002", {"OnRequestCameraPermissionCallback(false)"}},
      // More-games page notices go to the root component; without one nothing happens.
      {"0#$##$#68", {}},
      {"0#$##$#69", {}},
      {"0#$##$#70", {}},
      // Blanks around the numbers are read as the invariant-culture parser does.
      {" 3 #$#x#$# 74 ", {"OnMoreGameButtonClickedCallback()"}},
      // Unknown actions go to the pending reply handler.
      {"5#$#hello#$#4242", {}, {"5,hello"}},
      {"-1#$##$#0", {}, {"-1,"}},
      {"0#$#x#$#-74", {}, {"0,x"}},
      // Wrong number of parts, empty text: ignored silently.
      {"", {}},
      {"0#$#x", {}},
      {"0#$#x#$#74#$#", {}},
      {"0#$#a#$#b#$#74", {}},
      {"#$##$##$#", {}},
      {"0|x|74", {}},
      // Tag or action that is not an integer: one error, nothing dispatched.
      {"a#$#x#$#74", {}, {}, 1},
      {"0#$#x#$#7b", {}, {}, 1},
      {"0#$#x#$#", {}, {}, 1},
      {"#$#x#$#74", {}, {}, 1},
      {"1.5#$#x#$#74", {}, {}, 1},
      {"0#$#x#$#99999999999", {}, {}, 1},
      {"abc#$#x#$#zzz", {}, {}, 1},
      // Broadcast without "," does nothing; with it no event either.
      {"0#$#Foo#$#56", {}},
      {"0#$#Foo,bar#$#56", {}},
      // An ad click whose kind is not a number: error, no event.
      {"0#$#x|banner#$#122", {}, {}, 1},
      {"0#$#|banner#$#122", {}, {}, 1},
  };
  // The reward events report the key of the last play call, not something from the message.
  // Without this line the rows for 53, 54 and 55 could not expect "key-1".
  ZNUtils::PlayGetFreeRewardVideo("key-1", false);
  SetPendingHandler();
  for (const auto& row : rows) {
    SCOPED_TRACE("message \"" + row.message + "\"");
    // The recorder is shared by the whole table, so both lists are emptied per row; the log
    // capture is built anew inside the loop for the same reason.
    raised.clear();
    pending.clear();
    engine::testing::LogCapture log;
    EXPECT_NO_THROW(ZNUtils::Native_Callback(row.message));
    EXPECT_EQ(raised, row.events);
    EXPECT_EQ(pending, row.pendingCalls);
    EXPECT_EQ(log.Count(engine::LogType::Error), row.errors);
    // A malformed number must show up as a plain error. An exception entry would mean that it was
    // thrown and caught further out.
    EXPECT_EQ(log.Count(engine::LogType::Exception), 0);
    if (row.errors) {
      bool clear = log.Contains("is not an integer");
      EXPECT_TRUE(clear);
    }
  }
}

TEST_F(NativeMessages, HandleActionCallbackAnswersTrueOnlyForTableActions) {
  // The value "1|x" sent with these actions starts with a number, so 122 can parse its kind for
  // the fixture's subscriber.
  const std::vector<int> handled = {16, 53, 54, 55, 68, 69, 70, 74, 81, 84, 87, 91, 94, 95, 119,
                                    120, 121, 122, 131, 141, 142, 144, 153, 154, 999, 6002};
  ZNUtils::OnRequestCameraPermissionCallback().Clear();  // answered true even without subscribers
  for (int action : handled) EXPECT_TRUE(ZNUtils::HandleActionCallback(0, "1|x", action)) << action;
  // 56 is answered false although Native_Callback broadcasts for it and does not pass it to the
  // pending handler, as the table above shows. Broadcasts are therefore dealt with outside
  // HandleActionCallback.
  for (int action : {0, 1, 3, 7, 52, 56, 123, 6001, -1}) EXPECT_FALSE(ZNUtils::HandleActionCallback(0, "", action))
      << action;
}

TEST_F(NativeMessages, QuitMessageQuitsTheApp) {
  // The value "Y" is the yes answer to the quit question, action 16.
  ZNUtils::Native_Callback("0#$#Y#$#16");
  EXPECT_TRUE(engine::Application::quitRequested());
}

TEST_F(NativeMessages, SourcesAreStoredBeforeTheEventIsRaised) {
  std::vector<std::string> seen;
  // Each subscriber reads the static source at the moment its event is raised. If the source were
  // stored afterwards, the list would lag by one message and hold the earlier value.
  ZNUtils::OnInterstitialStart().Add([&] { seen.push_back(ZNUtils::interstitialSource); });
  ZNUtils::OnInterstitialStop().Add([&] { seen.push_back(ZNUtils::interstitialSource); });
  ZNUtils::OnGetFreeRewardVideoStart().Add([&](const std::string&, int) { seen.push_back(ZNUtils::rewardedVideoSource); });
  ZNUtils::OnAdsClick().Add([&](int) { seen.push_back(ZNUtils::adClickSource); });

  ZNUtils::Native_Callback("0#$#crosspromote#$#119");
  ZNUtils::Native_Callback("0#$#admob#$#120");
  ZNUtils::Native_Callback("0#$#unity#$#54");
  // For an ad click the value holds two things: "3|settings" is kind 3, which goes to the event,
  // and source "settings", which goes to the static field.
  ZNUtils::Native_Callback("0#$#3|settings#$#122");
  EXPECT_EQ(seen, (std::vector<std::string>{"crosspromote", "admob", "unity", "settings"}));

  // A value without "|" leaves the ad-click source; a bad kind still stores it.
  ZNUtils::Native_Callback("0#$#4#$#122");
  EXPECT_EQ(ZNUtils::adClickSource, "settings");
  ZNUtils::Native_Callback("0#$#x|home#$#122");
  EXPECT_EQ(ZNUtils::adClickSource, "home");
}

TEST_F(NativeMessages, AdClickWithoutSubscribersParsesNothing) {
  // Removes the fixture's recorder too. The kind is parsed just for subscribers, so "x" causes no
  // error here, unlike in the table, yet the source "home" is still stored.
  ZNUtils::OnAdsClick().Clear();
  engine::testing::LogCapture log;
  ZNUtils::Native_Callback("0#$#x|home#$#122");
  EXPECT_EQ(log.Count(engine::LogType::Error), 0);
  EXPECT_EQ(ZNUtils::adClickSource, "home");
}

TEST_F(NativeMessages, ThePendingHandlerHearsEveryUnhandledMessageUntilReplaced) {
  // Without a handler an unknown action is ignored silently.
  engine::testing::LogCapture log;
  ZNUtils::Native_Callback("1#$#a#$#300");
  EXPECT_TRUE(log.lines().empty());

  SetPendingHandler();
  ZNUtils::Native_Callback("1#$#a#$#300");
  ZNUtils::Native_Callback("2#$#b#$#301");
  ZNUtils::Native_Callback("3#$#c#$#74");  // handled: not passed on
  EXPECT_EQ(pending, (std::vector<std::string>{"1,a", "2,b"}));
  // Two replies have been delivered and the handler is still set: a call does not use it up.
  EXPECT_TRUE(ZNUtils::last_callback_delegate);

  // A yes/no box replaces it; a message box clears it.
  std::vector<std::string> other;
  // The new handler takes the only slot. Action 3 has no rule of its own, so the answer "Y" with
  // tag 9 reaches it and is kept as "9Y".
  ZNUtils::ShowMessageBoxYesNo("t", "m", 9, [&](int tag, const std::string& v) { other.push_back(Text(tag) + v); });
  ZNUtils::Native_Callback("9#$#Y#$#3");
  EXPECT_EQ(other, (std::vector<std::string>{"9Y"}));
  // Still the two entries from before, so the replaced handler did not hear the answer as well.
  EXPECT_EQ(pending.size(), 2u);
  ZNUtils::ShowMessageBox("t", "m");
  ZNUtils::Native_Callback("9#$#Y#$#3");
  EXPECT_EQ(other.size(), 1u);
}

TEST_F(NativeMessages, AThrowingSubscriberIsCaughtAndLogged) {
  // This subscriber joins the recorder on the event. Its exception has to stop inside
  // Native_Callback, with its text in the log.
  ZNUtils::OnBannerShow().Add([] { throw std::runtime_error("boom"); });
  engine::testing::LogCapture log;
  EXPECT_NO_THROW(ZNUtils::Native_Callback("0#$##$#153"));
  EXPECT_TRUE(log.Contains("boom"));
  SetPendingHandler();
  // Assigned directly, which overwrites the handler installed on the line above, so the unhandled
  // action 500 meets one that throws.
  ZNUtils::last_callback_delegate = [](int, const std::string&) { throw std::logic_error("handler"); };
  EXPECT_NO_THROW(ZNUtils::Native_Callback("0#$##$#500"));
  EXPECT_TRUE(log.Contains("handler"));
}

TEST_F(NativeMessages, BroadcastReachesOnlyActiveRegisteredHandlers) {
  auto* a = engine::GameObject::Create("A")->AddComponent<Listener>();
  a->Listen("Foo");
  // Has a parent, to show that a broadcast is not limited to objects at the top of the hierarchy.
  auto* child = engine::GameObject::Create("Child", a->gameObject())->AddComponent<Listener>();
  child->Listen("Foo");
  auto* other = engine::GameObject::Create("Other")->AddComponent<Listener>();
  other->Listen("Bar");
  auto* asleep = engine::GameObject::Create("Asleep")->AddComponent<Listener>();
  asleep->Listen("Foo");
  // Put to sleep after registering, so its silence comes from being inactive and not from a
  // missing handler.
  asleep->gameObject()->SetActive(false);
  engine::GameObject::Create("Plain");  // no handler at all: skipped silently

  engine::testing::LogCapture log;
  // The value is split at its first comma: "Foo,bar" calls Foo with "bar", "Foo," with an empty
  // string and "Foo,x,y" with "x,y". Plain "Foo" has no comma and calls nobody, hence three
  // entries for four messages.
  ZNUtils::Native_Callback("0#$#Foo,bar#$#56");
  ZNUtils::Native_Callback("0#$#Foo,#$#56");
  ZNUtils::Native_Callback("0#$#Foo,x,y#$#56");
  ZNUtils::Native_Callback("0#$#Foo#$#56");
  EXPECT_EQ(a->got, (std::vector<std::string>{"bar", "", "x,y"}));
  EXPECT_EQ(child->got, a->got);
  EXPECT_TRUE(other->got.empty());
  EXPECT_TRUE(asleep->got.empty());
  EXPECT_TRUE(log.lines().empty());

  ZNUtils::Broadcast("Bar");
  EXPECT_EQ(other->got, (std::vector<std::string>{"<none>"}));
  // The std::string is built explicitly. A bare literal would be stored in the any as a const
  // char* and be heard as "<other>".
  ZNUtils::Broadcast("Bar", std::any(std::string("p")));
  EXPECT_EQ(other->got.back(), "p");
}

TEST_F(NativeMessages, MoreGameNoticesReachTheRootComponent) {
  auto* root = MakeRoot();
  std::vector<int> seen;
  // The enum is recorded as a number, which pins the mapping: actions 68, 69 and 70 arrive as 0, 1
  // and 2.
  root->onMoreGameEventCallback.Add([&](MoreGameEvent e) { seen.push_back(static_cast<int>(e)); });
  ZNUtils::Native_Callback("0#$##$#68");
  ZNUtils::Native_Callback("0#$##$#69");
  ZNUtils::Native_Callback("0#$##$#70");
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));

  ZNUtils::InvokeMoreGameEvent(true);
  ZNUtils::InvokeMoreGameEvent(false);
  // The list holds these two events and nothing else, so the three notices above went to the root
  // component without raising a static event.
  EXPECT_EQ(raised, (std::vector<std::string>{"OnMoreGameShow()", "OnMoreGameHide()"}));
}

TEST_F(NativeMessages, OfferwallSubscriberCount) {
  EXPECT_EQ(ZNUtils::GetOnOfferwallCallbackInvokeListCount(), 1);  // the fixture's
  auto id = ZNUtils::OnOfferwallCallback().Add([](int) {});
  EXPECT_EQ(ZNUtils::GetOnOfferwallCallbackInvokeListCount(), 2);
  // Takes away just the subscriber added above; the fixture's stays until Clear drops it.
  ZNUtils::OnOfferwallCallback().Remove(id);
  ZNUtils::OnOfferwallCallback().Clear();
  EXPECT_EQ(ZNUtils::GetOnOfferwallCallbackInvokeListCount(), 0);
}

TEST_F(NativeMessages, AudioIsSilentWhileAnAdPlays) {
  struct Row {
    int start, end;
    bool userMuted;
    float after;
  };
  const std::vector<Row> rows = {
      {54, 55, false, 1.f}, {119, 120, false, 1.f}, {94, 95, false, 1.f},
      {54, 55, true, 0.f},  {119, 120, true, 0.f},  {94, 95, true, 0.f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.start) + (row.userMuted ? " muted" : ""));
    ZNSound2D::set_Mute(row.userMuted);
    // Set after the mute flag, so a muted row starts loud as well and the zero checked next must
    // come from the start message.
    engine::AudioListener::set_volume(1.f);
    ZNUtils::Native_Callback("0#$#x#$#" + std::to_string(row.start));
    EXPECT_EQ(engine::AudioListener::volume(), 0.f);
    ZNUtils::Native_Callback("0#$#x#$#" + std::to_string(row.end));
    // The end message follows the user's setting, not the volume before the ad: the muted rows
    // began at 1 and still end at 0.
    EXPECT_EQ(engine::AudioListener::volume(), row.after);
  }
  // An interstitial that failed to start does not touch the volume.
  ZNSound2D::set_Mute(false);
  // One half differs from both 0 and 1, the two levels the other messages set, so a change in
  // either direction would be seen.
  engine::AudioListener::set_volume(0.5f);
  ZNUtils::Native_Callback("0#$#x#$#121");
  EXPECT_EQ(engine::AudioListener::volume(), 0.5f);
}

TEST_F(NativeMessages, RewardedVideoConvention) {
  // The stand-in answers readiness and plays the video: start, reward, close.
  Bridge::LoadTable(nlohmann::json::parse(
      R"({"rewardedVideoReady": true, "replies": {"51": ["0#$#admob#$#54", "1#$#admob#$#53", "1#$#admob#$#55"]}})"));
  MakeRoot();
  Step();

  EXPECT_TRUE(ZNUtils::IsGetFreeRewardVideoReady(true, "coins"));
  EXPECT_EQ(Bridge::Calls().back().action, 52);
  EXPECT_EQ(Bridge::Calls().back().param, "coins");
  Bridge::SetAnswer(ZNUtils::kJavaClass, 52, "Y");
  EXPECT_FALSE(ZNUtils::IsGetFreeRewardVideoReady(false, "coins"));

  // Marks two keys, so that the play call below can be seen to drop the mark of its own key and
  // leave "other" alone.
  ZNUtils::SetGetFreeUnlocked("coins", true);
  ZNUtils::SetGetFreeUnlocked("other", true);
  std::vector<std::string> atClose;
  // Runs inside the start event and shows that the sound is already off when subscribers hear of
  // it.
  ZNUtils::OnGetFreeRewardVideoStart().Add(
      [&](const std::string&, int) { atClose.push_back("volume " + Text(engine::AudioListener::volume() == 0.f)); });
  // Looks the mark up from inside the close event: by then the reward has to be recorded, because
  // a subscriber may decide on it there.
  ZNUtils::OnGetFreeRewardVideoClose().Add([&](const std::string& key, int) {
    atClose.push_back(key + " " + Text(ZNUtils::IsGetFreeUnlocked(key)));
  });

  ZNUtils::PlayGetFreeRewardVideo("coins", true);
  EXPECT_FALSE(ZNUtils::IsGetFreeUnlocked("coins"));  // the old mark is gone
  EXPECT_EQ(ZNUtils::GetLastRewardVideoLockKey(), "coins");
  EXPECT_EQ(Bridge::Calls().back().action, 51);
  EXPECT_EQ(Bridge::Calls().back().method, ZNUtils::kMethodVoid);
  EXPECT_EQ(Bridge::Calls().back().param, "coins");
  EXPECT_TRUE(raised.empty());  // replies come on the next frame

  // Delivers the three replies in their listed order. Their value "admob" becomes the source,
  // while the key "coins" is the one remembered from the play call.
  Step();
  EXPECT_EQ(raised, (std::vector<std::string>{"OnGetFreeRewardVideoStart(coins,0)",
                                              "OnGetFreeRewardVideoCallback(coins,1)",
                                              "OnGetFreeRewardVideoClose(coins,1)"}));
  EXPECT_EQ(atClose, (std::vector<std::string>{"volume true", "coins true"}));
  EXPECT_EQ(engine::AudioListener::volume(), 1.f);
  EXPECT_EQ(ZNUtils::rewardedVideoSource, "admob");
  EXPECT_TRUE(ZNUtils::IsGetFreeUnlocked("other"));

  // Watched twice: the same last key, two reward events.
  raised.clear();
  ZNUtils::Native_Callback("1#$#x#$#53");
  ZNUtils::Native_Callback("1#$#x#$#53");
  EXPECT_EQ(raised, (std::vector<std::string>{"OnGetFreeRewardVideoCallback(coins,1)",
                                              "OnGetFreeRewardVideoCallback(coins,1)"}));

  // Played without dropping the mark and closed early: the earlier mark stays.
  Bridge::SetReplies(51, {"0#$#x#$#54", "0#$#x#$#55"});
  // These replies hold no reward message, so the mark found afterwards can only be the one left by
  // the first viewing.
  ZNUtils::PlayGetFreeRewardVideo("coins", false);
  Step();
  EXPECT_TRUE(ZNUtils::IsGetFreeUnlocked("coins"));

  ZNUtils::ClearGetFreeUnlocked();
  EXPECT_FALSE(ZNUtils::IsGetFreeUnlocked("coins"));
  EXPECT_FALSE(ZNUtils::IsGetFreeUnlocked("other"));
  EXPECT_FALSE(ZNUtils::IsGetFreeUnlocked("never"));
}

TEST_F(NativeMessages, WorldResetForgetsMarksSourcesAndSubscribers) {
  // Fills each piece of static state first, as a reset of empty state would prove nothing.
  ZNUtils::SetGetFreeUnlocked("k", true);
  ZNUtils::PlayGetFreeRewardVideo("k", false);
  ZNUtils::Native_Callback("0#$#crosspromote#$#119");
  SetPendingHandler();
  engine::World::Reset();
  EXPECT_FALSE(ZNUtils::IsGetFreeUnlocked("k"));
  EXPECT_EQ(ZNUtils::GetLastRewardVideoLockKey(), "");
  EXPECT_EQ(ZNUtils::interstitialSource, "");
  EXPECT_FALSE(ZNUtils::last_callback_delegate);
  // Zero means that the fixture's own recorder is gone too, so events raised after a reset are no
  // longer recorded.
  EXPECT_EQ(ZNUtils::OnBannerShow().Count(), 0u);
}

}  // namespace
