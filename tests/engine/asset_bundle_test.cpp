// Asset bundles and the bundle manifest, from bundle files written to a
// temporary folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/ComponentFactory.h"
#include "engine/assets/Document.h"
#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/testing/WorldTest.h"

using namespace engine;
using engine::testing::LogCapture;

namespace {

// Holds what its template's "$asset" fields resolved to.
class BundleProbe : public Component {
 public:
  // script names an asset that lies in the bundle. builtin names one that the bundle lacks, so it
  // has to come from the built-in resources.
  std::shared_ptr<TextAsset> script;
  std::shared_ptr<TextAsset> builtin;
  // Ties the JSON field names to the members. The names must match those in the templates below.
  static void Describe(Fields<BundleProbe>& f) {
    f.Field("script", &BundleProbe::script).Field("builtin", &BundleProbe::builtin);
  }
};

// The script path has capitals and no ".txt", while the bundle lists it in small letters with the
// full name. It resolves because lookup ignores case and lets the last extension be left out.
const char* kTemplate = R"({"objects": [{"name": "Probe", "components": [
  {"type": "BundleProbe", "script": {"$asset": "Assets/Test/Lua/main.lua"}, "builtin": {"$asset": "Texts/hello"}}]}]})";

// The child exists so that a test can see the hierarchy being built, by finding "MenuRoot/Button".
const char* kScene = R"({"objects": [{"name": "MenuRoot", "children": [{"name": "Button"}],
  "components": [{"type": "BundleProbe", "script": {"$asset": "Assets/Test/Lua/menu.lua"},
                  "builtin": {"$asset": "Texts/hello"}}]}]})";

// Order and sizes matter to the tests, which use assets[0] and assets[1] by position. The 200
// repeated letters make the first text shrink when deflated, while "return {}" is too short to
// gain.
AssetBundleContent TextBundle(const std::string& name = "test/lua.bundle") {
  AssetBundleContent c;
  c.name = name;
  c.assets.push_back({"assets/test/lua/main.lua.txt", ".txt", "text", "print('main') -- " + std::string(200, 'x')});
  c.assets.push_back({"assets/test/lua/util.lua.txt", ".txt", "text", "return {}"});
  c.assets.push_back({"assets/test/prefabs/probe.prefab", ".prefab", "template", kTemplate});
  return c;
}

AssetBundleContent SceneBundle() {
  AssetBundleContent c;
  c.name = "test/scenes.bundle";
  // The first field is the name a scene is loaded by, the second is the path the bundle lists for
  // it.
  c.scenes.push_back({"Test_Menu", "Assets/Test/Scenes/Test_Menu.scene", kScene});
  c.assets.push_back({"assets/test/lua/menu.lua.txt", ".txt", "text", "print('menu')"});
  return c;
}

// The manifest travels as an ordinary asset: its JSON text under a fixed name, loaded back through
// kAssetName.
AssetBundleContent ManifestBundle(std::vector<AssetBundleManifest::Entry> entries) {
  AssetBundleContent c;
  c.name = "test/AssetBundle";
  c.assets.push_back({"assetbundlemanifest", AssetBundleManifest::kExtension, AssetBundleManifest::kTypeWord,
                      AssetBundleManifest(std::move(entries)).ToJson()});
  return c;
}

// Bytes count up from the seed, so HashOf(1) is 01, 02 and so on up to 10 in hex. Different seeds
// give different hashes whose text can be worked out by hand.
Hash128 HashOf(std::uint8_t seed) {
  Hash128 h;
  for (std::size_t i = 0; i < h.bytes.size(); ++i) h.bytes[i] = static_cast<std::uint8_t>(seed + i);
  return h;
}

