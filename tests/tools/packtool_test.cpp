// packtool: packs built from a source tree in a temporary folder, then read
// back through the engine's bundle API.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/Serialization.h"
#include "engine/core/Files.h"
#include "engine/core/SceneManager.h"
#include "engine/testing/WorldTest.h"
#include "tools/packtool/PackTool.h"

namespace fs = std::filesystem;
using engine::AssetBundle;
using engine::AssetBundleManifest;
using engine::Json;
using engine::TextAsset;

namespace {

const char* kDescription = R"({"pack": "mainapp", "version": 3, "bundles": [
  {"name": "mainapp/lua.bundle", "assets": ["Assets/MainApp/Lua/"], "dependencies": ["mainapp/common.bundle"],
   "loadOrder": 1, "isGeneral": false, "compress": true},
  {"name": "mainapp/common.bundle", "assets": ["Assets/MainApp/Common/Config.json"], "isGeneral": true,
   "deflate": false},
  {"name": "mainapp/scenes.bundle", "scenes": ["Assets/MainApp/Scenes/MainApp_Menu.scene"],
   "dependencies": ["mainapp/lua.bundle"]}],
 "packages": {"Base": ["Assets/MainApp/Lua/GameMain.lua.txt", "assets/mainapp/common/config.json"]}})";

class PackToolTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    source = temp / "src";
    Source("Assets/MainApp/Lua/GameMain.lua.txt", "print('main')\n" + std::string(300, '-'));
    Source("Assets/MainApp/Lua/UI/Panel.lua.txt", "return 'panel'");
    Source("Assets/MainApp/Lua/UI/Panel.lua.txt.meta", "editor data");
    Source("Assets/MainApp/Common/Config.json", R"({"volume": 1})");
    Source("Assets/MainApp/Scenes/MainApp_Menu.scene", R"({"objects": [{"name": "MenuRoot"}]})");
  }
  void Source(const std::string& path, const std::string& text) {
    fs::create_directories((source / path).parent_path());
    std::ofstream(source / path, std::ios::binary) << text;
  }
  // Builds the description into out; the error text when it fails.
  std::string Build(const std::string& description, const fs::path& out, packtool::BuiltPack* built = nullptr) {
    fs::path file = temp / "pack.json";
    std::ofstream(file, std::ios::binary) << description;
    std::string error;
    bool ok = packtool::Run(source, file, out, error, built);
    EXPECT_EQ(ok, error.empty()) << error;
    return error;
  }
  std::string Read(const fs::path& path) { return engine::ReadFileText(path).value_or("<missing>"); }

  fs::path source;
};

