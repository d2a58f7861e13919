// The local game state file: first run, a save and reload keeping every
// member and the file's game order, damaged files moved aside, state events.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "content/LocalGameStateInfo.h"
#include "engine/core/Files.h"
#include "engine/core/World.h"
#include "engine/testing/WorldTest.h"

namespace {

namespace fs = std::filesystem;
using engine::testing::LogCapture;

class LocalGameStateTest : public engine::testing::WorldTest {
 protected:
  static void WriteState(const std::string& text) { ASSERT_TRUE(engine::WriteFileAtomic(LocalGameStateInfo::FilePath(), text)); }
};

TEST_F(LocalGameStateTest, FirstRunStartsEmptyAndTheFirstSaveCreatesTheFile) {
  auto state = LocalGameStateInfo::Instance();
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->GetGameList().empty());
  EXPECT_EQ(state->GetGameStateInfo("paint"), nullptr);
  EXPECT_FALSE(state->GetBannerInfo("paint"));
  EXPECT_FALSE(fs::exists(LocalGameStateInfo::FilePath()));
  LogCapture log;
  EXPECT_TRUE(state->Save());
  EXPECT_TRUE(fs::exists(LocalGameStateInfo::FilePath()));
  EXPECT_EQ(log.lines().back().message.rfind("LocalGameStateInfo Save use ", 0), 0u);
  EXPECT_EQ(LocalGameStateInfo::Instance(), state);  // loaded once per run
}

TEST_F(LocalGameStateTest, SavedStateReadsBackWholeInFileOrder) {
  auto state = LocalGameStateInfo::Instance();
  for (const char* name : {"zebra", "apple", "mango"}) {
    auto g = std::make_shared<GameStateInfo>();
    g->gameName = name;
    state->mLocalGameStateInfo[name] = g;
  }
  auto apple = state->GetGameStateInfo("apple");
  apple->gameState = static_cast<int>(GameState::CanUpdate);
  apple->isNewGame = true;
  apple->showName = "Äpfel";
  apple->version = 9000000000LL;
  apple->iconInfo = {"icon.png", 4};
  apple->adPic = {{"video", "a.mp4", 2, "top"}, {"image", "b.png", 3, ""}};
  state->mLocalBannerInfoDic["apple"] = BannerInfo{"apple", "https://img.test", "banner.png", 7};
  state->mLocalMainAppStateInfo = MainAppStateInfo{"1.2.0", 5};
  state->MainResourcesManifest = "manifest text";
  state->SugGameResourcesManifest = std::map<std::string, std::string>{{"apple", "m"}};
  ASSERT_TRUE(state->Save());

  engine::World::Reset();  // a new run
  auto again = LocalGameStateInfo::Instance();
  ASSERT_NE(again, state);
  EXPECT_EQ(again->GetGameList(), (std::vector<std::string>{"zebra", "apple", "mango"}));
  auto read = again->GetGameStateInfo("apple");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->gameState, 1);
  EXPECT_TRUE(read->isNewGame);
  EXPECT_EQ(read->showName, "Äpfel");
  EXPECT_EQ(read->version, 9000000000LL);
  EXPECT_EQ(read->iconInfo.filename, "icon.png");
  EXPECT_EQ(read->iconInfo.version, 4);
  ASSERT_EQ(read->adPic.size(), 2u);
  EXPECT_EQ(read->adPic[0].type, "video");
  EXPECT_EQ(read->adPic[0].subtype, "top");
  EXPECT_EQ(read->adPic[1].version, 3);
  ASSERT_TRUE(again->GetBannerInfo("apple"));
  EXPECT_EQ(again->GetBannerInfo("apple")->version, 7);
  ASSERT_TRUE(again->mLocalMainAppStateInfo);
  EXPECT_EQ(again->mLocalMainAppStateInfo->minVersion, "1.2.0");
  EXPECT_EQ(again->MainResourcesManifest.value_or(""), "manifest text");
  EXPECT_FALSE(again->ResAssetBundleInfo);
  EXPECT_EQ(again->ToJson(), state->ToJson());
}

TEST_F(LocalGameStateTest, DamagedFilesAreMovedAsideAndGiveAnEmptyState) {
  const char* damaged[] = {
      "not json",
      "[1, 2]",
      R"({"mLocalGameStateInfo": {"paint": {"version": "nine"}}})",
      R"({"mLocalGameStateInfo": {"paint": {"iconInfo": {"version": []}}}})",
      R"({"mLocalBannerInfoDic": {"paint": 5}})",
  };
  for (const char* text : damaged) {
    engine::World::Reset();
    WriteState(text);
    LogCapture log;
    auto state = LocalGameStateInfo::Instance();
    EXPECT_TRUE(state->GetGameList().empty()) << text;
    EXPECT_EQ(log.Count(engine::LogType::Warning), 2) << text;  // why, and where it went
    EXPECT_FALSE(fs::exists(LocalGameStateInfo::FilePath())) << text;
    EXPECT_EQ(engine::ReadFileText(LocalGameStateInfo::FilePath() + ".corrupt").value_or(""), text);
  }
}

TEST_F(LocalGameStateTest, SettingTheGameStateTellsTheSubscribers) {
  GameStateInfo game;
  game.gameName = "paint";
  std::vector<std::string> heard;
  game.OnGameStateChangeCallback.Add([&](const std::string& name) { heard.push_back(name); });
  game.SetGameState(static_cast<int>(GameState::Latest));
  EXPECT_EQ(game.GetGameState(), 2);
  EXPECT_EQ(heard, (std::vector<std::string>{"paint"}));
}

}  // namespace