// Overwrites bytes in place, lowest first, and does not lengthen the string, so at + bytes must
// lie within it. PutLE(s, 8, 2, 4) writes 02 00 00 00 at 8 to 11.
void PutLE(std::string& s, std::size_t at, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A bundle file with a hand-written index, for damaged cases.
std::string RawBundle(const std::string& index, const std::string& blobs, std::uint32_t flags = 0) {
  // The header is 32 bytes: 8 of magic, then the version at 8 and the flags at 12 with 4 bytes
  // each, then the index offset at 16 and the index length at 24 with 8 bytes each.
  std::string out = "TMSLBNDL" + std::string(24, '\0');
  PutLE(out, 8, 1, 4);
  PutLE(out, 12, flags, 4);
  // The index follows the header directly. Blobs start right after it, and the offsets written in
  // the index count from there, not from the start of the file.
  PutLE(out, 16, 32, 8);
  PutLE(out, 24, index.size(), 8);
  return out + index + blobs;
}

std::uint64_t GetLE(const std::string& s, std::size_t at) {
  std::uint64_t v = 0;
  // Without the step through unsigned char, a byte of 0x80 or more could turn negative and fill
  // the higher bits with ones.
  for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
  return v;
}
// Takes the index to start at 32 and does not look at the offset stored at 16, so it suits bundles
// as the writer lays them out, not ones whose header a test has changed.
Json IndexOf(const std::string& bundle) { return Json::parse(bundle.substr(32, GetLE(bundle, 24))); }
std::string BlobsOf(const std::string& bundle) { return bundle.substr(32 + GetLE(bundle, 24)); }

// One asset whose offset, length, originalLength and deflated fields come from the caller, so a
// test can state sizes that do not fit the bytes.
std::string AssetIndex(const std::string& entryFields) {
  return R"({"name": "test/raw.bundle", "scenes": [], "assets": [{"path": "assets/a.txt", "extension": ".txt", "type": "text", )" +
         entryFields + "}]}";
}

class AssetBundleTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // Templates name their components by this word, so it has to be known before one of them is
    // instantiated.
    ComponentFactory::Register<BundleProbe>("BundleProbe");
  }
  std::string WriteBundle(const AssetBundleContent& content, bool deflate = true, const std::string& file = "") {
    // A file name of its own lets two files hold bundles of the same inner name. Names contain a
    // slash, so the folder between has to be made as well.
    auto path = temp / "bundles" / (file.empty() ? content.name : file);
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps the bytes as encoded on every platform. The temporary stream closes here,
    // before the caller opens the path.
    std::ofstream(path, std::ios::binary) << EncodeAssetBundle(content, deflate);
    return path.string();
  }
};

TEST_F(AssetBundleTest, LoadsTextAssetsByPathInAnyCase) {
  for (bool deflate : {false, true}) {
    SCOPED_TRACE(deflate ? "deflated" : "stored");
    LogCapture log;
    auto bundle = AssetBundle::LoadFromFile(WriteBundle(TextBundle(), deflate));
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->name(), "test/lua.bundle");
    EXPECT_FALSE(bundle->isStreamedSceneAssetBundle());
    EXPECT_EQ(bundle->GetAllAssetNames(),
              (std::vector<std::string>{"assets/test/lua/main.lua.txt", "assets/test/lua/util.lua.txt",
                                        "assets/test/prefabs/probe.prefab"}));
    EXPECT_TRUE(bundle->GetAllScenePaths().empty());
    EXPECT_TRUE(bundle->Contains("Assets/Test/Lua/Main.lua.txt"));
    EXPECT_TRUE(bundle->Contains("Assets/Test/Lua/main.lua"));  // without the last extension
    // One extension may be left out, not two: "main" is short of both ".lua" and ".txt".
    EXPECT_FALSE(bundle->Contains("Assets/Test/Lua/main"));
    EXPECT_FALSE(bundle->Contains("assets/test/lua/other.lua.txt"));

    auto main = bundle->LoadAsset<TextAsset>("Assets/Test/Lua/main.lua");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->text(), TextBundle().assets[0].bytes);
    // The name loses the folders and the last extension, so "main.lua.txt" becomes "main.lua".
    EXPECT_EQ(main->name(), "main.lua");
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("assets/test/lua/main.lua.txt"), main);  // cached
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("assets/test/lua/util.lua.txt")->text(), "return {}");
    // A lookup that finds nothing gives null without an error in the log, and so does asking for
    // the wrong type. The error count below covers both.
    EXPECT_FALSE(bundle->LoadAsset<TextAsset>("assets/test/lua/missing.lua.txt"));
    EXPECT_FALSE(bundle->LoadAsset<ObjectTemplate>("assets/test/lua/util.lua.txt"));  // no template decoder for .txt
    EXPECT_EQ(log.Count(LogType::Error), 0);
    // Both passes use the same bundle name, which cannot be loaded a second time while the first
    // is in.
    bundle->Unload(true);
  }
}