TEST_F(PackToolTest, BuildsAPackTheEngineLoads) {
  packtool::BuiltPack built;
  ASSERT_EQ(Build(kDescription, temp / "out", &built), "");
  fs::path root = temp / "out" / "mainapp";
  std::vector<std::string> files;
  for (auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files.push_back(e.path().lexically_relative(root).generic_string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"AssetBundle", "ResourcesManifest.cfg", "ResourcesPackage.cfg",
                                             "mainapp/common.bundle", "mainapp/lua.bundle", "mainapp/scenes.bundle"}));

  auto lua = AssetBundle::LoadFromFile((root / "mainapp/lua.bundle").string());
  ASSERT_TRUE(lua);
  EXPECT_EQ(lua->name(), "mainapp/lua.bundle");
  // Sorted, lower case, ".meta" files left out.
  EXPECT_EQ(lua->GetAllAssetNames(), (std::vector<std::string>{"assets/mainapp/lua/gamemain.lua.txt",
                                                               "assets/mainapp/lua/ui/panel.lua.txt"}));
  EXPECT_EQ(lua->LoadAsset<TextAsset>("Assets/MainApp/Lua/UI/Panel.lua")->text(), "return 'panel'");
  EXPECT_EQ(lua->LoadAsset<TextAsset>("Assets/MainApp/Lua/GameMain.lua")->text().substr(0, 13), "print('main')");

  auto scenes = AssetBundle::LoadFromFile((root / "mainapp/scenes.bundle").string());
  ASSERT_TRUE(scenes);
  EXPECT_TRUE(scenes->isStreamedSceneAssetBundle());
  EXPECT_TRUE(engine::SceneManager::CanLoad("MainApp_Menu"));

  auto manifestBundle = AssetBundle::LoadFromFile((root / "AssetBundle").string());
  ASSERT_TRUE(manifestBundle);
  auto manifest = manifestBundle->LoadAsset<AssetBundleManifest>(AssetBundleManifest::kAssetName);
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->GetAllAssetBundles(),
            (std::vector<std::string>{"mainapp/lua.bundle", "mainapp/common.bundle", "mainapp/scenes.bundle"}));
  EXPECT_EQ(manifest->GetAllDependencies("mainapp/scenes.bundle"),
            (std::vector<std::string>{"mainapp/common.bundle", "mainapp/lua.bundle"}));
  ASSERT_EQ(built.bundles.size(), 3u);
  for (const auto& b : built.bundles) {
    EXPECT_EQ(manifest->GetAssetBundleHash(b.name), b.hash) << b.name;
    EXPECT_TRUE(b.hash.isValid());
    EXPECT_EQ(Read(root / b.name), b.bytes);
  }
}

TEST_F(PackToolTest, WritesTheConfigurationFilesInTheirExactShape) {
  packtool::BuiltPack built;
  ASSERT_EQ(Build(kDescription, temp / "out", &built), "");
  fs::path root = temp / "out" / "mainapp";
  std::map<std::string, std::string> bytes;
  for (const auto& b : built.bundles) bytes[b.name] = Read(root / b.name);
  auto record = [&](const std::string& name, std::vector<std::string> assets, std::vector<std::string> scenes,
                    int loadOrder, bool general, bool compress) {
    Json r = Json::object();
    r["AssetBundleName"] = name;
    r["Assets"] = assets;
    r["Scenes"] = scenes;
    r["Size"] = bytes[name].size();
    r["LoadOrder"] = loadOrder;
    r["IsGeneral"] = general;
    r["CompressSize"] = 0;
    r["IsCompress"] = compress;
    r["Crc"] = packtool::Crc32(bytes[name]);
    return r;
  };
  Json expected = Json::object();
  expected["Version"] = 3;
  expected["AssetBundles"] = Json::object();
  expected["AssetBundles"]["mainapp/lua.bundle"] =
      record("mainapp/lua.bundle", {"assets/mainapp/lua/gamemain.lua.txt", "assets/mainapp/lua/ui/panel.lua.txt"}, {},
             1, false, true);
  expected["AssetBundles"]["mainapp/common.bundle"] =
      record("mainapp/common.bundle", {"assets/mainapp/common/config.json"}, {}, 0, true, false);
  expected["AssetBundles"]["mainapp/scenes.bundle"] =
      record("mainapp/scenes.bundle", {}, {"Assets/MainApp/Scenes/MainApp_Menu.scene"}, 0, false, false);
  Json scene = Json::object();
  scene["SceneLevelName"] = "MainApp_Menu";
  scene["ScenePath"] = "Assets/MainApp/Scenes/MainApp_Menu.scene";
  scene["SceneConfigPath"] = "Assets/MainApp/Scenes/MainApp_MenuConfig.txt";
  expected["Scenes"] = Json::object();
  expected["Scenes"]["MainApp_Menu"] = scene;
  // Text equality checks member order too.
  EXPECT_EQ(Read(root / "ResourcesManifest.cfg"), expected.dump(2) + "\n");

  Json package = Json::object();
  package["Name"] = "Base";
  package["AssetList"] = {"assets/mainapp/lua/gamemain.lua.txt", "assets/mainapp/common/config.json"};
  Json packages = Json::object();
  packages["Packages"] = Json::object();
  packages["Packages"]["Base"] = package;
  EXPECT_EQ(Read(root / "ResourcesPackage.cfg"), packages.dump(2) + "\n");

  // A description without packages still writes an empty table.
  ASSERT_EQ(Build(R"({"pack": "solo", "version": 0, "bundles": []})", temp / "out"), "");
  EXPECT_EQ(Read(temp / "out/solo/ResourcesPackage.cfg"), "{\n  \"Packages\": {}\n}\n");
  EXPECT_EQ(Read(temp / "out/solo/ResourcesManifest.cfg"),
            "{\n  \"Version\": 0,\n  \"AssetBundles\": {},\n  \"Scenes\": {}\n}\n");
}

