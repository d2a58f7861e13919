// Starting sub-games: the switch routine (folder, pack, Lua environment,
// callback), the environment kept for the same game and rebuilt for another,
// callbacks of a closed environment, a failed pack, the two lookups and the
// pack download address.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "content/AssetBundleSubGameManager.h"
#include "content/Common.h"
#include "content/LocalGameStateInfo.h"
#include "content/ResourcesManager.h"
#include "content/SummaryModel.h"
#include "shell/lua/QualaManager.h"
#include "shell/lua/QualaManagerMain.h"
#include "start/GameManager.h"
#include "tests/start/start_test_support.h"

namespace {

using engine::testing::LogCapture;

class GameManagerTest : public start_test::StartTest {
 protected:
  void TearDown() override {
    SummaryModel::Instance.reset();
    StartTest::TearDown();
  }

  // Starts the game and steps until the manager tells the scripts.
  bool Start(const std::string& game) {
    GameManager* manager = GameManager::Instance();
    int before = started;
    if (!subscribed) {
      manager->onStartGameCallback.Add([this] { ++started; });
      subscribed = true;
    }
    manager->StartGame(game);
    return StepUntil([&] { return started > before; });
  }

  static std::shared_ptr<SummaryModel> Catalogue(std::int64_t mainVersion) {
    auto summary = std::make_shared<SummaryModel>();
    summary->mainapp.version = mainVersion;
    AppResInfo paint;
    paint.version = 12;
    paint.showName = "Paint";
    summary->gameconfig["paint"] = paint;
    return summary;
  }

