// An author's round trip with the second sample game: built and checked with
// packtool, served by the local server, started with the player's --game;
// and the same pack with a slip in a script or a scene refused at pack time.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/app/player_support.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own copy of the shapes pack in a temporary folder, so a test can edit the
// sources without touching the sample.
class AuthorRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip leaves SetUp with temp still empty; TearDown still runs, and its remove_all then
    // has nothing to delete.
    if (!sample.Ready()) GTEST_SKIP() << sample.missing;
    // The process id and the test's name keep tests that run at the same time in separate folders.
    temp = fs::temp_directory_path() / ("tamsel-author-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A failed run leaves its folder behind, and process ids are reused, so an old folder of the
    // same name is cleared first.
    fs::remove_all(temp);
    fs::create_directories(temp);
    pack = player_test::CopyPack(sample.source / "samples/packs/shapes", temp / "shapes");
  }
  void TearDown() override {
    // After a failure the folder stays, with packtool.log and the built output in it for
    // inspection.
    if (!HasFailure()) fs::remove_all(temp);
  }
  // Returns the output along with the exit code, because both tests search packtool's messages. An
  // empty server path leaves out --server, so the pack is built without being published to a
  // server folder.
  player_test::Ran Packtool(const fs::path& server) {
    std::string command = (sample.build / "tools/packtool").string() + " '" + pack.string() + "' '" +
                          (pack / "pack.json").string() + "' '" + (temp / "out").string() + "'";
    if (!server.empty()) command += " --server '" + server.string() + "'";
    return player_test::RunCommand(command, temp / "packtool.log");
  }
  player_test::Sample sample;
  fs::path temp, pack;
};

TEST_F(AuthorRoundTripTest, BuiltCheckedServedAndRunToItsQuit) {
  // A server of the author's own: the sample's catalogue and main app, and the game just built.
  fs::path server = temp / "server";
  fs::create_directories(server);
  fs::copy_file(sample.server / "summary.json", server / "summary.json");
  auto built = Packtool(server);
  // Fatal, because without a built pack the player would have nothing to download.
  ASSERT_EQ(built.code, 0) << built.output;
  EXPECT_NE(built.output.find("shapes: checked 2 script(s) and 1 scene(s) and template(s)"), std::string::npos)
      << built.output;
  // The same layout as GameManager's download address: "game", the game's name, its version 1,
  // then "AssetBundle".
  EXPECT_TRUE(fs::exists(server / "game/shapes/1/AssetBundle/ResourcesManifest.cfg"));

  // The timeout bounds a game that never quits. Such a run ends with code 6, so the 0 expected
  // below also shows that the game quit by itself.
  auto run = sample.Run("--data " + (temp / "data").string() + " --server " + server.string() +
                        " --game shapes --timeout 60");
  EXPECT_EQ(run.code, 0) << run.output;
  for (const char* line : {"Menu: shapes version 1 installed", "Menu: shapes started, opening its first scene Shapes_Board",
                           "Shapes GameMain.Start", "Board: 4 shapes on Board (circle, square, triangle, star)",
                           "Board: done, quitting", "script errors:   0"})
    EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
  // Only the game asked for ran.
  EXPECT_EQ(run.output.find("ColorBook"), std::string::npos) << run.output;
}

TEST_F(AuthorRoundTripTest, SlipsFailAtPackTimeWithTheFileAndLine) {
  // Each case swaps one piece of text for a faulty one. In the Lua case the parser misses the "do"
  // only when it reaches the next token, so the message names "local" and that token's line.
  struct Case {
    const char* what;
    const char* file;
    const char* from;
    const char* to;
    const char* problem;
  } cases[] = {
      {"a Lua syntax error", "Assets/Game/shapes/LuaScripts/Board.lua.txt", "for i, name in ipairs(names) do",
       "for i, name in ipairs(names)", "Assets/Game/shapes/LuaScripts/Board.lua.txt:13: 'do' expected near 'local'"},
      {"a misspelt field", "Assets/Game/shapes/Scenes/Shapes_Board.scene", "\"orthographicSize\"",
       "\"orthographicSise\"",
       "Assets/Game/shapes/Scenes/Shapes_Board.scene:8:50: Main Camera:Camera: unknown field \"orthographicSise\" "
       "(did you mean \"orthographicSize\"?)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string original = player_test::ReadText(pack / c.file);
    player_test::ReplaceInFile(pack / c.file, c.from, c.to);
    auto built = Packtool({});
    EXPECT_EQ(built.code, 1) << built.output;
    EXPECT_NE(built.output.find(c.problem), std::string::npos) << built.output;
    EXPECT_NE(built.output.find("packtool: shapes: 1 problem(s) in the sources; nothing written"), std::string::npos)
        << built.output;
    // No case may leave output behind, so this check holds for the second case as well as the
    // first.
    EXPECT_FALSE(fs::exists(temp / "out/shapes"));
    // Puts the source back so that the next case has one slip only; the count of "1 problem(s)"
    // depends on it. The checks above are not fatal, so a failed one still gets here.
    player_test::WriteText(pack / c.file, original);
  }
}

}  // namespace
