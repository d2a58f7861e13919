/*
 * Checks the bridge that stands in for calls into Java: a call names a class, a method and an
 * action code, is recorded, and is answered from a table loaded from JSON or set by code. Some
 * codes also have replies. These are queued by the call and delivered on the next frame as
 * messages to a named object, where a Receiver notes text and frame. The table, the recorded calls
 * and the undelivered messages are shared by all users of Bridge, so tests rely on a reset to
 * start empty.
 */
#include <gtest/gtest.h>

#include <any>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/native/Bridge.h"
#include "engine/testing/WorldTest.h"

using engine::native::Bridge;
using nlohmann::json;

namespace {

constexpr const char* kLib = "zn.utils.KPLibraryAndroidOrvane";
// The method name decides whether an answer comes back: with code 18 in the table this one returns
// it, while the void one returns an empty string.
constexpr const char* kRet = "android_callaction_retstring";
constexpr const char* kVoid = "android_callaction_void";

// Records what arrives at one message name, with the frame it arrived in.
class Receiver : public engine::Component {
 public:
  struct Got {
    std::string text;
    int frame;
  };
  std::vector<Got> got;
  void Listen(const std::string& method) {
    // The argument must hold a std::string, or any_cast throws. Listening to several names is
    // fine, as all of them add to the same list in order of arrival.
    OnMessage(method, [this](const std::any& arg) {
      got.push_back({std::any_cast<std::string>(arg), engine::Time::frameCount()});
    });
  }
};

// Calls the bridge from its Update once, to see when the reply comes.
class CallsInUpdate : public engine::Component {
 public:
  int action = 0;
  // The frame of the call; -1 means it has not happened yet. Update tests it, so the bridge is
  // called once however many frames follow.
  int calledAt = -1;
  void Update() override {
    if (calledAt >= 0) return;
    calledAt = engine::Time::frameCount();
    Bridge::CallStatic(kLib, kVoid, action, "");
  }
};

class NativeBridge : public engine::testing::WorldTest {
 protected:
  // With the default name this is the object that receives the bridge's replies. Without it there
  // would be nobody to deliver them to.
  Receiver* MakeRoot(const std::string& name = Bridge::kCallbackObject) {
    auto* go = engine::GameObject::Create(name);
    auto* r = go->AddComponent<Receiver>();
    r->Listen(Bridge::kCallbackMethod);
    return r;
  }
};

TEST_F(NativeBridge, WithoutATableEveryCallAnswersEmptyAndIsRecorded) {
  Step(2);
  EXPECT_EQ(Bridge::CallStatic(kLib, kRet, 18, "p1"), "");
  // The extra number is the callback tag. Calls without one leave it unset rather than 0, as the
  // first record shows.
  EXPECT_EQ(Bridge::CallStatic(kLib, "android_callaction_void_callback", 3, 42, "p2"), "");

  const auto& calls = Bridge::Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].javaClass, kLib);
  EXPECT_EQ(calls[0].method, kRet);
  EXPECT_EQ(calls[0].action, 18);
  EXPECT_FALSE(calls[0].callbackTag.has_value());
  EXPECT_EQ(calls[0].param, "p1");
  EXPECT_EQ(calls[0].frame, engine::Time::frameCount());
  EXPECT_EQ(calls[1].method, "android_callaction_void_callback");
  EXPECT_EQ(calls[1].callbackTag, 42);
  EXPECT_EQ(calls[1].param, "p2");

  Bridge::ClearCalls();
  EXPECT_TRUE(Bridge::Calls().empty());
}

