// The launch screen by language and channel, the start-up services and the
// native version handshake, the hidden switches made at the end of start-up,
// and the debug console they switch, driven over HTTP on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <ostream>
#include <map>
#include <string>
#include <vector>

#include "core/SettingReader.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Prefs.h"
#include "engine/native/Bridge.h"
#include "engine/net/DebugConsole.h"
#include "engine/testing/LoopbackServer.h"
#include "painting/coloring_server/UploadDataHelper.h"
#include "promotion/PromoteManager.h"
#include "promotion/QuillmereHelper.h"
#include "shell/ZNChannelUtils.h"
#include "shell/ZNNativeCalls.h"
#include "shell/ZNUtils.h"
#include "shell/lua/QualaManager.h"
#include "shell/lua/QualaManagerMain.h"
#include "start/GameLaunch.h"
#include "start/GameLaunchEx.h"
#include "tests/start/start_test_support.h"

namespace {

using engine::native::Bridge;
using engine::testing::LogCapture;
using Game::ColoringDraw::Data::UploadDataHelper;
using Pos = RuntimeDebug::CommandPosEnum;

constexpr const char* kDefaultGame = "gametemplate";

// Start-up creates services that send over the network, so the fixture points them at a local
// server before a test runs and puts the former settings back afterwards. It also builds the
// launch hierarchy and reads back which children are active.
class GameLaunchExTest : public start_test::StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    // Tracking and the uploader post to this loopback server only.
    server.On("/track.do", [](const auto&) {
      engine::testing::LoopbackServer::Response ok;
      ok.body = "{}";
      return ok;
    });
    TAMSEL::TrackingSettings tracking = TAMSEL::QuillmereHelper::settings();
    // The copy is taken before the hosts are changed, because the settings are static and TearDown
    // has to restore them for later tests.
    savedTracking = tracking;
    tracking.mainHost = tracking.domesticHost = server.Url("");
    TAMSEL::QuillmereHelper::SetSettings(tracking);
    savedUploads = UploadDataHelper::servers();
    UploadDataHelper::SetServers({server.Url(""), server.Url("")});
  }
  // Steps frames until the console's answer has come (bounded).
  std::string StepWhile(std::future<std::string>& reply) {
    // Each round waits up to 5 ms for the answer and then steps one frame. The console runs its
    // commands on the main thread, so waiting without stepping would never let the answer come.
    // 2000 rounds make about 10 s of waiting.
    for (int i = 0; i < 2000 && reply.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready; ++i) Step();
    return reply.get();
  }

  void TearDown() override {
    // The console and its command list are static, so a test that stops at a failed assertion
    // while the console runs would otherwise hand both to the next test.
    engine::DebugConsole::Stop();
    engine::DebugConsole::ClearCommands();
    TAMSEL::QuillmereHelper::SetSettings(savedTracking);
    UploadDataHelper::SetServers(savedUploads);
    StartTest::TearDown();
  }

  // The launch object with every child the component switches, made before
  // the component so that its creation finds them.
  engine::GameObject* LaunchScreen() {
    // The language children sit one level deeper than the tip, under Panel, so the component has
    // to search the whole hierarchy and not just the root's direct children.
    engine::GameObject* root = engine::GameObject::Create("Launch");
    engine::GameObject* panel = engine::GameObject::Create("Panel");
    panel->transform()->SetParent(root->transform());
    for (const auto& pair : GameLaunchEx::LanguageChildren()) {
      for (const char* name : {pair.other, pair.chinese}) {
        // One side of a pair may be an empty name, meaning that language has no child of its own;
        // no object is made for it.
        if (!*name) continue;
        engine::GameObject* child = engine::GameObject::Create(name);
        child->transform()->SetParent(panel->transform());
      }
    }
    engine::GameObject::Create("launchtip")->transform()->SetParent(root->transform());
    return root;
  }

  // Maps each child's name to its own active flag. The lookups are used without a null check, so
  // the root must come from LaunchScreen, which creates every name asked for here.
  static std::map<std::string, bool> Shown(engine::GameObject* root) {
    std::map<std::string, bool> out;
    for (const auto& pair : GameLaunchEx::LanguageChildren())
      for (const char* name : {pair.other, pair.chinese})
        if (*name) out[name] = ZNUtils::FindGameObjectByNameInAllChildren(root, name)->activeSelf();
    out["launchtip"] = ZNUtils::FindGameObjectByNameInAllChildren(root, "launchtip")->activeSelf();
    return out;
  }

  // Compares only the action and the parameter, not the class the call went to, and accepts a
  // match anywhere in the recorded calls.
  static bool Called(int action, const std::string& param) {
    for (const auto& call : Bridge::Calls())
      if (call.action == action && call.param == param) return true;
    return false;
  }

  engine::testing::LoopbackServer server;
  TAMSEL::TrackingSettings savedTracking;
  UploadDataHelper::Servers savedUploads;
};