TEST_F(AssetBundleTest, TemplateResolvesItsAssetsInTheBundleThenTheBuiltInResources) {
  WriteResource("Texts/hello.txt", "from the resources");
  auto bundle = AssetBundle::LoadFromFile(WriteBundle(TextBundle()));
  ASSERT_TRUE(bundle);
  auto prefab = bundle->LoadAsset<ObjectTemplate>("assets/test/prefabs/probe.prefab");
  ASSERT_TRUE(prefab);
  // ASSERT_ macros return from the function they stand in and need it to return void, so this
  // lambda has no result.
  auto check = [](GameObject* go) {
    ASSERT_NE(go, nullptr);
    auto* probe = go->GetComponent<BundleProbe>();
    ASSERT_NE(probe, nullptr);
    ASSERT_TRUE(probe->script);
    EXPECT_EQ(probe->script->text().substr(0, 13), "print('main')");
    ASSERT_TRUE(probe->builtin);
    EXPECT_EQ(probe->builtin->text(), "from the resources");
  };
  check(Instantiate(*prefab));
  // Compares pointers, not texts: the probe holds the same object that a direct load returns from
  // the cache.
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("assets/test/lua/main.lua.txt"),
            Instantiate(*prefab)->GetComponent<BundleProbe>()->script);  // the bundle's own copy

  // A template taken before Unload(false) keeps finding the bundle's assets.
  bundle->Unload(false);
  EXPECT_TRUE(prefab->IsAlive());
  check(Instantiate(*prefab));
}

TEST_F(AssetBundleTest, SceneLoadsByNameOnlyWhileItsBundleIsLoaded) {
  // The name is unknown before the bundle is loaded, so the true answer further down must come
  // from the bundle.
  EXPECT_FALSE(SceneManager::CanLoad("Test_Menu"));
  auto bundle = AssetBundle::LoadFromFile(WriteBundle(SceneBundle()));
  ASSERT_TRUE(bundle);
  EXPECT_TRUE(bundle->isStreamedSceneAssetBundle());
  EXPECT_EQ(bundle->GetAllScenePaths(), std::vector<std::string>{"Assets/Test/Scenes/Test_Menu.scene"});
  ASSERT_TRUE(SceneManager::CanLoad("Test_Menu"));
  // Written after the bundle is loaded but before the scene is. Asset fields are resolved while
  // the scene loads, so that is early enough.
  WriteResource("Texts/hello.txt", "from the resources");
  Scene* scene = SceneManager::LoadScene("Test_Menu");
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->name(), "Test_Menu");
  ASSERT_NE(GameObject::Find("MenuRoot/Button"), nullptr);
  // The scene's asset fields: its own bundle first, then the built-in resources.
  auto* probe = GameObject::Find("MenuRoot")->GetComponent<BundleProbe>();
  ASSERT_NE(probe, nullptr);
  ASSERT_TRUE(probe->script);
  EXPECT_EQ(probe->script->text(), "print('menu')");
  ASSERT_TRUE(probe->builtin);
  EXPECT_EQ(probe->builtin->text(), "from the resources");

  bundle->Unload(false);
  // Even an unload that keeps taken assets removes the scene's name, so it can no longer be
  // loaded.
  EXPECT_FALSE(SceneManager::CanLoad("Test_Menu"));
  LogCapture log;
  EXPECT_EQ(SceneManager::LoadScene("Test_Menu"), nullptr);
  EXPECT_TRUE(log.Contains("Test_Menu"));
}

TEST_F(AssetBundleTest, UnloadFalseKeepsTakenAssetsUnloadTrueDestroysThem) {
  struct Case {
    bool unloadAll;
    bool alive;
  };
  for (Case c : {Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.unloadAll ? "Unload(true)" : "Unload(false)");
    auto bundle = AssetBundle::LoadFromFile(WriteBundle(TextBundle()));
    ASSERT_TRUE(bundle);
    auto text = bundle->LoadAsset<TextAsset>("assets/test/lua/util.lua.txt");
    auto prefab = bundle->LoadAsset<ObjectTemplate>("assets/test/prefabs/probe.prefab");
    // Exactly one bundle is listed, which also shows that the round before left none behind.
    ASSERT_EQ(AssetBundle::GetAllLoadedAssetBundles(), std::vector<AssetBundle*>{bundle.get()});

    bundle->Unload(c.unloadAll);
    EXPECT_FALSE(bundle->IsAlive());
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
    EXPECT_EQ(text->IsAlive(), c.alive);
    EXPECT_EQ(prefab->IsAlive(), c.alive);
    // IsAlive tells whether the asset was destroyed. The object itself lives as long as this
    // shared_ptr, so reading its text stays valid in both rounds.
    EXPECT_EQ(text->text(), "return {}");  // the memory itself stays while held
    LogCapture log;
    // The bundle object is still held but no longer alive. A load from it gives null and logs an
    // error, unlike a plain miss in a loaded bundle.
    EXPECT_FALSE(bundle->LoadAsset<TextAsset>("assets/test/lua/util.lua.txt"));
    EXPECT_TRUE(log.Contains("AssetBundle: test/lua.bundle: cannot load"));
    // A destroyed template yields no object, while one kept by Unload(false) still works.
    EXPECT_EQ(Instantiate(*prefab) != nullptr, c.alive);
    bundle->Unload(true);  // a second unload does nothing
  }
}