TEST_F(PackToolTest, SameInputGivesTheSameBytes) {
  ASSERT_EQ(Build(kDescription, temp / "one"), "");
  // The same sources created again in another order.
  fs::remove_all(source);
  Source("Assets/MainApp/Scenes/MainApp_Menu.scene", R"({"objects": [{"name": "MenuRoot"}]})");
  Source("Assets/MainApp/Common/Config.json", R"({"volume": 1})");
  Source("Assets/MainApp/Lua/UI/Panel.lua.txt", "return 'panel'");
  Source("Assets/MainApp/Lua/GameMain.lua.txt", "print('main')\n" + std::string(300, '-'));
  ASSERT_EQ(Build(kDescription, temp / "two"), "");
  std::size_t compared = 0;
  for (auto& e : fs::recursive_directory_iterator(temp / "one")) {
    if (!e.is_regular_file()) continue;
    auto rel = e.path().lexically_relative(temp / "one");
    EXPECT_EQ(Read(e.path()), Read(temp / "two" / rel)) << rel;
    ++compared;
  }
  EXPECT_EQ(compared, 6u);
}

TEST_F(PackToolTest, HashFollowsContentNotNameOrPacking) {
  engine::AssetBundleContent a;
  a.name = "p/a.bundle";
  a.assets.push_back({"assets/x.txt", ".txt", "text", std::string(500, 'x')});
  engine::AssetBundleContent renamed = a;
  renamed.name = "p/b.bundle";
  engine::AssetBundleContent changed = a;
  changed.assets[0].bytes.back() = 'y';
  engine::AssetBundleContent moved = a;
  moved.assets[0].path = "assets/y.txt";
  engine::AssetBundleContent asScene = a;
  asScene.assets.clear();
  asScene.scenes.push_back({"x", "assets/x.txt", a.assets[0].bytes});

  EXPECT_EQ(packtool::ContentHash(a), packtool::ContentHash(renamed));
  EXPECT_NE(packtool::ContentHash(a), packtool::ContentHash(changed));
  EXPECT_NE(packtool::ContentHash(a), packtool::ContentHash(moved));
  EXPECT_NE(packtool::ContentHash(a), packtool::ContentHash(asScene));
  EXPECT_NE(engine::EncodeAssetBundle(a, true), engine::EncodeAssetBundle(a, false));

  // Through whole packs: a bundle whose files did not change keeps its hash.
  packtool::BuiltPack before, after;
  ASSERT_EQ(Build(kDescription, temp / "one", &before), "");
  Source("Assets/MainApp/Lua/UI/Panel.lua.txt", "return 'panel v2'");
  ASSERT_EQ(Build(kDescription, temp / "two", &after), "");
  EXPECT_NE(before.bundles[0].hash, after.bundles[0].hash);  // lua
  EXPECT_EQ(before.bundles[1].hash, after.bundles[1].hash);  // common
  EXPECT_EQ(before.bundles[2].hash, after.bundles[2].hash);  // scenes
}