// One launch condition and what must follow from it: the first strings are the native answers, the
// flags are the expected results.
struct ScreenRow {
  const char* what;
  const char* language;  // the native answer to 1402
  const char* channel;
  bool chinese;
  bool tip;
  bool moreGamesHandler;
  bool handshake;
};
// GoogleTest finds this overload by argument lookup and prints the row's name in failure messages
// instead of its raw bytes.
void PrintTo(const ScreenRow& row, std::ostream* os) { *os << row.what; }

class LaunchScreenTest : public GameLaunchExTest, public ::testing::WithParamInterface<ScreenRow> {};

TEST_P(LaunchScreenTest, ChildrenServicesAndHandshakeByLanguageAndChannel) {
  const ScreenRow& row = GetParam();
  // The answers must be in place before the component is added: it asks for them during its
  // creation, and no frame is stepped in this test.
  Bridge::SetAnswer(ZNChannelUtils::kJavaClass, 1402, row.language);
  Bridge::SetAnswer(ZNNativeCalls::kJavaClass, 126, row.channel);
  Bridge::SetAnswer(ZNNativeCalls::kJavaClass, 136, "Y");
  LogCapture log;
  engine::GameObject* root = LaunchScreen();
  root->AddComponent<GameLaunchEx>();

  for (const auto& [name, shown] : Shown(root)) {
    // The length check comes first because size() - 3 is unsigned: for a two-letter name it would
    // wrap round and compare would throw. For "x_zh" the comparison starts at index 1 and matches.
    const bool chineseChild = name.size() > 3 && name.compare(name.size() - 3, 3, "_zh") == 0;
    // The tip follows its own column; a _zh child is expected exactly when the row is Chinese, and
    // any other child exactly when it is not.
    const bool expected = name == "launchtip" ? row.tip : (chineseChild ? row.chinese : !row.chinese);
    EXPECT_EQ(shown, expected) << name;
  }
  EXPECT_TRUE(TAMSEL::QuillmereHelper::Instance);
  EXPECT_EQ(TAMSEL::QuillmereHelper::AppID, "1160");
  EXPECT_TRUE(TAMSEL::QuillmereHelper::sIsStartLogin);
  EXPECT_TRUE(UploadDataHelper::_instance());
  // The native side is set to answer "Y" in every row, so a missing preference means the question
  // was not asked, not that it was refused.
  EXPECT_EQ(Called(136, "2"), row.handshake);
  EXPECT_EQ(engine::Prefs::GetInt("IsNewTamselAndroidNativeVersion", 0), row.handshake ? 1 : 0);

  // Raising the event stands in for a press of the button. The exact count also catches a handler
  // that was added twice.
  ZNUtils::OnMoreGameButtonClickedCallback().Raise();
  EXPECT_EQ(log.Count("Show MoreGame: Send QM Event!"), row.moreGamesHandler ? 1 : 0);
}

// The App Store rows have neither the handler nor the handshake, while an empty channel answer has
// both. The tip depends on two things: on APP_STORE it shows in Chinese only, on XIAOMI and OPPO
// it shows in the English and the Chinese row alike.
INSTANTIATE_TEST_SUITE_P(
    Rows, LaunchScreenTest,
    ::testing::Values(ScreenRow{"ChineseOnTheAppStore", "chinese", "APP_STORE", true, true, false, false},
                      ScreenRow{"EnglishOnGooglePlay", "english", "GOOGLE_PLAY", false, false, true, true},
                      ScreenRow{"EnglishOnTheAppStore", "english", "APP_STORE", false, false, false, false},
                      ScreenRow{"EnglishOnATipChannel", "english", "XIAOMI", false, true, true, true},
                      ScreenRow{"ChineseOnATipChannel", "chinese", "OPPO", true, true, true, true},
                      ScreenRow{"NoChannelAnswer", "english", "", false, false, true, true}),
    [](const auto& info) { return std::string(info.param.what); });