TEST_F(AssetBundleTest, ASecondBundleOfTheSameNameFailsWhileTheFirstIsLoaded) {
  std::string path = WriteBundle(TextBundle());
  auto first = AssetBundle::LoadFromFile(path);
  ASSERT_TRUE(first);
  LogCapture log;
  // The file has another name, but the name stored inside is what counts, and that one is taken.
  EXPECT_FALSE(AssetBundle::LoadFromFile(WriteBundle(TextBundle(), true, "copy.bundle")));
  EXPECT_TRUE(log.Contains("copy.bundle: another bundle named \"test/lua.bundle\" is already loaded"));
  // The returned pointer is dropped at once, yet the bundle stays loaded: it is one of the two
  // counted below.
  EXPECT_TRUE(AssetBundle::LoadFromFile(WriteBundle(TextBundle("test/other.bundle"))));
  // Unload(false) is enough to free the name, so the same file loads again on the next line.
  first->Unload(false);
  EXPECT_TRUE(AssetBundle::LoadFromFile(path));
  EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 2u);
  AssetBundle::UnloadAllAssetBundles(true);
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
}

TEST_F(AssetBundleTest, AsyncLoadsCompleteAtTheEndOfTheNextFrame) {
  auto create = AssetBundle::LoadFromFileAsync(WriteBundle(TextBundle()));
  // The request is not done at once even though the file is small and local. Callers have to wait
  // a frame.
  EXPECT_FALSE(create->isDone());
  Step();
  ASSERT_TRUE(create->isDone());
  EXPECT_EQ(create->progress(), 1.f);
  ASSERT_TRUE(create->assetBundle);

  auto request = create->assetBundle->LoadAssetAsync<TextAsset>("assets/test/lua/util.lua.txt");
  EXPECT_FALSE(request->isDone());
  Step();
  ASSERT_TRUE(request->isDone());
  ASSERT_TRUE(request->asset);
  // The request holds its asset under a base type, so the caller casts it back to the type it
  // asked for.
  EXPECT_EQ(std::dynamic_pointer_cast<TextAsset>(request->asset)->text(), "return {}");

  LogCapture log;
  auto missing = AssetBundle::LoadFromFileAsync((temp / "none.bundle").string());
  Step();
  // A failed load finishes like any other. Callers must look at assetBundle and not take isDone
  // for success.
  EXPECT_TRUE(missing->isDone());
  EXPECT_FALSE(missing->assetBundle);
  EXPECT_TRUE(log.Contains("none.bundle: cannot read the file"));
}

TEST_F(AssetBundleTest, ManifestGivesDependenciesInOrderAndHashes) {
  // app needs ui and net, both need core; core needs base.
  auto bundle = AssetBundle::LoadFromFile(WriteBundle(ManifestBundle({
      {"test/app", {"test/ui", "test/net"}, HashOf(1)},
      {"test/ui", {"test/core"}, HashOf(2)},
      {"test/net", {"test/core", "test/ui"}, HashOf(3)},
      {"test/core", {"test/base"}, HashOf(4)},
      {"test/base", {}, HashOf(5)},
  })));
  ASSERT_TRUE(bundle);
  auto manifest = bundle->LoadAsset<AssetBundleManifest>(AssetBundleManifest::kAssetName);
  ASSERT_TRUE(manifest);
  bundle->Unload(false);  // what the pack managers do: keep the manifest, drop the bundle
  ASSERT_TRUE(manifest->IsAlive());

  EXPECT_EQ(manifest->GetAllAssetBundles(),
            (std::vector<std::string>{"test/app", "test/ui", "test/net", "test/core", "test/base"}));
  EXPECT_EQ(manifest->GetDirectDependencies("test/app"), (std::vector<std::string>{"test/ui", "test/net"}));
  // Dependencies come before what needs them, and none twice. The walk goes app, ui, core, base,
  // which yields base, core, ui. Then net finds core and ui already listed and adds just itself.
  // The bundle asked about is left out.
  EXPECT_EQ(manifest->GetAllDependencies("test/app"),
            (std::vector<std::string>{"test/base", "test/core", "test/ui", "test/net"}));
  EXPECT_EQ(manifest->GetAllDependencies("test/base"), std::vector<std::string>{});
  // An unknown name gives an empty list, the same answer as a bundle that needs nothing.
  EXPECT_EQ(manifest->GetAllDependencies("test/unknown"), std::vector<std::string>{});
  EXPECT_EQ(manifest->GetAssetBundleHash("test/net"), HashOf(3));
  EXPECT_EQ(manifest->GetAssetBundleHash("test/net").ToString(), "030405060708090a0b0c0d0e0f101112");
  EXPECT_FALSE(manifest->GetAssetBundleHash("test/unknown").isValid());
}

