// packtool's checks before a pack ships: sources in a temporary folder, each
// problem one line with the file and the line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/Files.h"
#include "engine/testing/WorldTest.h"
#include "tools/packtool/PackCheck.h"
#include "tools/packtool/PackTool.h"

namespace fs = std::filesystem;

namespace {

const char* kDescription = R"({"pack": "demo", "version": 1, "bundles": [
  {"name": "demo/scripts.bundle", "assets": ["Assets/Game/demo/LuaScripts/", "Assets/Game/demo/Data/levels.json"]},
  {"name": "demo/prefabs.bundle", "assets": ["Assets/Game/demo/Prefabs/"]},
  {"name": "demo/scenes.bundle", "scenes": ["Assets/Game/demo/Scenes/Demo_Main.scene"],
   "dependencies": ["demo/scripts.bundle"]}]})";

const char* kScene = R"({
  "objects": [
    {
      "name": "Main Camera",
      "components": [{"type": "Camera", "orthographic": true}]
    },
    {
      "name": "Board",
      "components": [{"type": "LuaBehaviour", "luaScript": {"$asset": "Assets/Game/demo/LuaScripts/Board.lua.txt"}}]
    }
  ]
})";

class PackCheckTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    source = temp / "src";
    Source("Assets/Game/demo/LuaScripts/GameMain.lua.txt", "GameMain = {}\nreturn GameMain\n");
    Source("Assets/Game/demo/LuaScripts/Board.lua.txt", "local Board = Class()\n\nfunction Board:Start()\nend\n\nreturn Board\n");
    Source("Assets/Game/demo/Data/levels.json", R"({"levels": [1, 2]})");
    Source("Assets/Game/demo/Prefabs/Star.prefab", R"({"objects": [{"name": "Star", "transform": {"scale": [2, 2, 2]}}]})");
    Source("Assets/Game/demo/Scenes/Demo_Main.scene", kScene);
    types.components["Camera"] = {"orthographic", "orthographicSize", "depth"};
    types.components["LuaBehaviour"] = {"luaScript", "injections"};
  }
  void Source(const std::string& path, const std::string& text) {
    fs::create_directories((source / path).parent_path());
    std::ofstream(source / path, std::ios::binary) << text;
  }
  std::vector<std::string> Check(const packtool::HostTypes* with) {
    packtool::PackDescription description;
    std::string error;
    EXPECT_TRUE(packtool::ParseDescription(kDescription, description, error)) << error;
    packtool::CheckReport report;
    EXPECT_TRUE(packtool::CheckPack(source, description, with, report, error)) << error;
    scripts = report.scripts;
    documents = report.documents;
    return report.problems;
  }
  fs::path source;
  packtool::HostTypes types;
  int scripts = 0, documents = 0;
};

TEST_F(PackCheckTest, SoundPackHasNoProblems) {
  EXPECT_TRUE(Check(&types).empty());
  EXPECT_EQ(scripts, 2);
  EXPECT_EQ(documents, 2);
}

