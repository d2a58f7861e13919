// packtool: packs built from a source tree in a temporary folder, then read
// back through the engine's bundle API.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/LzmaAlone.h"
#include "engine/assets/Serialization.h"
#include "engine/core/Files.h"
#include "engine/core/SceneManager.h"
#include "engine/testing/WorldTest.h"
#include "tools/localserver/LocalServer.h"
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
  std::string Build(const std::string& description, const fs::path& out, packtool::BuiltPack* built = nullptr,
                    const fs::path& server = {}) {
    fs::path file = temp / "pack.json";
    std::ofstream(file, std::ios::binary) << description;
    std::string error;
    bool ok = packtool::Run(source, file, out, error, built, server);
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

// ---- The server copy, the catalogue and hot-fix packages

std::vector<std::string> FilesBelow(const fs::path& root) {
  std::vector<std::string> files;
  if (!fs::exists(root)) return files;
  for (auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files.push_back(e.path().lexically_relative(root).generic_string());
  std::sort(files.begin(), files.end());
  return files;
}

std::string Md5Upper(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_md5(), nullptr), 1);
  std::string hex;
  for (unsigned int i = 0; i < n; ++i) hex += fmt::format("{:02X}", digest[i]);
  return hex;
}

std::vector<std::string> Keys(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

const char* kGameDescription = R"({"pack": "colorbook", "version": 7, "bundles": [
  {"name": "colorbook/page.bundle", "assets": ["Assets/ColorBook/Lua/"], "compress": true},
  {"name": "colorbook/scenes.bundle", "scenes": ["Assets/ColorBook/Scenes/ColorBook_Main.scene"]}]})";

TEST_F(PackToolTest, ServerCopyHoldsWhatThePackUpdateFetches) {
  packtool::BuiltPack built;
  fs::path server = temp / "server";
  ASSERT_EQ(Build(kDescription, temp / "out", &built, server), "");
  fs::path packaged = temp / "out/mainapp";
  fs::path versioned = server / "game/mainapp/3/AssetBundle";
  EXPECT_EQ(packtool::ServerFolder("mainapp", 3), "game/mainapp/3/AssetBundle");

  const std::vector<std::string> served = {"AssetBundle",           "ResourcesManifest.cfg", "ResourcesPackage.cfg",
                                           "mainapp/common.bundle", "mainapp/lua.bundle.7z", "mainapp/scenes.bundle"};
  std::vector<std::string> expected;
  for (const char* prefix : {"AssetBundle/", "game/mainapp/3/AssetBundle/"})
    for (const auto& f : served) expected.push_back(prefix + f);
  EXPECT_EQ(FilesBelow(server), expected) << "the main app also answers its package downloader's <base>/AssetBundle/";

  // Plain files are the packaged bytes; the compressed bundle decodes to them.
  for (const char* plain : {"AssetBundle", "ResourcesPackage.cfg", "mainapp/common.bundle", "mainapp/scenes.bundle"})
    EXPECT_EQ(Read(versioned / plain), Read(packaged / plain)) << plain;
  std::string sevenZ = Read(versioned / "mainapp/lua.bundle.7z"), decoded, error;
  ASSERT_TRUE(engine::LzmaAlone::Decode(sevenZ, decoded, &error)) << error;
  EXPECT_TRUE(decoded == Read(packaged / "mainapp/lua.bundle"));
  // The served manifest differs only by the compressed file's size.
  Json manifest = Json::parse(Read(packaged / "ResourcesManifest.cfg"));
  manifest["AssetBundles"]["mainapp/lua.bundle"]["CompressSize"] = sevenZ.size();
  EXPECT_EQ(Read(versioned / "ResourcesManifest.cfg"), manifest.dump(2) + "\n");
  for (const auto& f : served) EXPECT_EQ(Read(server / "AssetBundle" / f), Read(versioned / f)) << f;

  // The library's list is what was written, in writing order: bundles first.
  std::vector<std::pair<std::string, std::string>> files;
  ASSERT_TRUE(packtool::ServerFiles(built, files, error)) << error;
  ASSERT_EQ(files.size(), served.size());
  EXPECT_EQ(files.back().first, "ResourcesPackage.cfg");
  for (const auto& [name, bytes] : files) EXPECT_EQ(bytes, Read(versioned / name)) << name;

  // Same input, same bytes.
  ASSERT_EQ(Build(kDescription, temp / "out2", nullptr, temp / "server2"), "");
  ASSERT_EQ(FilesBelow(temp / "server2"), expected);
  for (const auto& f : expected) EXPECT_EQ(Read(temp / "server2" / f), Read(server / f)) << f;
}