TEST_F(AssetBundleTest, ManifestBreaksACycleAndLogsItOnce) {
  auto manifest = std::make_shared<AssetBundleManifest>(std::vector<AssetBundleManifest::Entry>{
      {"a", {"b"}, HashOf(1)}, {"b", {"c"}, HashOf(2)}, {"c", {"a", "d"}, HashOf(3)}, {"d", {}, HashOf(4)}});
  LogCapture log;
  // The walk goes a, b, c. The a that c needs is still being visited and is skipped, then d is
  // added, followed by c and b on the way back. Starting from b gives a, d, c in the same way.
  EXPECT_EQ(manifest->GetAllDependencies("a"), (std::vector<std::string>{"d", "c", "b"}));
  EXPECT_EQ(manifest->GetAllDependencies("b"), (std::vector<std::string>{"a", "d", "c"}));
  EXPECT_EQ(manifest->GetAllDependencies("a"), (std::vector<std::string>{"d", "c", "b"}));
  // Three queries met the cycle, from two starting points, and it was logged one time, with the
  // path as first found.
  EXPECT_EQ(log.Count("dependency cycle a -> b -> c -> a"), 1);
  EXPECT_EQ(log.Count(LogType::Error), 1);

  // A bundle that needs itself is a cycle of one step. It is skipped, so the list stays empty.
  auto self = AssetBundleManifest(std::vector<AssetBundleManifest::Entry>{{"s", {"s"}, HashOf(1)}});
  EXPECT_TRUE(self.GetAllDependencies("s").empty());
  EXPECT_TRUE(log.Contains("dependency cycle s -> s"));
}

TEST_F(AssetBundleTest, ManifestTextRoundTripsAndRejectsDamage) {
  AssetBundleManifest original({{"x/one", {"x/two"}, HashOf(7)}, {"x/two", {}, HashOf(9)}});
  auto back = AssetBundleManifest::FromJson(original.ToJson(), "test");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetAllAssetBundles(), original.GetAllAssetBundles());
  EXPECT_EQ(back->GetDirectDependencies("x/one"), std::vector<std::string>{"x/two"});
  EXPECT_EQ(back->GetAssetBundleHash("x/two"), HashOf(9));

  // Besides text that is no JSON, a list is refused where an object belongs, as are a number among
  // the dependencies, a hash of two digits and an entry without its dependencies list.
  for (const char* text : {"", "[]", R"({"bundles": []})", R"({"bundles": {"a": {"dependencies": [1], "hash": ""}}})",
                           R"({"bundles": {"a": {"dependencies": [], "hash": "12"}}})",
                           R"({"bundles": {"a": {"hash": "000102030405060708090a0b0c0d0e0f"}}})"}) {
    SCOPED_TRACE(text);
    LogCapture log;
    EXPECT_FALSE(AssetBundleManifest::FromJson(text, "damaged.manifest"));
    // The second argument of FromJson names the source, and the message has to repeat it so that
    // the damaged manifest can be found.
    EXPECT_TRUE(log.Contains("AssetBundleManifest: damaged.manifest: "));
  }
}