// The root has a single child, so the other names in the language list find nothing and must be
// passed over without harm to the one that exists.
TEST_F(GameLaunchExTest, HandshakeAnsweredOtherwiseLeavesThePreferenceAndAMissingChildIsSkipped) {
  Bridge::SetAnswer(ZNNativeCalls::kJavaClass, 136, "N");
  engine::GameObject* root = engine::GameObject::Create("Launch");
  engine::GameObject::Create("logo")->transform()->SetParent(root->transform());
  root->AddComponent<GameLaunchEx>();
  EXPECT_TRUE(Called(136, "2"));
  // HasKey is used because GetInt with a default of 0 could not tell a key never written from one
  // written as 0.
  EXPECT_FALSE(engine::Prefs::HasKey("IsNewTamselAndroidNativeVersion"));
  EXPECT_TRUE(ZNUtils::FindGameObjectByNameInAllChildren(root, "logo")->activeSelf());

  // Its first frame: one finger only, and the two preferences scripts read.
  engine::Input::set_multiTouchEnabled(true);
  // Multi-touch was switched on just before, so finding it off shows that this frame did it.
  Step();
  EXPECT_FALSE(engine::Input::multiTouchEnabled());
  // Each default is the opposite of the expected value, here 0 against 1 and below 1 against 0, so
  // a key that was never written fails the check.
  EXPECT_EQ(engine::Prefs::GetInt("ShowPreview", 0), 1);
  EXPECT_EQ(engine::Prefs::GetInt("EnterGlimmeringSence", 1), 0);
}

// The settings text is a fragment of JSON members, and expected is the sequence the log switch
// must end up with.
struct SwitchRow {
  const char* what;
  const char* settings;
  std::vector<Pos> expected;
};
void PrintTo(const SwitchRow& row, std::ostream* os) { *os << row.what; }

class HiddenSwitchTest : public GameLaunchExTest, public ::testing::WithParamInterface<SwitchRow> {};

TEST_P(HiddenSwitchTest, StartUpEndsWithPromotionLogAndTheHiddenSwitches) {
  const SwitchRow& row = GetParam();
  SettingsRecord(row.settings);
  MainPack();
  // Turned off first, so that finding it on afterwards can only be the work of start-up.
  MoreGame::PromoteManager::set_isPromoteLogEnabled(false);
  engine::GameObject::Create("GameLaunch")->AddComponent<GameLaunch>();
  // Waits for Done alone; a start-up that ends without a launch object does not satisfy it.
  ASSERT_TRUE(StepUntil([] { return GameLaunch::LastOutcome() == GameLaunch::Outcome::Done; }));
  EXPECT_TRUE(MoreGame::PromoteManager::isPromoteLogEnabled());
  // The default is written back into the loaded settings record, so a record without a sequence
  // holds one after start-up.
  EXPECT_EQ(SettingReader::ScriptableObject()->CommandPostions, row.expected);

  engine::GameObject* logSwitch = engine::GameObject::Find(GameLaunchEx::kLogSwitchName);
  engine::GameObject* consoleSwitch = engine::GameObject::Find(GameLaunchEx::kConsoleSwitchName);
  ASSERT_TRUE(logSwitch && consoleSwitch);
  // Only the log switch takes its sequence from the settings. The console switch has the same
  // fixed sequence in each row.
  EXPECT_EQ(logSwitch->GetComponent<RuntimeDebug>()->CommandPositions, row.expected);
  EXPECT_EQ(consoleSwitch->GetComponent<RuntimeDebug>()->CommandPositions,
            (std::vector<Pos>{Pos::Top, Pos::Bottom, Pos::Right, Pos::Left, Pos::Top}));

  // The log switch turns the engine logger on and off.
  logSwitch->GetComponent<RuntimeDebug>()->OnEnableStateChanged.Raise(true);
  // The rows all have logging off in the settings, so the logger being on here is due to the event
  // just raised.
  EXPECT_TRUE(engine::Log::Enabled());
  logSwitch->GetComponent<RuntimeDebug>()->OnEnableStateChanged.Raise(false);
  EXPECT_FALSE(engine::Log::Enabled());
}