TEST_F(PackCheckTest, EachProblemNamesTheFileAndLine) {
  struct Case {
    const char* what;
    const char* file;
    const char* from;
    const char* to;
    const char* problem;
  } cases[] = {
      {"a Lua syntax error", "Assets/Game/demo/LuaScripts/Board.lua.txt", "function Board:Start()\nend",
       "function Board:Start()\n  local x = = 1\nend",
       "Assets/Game/demo/LuaScripts/Board.lua.txt:4: unexpected symbol near '='"},
      {"an unfinished function", "Assets/Game/demo/LuaScripts/Board.lua.txt", "end\n\nreturn Board", "\nreturn Board",
       "Assets/Game/demo/LuaScripts/Board.lua.txt:6: 'end' expected (to close 'function' at line 3) near <eof>"},
      {"a misspelt field", "Assets/Game/demo/Scenes/Demo_Main.scene", "\"orthographic\": true",
       "\"orthographc\": true",
       "Assets/Game/demo/Scenes/Demo_Main.scene:5:41: Main Camera:Camera: unknown field \"orthographc\" (did you "
       "mean \"orthographic\"?)"},
      {"an unknown component type", "Assets/Game/demo/Scenes/Demo_Main.scene", "\"type\": \"Camera\"",
       "\"type\": \"Camra\"", "Assets/Game/demo/Scenes/Demo_Main.scene:5:23: Main Camera: unknown component type \"Camra\""},
      {"a misspelt object member", "Assets/Game/demo/Prefabs/Star.prefab", "\"transform\"", "\"transfrom\"",
       "Assets/Game/demo/Prefabs/Star.prefab:1:31: Star: unknown member \"transfrom\" of an object (did you mean "
       "\"transform\"?)"},
      {"broken scene JSON", "Assets/Game/demo/Scenes/Demo_Main.scene", "\"orthographic\": true}]",
       "\"orthographic\": true]]", "Assets/Game/demo/Scenes/Demo_Main.scene:5:61: syntax error while parsing object - unexpected ']'"},
      {"broken data JSON", "Assets/Game/demo/Data/levels.json", "[1, 2]", "[1, 2,]",
       "Assets/Game/demo/Data/levels.json:1:18: syntax error"},
      {"a scene without objects", "Assets/Game/demo/Prefabs/Star.prefab", "\"objects\"", "\"object\"",
       "Assets/Game/demo/Prefabs/Star.prefab:1:1: a scene or template needs an \"objects\" list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path file = source / c.file;
    std::string original = *engine::ReadFileText(file);
    std::string changed = original;
    std::size_t at = changed.find(c.from);
    ASSERT_NE(at, std::string::npos);
    Source(c.file, changed.replace(at, std::string(c.from).size(), c.to));
    std::vector<std::string> problems = Check(&types);
    ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
    EXPECT_EQ(problems[0].rfind(c.problem, 0), 0u) << problems[0];
    Source(c.file, original);
  }
}

TEST_F(PackCheckTest, WithoutHostTypesOnlyComponentsGoUnchecked) {
  std::string scene = kScene;
  scene.replace(scene.find("\"orthographic\""), 14, "\"orthographc\"");
  scene.replace(scene.find("\"name\": \"Board\""), 15, "\"nmae\": \"Board\"");
  Source("Assets/Game/demo/Scenes/Demo_Main.scene", scene);
  std::vector<std::string> problems = Check(nullptr);
  ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
  EXPECT_NE(problems[0].find("unknown member \"nmae\" of an object (did you mean \"name\"?)"), std::string::npos);
  EXPECT_EQ(Check(&types).size(), 2u);
}

TEST_F(PackCheckTest, HostTypesFileIsReadAndBadOnesAreRefused) {
  engine::WriteFileAtomic(temp / "types.json",
                          R"({"components": {"Camera": {"fields": {"orthographic": false, "depth": 0}}}})");
  packtool::HostTypes read;
  std::string error;
  ASSERT_TRUE(packtool::LoadHostTypes(temp / "types.json", read, error)) << error;
  EXPECT_EQ(read.components["Camera"], (std::vector<std::string>{"orthographic", "depth"}));
  engine::WriteFileAtomic(temp / "bad.json", R"({"types": {}})");
  EXPECT_FALSE(packtool::LoadHostTypes(temp / "bad.json", read, error));
  EXPECT_NE(error.find("is not a host-types file"), std::string::npos);
  EXPECT_FALSE(packtool::LoadHostTypes(temp / "missing.json", read, error));
}

TEST_F(PackCheckTest, CommandLineRefusesAFaultyPackAndWritesNothing) {
  const char* buildDir = std::getenv("TAMSEL_BUILD_DIR");
  std::error_code ec;
  fs::path build = buildDir ? fs::path(buildDir) : fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path();
  fs::path exe = build / "tools/packtool";
  if (!fs::exists(exe)) GTEST_SKIP() << "the packtool executable is not built (" << exe << ")";
  engine::WriteFileAtomic(temp / "pack.json", kDescription);
  engine::WriteFileAtomic(temp / "types.json",
                          R"({"components": {"Camera": {"fields": {"orthographic": false}},
                              "LuaBehaviour": {"fields": {"luaScript": null}}}})");
  fs::path log = temp / "log.txt";
  auto run = [&](const std::string& args) {
    int rc = std::system((exe.string() + " " + args + " > " + log.string() + " 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  };
  std::string pack = source.string() + " " + (temp / "pack.json").string();
  std::string typesOption = " --types " + (temp / "types.json").string();
  EXPECT_EQ(run("--check " + pack + typesOption), 0) << *engine::ReadFileText(log);
  EXPECT_NE(engine::ReadFileText(log)->find("demo: checked 2 script(s) and 2 scene(s) and template(s)"),
            std::string::npos);

  Source("Assets/Game/demo/LuaScripts/GameMain.lua.txt", "GameMain = {\n");
  EXPECT_EQ(run(pack + " " + (temp / "out").string() + typesOption), 1);
  std::string out = *engine::ReadFileText(log);
  EXPECT_NE(out.find("Assets/Game/demo/LuaScripts/GameMain.lua.txt:2: unexpected symbol near <eof>"), std::string::npos) << out;
  EXPECT_NE(out.find("packtool: demo: 1 problem(s) in the sources; nothing written"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(temp / "out"));
  // An author may still build it on purpose.
  EXPECT_EQ(run(pack + " " + (temp / "out").string() + typesOption + " --no-check"), 0) << *engine::ReadFileText(log);
  EXPECT_TRUE(fs::exists(temp / "out/demo/ResourcesManifest.cfg"));

  EXPECT_EQ(run("--help"), 0);
  out = *engine::ReadFileText(log);
  for (const char* line : {"packtool --check", "The pack description", "The catalogue description", "\"packages\"",
                           "\"gameconfig\""})
    EXPECT_NE(out.find(line), std::string::npos) << line;
}

}  // namespace