TEST(Hash128Test, TextFormParsesBackAndOrders) {
  Hash128 h = HashOf(0xf0);
  EXPECT_EQ(h.ToString(), "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
  EXPECT_EQ(Hash128::Parse(h.ToString()), h);
  EXPECT_EQ(Hash128::Parse("F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF"), h);
  EXPECT_TRUE(h.isValid());
  // Parse reports bad text through isValid and not through an error. The samples include 4 digits,
  // 34 digits, and 32 characters that begin with a letter outside hex.
  for (const char* bad : {"", "f0f1", "g0f1f2f3f4f5f6f7f8f9fafbfcfdfeff", "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff00",
                          "00000000000000000000000000000000"})
    EXPECT_FALSE(Hash128::Parse(bad).isValid()) << bad;
  EXPECT_LT(HashOf(1), HashOf(2));
  EXPECT_NE(HashOf(1), HashOf(2));
}

TEST_F(AssetBundleTest, DamagedBundlesFailToLoadWithTheReason) {
  std::string good = EncodeAssetBundle(TextBundle(), true);
  std::string badMagic = good;
  badMagic[0] = 'X';
  std::string badVersion = good;
  // Each damaged copy changes one header field of a good bundle, so the reason reported can come
  // from nothing else.
  PutLE(badVersion, 8, 2, 4);
  std::string badFlags = good;
  // 6 sets the bits 2 and 4. Bit 1 is the scene flag, used further down, so this value holds
  // unknown bits alone.
  PutLE(badFlags, 12, 6, 4);
  std::string indexPastEnd = good;
  // The offset points one byte past the end, so no index length could fit.
  PutLE(indexPastEnd, 16, good.size() + 1, 8);
  std::string indexTooLong = good;
  // 32 plus the largest 64-bit number wraps round to 31. A check that added offset and length
  // would accept it, so the bounds have to be tested without that sum.
  PutLE(indexTooLong, 24, std::numeric_limits<std::uint64_t>::max(), 8);
  std::string sceneFlagWithoutScenes = good;
  // The flag says the bundle holds scenes, while its index lists none. The two have to agree, and
  // the last case below tests the opposite mismatch.
  PutLE(sceneFlagWithoutScenes, 12, 1, 4);

  struct Case {
    const char* what;
    std::string bytes;
    std::string reason;
  };
  // The ranges are worked out against four blob bytes: offset 2 with length 4 ends at 6, and
  // offset 1 with the largest length wraps to 0. A declared size of 2 to the 40th is refused
  // though its four stored bytes lie inside the file. "a.txt" and "A.TXT" count as one path, since
  // lookup ignores case. The 100000 brackets stop at the depth limit.
  std::vector<Case> cases = {
      {"empty file", "", "empty file"},
      {"cut in the magic", good.substr(0, 5), "truncated header (5 of 32 bytes)"},
      {"cut in the header", good.substr(0, 31), "truncated header (31 of 32 bytes)"},
      {"header only", good.substr(0, 32), "lies outside the file"},
      {"cut in the index", good.substr(0, 60), "lies outside the file"},
      {"cut in the last blob", good.substr(0, good.size() - 1), "lies outside the file"},
      {"bad magic", badMagic, "not a bundle (bad magic)"},
      {"newer format", badVersion, "unsupported format version 2"},
      {"unknown flags", badFlags, "unknown flags 6"},
      {"index past the file", indexPastEnd, "index (offset"},
      {"index length overflows", indexTooLong, "lies outside the file"},
      {"scene flag without scenes", sceneFlagWithoutScenes, "scene flag does not match"},
      {"index not JSON", RawBundle("{\"name\": ", ""), "index is not valid JSON"},
      {"index not an object", RawBundle("[1, 2]", ""), "needs \"assets\" and \"scenes\" lists"},
      {"index nested very deep", RawBundle(std::string(100000, '[') + std::string(100000, ']'), ""),
       "index nested deeper than 200 levels"},
      {"no name", RawBundle(R"({"assets": [], "scenes": []})", ""), "the bundle has no name"},
      {"blob past the file", RawBundle(AssetIndex(R"("offset": 2, "length": 4, "originalLength": 4, "deflated": false)"), "abcd"),
       "asset assets/a.txt: data (offset 2, length 4) lies outside the file"},
      {"blob length overflows",
       RawBundle(AssetIndex(R"("offset": 1, "length": 18446744073709551615, "originalLength": 4, "deflated": true)"), "abcd"),
       "lies outside the file"},
      {"huge declared size",
       RawBundle(AssetIndex(R"("offset": 0, "length": 4, "originalLength": 1099511627776, "deflated": true)"), "abcd"),
       "declared size 1099511627776 exceeds the limit"},
      {"stored length differs", RawBundle(AssetIndex(R"("offset": 0, "length": 3, "originalLength": 4, "deflated": false)"), "abcd"),
       "stored length 3 differs from its size 4"},
      {"negative offset", RawBundle(AssetIndex(R"("offset": -1, "length": 4, "originalLength": 4, "deflated": false)"), "abcd"),
       "\"offset\" must be a whole number"},
      {"unsafe asset path",
       RawBundle(R"({"name": "n", "scenes": [], "assets": [{"path": "../etc/passwd", "extension": "", "type": "bytes",
                 "offset": 0, "length": 0, "originalLength": 0, "deflated": false}]})", ""),
       "bad asset path \"../etc/passwd\""},
      {"asset listed twice",
       RawBundle(R"({"name": "n", "scenes": [], "assets": [
                 {"path": "a.txt", "extension": ".txt", "type": "text", "offset": 0, "length": 0, "originalLength": 0, "deflated": false},
                 {"path": "A.TXT", "extension": ".txt", "type": "text", "offset": 0, "length": 0, "originalLength": 0, "deflated": false}]})", ""),
       "asset a.txt is listed twice"},
      {"scenes without the flag",
       RawBundle(R"({"name": "n", "assets": [], "scenes": [{"name": "S", "path": "S.scene", "offset": 0, "length": 0,
                 "originalLength": 0, "deflated": false}]})", ""),
       "scene flag does not match"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    EXPECT_FALSE(AssetBundle::LoadFromMemory(c.bytes, "hostile.bundle"));
    // One failure gives one line: no second message may follow from the first fault.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].type, LogType::Error);
    // rfind with position 0 looks at the start of the string and nowhere else, so this tests the
    // prefix.
    EXPECT_EQ(log.lines()[0].message.rfind("AssetBundle: hostile.bundle: ", 0), 0u) << log.lines()[0].message;
    EXPECT_NE(log.lines()[0].message.find(c.reason), std::string::npos) << log.lines()[0].message;
  }
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());

  // The same through a real file.
  std::string path = (temp / "cut.bundle").string();
  // 40 bytes hold the whole header and the first 8 bytes of the index, so the fault found is the
  // index reaching past the end.
  std::ofstream(path, std::ios::binary) << good.substr(0, 40);
  LogCapture log;
  EXPECT_FALSE(AssetBundle::LoadFromFile(path));
  EXPECT_TRUE(log.Contains("AssetBundle: " + path + ": index"));
}

