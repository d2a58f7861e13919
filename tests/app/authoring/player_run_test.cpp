// The player as a scripted run uses it: a child process on the shipped sample,
// its local server on loopback, packs built with packtool into a temporary
// folder, judged by its exit code and its summary.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/app/player_support.h"

namespace fs = std::filesystem;

namespace {

// Gives each test an empty folder of its own for the player's data and for any servers it builds.
// The folder is deleted after a pass and kept after a failure.
class PlayerRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // When the sample is not built, temp stays empty, and the TearDown that still follows removes
    // nothing.
    if (!sample.Ready()) GTEST_SKIP() << sample.missing;
    temp = fs::temp_directory_path() / ("tamsel-player-run-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(temp);
    fs::create_directories(temp);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(temp);
  }
  player_test::Sample sample;
  fs::path temp;
};

// The data folder is new, so the game cannot already be installed and has to come from the
// sample's server.
TEST_F(PlayerRunTest, GameFromTheCatalogueIsDownloadedAndRunToItsQuit) {
  auto run = sample.Run("--data " + (temp / "data").string() + " --server " + sample.server.string() +
                        " --game colorbook --timeout 60");
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_NE(run.output.find("game:            colorbook"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Menu: colorbook version 1 installed"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Page: done"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("script errors:   0"), std::string::npos) << run.output;
  // A run that ends with code 0 is expected to print no "exit code:" line in its summary.
  EXPECT_EQ(run.output.find("exit code:"), std::string::npos) << run.output;
}

// Here --game takes a folder instead of a name. The missing "downloading" line and the manifest in
// the persistent folder together show that the game was installed from that folder.
TEST_F(PlayerRunTest, GameFromAPackFolderIsInstalledAndStartedWithoutADownload) {
  auto run = sample.Run("--data " + (temp / "data").string() + " --server " + sample.server.string() + " --game " +
                        (sample.build / "samples/unshipped/colorbook").string() + " --frames 1200");
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_NE(run.output.find("Menu: starting colorbook"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Page: done"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Menu: downloading"), std::string::npos) << run.output;
  EXPECT_TRUE(fs::exists(temp / "data/persistent/AssetBundle/colorbook/ResourcesManifest.cfg"));
}

TEST_F(PlayerRunTest, ExitCodesNameWhatEndedTheRun) {
  // A server that has the catalogue but none of the game's files.
  fs::create_directories(temp / "empty-server");
  // The catalogue still lists the game, so the player gets as far as asking for its files and
  // fails there.
  fs::copy_file(sample.server / "summary.json", temp / "empty-server/summary.json");
  // The colour book with a run-time error in its page script.
  fs::path broken = player_test::CopyPack(sample.source / "samples/packs/colorbook", temp / "broken");
  // Assigning a field of a nil local is valid Lua that fails only when the line runs, so packtool
  // accepts the pack and the error appears in the player. The local's name matters because the
  // expected message quotes it.
  player_test::ReplaceInFile(broken / "Assets/Game/colorbook/LuaScripts/Page.lua.txt", "  self:Paint()\n",
                             "  self:Paint()\n  local missing = nil\n  missing.boom = 1\n");
  // Where the error is, counted in the file as the author has it.
  std::string page = player_test::ReadText(broken / "Assets/Game/colorbook/LuaScripts/Page.lua.txt");
  // Lines count from 1, and each newline before the faulty statement adds one: with 11 newlines
  // before it, the result is 12. ReplaceInFile has just written that statement, so the search in
  // the loop's condition finds it.
  int line = 1;
  for (std::size_t i = 0; i < page.find("  missing.boom = 1"); ++i) line += page[i] == '\n';
  const std::string location = "Page.lua.txt:" + std::to_string(line) + ": attempt to index a nil value (local 'missing')";
  fs::path brokenServer = temp / "broken-server";
  fs::create_directories(brokenServer);
  fs::copy_file(sample.server / "summary.json", brokenServer / "summary.json");
  // Fatal, because the script error case needs this server to hold the broken game.
  ASSERT_EQ(player_test::Packtool(sample.build, broken, temp / "broken-out", brokenServer, temp / "packtool.log"), 0)
      << player_test::ReadText(temp / "packtool.log");

  // Pairs the player's arguments with the exit code and a line of output: 3 for a script error, 4
  // for a failed download, 6 for a timeout and 2 for arguments the player rejects. Checking the
  // text too tells apart the two cases that share code 2.
  struct Case {
    const char* what;
    std::string args;
    int code;
    std::string line;
  } cases[] = {
      {"script error", "--server " + brokenServer.string() + " --game colorbook --frames 600", 3,
       location},
      {"failed download", "--server " + (temp / "empty-server").string() + " --game colorbook --frames 600", 4,
       "failed download: colorbook"},
      {"never quits", "--server " + sample.server.string() + " --game nosuchgame --timeout 3", 6,
       "timed out:       the app had not quit after 3 s"},
      {"not a pack folder", "--game " + temp.string(), 2, "not a pack folder"},
      {"bad timeout", "--timeout -1", 2, "bad value for --timeout"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own data folder, data0 to data4. With a shared one, the colour book
    // installed by the script error case could be found by the failed download case, which needs
    // it to be absent.
    auto run = sample.Run("--data " + (temp / ("data" + std::to_string(n++))).string() + " " + c.args);
    EXPECT_EQ(run.code, c.code) << c.what << "\n" << run.output;
    EXPECT_NE(run.output.find(c.line), std::string::npos) << c.what << "\n" << run.output;
  }
}

// Ties the help text to the codes tested above: changing code 3, 4 or 6 means changing the player,
// its help and both tests together.
TEST_F(PlayerRunTest, HelpDocumentsTheOptionsAndExitCodes) {
  auto run = sample.Run("--help");
  EXPECT_EQ(run.code, 0);
  for (const char* line : {"--game NAME", "--game FOLDER", "--timeout SECONDS", "exit codes:", "3  a script failed",
                           "4  a game download failed", "6  --timeout passed"})
    EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
}

}  // namespace