TEST_F(PackToolTest, ServerCopyOfASubGameIsServedAtItsVersionedAddress) {
  Source("Assets/ColorBook/Lua/Page.lua.txt", std::string(4000, 'p'));
  Source("Assets/ColorBook/Scenes/ColorBook_Main.scene", R"({"objects": []})");
  fs::path server = temp / "server";
  ASSERT_EQ(Build(kGameDescription, temp / "out", nullptr, server), "");
  EXPECT_EQ(FilesBelow(server),
            (std::vector<std::string>{"game/colorbook/7/AssetBundle/AssetBundle",
                                      "game/colorbook/7/AssetBundle/ResourcesManifest.cfg",
                                      "game/colorbook/7/AssetBundle/ResourcesPackage.cfg",
                                      "game/colorbook/7/AssetBundle/colorbook/page.bundle.7z",
                                      "game/colorbook/7/AssetBundle/colorbook/scenes.bundle"}));

  localserver::LocalServer local(server);
  ASSERT_TRUE(local.Start(0));
  httplib::Client client("127.0.0.1", local.port());
  for (const char* file : {"colorbook/page.bundle.7z", "ResourcesManifest.cfg", "AssetBundle"}) {
    auto answer = client.Get(std::string("/game/colorbook/7/AssetBundle/") + file);
    ASSERT_TRUE(answer) << file;
    EXPECT_EQ(answer->status, 200) << file;
    EXPECT_EQ(answer->body, Read(server / "game/colorbook/7/AssetBundle" / file)) << file;
  }
}