// A missing list and an empty one both lead to the default sequence. In the last row the stored
// numbers 0, 2 and 4 are read as LeftTop, RightTop and RightBottom.
INSTANTIATE_TEST_SUITE_P(
    Rows, HiddenSwitchTest,
    ::testing::Values(SwitchRow{"NoSequence", R"("IsLogEnabled": false)", GameLaunchEx::DefaultLogSwitchSequence()},
                      SwitchRow{"EmptySequence", R"("IsLogEnabled": false, "CommandPostions": [])",
                                GameLaunchEx::DefaultLogSwitchSequence()},
                      SwitchRow{"OwnSequence", R"("IsLogEnabled": false, "CommandPostions": [0, 2, 4])",
                                {Pos::LeftTop, Pos::RightTop, Pos::RightBottom}}),
    [](const auto& info) { return std::string(info.param.what); });

// One HTTP exchange with the console from another thread, while the main
// thread steps frames (the console's commands run there).
class ConsoleClient {
 public:
  explicit ConsoleClient(int port) : port_(port) {}
  std::string Exchange(const std::string& request) const { return engine::testing::ExchangeRaw(port_, request); }
  // Builds the request by hand. Content-Length counts the bytes of the body, so "LUA:x = 1" is
  // announced as 9; a wrong count would cut the command or leave the console waiting for more.
  std::string Post(const std::string& path, const std::string& body) const {
    return Exchange("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                    "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  }

 private:
  int port_;
};

TEST_F(GameLaunchExTest, DebugConsoleSwitchRunsLuaInEitherEnvironment) {
  MainPack();
  Game(kDefaultGame);
  GameLaunchEx::SwitchDebugConsole(true);
  ASSERT_TRUE(engine::DebugConsole::IsRunning());
  EXPECT_EQ(engine::DebugConsole::Port(), GameLaunchEx::kDebugConsolePort);
  // Switching the console also switches the logger, on here and off again at the end.
  EXPECT_TRUE(engine::Log::Enabled());
  ConsoleClient client(engine::DebugConsole::Port());

  // No sub-game has started: the command creates its environment first.
  auto game = std::async(std::launch::async, [&] { return client.Post("/command/game", "LUA:FromConsole = 40 + 2"); });
  // The request runs on another thread and holds the client by reference. StepWhile returns only
  // once the answer is there, so the client outlives its use.
  std::string reply = StepWhile(game);
  EXPECT_NE(reply.find("200 OK"), std::string::npos) << reply;
  // The blank line ends the headers, so this checks that the body itself starts with DONE.
  EXPECT_NE(reply.find("\r\n\r\nDONE"), std::string::npos) << reply;
  ASSERT_TRUE(QualaManager::Instance());
  // Reads the global back from the sub-game environment; value_or(0) turns a missing global into a
  // failed comparison with 42.
  EXPECT_EQ(QualaManager::Instance()->GetLuaEnv()->state().Get<int>("FromConsole").value_or(0), 42);

  // A failing text is logged; the answer is the same.
  LogCapture log;
  auto broken = std::async(std::launch::async, [&] { return client.Post("/command/container", "LUA:error('nope')"); });
  reply = StepWhile(broken);
  EXPECT_NE(reply.find("\r\n\r\nDONE"), std::string::npos) << reply;
  EXPECT_TRUE(log.Contains("nope"));
  EXPECT_NE(engine::DebugConsole::CapturedLog().size(), 0u);

  GameLaunchEx::SwitchDebugConsole(false);
  EXPECT_FALSE(engine::DebugConsole::IsRunning());
  EXPECT_FALSE(engine::Log::Enabled());
  // This call is made on the main thread with no frames stepped. That works only because the
  // console has stopped and nothing is left to wait for.
  EXPECT_EQ(client.Post("/command/game", "LUA:x = 1"), "no connection");
}

}  // namespace