TEST_F(NativeBridge, TableAnswersByClassAndAction) {
  ASSERT_TRUE(Bridge::LoadTable(json::parse(R"({
    "answers": {"zn.utils.KPLibraryAndroidOrvane": {"18": "1.0.0", "73": "com.x"},
                "com.tamsel.jni.ChannelUtils": {"1101": "Y"}},
    "channelName": "google", "deviceUID": "uid-1",
    "rewardedVideoReady": true, "networkAvailable": false})")));

  struct Case {
    std::string javaClass, method;
    int action;
    std::string expected;
  };
  // Named settings answer fixed codes: channelName 126, deviceUID 105, rewardedVideoReady 52 and
  // networkAvailable 64. Two flags use different spellings, "1" or "0" for 52 and "Y" or "N" for
  // 64.
  const std::vector<Case> cases = {
      {kLib, kRet, 18, "1.0.0"},
      {kLib, kRet, 73, "com.x"},
      {kLib, kRet, 126, "google"},
      {kLib, kRet, 105, "uid-1"},
      {kLib, kRet, 52, "1"},
      {kLib, kRet, 64, "N"},
      {"com.tamsel.jni.ChannelUtils", "android_call_action_return_string", 1101, "Y"},
      // Same code, other class: no answer.
      {"com.tamsel.jni.ChannelUtils", "android_call_action_return_string", 18, ""},
      {kLib, kRet, 999, ""},
      // Void methods return nothing even when the code has an answer.
      {kLib, kVoid, 18, ""},
      {"com.tamsel.jni.AdUtils", "android_call_action_void", 1101, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Bridge::CallStatic(c.javaClass, c.method, c.action, ""), c.expected)
        << c.javaClass << " " << c.method << " " << c.action;

  // The other settings of the shortcuts.
  Bridge::LoadTable(json{{"rewardedVideoReady", false}, {"networkAvailable", true}, {"packageName", "p"},
                         {"appVersion", "2.0"}});
  // packageName and appVersion feed 73 and 18, the codes that the first table filled through
  // "answers".
  EXPECT_EQ(Bridge::CallStatic(kLib, kRet, 52, ""), "0");
  EXPECT_EQ(Bridge::CallStatic(kLib, kRet, 64, ""), "Y");
  EXPECT_EQ(Bridge::CallStatic(kLib, kRet, 73, ""), "p");
  EXPECT_EQ(Bridge::CallStatic(kLib, kRet, 18, ""), "2.0");
  // Loading replaced the earlier table.
  EXPECT_EQ(Bridge::CallStatic(kLib, kRet, 126, ""), "");

  Bridge::SetAnswer(kLib, 126, "huawei");
  EXPECT_EQ(Bridge::CallStatic(kLib, kRet, 126, ""), "huawei");
}

TEST_F(NativeBridge, BadTableEntriesAreLoggedAndSkipped) {
  engine::testing::LogCapture log;
  // False means that something was wrong, not that nothing was loaded: the bad entries are skipped
  // and the good ones take effect.
  EXPECT_FALSE(Bridge::LoadTable(json::parse(R"({
    "answers": {"zn.utils.KPLibraryAndroidOrvane": {"18": "1.0.0", "x1": "bad key", "73": 5},
                "com.tamsel.jni.ChannelUtils": "not an object"},
    "replies": {"51": "not a list", "16": ["0#$#Y#$#16", 7], "abc": []},
    "channelName": 3, "rewardedVideoReady": "yes", "mystery": 1})")));
  // Three errors under "answers" (x1, the number 5, the class that is no object), three under
  // "replies" (51, the 7 in the list of 16, abc) and three at the top level make 9.
  EXPECT_EQ(log.Count(engine::LogType::Error), 9);
  EXPECT_TRUE(log.Contains("\"x1\" under \"zn.utils.KPLibraryAndroidOrvane\" is not an action code"));
  EXPECT_TRUE(log.Contains("unknown key \"mystery\""));
  // The good entries are in.
  EXPECT_EQ(Bridge::CallStatic(kLib, kRet, 18, ""), "1.0.0");
  EXPECT_EQ(Bridge::CallStatic(kLib, kRet, 73, ""), "");

  // Not an object at all: refused, the table stays.
  log.Clear();
  EXPECT_FALSE(Bridge::LoadTable(json::array({1, 2})));
  EXPECT_TRUE(log.Contains("expected a JSON object"));
  EXPECT_EQ(Bridge::CallStatic(kLib, kRet, 18, ""), "1.0.0");
}

TEST_F(NativeBridge, LoadsTheTableFromAFile) {
  auto path = (temp / "native.json").string();
  // The stream is a temporary that closes at the end of this statement, so the text is on disk
  // before the table is loaded.
  std::ofstream(path) << R"({"appVersion": "3.1", "answers": {"com.tamsel.jni.ChannelUtils": {"1502": "88"}}})";
  ASSERT_TRUE(Bridge::LoadTableFile(path));
  EXPECT_EQ(Bridge::CallStatic(kLib, kRet, 18, ""), "3.1");
  EXPECT_EQ(Bridge::CallStatic("com.tamsel.jni.ChannelUtils", "android_call_action_return_string", 1502, ""), "88");

  engine::testing::LogCapture log;
  EXPECT_FALSE(Bridge::LoadTableFile((temp / "missing.json").string()));
  EXPECT_TRUE(log.Contains("cannot read"));
  std::ofstream(temp / "broken.json") << "{\"appVersion\": ";
  EXPECT_FALSE(Bridge::LoadTableFile((temp / "broken.json").string()));
  EXPECT_TRUE(log.Contains("is not valid JSON"));
  // Failed loads left the table as it was.
  EXPECT_EQ(Bridge::CallStatic(kLib, kRet, 18, ""), "3.1");
}

TEST_F(NativeBridge, RepliesArriveOnTheNextFrameInOrder) {
  auto* root = MakeRoot();
  Bridge::LoadTable(json::parse(R"({"replies": {"51": ["0#$#1#$#54", "1#$#1#$#53", "0#$#1#$#55"]}})"));
  Step();

  Bridge::CallStatic(kLib, kVoid, 51, "key");
  Bridge::CallStatic(kLib, kVoid, 50, "no replies for this one");
  // Calling only queues the replies, so nothing may arrive before the frame is stepped.
  EXPECT_TRUE(root->got.empty());
  Step();
  // All three replies to 51 come in one frame, in the order of the table, and code 50 adds none.
  ASSERT_EQ(root->got.size(), 3u);
  EXPECT_EQ(root->got[0].text, "0#$#1#$#54");
  EXPECT_EQ(root->got[1].text, "1#$#1#$#53");
  EXPECT_EQ(root->got[2].text, "0#$#1#$#55");

  // Every call with the code replies again.
  Bridge::SetReplies(51, {"again"});
  // Replies hang on the action code, not the method, so the returning method triggers them too.
  // One new message, not four, shows that SetReplies replaced the old list.
  Bridge::CallStatic(kLib, kRet, 51, "");
  Step();
  ASSERT_EQ(root->got.size(), 4u);
  EXPECT_EQ(root->got[3].text, "again");
}

TEST_F(NativeBridge, AReplyToACallMadeInAFrameComesInTheNextFrame) {
  auto* root = MakeRoot();
  Bridge::SetReplies(7, {"0#$#x#$#7"});
  auto* caller = engine::GameObject::Create("caller")->AddComponent<CallsInUpdate>();
  caller->action = 7;
  Step();
  ASSERT_GE(caller->calledAt, 0);
  EXPECT_TRUE(root->got.empty());
  Step();
  ASSERT_EQ(root->got.size(), 1u);
  // The call is made in the middle of a frame, and its reply must not slip into that same frame:
  // called in frame 1, it arrives in frame 2.
  EXPECT_EQ(root->got[0].frame, caller->calledAt + 1);
}

TEST_F(NativeBridge, SendMessageReachesTheNamedObjectNextFrame) {
  auto* target = MakeRoot("Target");
  target->Listen("Other");
  engine::testing::LogCapture log;

  Bridge::SendMessage("Target", "Other", "hello");
  // A name nobody bears costs one warning and does not disturb the other message.
  Bridge::SendMessage("Nobody", "Other", "lost");
  EXPECT_TRUE(target->got.empty());
  Step();
  ASSERT_EQ(target->got.size(), 1u);
  EXPECT_EQ(target->got[0].text, "hello");
  EXPECT_EQ(log.Count(engine::LogType::Warning), 1);
  EXPECT_TRUE(log.Contains("no active object named \"Nobody\""));

  // An inactive object is not found either.
  target->gameObject()->SetActive(false);
  Bridge::SendMessage("Target", "Other", "asleep");
  Step();
  EXPECT_EQ(target->got.size(), 1u);
  EXPECT_EQ(log.Count(engine::LogType::Warning), 2);
}

TEST_F(NativeBridge, ResetForgetsTableCallsAndUndeliveredMessages) {
  auto* root = MakeRoot();
  Bridge::LoadTable(json{{"appVersion", "1"}, {"replies", {{"5", {"r"}}}}});
  Bridge::CallStatic(kLib, kVoid, 5, "");
  // Leaves two kinds of message waiting, the reply to code 5 and this direct one, so that Reset
  // has both to drop.
  Bridge::SendMessage(Bridge::kCallbackObject, Bridge::kCallbackMethod, "direct");
  Bridge::Reset();
  Step();
  EXPECT_TRUE(root->got.empty());
  EXPECT_TRUE(Bridge::Calls().empty());
  EXPECT_EQ(Bridge::CallStatic(kLib, kRet, 18, ""), "");
  // Calling code 5 again shows that its replies were forgotten as well, not just the messages
  // already queued.
  Bridge::CallStatic(kLib, kVoid, 5, "");
  Step();
  EXPECT_TRUE(root->got.empty());

  // World::Reset clears the stand-in too.
  Bridge::SetAnswer(kLib, 18, "2");
  engine::World::Reset();
  EXPECT_TRUE(Bridge::Calls().empty());
  EXPECT_EQ(Bridge::CallStatic(kLib, kRet, 18, ""), "");
}

}  // namespace