TEST_F(AssetBundleTest, AFileIsCheckedByItsIndexAndItsBlobsAreReadOnlyWhenLoaded) {
  const std::string good = EncodeAssetBundle(TextBundle(), true);
  const std::uint64_t indexLength = GetLE(good, 24);
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::string path = (temp / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  };

  // A header claiming more than the file holds is refused from the header alone.
  std::string claimsMore = good;
  // The index would start at 32 and be as long as the whole file, so it ends 32 bytes too far.
  PutLE(claimsMore, 24, good.size(), 8);
  std::string path = write("claims-more.bundle", claimsMore);
  // The counter is a running total over all files, so the test compares it before and after each
  // load.
  std::uint64_t before = AssetBundle::BytesReadFromFiles();
  {
    LogCapture log;
    EXPECT_FALSE(AssetBundle::LoadFromFile(path));
    EXPECT_TRUE(log.Contains("lies outside the file of " + std::to_string(good.size()) + " bytes"));
  }
  EXPECT_EQ(AssetBundle::BytesReadFromFiles() - before, 32u);

  // A 1 GiB file (sparse: almost nothing is written) whose index is damaged:
  // refused after reading the header and the index, none of the blob bytes.
  const std::string damagedIndex = "{\"name\": \"big\", \"assets\": [" + std::string(100, '{');
  path = write("huge.bundle", RawBundle(damagedIndex, ""));
  // Makes the file longer without writing the new part. Reading all of it would show at once in
  // the byte count.
  std::filesystem::resize_file(path, 1ull << 30);
  before = AssetBundle::BytesReadFromFiles();
  {
    LogCapture log;
    EXPECT_FALSE(AssetBundle::LoadFromFile(path));
    EXPECT_TRUE(log.Contains("index is not valid JSON"));
  }
  EXPECT_EQ(AssetBundle::BytesReadFromFiles() - before, 32u + damagedIndex.size());
  std::filesystem::remove(path);

  // A whole bundle: the header and index when it loads, each blob when asked for.
  path = write("lua.bundle", good);
  before = AssetBundle::BytesReadFromFiles();
  auto bundle = AssetBundle::LoadFromFile(path);
  ASSERT_TRUE(bundle);
  EXPECT_EQ(AssetBundle::BytesReadFromFiles() - before, 32u + indexLength);
  const Json index = IndexOf(good);
  // length is the size as stored in the file and originalLength the size after inflating. What is
  // read from disk has to match the first. Entry 1 is util.lua.txt.
  const std::uint64_t utilLength = index["assets"][1]["length"].get<std::uint64_t>();
  before = AssetBundle::BytesReadFromFiles();
  ASSERT_TRUE(bundle->LoadAsset<TextAsset>("assets/test/lua/util.lua"));
  EXPECT_EQ(AssetBundle::BytesReadFromFiles() - before, utilLength);
  // The open file is what it reads, also after the path is replaced on disk.
  std::filesystem::rename(write("other.bundle", EncodeAssetBundle(TextBundle("test/other.bundle"), true)), path);
  // This text was not loaded before the swap, so it is read now. The new file's bundle name is two
  // letters longer, which puts its blobs two bytes further on. Reading it with the old offsets
  // would not give the right data.
  auto main = bundle->LoadAsset<TextAsset>("assets/test/lua/main.lua");
  ASSERT_TRUE(main);
  EXPECT_EQ(main->text(), "print('main') -- " + std::string(200, 'x'));
}