TEST_F(PackToolTest, RefusesBadDescriptions) {
  auto pack = [](const std::string& bundles, const std::string& rest = "") {
    return R"({"pack": "game", "version": 1, "bundles": [)" + bundles + "]" + rest + "}";
  };
  auto bundle = [](const std::string& name, const std::string& more = "") {
    return R"({"name": ")" + name + R"(")" + more + "}";
  };
  Source("Assets/Game/a.txt", "a");
  Source("Assets/Game/b.scene", R"({"objects": []})");
  Source("Assets/Game/bad.prefab", "not json");
  Source("Assets/Game/Empty/.keep", "");
  fs::remove(source / "Assets/Game/Empty/.keep");
  struct Case {
    const char* what;
    std::string description;
    std::string error;
  };
  std::vector<Case> cases = {
      {"not JSON", "{", "description is not valid JSON"},
      {"unknown member", R"({"pack": "game", "version": 1, "bundles": [], "extra": 1})", "unknown member \"extra\""},
      {"pack with a slash", R"({"pack": "game/x", "version": 1, "bundles": []})", "pack name \"game/x\""},
      {"pack in capitals", R"({"pack": "Game", "version": 1, "bundles": []})", "pack name \"Game\""},
      {"negative version", R"({"pack": "game", "version": -1, "bundles": []})", "\"version\" must be"},
      {"absolute bundle name", pack(bundle("/game/a")), "bundle \"/game/a\": not a safe relative path"},
      {"dot-dot in a bundle name", pack(bundle("game/../a")), "not a safe relative path"},
      {"back-slash in a bundle name", pack(bundle("game\\\\a")), "not a safe relative path"},
      {"empty segment", pack(bundle("game//a")), "not a safe relative path"},
      {"NUL in a bundle name", pack(bundle("game/a\\u0000b")), "bundle \"game/a\\u0000b\": not a safe relative path"},
      {"capitals in a bundle name", pack(bundle("game/A.bundle")), "bundle names are lower case"},
      {"bundle outside its pack", pack(bundle("other/a.bundle")), "begin with the pack name"},
      {"pack folder itself", pack(bundle("game")), "begin with the pack name"},
      {"bundle listed twice", pack(bundle("game/a") + "," + bundle("game/a")), "listed twice"},
      {"bundle that is another's folder", pack(bundle("game/a") + "," + bundle("game/a/b")),
       "bundle \"game/a\" is also the folder of bundle \"game/a/b\""},
      {"unknown bundle member", pack(bundle("game/a", R"(, "asset": [])")), "unknown member \"asset\""},
      {"asset entry with dot-dot", pack(bundle("game/a", R"(, "assets": ["Assets/../x"])")), "asset entry \"Assets/../x\""},
      {"absolute asset entry", pack(bundle("game/a", R"(, "assets": ["/etc/"])")), "asset entry \"/etc/\""},
      {"scene that is not a .scene", pack(bundle("game/a", R"(, "scenes": ["Assets/Game/a.txt"])")), "not a .scene file"},
      {"load order not a number", pack(bundle("game/a", R"(, "loadOrder": "1")")), "\"loadOrder\" must be"},
      {"flag not a boolean", pack(bundle("game/a", R"(, "compress": 1)")), "\"compress\" must be true or false"},
      {"unknown dependency", pack(bundle("game/a", R"(, "dependencies": ["game/b"])")), "unknown dependency \"game/b\""},
      {"dependency on itself", pack(bundle("game/a", R"(, "dependencies": ["game/a"])")),
       "dependency cycle: game/a -> game/a"},
      {"dependency cycle",
       pack(bundle("game/a", R"(, "dependencies": ["game/b"])") + "," + bundle("game/b", R"(, "dependencies": ["game/c"])") +
            "," + bundle("game/c", R"(, "dependencies": ["game/a"])")),
       "dependency cycle: game/a -> game/b -> game/c -> game/a"},
      {"package with an unsafe path", pack(bundle("game/a"), R"(, "packages": {"P": ["../a"]})"), "package \"P\""},
      // Found while building.
      {"missing asset file", pack(bundle("game/a", R"(, "assets": ["Assets/Game/none.txt"])")),
       "asset file \"Assets/Game/none.txt\" does not exist"},
      {"missing asset folder", pack(bundle("game/a", R"(, "assets": ["Assets/None/"])")), "does not exist"},
      {"empty asset folder", pack(bundle("game/a", R"(, "assets": ["Assets/Game/Empty/"])")), "holds no file"},
      {"scene among assets", pack(bundle("game/a", R"(, "assets": ["Assets/Game/b.scene"])")), "list it under \"scenes\""},
      {"damaged template", pack(bundle("game/a", R"(, "assets": ["Assets/Game/bad.prefab"])")), "is damaged"},
      {"asset listed twice", pack(bundle("game/a", R"(, "assets": ["Assets/Game/a.txt", "Assets/Game/a.txt"])")),
       "asset \"assets/game/a.txt\" is listed twice"},
      {"scene name twice",
       pack(bundle("game/a", R"(, "scenes": ["Assets/Game/b.scene"])") + "," +
            bundle("game/b", R"(, "scenes": ["Assets/Game/b.scene"])")),
       "a second scene named \"b\""},
      {"package naming an asset no bundle holds",
       pack(bundle("game/a", R"(, "assets": ["Assets/Game/a.txt"])"), R"(, "packages": {"P": ["assets/game/z.txt"]})"),
       "package \"P\": no bundle holds \"assets/game/z.txt\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path out = temp / "refused";
    std::string error = Build(c.description, out);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(out)) << "nothing is written";
  }
}

