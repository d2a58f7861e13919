// The start-up routine of the first scene: its steps in order (load
// patterns, main pack, hot-fix executor and deployment, launch object,
// reminder, logger switch), the load pattern choice, and a failed main pack.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "content/BackgroundResManager.h"
#include "content/LoadPattern.h"
#include "content/ResourcesManager.h"
#include "content/SceneResourcesManager.h"
#include "core/SettingReader.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "shell/lua/QualaManagerMain.h"
#include "start/GameLaunch.h"
#include "tests/start/start_test_support.h"

namespace {

using engine::testing::LogCapture;

constexpr const char* kReminderOn = "SettingAsset中日志已开启，上线包请关闭！！";
constexpr const char* kReminderOff = "SettingAsset中日志已关闭，需要调试请打开！！";

// Creates the start-up component, steps frames until the routine ends, and lets the tests judge
// the run by its outcome and its log lines.
class GameLaunchTest : public start_test::StartTest {
 protected:
  // True means that start-up has ended, not that it succeeded: a run without a launch object
  // returns true as well, so callers check LastOutcome themselves.
  bool Launch() {
    engine::GameObject::Create("GameLaunch")->AddComponent<GameLaunch>();
    return StepUntil([] { return GameLaunch::LastOutcome() != GameLaunch::Outcome::Running &&
                                 GameLaunch::LastOutcome() != GameLaunch::Outcome::NotStarted; });
  }