TEST_F(AssetBundleTest, DamagedBlobsFailToLoadTheirAssetOnly) {
  // A real zlib stream of 100 bytes, from the writer.
  AssetBundleContent hello;
  hello.name = "x";
  hello.assets.push_back({"a.txt", ".txt", "text", std::string(100, 'h')});
  // The bundle has a single asset, so everything after the index is its zlib stream and nothing
  // else.
  std::string stream = BlobsOf(EncodeAssetBundle(hello, true));

  // Builds an index for a deflated blob at offset 0. length is what the file holds and original is
  // the size the data claims to inflate to.
  auto entry = [](std::size_t length, std::size_t original) {
    return AssetIndex(R"("offset": 0, "length": )" + std::to_string(length) + R"(, "originalLength": )" +
                      std::to_string(original) + R"(, "deflated": true)");
  };
  struct Case {
    const char* what;
    std::string bytes;
    std::string reason;
  };
  std::string garbled = stream;
  // A zlib stream ends with a checksum of the inflated data. Changing its last byte leaves the
  // packed data readable, so the checksum is what has to fail.
  garbled.back() = static_cast<char>(garbled.back() ^ 0x55);  // the trailing checksum
  // The stream inflates to 100 bytes. Declaring 50 makes it too long and 150 too short. Cutting 4
  // bytes takes away just the checksum, and adding "zz" leaves 2 bytes unread at the end.
  std::vector<Case> cases = {
      {"not a zlib stream", RawBundle(entry(8, 100), "notzlib!"), "damaged deflate data"},
      {"checksum mismatch", RawBundle(entry(garbled.size(), 100), garbled), "damaged deflate data (bad stream)"},
      {"stream cut short", RawBundle(entry(stream.size() - 4, 100), stream.substr(0, stream.size() - 4)),
       "damaged deflate data"},
      {"inflates to more than declared", RawBundle(entry(stream.size(), 50), stream), "more than its declared size 50"},
      {"inflates to less than declared", RawBundle(entry(stream.size(), 150), stream),
       "inflated size 100 differs from its declared size 150"},
      {"bytes after the stream", RawBundle(entry(stream.size() + 2, 100), stream + "zz"),
       "2 bytes after the end of the deflate stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto bundle = AssetBundle::LoadFromMemory(c.bytes, "blobs.bundle");
    // The bundle still loads, because its index is in order and blobs are not inflated until asked
    // for. The fault shows on the asset.
    ASSERT_TRUE(bundle);
    // Begins after the bundle has loaded, so the single line expected below comes from LoadAsset.
    LogCapture log;
    EXPECT_FALSE(bundle->LoadAsset<TextAsset>("assets/a.txt"));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].message.find("AssetBundle: blobs.bundle: asset assets/a.txt: " ), std::string::npos)
        << log.lines()[0].message;
    EXPECT_NE(log.lines()[0].message.find(c.reason), std::string::npos) << log.lines()[0].message;
    // All cases share the inner name "test/raw.bundle", so each has to free it for the next.
    bundle->Unload(true);
  }
  // The good stream itself decodes.
  auto bundle = AssetBundle::LoadFromMemory(RawBundle(entry(stream.size(), 100), stream), "blobs.bundle");
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("assets/a.txt")->text(), std::string(100, 'h'));
}

TEST_F(AssetBundleTest, DamagedSceneDocumentFailsToLoadWithTheReason) {
  AssetBundleContent c = SceneBundle();
  // Valid JSON of the wrong shape: a number where the list of objects belongs. The bundle accepts
  // it on loading, and the damage is found when the scene is built.
  c.scenes[0].bytes = "{\"objects\": 3}";
  auto bundle = AssetBundle::LoadFromFile(WriteBundle(c));
  ASSERT_TRUE(bundle);
  LogCapture log;
  EXPECT_EQ(SceneManager::LoadScene("Test_Menu"), nullptr);
  EXPECT_TRUE(log.Contains("scene Assets/Test/Scenes/Test_Menu.scene is damaged"));
}

TEST_F(AssetBundleTest, WriterIsDeterministicAndDeflatesOnlyWhenItHelps) {
  AssetBundleContent c = TextBundle();
  // The same content gives the same bytes, so an unchanged bundle can be told by comparing files.
  EXPECT_EQ(EncodeAssetBundle(c), EncodeAssetBundle(c));
  std::string stored = EncodeAssetBundle(c, false);
  std::string deflated = EncodeAssetBundle(c, true);
  EXPECT_LT(deflated.size(), stored.size());
  // Deflating is decided for each asset by itself. A zlib stream spends 6 bytes on its header and
  // checksum, too much for the nine characters of the second text, so that one is stored as it is.
  Json index = IndexOf(deflated);
  EXPECT_TRUE(index["assets"][0]["deflated"].get<bool>());    // 200 x's shrink
  EXPECT_FALSE(index["assets"][1]["deflated"].get<bool>());   // "return {}" would grow
}

}  // namespace