TEST_F(PackToolTest, WritesTheDownloadCacheRecord) {
  fs::path file = temp / "cache/game/DownloadCache.cfg";
  std::string error;
  ASSERT_TRUE(packtool::WriteDownloadCache(
      file, {{"game/a.bundle", engine::Hash128::Parse("00112233445566778899aabbccddeeff")}}, error))
      << error;
  EXPECT_EQ(Read(file),
            "{\n  \"AssetBundles\": {\n    \"game/a.bundle\": {\n      \"AssetBundleName\": \"game/a.bundle\",\n"
            "      \"Hash\": \"00112233445566778899aabbccddeeff\"\n    }\n  }\n}\n");
  EXPECT_EQ(packtool::DownloadCacheText({}), "{\n  \"AssetBundles\": {}\n}\n");
}

TEST_F(PackToolTest, CommandLineBuildsAndReportsErrors) {
  // The tool sits in the build tree beside this test: <build>/tests/tools_tests, <build>/tools/packtool.
  const char* buildDir = std::getenv("TAMSEL_BUILD_DIR");
  std::error_code ec;
  fs::path build = buildDir ? fs::path(buildDir) : fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path();
  fs::path exe = build / "tools/packtool";
  if (!fs::exists(exe)) GTEST_SKIP() << "the packtool executable is not built (" << exe << ")";
  fs::path description = temp / "pack.json";
  std::ofstream(description) << kDescription;
  std::string ok = exe.string() + " " + source.string() + " " + description.string() + " " + (temp / "cli").string() +
                   " > " + (temp / "stdout.txt").string() + " 2>&1";
  EXPECT_EQ(std::system(ok.c_str()), 0) << Read(temp / "stdout.txt");
  EXPECT_TRUE(fs::exists(temp / "cli/mainapp/AssetBundle"));
  EXPECT_NE(Read(temp / "stdout.txt").find("mainapp: 3 bundles written"), std::string::npos);

  std::ofstream(description) << R"({"pack": "mainapp", "version": 1, "bundles": [{"name": "MainApp/x"}]})";
  std::string bad = exe.string() + " " + source.string() + " " + description.string() + " " +
                    (temp / "cli2").string() + " > " + (temp / "stderr.txt").string() + " 2>&1";
  int rc = std::system(bad.c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1);
  EXPECT_NE(Read(temp / "stderr.txt").find("packtool: bundle \"MainApp/x\": bundle names are lower case"),
            std::string::npos)
      << Read(temp / "stderr.txt");
}

}  // namespace