  int started = 0;
  bool subscribed = false;
};

TEST_F(GameManagerTest, SwitchRunsTheGamesScriptsAndKeepsOrRebuildsTheEnvironment) {
  MainPack();  // a sub-game's missing asset is asked of the main pack
  Game("paint");
  Game("draw");
  LogCapture log;

  ASSERT_TRUE(Start("Paint"));
  EXPECT_EQ(ResourcesManager::GAME_FOLDER, "paint");
  EXPECT_TRUE(AssetBundleSubGameManager::Instance()->IsReady());
  EXPECT_EQ(QualaManager::CurrentGameFolder, "paint");
  EXPECT_EQ(log.Count("paint GameMain.Start"), 1);
  EXPECT_EQ(log.Count("paint heard a start"), 1);  // subscribed before the callback was raised
  auto first = QualaManager::Instance()->GetLuaEnv();

  // The same game again: the environment stays, the callback still comes.
  ASSERT_TRUE(Start("paint"));
  EXPECT_EQ(QualaManager::Instance()->GetLuaEnv(), first);
  EXPECT_EQ(log.Count("paint GameMain.Start"), 1);
  EXPECT_EQ(log.Count("paint heard a start"), 2);

  // Another game: a new environment; paint's handler belongs to a closed state and does nothing.
  ASSERT_TRUE(Start("draw"));
  EXPECT_NE(QualaManager::Instance()->GetLuaEnv(), first);
  EXPECT_FALSE(first->IsOpen());
  EXPECT_EQ(QualaManager::CurrentGameFolder, "draw");
  EXPECT_EQ(log.Count("draw GameMain.Start"), 1);
  EXPECT_EQ(log.Count("draw heard a start"), 1);
  EXPECT_EQ(log.Count("paint heard a start"), 2);
  EXPECT_EQ(log.Count(engine::LogType::Error) + log.Count(engine::LogType::Exception), 0);
  EXPECT_EQ(started, 3);
}

TEST_F(GameManagerTest, AFailedPackStillRebuildsTheEnvironmentAndRaisesTheCallback) {
  LogCapture log;
  ASSERT_TRUE(Start("nowhere"));
  EXPECT_TRUE(AssetBundleSubGameManager::Instance()->IsFailed());
  EXPECT_EQ(QualaManager::CurrentGameFolder, "nowhere");
  EXPECT_TRUE(QualaManager::Instance()->GetLuaEnv()->IsOpen());  // built-in scripts only
  EXPECT_EQ(started, 1);
}

TEST_F(GameManagerTest, CreatingTheManagerInstallsTheDownloadAddressHook) {
  EXPECT_FALSE(Common::GetAssetBundleDownloadURLBySubGameFunc);
  GameManager::Instance();
  ASSERT_TRUE(Common::GetAssetBundleDownloadURLBySubGameFunc);
  SummaryModel::Instance = Catalogue(4);
  EXPECT_EQ(Common::GetAssetBundleDownloadURLBySubGameFunc("https://cdn.test", "paint"),
            "https://cdn.test/game/paint/12/AssetBundle/");
}

TEST_F(GameManagerTest, DownloadAddresses) {
  struct Case {
    const char* base;
    const char* game;
    bool catalogue;
    const char* expected;
  };
  const Case cases[] = {
      {"https://cdn.test", "paint", true, "https://cdn.test/game/paint/12/AssetBundle/"},
      {"https://cdn.test/", "paint", true, "https://cdn.test/game/paint/12/AssetBundle/"},
      {"https://cdn.test/v2", "unknown", true, "https://cdn.test/v2/game/unknown/4/AssetBundle/"},  // main app's version
      {"https://cdn.test", "paint", false, "https://cdn.test/game/paint/0/AssetBundle/"},            // no catalogue yet
      {"", "paint", true, "/game/paint/12/AssetBundle/"},
  };
  for (const Case& c : cases) {
    SummaryModel::Instance = c.catalogue ? Catalogue(4) : nullptr;
    EXPECT_EQ(GameManager::CalcAssetBundleDownloadURLBySubGame(c.base, c.game), c.expected) << c.base << " " << c.game;
  }
}

TEST_F(GameManagerTest, Lookups) {
  GameManager* manager = GameManager::Instance();
  EXPECT_EQ(manager->GetGameStateInfo("paint"), nullptr);  // no local state set yet

  auto state = std::make_shared<LocalGameStateInfo>();
  auto paint = std::make_shared<GameStateInfo>();
  paint->gameName = "paint";
  paint->version = 3;
  state->mLocalGameStateInfo["paint"] = paint;
  manager->localGameStateInfo = state;
  EXPECT_EQ(manager->GetGameStateInfo("paint"), paint);
  EXPECT_EQ(manager->GetGameStateInfo("draw"), nullptr);

  EXPECT_THROW(manager->GetAppResInfo("paint"), std::out_of_range);  // no catalogue
  SummaryModel::Instance = Catalogue(4);
  EXPECT_EQ(manager->GetAppResInfo("paint").showName, "Paint");
  EXPECT_THROW(manager->GetAppResInfo("draw"), std::out_of_range);
  EXPECT_EQ(GameManager::SummaryInfo(), SummaryModel::Instance);
}

TEST_F(GameManagerTest, ScriptsSeeTheManager) {
  SummaryModel::Instance = Catalogue(4);
  auto& state = QualaManagerMain::Instance()->GetLuaEnv()->state();
  auto result = state.DoString(R"(
    local m = host.GameManager.Instance
    assert(host.GameManager.SummaryInfo.gameconfig.paint.version == 12)
    assert(m:GetAppResInfo("paint").showName == "Paint")
    assert(m:GetGameStateInfo("paint") == nil)
    local ok, err = pcall(function() return m:GetAppResInfo("draw") end)
    assert(not ok and tostring(err):find("draw"), tostring(err))
    assert(host.GameManager.CalcAssetBundleDownloadURLBySubGame("http://x", "paint") == "http://x/game/paint/12/AssetBundle/")
    Heard = 0
    m.onStartGameCallback:Add(function() Heard = Heard + 1 end)
    m:StartGame("nowhere")
  )");
  ASSERT_TRUE(result.ok()) << result.error().message;
  ASSERT_TRUE(StepUntil([&] { return state.Get<int>("Heard").value_or(0) == 1; }));
}

// A script that destroys what the switch needs, before or during a switch:
// never a crash; the switch logs what is gone, ends and tells the scripts.
struct DestroyRow {
  const char* name;
  const char* before;  // Lua run a frame before the start
  const char* during;  // Lua run the frame after the start
  const char* gone;    // the manager named in the error; "" for none
  int heard;           // callbacks raised
};

class GameManagerDestroyedTest : public GameManagerTest, public ::testing::WithParamInterface<DestroyRow> {};

TEST_P(GameManagerDestroyedTest, TheSwitchEndsWithoutACrash) {
  const DestroyRow& row = GetParam();
  MainPack();
  Game("paint");
  LogCapture log;
  auto& state = QualaManagerMain::Instance()->GetLuaEnv()->state();
  auto run = [&](const char* code) {
    if (!*code) return;
    auto result = state.DoString(code);
    ASSERT_TRUE(result.ok()) << result.error().message;
  };
  run(R"(
    Heard = 0
    host.QualaManager.Instance:SafeDoString("x = 1")
    host.GameManager.Instance.onStartGameCallback:Add(function() Heard = Heard + 1 end)
  )");
  run(row.before);
  Step();
  run("host.GameManager.Instance:StartGame('paint')");
  Step();
  run(row.during);
  auto heard = [&] { return state.Get<int>("Heard").value_or(-1); };
  int frames = 0;
  StepUntil([&] { return ++frames > 120 || (row.heard && heard() == row.heard); });
  Step(5);
  EXPECT_EQ(heard(), row.heard);
  if (*row.gone) {
    EXPECT_TRUE(log.Contains(std::string("GameManager: ") + row.gone + " has been destroyed"));
    EXPECT_EQ(log.Count(engine::LogType::Error), 1);
  } else {
    EXPECT_EQ(log.Count(engine::LogType::Error), 0);
  }
  EXPECT_EQ(log.Count(engine::LogType::Exception), 0);
  // The container scripts go on, and a later start does too.
  run("host.engine.Log.Info('still here')");
  EXPECT_TRUE(log.Contains("still here"));
  if (GameManager* manager = GameManager::Instance()) {
    manager->StartGame("paint");
    EXPECT_TRUE(StepUntil([&] { return heard() == row.heard + 1; }));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, GameManagerDestroyedTest,
    ::testing::Values(
        DestroyRow{"SubGameEnvironment", "host.engine.Object.Destroy(host.QualaManager.Instance.gameObject)", "",
                   "QualaManager", 1},
        DestroyRow{"SubGamePackManager",
                   "host.engine.Object.Destroy(host.AssetBundleSubGameManager.Instance.gameObject)", "",
                   "AssetBundleSubGameManager", 1},
        DestroyRow{"SubGamePackManagerWhileTheSwitchWaits", "",
                   "host.engine.Object.Destroy(host.AssetBundleSubGameManager.Instance.gameObject)",
                   "AssetBundleSubGameManager", 1},
        DestroyRow{"GameManagerWhileItSwitches", "", "host.engine.Object.Destroy(host.GameManager.Instance.gameObject)",
                   "", 0}),
    [](const ::testing::TestParamInfo<DestroyRow>& info) { return std::string(info.param.name); });

}  // namespace