  // Where each expected line first appears in the log (-1 when missing).
  static std::vector<int> Positions(const LogCapture& log, const std::vector<std::string>& texts) {
    std::vector<int> at;
    for (const std::string& t : texts) {
      int found = -1;
      for (std::size_t i = 0; i < log.lines().size(); ++i)
        if (log.lines()[i].message.find(t) != std::string::npos) {
          found = static_cast<int>(i);
          break;
        }
      at.push_back(found);
    }
    return at;
  }
};

TEST_F(GameLaunchTest, StepsRunInOrderAndHandOverToTheContainerScripts) {
  // IsNeedHotFix starts as false so that the true read at the end can only have been set by the
  // routine.
  SettingsRecord(R"("IsLogEnabled": true, "IsNeedHotFix": false)");
  MainPack();
  LogCapture log;
  ASSERT_TRUE(Launch());
  EXPECT_EQ(GameLaunch::LastOutcome(), GameLaunch::Outcome::Done);

  const std::vector<std::string> order = {
      "GameLaunch: load patterns set (packs only)",
      "GameLaunch: main pack ready",
      "GameLaunch: hot-fix packages deployed",
      "container GameMain.Start",  // the launch object's component creates the container environment
      "GameLaunch: launch object instantiated",
      kReminderOn,
  };
  std::vector<int> at = Positions(log, order);
  for (std::size_t i = 0; i < order.size(); ++i) {
    // Presence is asserted before the order is compared; otherwise a missing earlier step, at -1,
    // would pass as having come first.
    ASSERT_GE(at[i], 0) << "missing: " << order[i];
    if (i > 0) {
      EXPECT_GT(at[i], at[i - 1]) << order[i] << " came before " << order[i - 1];
    }
  }
  EXPECT_EQ(log.Count(kReminderOn), 1);
  EXPECT_TRUE(engine::Log::Enabled());
  EXPECT_TRUE(SettingReader::ScriptableObject()->IsNeedHotFix);  // set in memory by the routine
  EXPECT_TRUE(BackgroundResManager::HasLuaExecutor());

  // The launch script's Start comes on the next frame; the first scene was
  // loaded before the environment existed, so GameMain heard of no scene.
  Step();
  EXPECT_TRUE(log.Contains("launch script Start hello"));
  EXPECT_FALSE(log.Contains("container OnLevelWasLoaded"));
}

TEST_F(GameLaunchTest, TheReminderIsPrintedBeforeTheLoggerIsSwitchedOff) {
  SettingsRecord(R"("IsLogEnabled": false)");
  MainPack();
  LogCapture log;
  ASSERT_TRUE(Launch());
  // The line reached the log although the logger is off once start-up has ended, so it must have
  // been printed ahead of the switch.
  EXPECT_EQ(log.Count(kReminderOff), 1);
  EXPECT_FALSE(log.Contains(kReminderOn));
  EXPECT_FALSE(engine::Log::Enabled());
}

// The first two fields are the conditions, and packsOnly is the expected choice.
struct PatternCase {
  bool editor;
  bool fromBundles;
  bool packsOnly;
};

class GameLaunchPatternTest : public GameLaunchTest, public ::testing::WithParamInterface<PatternCase> {};

// Outside the editor (a device, the player) only the packs serve content,
// whatever the settings say.
TEST_P(GameLaunchPatternTest, LoadPatternChoice) {
  const PatternCase c = GetParam();
  // The record is JSON text, so the flag is spelled out as a word; appending the bool itself would
  // not give true or false.
  SettingsRecord(std::string(R"("IsLogEnabled": true, "isLoadFromAssetBundle": )") + (c.fromBundles ? "true" : "false"));
  // Has to be set before Launch, because choosing the load patterns is the first step of the
  // routine.
  engine::Application::set_isEditor(c.editor);
  MainPack();
  ASSERT_TRUE(Launch());
  // Resources and scenes have separate load patterns, and both must get the same choice.
  auto want = c.packsOnly ? LoadPatternEnum::AssetBundle : LoadPatternEnum::All;
  EXPECT_EQ(ResourcesManager::LoadPattern->ResourcesLoadPatternEnum(), want);
  EXPECT_EQ(SceneResourcesManager::LoadPattern->SceneLoadPatternEnum(), want);
}

// The four rows cover each combination. Packs only is expected when not in the editor or when the
// settings ask for bundles, which leaves {true, false} as the one case for All.
INSTANTIATE_TEST_SUITE_P(EditorAndSettings, GameLaunchPatternTest,
                         ::testing::Values(PatternCase{false, false, true}, PatternCase{false, true, true},
                                           PatternCase{true, true, true}, PatternCase{true, false, false}));

// MainPack is not called here, so the pack cannot load. The routine reports that, goes on to the
// hot-fix step and the reminder, and ends with its own outcome instead of hanging.
TEST_F(GameLaunchTest, AFailedMainPackStillDeploysHotFixesAndEndsWithoutALaunchObject) {
  SettingsRecord(R"("IsLogEnabled": true)");  // no pack shipped at all
  LogCapture log;
  ASSERT_TRUE(Launch());
  EXPECT_EQ(GameLaunch::LastOutcome(), GameLaunch::Outcome::NoLaunchObject);
  EXPECT_TRUE(log.Contains("GameLaunch: main pack failed"));
  EXPECT_TRUE(log.Contains("GameLaunch: hot-fix packages deployed"));
  EXPECT_TRUE(log.Contains("GameLaunch: the main pack has no launch object \"Prefabs/GameLaunch.prefab\""));
  EXPECT_EQ(log.Count(kReminderOn), 1);
  // The container environment is created by the launch object's component, so without that object
  // its scripts do not start.
  EXPECT_FALSE(log.Contains("container GameMain.Start"));
}

TEST_F(GameLaunchTest, TheHotFixExecutorRunsTextInTheContainerEnvironment) {
  SettingsRecord(R"("IsLogEnabled": true)");
  MainPack();
  ASSERT_TRUE(Launch());
  LogCapture log;
  // GameMain is a global of the container scripts. The text "fixed true" therefore shows that the
  // command ran in that environment; where the global is absent it would read "fixed false".
  BackgroundResManager::RunLuaCommand("host.engine.Log.Info('fixed ' .. tostring(GameMain ~= nil))");
  EXPECT_TRUE(log.Contains("fixed true"));
  BackgroundResManager::RunLuaCommand("error('broken command')");  // logged, not thrown
  EXPECT_TRUE(log.Contains("broken command"));
}

TEST_F(GameLaunchTest, AMainPackManagerDestroyedWhileStartUpWaitsCountsAsAFailedPack) {
  SettingsRecord(R"("IsLogEnabled": true)");
  MainPack();
  LogCapture log;
  // The component is created directly because Launch would step on to the end, and this test has
  // to act while the routine is still waiting.
  engine::GameObject::Create("GameLaunch")->AddComponent<GameLaunch>();
  Step();  // the routine waits for the main pack
  // Guards the test itself: if start-up were already over, destroying the manager would prove
  // nothing.
  ASSERT_EQ(GameLaunch::LastOutcome(), GameLaunch::Outcome::Running);
  auto& state = QualaManagerMain::Instance()->GetLuaEnv()->state();
  // The manager is destroyed from a script, as container code could do at any time. The routine
  // has to notice this and take it as a failed pack, or it would wait for ever.
  auto result = state.DoString("host.engine.Object.Destroy(host.AssetBundleManager.Instance.gameObject)");
  ASSERT_TRUE(result.ok()) << result.error().message;
  // Leaving Running is enough as a condition here, since the assertion above has shown that the
  // routine had started.
  ASSERT_TRUE(StepUntil([] { return GameLaunch::LastOutcome() != GameLaunch::Outcome::Running; }));
  EXPECT_EQ(GameLaunch::LastOutcome(), GameLaunch::Outcome::NoLaunchObject);
  EXPECT_TRUE(log.Contains("GameLaunch: AssetBundleManager has been destroyed"));
  EXPECT_TRUE(log.Contains("GameLaunch: main pack failed"));
  EXPECT_TRUE(log.Contains("GameLaunch: hot-fix packages deployed"));
}

TEST_F(GameLaunchTest, AHotFixCommandAfterAScriptDestroyedTheContainerEnvironmentIsLogged) {
  SettingsRecord(R"("IsLogEnabled": true)");
  MainPack();
  ASSERT_TRUE(Launch());
  auto& state = QualaManagerMain::Instance()->GetLuaEnv()->state();
  // The script destroys the owner of the very environment it runs in. The state reference is not
  // used again after this result has been checked.
  auto result = state.DoString("host.engine.Object.Destroy(host.QualaManagerMain.Instance.gameObject)");
  ASSERT_TRUE(result.ok()) << result.error().message;
  LogCapture log;
  BackgroundResManager::RunLuaCommand("host.engine.Log.Info('fixed')");  // in the frame of the destroy
  Step();
  BackgroundResManager::RunLuaCommand("host.engine.Log.Info('fixed')");  // after it
  EXPECT_FALSE(log.Contains("fixed"));
  // Both commands are refused with a log line, the one in the frame of the destroy and the one
  // after it, so the manager counts as destroyed from the moment of the call.
  EXPECT_EQ(log.Count("GameLaunch: hot-fix command: QualaManagerMain has been destroyed"), 2);
}

}  // namespace