TEST_F(PackToolTest, CatalogueNamesThePacksAndTheirServedVersions) {
  Source("Assets/ColorBook/Lua/Page.lua.txt", "return 1");
  Source("Assets/ColorBook/Scenes/ColorBook_Main.scene", R"({"objects": []})");
  fs::path server = temp / "server";
  ASSERT_EQ(Build(kDescription, temp / "out", nullptr, server), "");
  ASSERT_EQ(Build(kGameDescription, temp / "out", nullptr, server), "");
  fs::path list = temp / "packs.json";
  std::ofstream(list) << R"j({"packs": [
      {"name": "mainapp", "version": 3, "minVersion": "1.2.0", "url_prefix": "http://cdn/main/"},
      {"name": "colorbook", "version": 7, "showName": "Color book", "minMainVersion": "1.0",
       "icon": {"filename": "icon.png", "version": 2},
       "adPic": [{"filename": "ad1.png", "version": 1}, {"type": "video", "filename": "ad2.mp4", "subtype": "menu"}],
       "url_prefix": "http://cdn/colorbook/"}],
    "appver": "2.0.1", "disableInReview": "promote,rate",
    "banner": [{"app": "colorbook", "filename": "banner.png", "version": 4}],
    "hotfixInfo": {"url": "http://cdn/fix/fix1.zip", "luaCmd": "print('fixed')"}, "infoVersion": 12})j";
  fs::path summary = server / "summary.json";
  std::string error;
  ASSERT_TRUE(packtool::WriteCatalogue(list, server, summary, error)) << error;
  Json j = Json::parse(Read(summary));
  EXPECT_EQ(Keys(j), (std::vector<std::string>{"banner", "gamelist", "appver", "forceUpdate", "disableInReview",
                                               "upurl", "img_prefix", "mainapp", "gameconfig", "hotfixInfo",
                                               "otherinfo", "infoVersion"}));
  EXPECT_EQ(j["gamelist"], Json::parse(R"(["colorbook"])"));
  EXPECT_EQ(j["appver"], "2.0.1");
  EXPECT_EQ(j["disableInReview"], "promote,rate");
  EXPECT_EQ(j["infoVersion"], 12);
  EXPECT_EQ(j["banner"], Json::parse(R"([{"app": "colorbook", "url_prefix": "", "filename": "banner.png",
                                          "version": 4}])"));
  EXPECT_EQ(j["hotfixInfo"], Json::parse(R"j({"url": "http://cdn/fix/fix1.zip", "luaCmd": "print('fixed')"})j"));

  const Json& main = j["mainapp"];
  EXPECT_EQ(Keys(main), (std::vector<std::string>{"minVersion", "version", "md5_AssetBundle",
                                                  "md5_ResourcesManifest_cfg", "url_prefix", "ab_urlprefix"}));
  EXPECT_EQ(main["version"], 3);
  EXPECT_EQ(main["minVersion"], "1.2.0");
  EXPECT_EQ(main["url_prefix"], "http://cdn/main/");
  EXPECT_EQ(main["md5_AssetBundle"], Md5Upper(Read(server / "game/mainapp/3/AssetBundle/AssetBundle")));
  EXPECT_EQ(main["md5_ResourcesManifest_cfg"],
            Md5Upper(Read(server / "game/mainapp/3/AssetBundle/ResourcesManifest.cfg")));

  ASSERT_EQ(Keys(j["gameconfig"]), std::vector<std::string>{"colorbook"});
  const Json& game = j["gameconfig"]["colorbook"];
  EXPECT_EQ(Keys(game), (std::vector<std::string>{"version", "minMainVersion", "md5_AssetBundle",
                                                  "md5_ResourcesManifest_cfg", "icon", "adPic", "url_prefix",
                                                  "ab_urlprefix", "showName"}));
  EXPECT_EQ(game["version"], 7);
  EXPECT_EQ(game["showName"], "Color book");
  EXPECT_EQ(game["minMainVersion"], "1.0");
  EXPECT_EQ(game["icon"], Json::parse(R"({"filename": "icon.png", "version": 2})"));
  EXPECT_EQ(game["adPic"], Json::parse(R"([{"type": "image", "filename": "ad1.png", "version": 1, "subtype": ""},
                                           {"type": "video", "filename": "ad2.mp4", "version": 0, "subtype": "menu"}])"));
  EXPECT_EQ(game["md5_ResourcesManifest_cfg"],
            Md5Upper(Read(server / "game/colorbook/7/AssetBundle/ResourcesManifest.cfg")));

  // A local server answers it on "/summary", and every pack is found where
  // the app looks: <base>/game/<game>/<version>/AssetBundle/.
  localserver::LocalServer local(server);
  local.SetSummaryFile(summary);
  ASSERT_TRUE(local.Start(0));
  httplib::Client client("127.0.0.1", local.port());
  auto answer = client.Get("/summary?p=android&a=plumfield&lang=english&channel=x&v=1&t=0");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(Json::parse(answer->body), j);
  std::vector<std::pair<std::string, std::int64_t>> packs = {{"mainapp", main["version"].get<std::int64_t>()}};
  for (const auto& g : j["gamelist"]) packs.emplace_back(g, j["gameconfig"][g.get<std::string>()]["version"]);
  for (const auto& [name, version] : packs) {
    auto manifestAnswer = client.Get("/game/" + name + "/" + std::to_string(version) + "/AssetBundle/ResourcesManifest.cfg");
    ASSERT_TRUE(manifestAnswer) << name;
    EXPECT_EQ(manifestAnswer->status, 200) << name;
  }

  // Without a server folder the digests are empty; no package, no hotfixInfo.
  packtool::CatalogueDescription d;
  ASSERT_TRUE(packtool::ParseCatalogueDescription(R"({"packs": [{"name": "puzzle", "version": 1}]})", d, error))
      << error;
  std::string text;
  ASSERT_TRUE(packtool::CatalogueText(d, {}, text, error)) << error;
  Json bare = Json::parse(text);
  EXPECT_FALSE(bare.contains("hotfixInfo"));
  EXPECT_EQ(bare["gameconfig"]["puzzle"]["md5_AssetBundle"], "");
  EXPECT_EQ(bare["mainapp"]["version"], 0);
  EXPECT_EQ(text, [&] {
    std::string again;
    packtool::CatalogueText(d, {}, again, error);
    return again;
  }());
}

TEST_F(PackToolTest, RefusesBadCatalogueDescriptions) {
  struct Case {
    const char* what;
    std::string description;
    std::string error;
  };
  std::vector<Case> cases = {
      {"not JSON", "[", "catalogue description is not valid JSON"},
      {"no packs", "{}", "\"packs\" must be a list"},
      {"unknown member", R"({"packs": [], "gamelist": []})", "unknown member \"gamelist\""},
      {"pack without a name", R"({"packs": [{"version": 1}]})", "with a \"name\" text"},
      {"pack name with a slash", R"({"packs": [{"name": "a/b", "version": 1}]})", "one lower-case folder name"},
      {"pack name with dot-dot", R"({"packs": [{"name": "..", "version": 1}]})", "one lower-case folder name"},
      {"pack name in capitals", R"({"packs": [{"name": "Game", "version": 1}]})", "one lower-case folder name"},
      {"pack listed twice", R"({"packs": [{"name": "a", "version": 1}, {"name": "a", "version": 2}]})",
       "pack \"a\": listed twice"},
      {"version missing", R"({"packs": [{"name": "a"}]})", "\"version\" is missing"},
      {"version as text", R"({"packs": [{"name": "a", "version": "1"}]})", "\"version\" must be a whole number"},
      {"negative version", R"({"packs": [{"name": "a", "version": -2}]})", "must not be negative"},
      {"main app with a game member", R"({"packs": [{"name": "mainapp", "version": 1, "showName": "x"}]})",
       "unknown member \"showName\""},
      {"icon not an object", R"({"packs": [{"name": "a", "version": 1, "icon": "i.png"}]})", "icon must be an object"},
      {"ad picture with a bad version", R"({"packs": [{"name": "a", "version": 1, "adPic": [{"version": 1.5}]}]})",
       "adPic[0]: \"version\" must be a whole number"},
      {"banner version beyond 32 bits", R"({"packs": [], "banner": [{"version": 4294967296}]})",
       "fits 32 bits"},
      {"hot-fix without an address", R"({"packs": [], "hotfixInfo": {"luaCmd": "x"}})", "cannot be empty"},
      {"hot-fix command not a text", R"({"packs": [], "hotfixInfo": {"url": "u", "luaCmd": 1}})",
       "\"luaCmd\" must be a text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    packtool::CatalogueDescription d;
    std::string error;
    EXPECT_FALSE(packtool::ParseCatalogueDescription(c.description, d, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // With a server folder, every pack must have been written there at that version.
  ASSERT_EQ(Build(kDescription, temp / "out", nullptr, temp / "server"), "");
  fs::path list = temp / "packs.json";
  std::ofstream(list) << R"({"packs": [{"name": "mainapp", "version": 4}]})";
  std::string error;
  EXPECT_FALSE(packtool::WriteCatalogue(list, temp / "server", temp / "server/summary.json", error));
  EXPECT_NE(error.find("pack \"mainapp\" version 4 has no server copy in"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(temp / "server/summary.json"));
}

struct ZipEntry {
  std::string name;
  std::string bytes;
  int method = -1;
  std::time_t mtime = 0;
};

std::vector<ZipEntry> ReadZip(const fs::path& file) {
  std::vector<ZipEntry> entries;
  int err = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  EXPECT_NE(archive, nullptr) << "zip error " << err;
  if (!archive) return entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t st;
    EXPECT_EQ(zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st), 0);
    ZipEntry e{st.name, std::string(static_cast<std::size_t>(st.size), '\0'), st.comp_method, st.mtime};
    zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    EXPECT_NE(f, nullptr);
    if (f) {
      EXPECT_EQ(zip_fread(f, e.bytes.data(), e.bytes.size()), static_cast<zip_int64_t>(e.bytes.size()));
      zip_fclose(f);
    }
    entries.push_back(std::move(e));
  }
  zip_close(archive);
  return entries;
}

// Ed25519 check with OpenSSL alone (the app's helper lives in core, tested there).
bool Verifies(const std::string& publicHex, const std::string& message, const std::string& signature) {
  unsigned char raw[32];
  for (int i = 0; i < 32; ++i) raw[i] = static_cast<unsigned char>(std::stoi(publicHex.substr(2 * i, 2), nullptr, 16));
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw, sizeof raw), EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  return key && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
         EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

TEST_F(PackToolTest, KeyPairsAreNewAndPrivate) {
  fs::path key = temp / "keys/publisher.pem";
  std::string hex, error;
  ASSERT_TRUE(packtool::GenerateKey(key, hex, error)) << error;
  EXPECT_EQ(hex.size(), 64u);
  EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
  struct stat st{};
  ASSERT_EQ(::stat(key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(Read(key).find("-----BEGIN PRIVATE KEY-----"), std::string::npos);
  std::string again;
  ASSERT_TRUE(packtool::PublicKeyHex(key, again, error)) << error;
  EXPECT_EQ(again, hex);

  // An existing key is never replaced.
  const std::string before = Read(key);
  std::string other;
  EXPECT_FALSE(packtool::GenerateKey(key, other, error));
  EXPECT_NE(error.find("exists; it is not replaced"), std::string::npos) << error;
  EXPECT_EQ(Read(key), before);
  EXPECT_EQ(FilesBelow(temp / "keys"), std::vector<std::string>{"publisher.pem"});
  // Two new keys differ.
  ASSERT_TRUE(packtool::GenerateKey(temp / "keys/second.pem", other, error)) << error;
  EXPECT_NE(other, hex);
}

TEST_F(PackToolTest, HotfixPackageIsAReproducibleZipWithItsSignature) {
  fs::path files = temp / "fix";
  Source("../fix/mainapp/mainapp/lua.bundle", std::string("bundle\0bytes", 12) + std::string(5000, 'z'));
  Source("../fix/mainapp/ResourcesManifest.cfg", "{}\n");
  Source("../fix/colorbook/colorbook/page.bundle", "page");
  fs::path key = temp / "publisher.pem";
  std::string hex, error;
  ASSERT_TRUE(packtool::GenerateKey(key, hex, error)) << error;
  const std::string command = "GameMain.AfterHotfix(\"1\")";

  packtool::HotfixPackage built;
  fs::path zipFile = temp / "server/fix/fix1.zip";
  ASSERT_TRUE(packtool::WriteHotfix(files, command, key, zipFile, error, &built)) << error;
  EXPECT_EQ(packtool::SignatureFile(zipFile), temp / "server/fix/fix1.zip.sig");
  const std::vector<std::string> names = {"colorbook/colorbook/page.bundle", "mainapp/ResourcesManifest.cfg",
                                          "mainapp/mainapp/lua.bundle"};
  EXPECT_EQ(built.entries, names);
  EXPECT_EQ(Read(zipFile), built.zip);
  EXPECT_EQ(Read(packtool::SignatureFile(zipFile)), built.signature);

  std::vector<ZipEntry> entries = ReadZip(zipFile);
  ASSERT_EQ(entries.size(), names.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].name);
    EXPECT_EQ(entries[i].name, names[i]);
    EXPECT_EQ(entries[i].bytes, Read(files / names[i]));
    EXPECT_EQ(entries[i].method, ZIP_CM_DEFLATE);
    std::tm local{};
    localtime_r(&entries[i].mtime, &local);
    EXPECT_EQ(local.tm_year + 1900, 1980);
    EXPECT_EQ(local.tm_yday, 0);
  }

  // The signature covers the zip's bytes followed by the command's.
  ASSERT_EQ(built.signature.size(), 64u);
  EXPECT_TRUE(Verifies(hex, built.zip + command, built.signature));
  EXPECT_FALSE(Verifies(hex, built.zip, built.signature));
  EXPECT_FALSE(Verifies(hex, built.zip + "os.exit()", built.signature));

  // Same files, key and command: the same bytes (Ed25519 signatures are deterministic).
  packtool::HotfixPackage second;
  ASSERT_TRUE(packtool::BuildHotfix(files, command, key, second, error)) << error;
  EXPECT_EQ(second.zip, built.zip);
  EXPECT_EQ(second.signature, built.signature);
}

TEST_F(PackToolTest, RefusesBadHotfixInput) {
  fs::path key = temp / "publisher.pem";
  std::string hex, error;
  ASSERT_TRUE(packtool::GenerateKey(key, hex, error)) << error;
  std::ofstream(temp / "garbage.pem") << "-----BEGIN PRIVATE KEY-----\nnot a key\n-----END PRIVATE KEY-----\n";
  {
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> ec(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"),
                                                     EVP_PKEY_free);
    ASSERT_TRUE(ec);
    std::unique_ptr<BIO, int (*)(BIO*)> bio(BIO_new_file((temp / "ec.pem").c_str(), "w"), BIO_free);
    ASSERT_EQ(PEM_write_bio_PrivateKey(bio.get(), ec.get(), nullptr, nullptr, 0, nullptr, nullptr), 1);
  }
  auto folder = [&](const std::string& name, std::vector<std::string> paths) {
    fs::path root = temp / name;
    fs::create_directories(root);
    for (const auto& p : paths) Source("../" + name + "/" + p, "x");
    return root;
  };
  fs::path good = folder("good", {"mainapp/a.bundle"});
  fs::path linked = folder("linked", {"mainapp/a.bundle"});
  fs::create_symlink("/etc/passwd", linked / "mainapp/passwd");
  struct Case {
    const char* what;
    fs::path files;
    fs::path key;
    std::string error;
  };
  std::vector<Case> cases = {
      {"missing folder", temp / "none", key, "does not exist"},
      {"empty folder", folder("empty", {}), key, "holds no file"},
      {"file outside any pack folder", folder("loose", {"task.lua"}), key, "\"task.lua\" must be inside a pack folder"},
      {"the updater's own folder", folder("bg", {"background/task_info.json"}), key,
       "\"background\" is the hot-fix updater's own folder"},
      {"back-slash in a name", folder("slash", {"mainapp/a\\b.bundle"}), key, "not a safe relative path"},
      {"symbolic link", linked, key, "\"mainapp/passwd\" is a symbolic link"},
      {"missing key", good, temp / "none.pem", "cannot read the private key"},
      {"damaged key", good, temp / "garbage.pem", "is not an unencrypted PEM private key"},
      {"key of another kind", good, temp / "ec.pem", "is not an Ed25519 key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path zipFile = temp / "out" / (std::string(c.what) + ".zip");
    std::string why;
    EXPECT_FALSE(packtool::WriteHotfix(c.files, "cmd", c.key, zipFile, why));
    EXPECT_NE(why.find(c.error), std::string::npos) << why;
    EXPECT_FALSE(fs::exists(zipFile));
    EXPECT_FALSE(fs::exists(packtool::SignatureFile(zipFile)));
  }
}

TEST_F(PackToolTest, CommandLineWritesServerCopiesCataloguesKeysAndHotfixes) {
  const char* buildDir = std::getenv("TAMSEL_BUILD_DIR");
  std::error_code ec;
  fs::path build = buildDir ? fs::path(buildDir) : fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path();
  fs::path exe = build / "tools/packtool";
  if (!fs::exists(exe)) GTEST_SKIP() << "the packtool executable is not built (" << exe << ")";
  fs::path log = temp / "log.txt";
  auto run = [&](const std::string& args) {
    int rc = std::system((exe.string() + " " + args + " > " + log.string() + " 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  };
  std::ofstream(temp / "pack.json") << kDescription;
  ASSERT_EQ(run(source.string() + " " + (temp / "pack.json").string() + " " + (temp / "out").string() +
                " --server " + (temp / "server").string()),
            0)
      << Read(log);
  EXPECT_NE(Read(log).find("mainapp: server copy written to"), std::string::npos) << Read(log);
  EXPECT_TRUE(fs::exists(temp / "server/game/mainapp/3/AssetBundle/mainapp/lua.bundle.7z"));

  std::ofstream(temp / "packs.json") << R"({"packs": [{"name": "mainapp", "version": 3}]})";
  ASSERT_EQ(run("--catalogue " + (temp / "packs.json").string() + " " + (temp / "server/summary.json").string() +
                " --server " + (temp / "server").string()),
            0)
      << Read(log);
  EXPECT_EQ(Json::parse(Read(temp / "server/summary.json"))["mainapp"]["version"], 3);

  ASSERT_EQ(run("--keygen " + (temp / "k.pem").string()), 0) << Read(log);
  std::string hex = Read(log);
  ASSERT_EQ(hex.size(), 65u) << hex;
  hex.pop_back();
  ASSERT_EQ(run("--public-key " + (temp / "k.pem").string()), 0) << Read(log);
  EXPECT_EQ(Read(log), hex + "\n");
  EXPECT_EQ(run("--keygen " + (temp / "k.pem").string()), 1);

  Source("../fix/mainapp/mainapp/lua.bundle", "new lua");
  std::ofstream(temp / "cmd.lua", std::ios::binary) << "print('after the fix')\n";
  ASSERT_EQ(run("--hotfix " + (temp / "fix").string() + " --key " + (temp / "k.pem").string() + " --command-file " +
                (temp / "cmd.lua").string() + " " + (temp / "server/fix/fix1.zip").string()),
            0)
      << Read(log);
  EXPECT_TRUE(Verifies(hex, Read(temp / "server/fix/fix1.zip") + "print('after the fix')\n",
                       Read(temp / "server/fix/fix1.zip.sig")));
  ASSERT_EQ(run("--hotfix " + (temp / "fix").string() + " --key " + (temp / "k.pem").string() +
                " --command \"print(2)\" " + (temp / "fix2.zip").string()),
            0)
      << Read(log);
  EXPECT_TRUE(Verifies(hex, Read(temp / "fix2.zip") + "print(2)", Read(temp / "fix2.zip.sig")));

  // Usage errors.
  for (const std::string& bad : {std::string("--hotfix ") + (temp / "fix").string() + " x.zip",  // no key, no command
                                 std::string("--catalogue only-one.json"), std::string("--keygen"),
                                 std::string("a b c --unknown x")}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(run(bad), 2);
    EXPECT_NE(Read(log).find("usage:"), std::string::npos);
  }
}

}  // namespace
