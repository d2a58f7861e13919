// "ResourcesManifest.cfg" and "ResourcesPackage.cfg": read from real files,
// indexed, queried and saved back in the same form.
#include <cstdint>
#include <map>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "content/ResourcesManifest.h"
#include "content/ResourcesPackages.h"
#include "content/SimpleJsonReader.h"
#include "content_test_support.h"

using namespace content_test;
using engine::testing::LogCapture;

namespace {

// Bundle keys out of alphabetical order, so file order is visible.
const char* kManifest = R"({
  "Version": 4294967295,
  "AssetBundles": {
    "paint/zoo.bundle": {"AssetBundleName": "paint/zoo.bundle", "Assets": ["assets/paint/shared.png", "assets/paint/zoo.png", "assets/paint/zoo.png"],
                         "Scenes": ["Assets/Paint/Scenes/Zoo.scene"], "Size": 9007199254740993, "LoadOrder": 2,
                         "IsGeneral": true, "CompressSize": 4000000000, "IsCompress": true, "Crc": 4294967295},
    "paint/art.bundle": {"AssetBundleName": "paint/art.bundle", "Assets": ["assets/paint/shared.png"],
                         "Scenes": ["Assets/Paint/Scenes/Zoo.scene", "Assets/Paint/Scenes/Art.scene"], "Size": 10,
                         "LoadOrder": 2, "IsGeneral": false, "CompressSize": 8, "IsCompress": false, "Crc": 17},
    "paint/base.bundle": {"AssetBundleName": "paint/base.bundle", "Assets": [], "Scenes": [], "Size": 1,
                          "LoadOrder": 0, "IsGeneral": true, "CompressSize": 0, "IsCompress": false, "Crc": 0}
  },
  "Scenes": {
    "Paint_Zoo": {"SceneLevelName": "Paint_Zoo", "ScenePath": "Assets/Paint/Scenes/Zoo.scene", "SceneConfigPath": "Assets/Paint/Scenes/ZooConfig.txt"},
    "Paint_Art": {"SceneLevelName": "Paint_Art", "ScenePath": "Assets/Paint/Scenes/Art.scene", "SceneConfigPath": ""}
  }
})";

// The index answers as plain maps of the record would: an asset to every
// bundle listing it, a scene to the first, both in file order.
void ExpectIndexOf(const ResourcesManifestRawData& record, const ResourcesManifest& manifest) {
  // Both maps are filled with plain inserts straight from the record, so they give an answer that
  // owes nothing to the index under test.
  std::map<std::string, std::vector<std::string>> assets;
  std::map<std::string, std::string> scenes;
  for (const auto& [key, bundle] : record.AssetBundles) {
    // Appended once per listing with no check for repeats: a bundle naming an asset twice puts its
    // name in the list twice, which the index has to match.
    for (const std::string& asset : bundle.Assets) assets[asset].push_back(bundle.AssetBundleName);
    // try_emplace leaves an entry that is already there alone, so the first bundle in file order
    // keeps the scene and later listings of it are dropped.
    for (const std::string& scene : bundle.Scenes) scenes.try_emplace(scene, bundle.AssetBundleName);
  }
  // A failed ASSERT leaves this helper but not the test that called it. It guards the dereferences
  // of Data below.
  ASSERT_TRUE(manifest.Data);
  // The loops below look up expected keys and would not notice an extra one in the index.
  // Comparing the sizes covers that side.
  EXPECT_EQ(manifest.Data->AssetTable.size(), assets.size());
  EXPECT_EQ(manifest.Data->SceneTable.size(), scenes.size());
  for (const auto& [asset, bundles] : assets) {
    EXPECT_EQ(manifest.GetAllAssetBundleName(asset), bundles) << asset;
    EXPECT_TRUE(manifest.Data->AssetTable.contains(asset)) << asset;
  }
  for (const auto& [scene, bundle] : scenes) {
    EXPECT_EQ(manifest.GetAssetBundleNameByScene(scene), bundle) << scene;
    EXPECT_EQ(manifest.Data->SceneTable.count(scene), 1u) << scene;
  }
}

class ResourcesManifestTest : public ContentTest {
 protected:
  // Goes through a real file and Load, so the result has both its record and its index. Load can
  // give null, which is why the tests assert the pointer before using it.
  std::shared_ptr<ResourcesManifest> Sample() {
    Write(temp / "paint" / "ResourcesManifest.cfg", kManifest);
    return ResourcesManifest::Load((temp / "paint" / "ResourcesManifest.cfg").string());
  }
};

TEST_F(ResourcesManifestTest, PackToolManifestLoadsAndSavesBackToTheSameText) {
  // The pack tool's in-memory result is kept as the expectation, while the manifest is read from
  // the file the same run wrote under temp/out.
  auto built = BuildPack(kPackDescription, kPackSources, temp / "out");
  const fs::path file = temp / "out" / "mainapp" / "ResourcesManifest.cfg";
  auto manifest = ResourcesManifest::Load(file.string());
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->RawData->Version, 7u);
  // Asserted before the loop, which goes over the built bundles and so would not notice a surplus
  // one in the file.
  ASSERT_EQ(manifest->RawData->AssetBundles.size(), built.bundles.size());
  for (const auto& bundle : built.bundles) {
    SCOPED_TRACE(bundle.name);
    auto* record = manifest->Find(bundle.name);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->AssetBundleName, bundle.name);
    EXPECT_EQ(record->Assets, bundle.assets);
    // Size is signed 64-bit and bytes.size() is unsigned; the cast keeps the comparison between
    // values of one signedness.
    EXPECT_EQ(record->Size, static_cast<std::int64_t>(bundle.bytes.size()));
    EXPECT_EQ(manifest->GetAssetBundleCrc(bundle.name), bundle.crc);
  }
  EXPECT_TRUE(manifest->Find("mainapp/lua.bundle")->IsCompress);
  EXPECT_EQ(manifest->GetAssetBundleNameBySceneLevelName("MainApp_Menu"), "mainapp/scenes.bundle");
  EXPECT_EQ(manifest->GetAllAssetBundleName("assets/mainapp/lua/gamemain.lua.txt"),
            std::vector<std::string>{"mainapp/lua.bundle"});

  ASSERT_TRUE(manifest->Save((temp / "saved" / "ResourcesManifest.cfg").string()));
  // Compares whole texts, so a change in member order, indent or the closing line break fails here
  // even when the values agree.
  EXPECT_EQ(Read(temp / "saved" / "ResourcesManifest.cfg"), Read(file));
}

// The saved bytes, pinned: bundles and scenes in file order, members in
// record order, two-space indent, every number exact, one closing line break.
TEST_F(ResourcesManifestTest, SavedBytesArePinned) {
  auto manifest = Sample();
  ASSERT_TRUE(manifest);
  // The sample puts many members on one line, so the expected text can't come from copying the
  // input: the layout is made by Save. Arrays with elements take one line per element, while empty
  // ones stay as [] on the member's own line.
  ASSERT_TRUE(manifest->Save((temp / "pinned.cfg").string()));
  EXPECT_EQ(Read(temp / "pinned.cfg"), R"({
  "Version": 4294967295,
  "AssetBundles": {
    "paint/zoo.bundle": {
      "AssetBundleName": "paint/zoo.bundle",
      "Assets": [
        "assets/paint/shared.png",
        "assets/paint/zoo.png",
        "assets/paint/zoo.png"
      ],
      "Scenes": [
        "Assets/Paint/Scenes/Zoo.scene"
      ],
      "Size": 9007199254740993,
      "LoadOrder": 2,
      "IsGeneral": true,
      "CompressSize": 4000000000,
      "IsCompress": true,
      "Crc": 4294967295
    },
    "paint/art.bundle": {
      "AssetBundleName": "paint/art.bundle",
      "Assets": [
        "assets/paint/shared.png"
      ],
      "Scenes": [
        "Assets/Paint/Scenes/Zoo.scene",
        "Assets/Paint/Scenes/Art.scene"
      ],
      "Size": 10,
      "LoadOrder": 2,
      "IsGeneral": false,
      "CompressSize": 8,
      "IsCompress": false,
      "Crc": 17
    },
    "paint/base.bundle": {
      "AssetBundleName": "paint/base.bundle",
      "Assets": [],
      "Scenes": [],
      "Size": 1,
      "LoadOrder": 0,
      "IsGeneral": true,
      "CompressSize": 0,
      "IsCompress": false,
      "Crc": 0
    }
  },
  "Scenes": {
    "Paint_Zoo": {
      "SceneLevelName": "Paint_Zoo",
      "ScenePath": "Assets/Paint/Scenes/Zoo.scene",
      "SceneConfigPath": "Assets/Paint/Scenes/ZooConfig.txt"
    },
    "Paint_Art": {
      "SceneLevelName": "Paint_Art",
      "ScenePath": "Assets/Paint/Scenes/Art.scene",
      "SceneConfigPath": ""
    }
  }
}
)");
}

TEST_F(ResourcesManifestTest, WriteReadWriteKeepsTheTextAndEveryNumberExactly) {
  auto manifest = Sample();
  ASSERT_TRUE(manifest);
  const std::string first = (temp / "a.cfg").string(), second = (temp / "b.cfg").string();
  ASSERT_TRUE(manifest->Save(first));
  auto back = ResourcesManifest::Load(first);
  ASSERT_TRUE(back);
  ASSERT_TRUE(back->Save(second));
  // The two saves are compared with each other and not with kManifest, whose line layout differs
  // from the saved one.
  EXPECT_EQ(Read(first), Read(second));

  const auto* zoo = back->Find("paint/zoo.bundle");
  ASSERT_TRUE(zoo);
  EXPECT_EQ(back->RawData->Version, 4294967295u);
  // The value is 2^53 + 1. Passing through a double would round it to 9007199254740992, so this
  // fails if the number is not kept as an integer all the way.
  EXPECT_EQ(zoo->Size, 9007199254740993);  // beyond a double's exact range
  EXPECT_EQ(zoo->CompressSize, 4000000000);
  EXPECT_EQ(zoo->Crc, 4294967295u);
  // Members in the documented order.
  const std::string text = Read(first);
  // The quotes belong to the search text: without them, Size would also be found inside
  // CompressSize and AssetBundleName inside longer text.
  const std::vector<std::string> order = {"\"AssetBundleName\"", "\"Assets\"", "\"Scenes\"", "\"Size\"",
                                          "\"LoadOrder\"", "\"IsGeneral\"", "\"CompressSize\"", "\"IsCompress\"",
                                          "\"Crc\""};
  // Starting at the zoo entry, which is the first bundle, makes the first hits below fall on its
  // own members.
  std::size_t at = text.find("\"paint/zoo.bundle\": {");
  for (const std::string& member : order) {
    // The search resumes from the previous hit, so a member written earlier than its place in the
    // list is not found where it belongs and the position check catches it.
    std::size_t next = text.find(member, at);
    EXPECT_GT(next, at) << member;
    at = next;
  }
  EXPECT_LT(text.find("\"Version\""), text.find("\"AssetBundles\""));
  // Paint_Zoo stands in for the outer Scenes member, because the text "Scenes" first turns up
  // inside a bundle, where it would say nothing about the outer order.
  EXPECT_LT(text.find("\"AssetBundles\""), text.find("\"Paint_Zoo\""));
  EXPECT_LT(text.find("\"paint/zoo.bundle\""), text.find("\"paint/art.bundle\""));
}

TEST_F(ResourcesManifestTest, IndexListsBundlesInFileOrderAndScenesByTheFirstBundle) {
  auto manifest = Sample();
  ASSERT_TRUE(manifest);
  // Sorted by name, art would come before zoo. The expected order is that of the file, where zoo
  // comes first.
  EXPECT_EQ(manifest->GetAllAssetBundleName("assets/paint/shared.png"),
            (std::vector<std::string>{"paint/zoo.bundle", "paint/art.bundle"}));
  // Listed twice by one bundle, appended twice.
  EXPECT_EQ(manifest->GetAllAssetBundleName("assets/paint/zoo.png"),
            (std::vector<std::string>{"paint/zoo.bundle", "paint/zoo.bundle"}));
  // Zoo.scene is listed by both zoo and art, and the earlier bundle answers for it. Art.scene is
  // listed by art alone.
  EXPECT_EQ(manifest->GetAssetBundleNameByScene("Assets/Paint/Scenes/Zoo.scene"), "paint/zoo.bundle");
  EXPECT_EQ(manifest->GetAssetBundleNameByScene("Assets/Paint/Scenes/Art.scene"), "paint/art.bundle");
  // The level name leads to a bundle by way of the scene path: Paint_Art has the path
  // Assets/Paint/Scenes/Art.scene, and that scene belongs to paint/art.bundle.
  EXPECT_EQ(manifest->GetAssetBundleNameBySceneLevelName("Paint_Art"), "paint/art.bundle");

  // The caller gets a copy.
  auto names = manifest->GetAllAssetBundleName("assets/paint/shared.png");
  // Emptying the returned vector must leave the index as it was, so the second query still finds
  // two names.
  names.clear();
  EXPECT_EQ(manifest->GetAllAssetBundleName("assets/paint/shared.png").size(), 2u);

  // An unknown asset gives an empty list without a log line, unlike the scene queries, which log
  // one. Lookup is by exact text, so a path differing in case counts as unknown.
  LogCapture log;
  EXPECT_TRUE(manifest->GetAllAssetBundleName("assets/paint/none.png").empty());
  EXPECT_TRUE(manifest->GetAllAssetBundleName("Assets/Paint/Shared.png").empty());  // exact case
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(ResourcesManifestTest, QueriesOnMissingEntriesGiveEmptyAndLog) {
  auto manifest = Sample();
  ASSERT_TRUE(manifest);
  struct Case {
    // The query is stored as a callable and not as a result, so that it runs inside the capture
    // opened for its own case and its log line lands there.
    std::function<bool()> empty;
    std::string logged;
  };
  // The lambdas hold manifest by reference, which works because the vector is declared after it
  // and goes away before it.
  const std::vector<Case> cases = {
      {[&] { return manifest->FindScene("Nope") == nullptr; }, "RawData.Scenes.ContainsKey false:Nope"},
      {[&] { return manifest->GetAssetBundleNameByScene("x.scene").empty(); }, "Data.SceneTable.ContainsKey false:x.scene"},
      {[&] { return manifest->GetAssetBundleNameBySceneLevelName("Nope").empty(); }, "RawData.Scenes.ContainsKey false:Nope"},
      {[&] { return !manifest->CheckRawData("paint/none.bundle"); }, "ResourcesManifest RawData not contains: paint/none.bundle"},
      {[&] { return manifest->GetAssetBundleCrc("paint/none.bundle") == 0; }, "ResourcesManifest RawData not contains: paint/none.bundle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    // A fresh capture per case lets the count be exactly one, whatever earlier cases logged.
    LogCapture log;
    EXPECT_TRUE(c.empty());
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.Contains(c.logged));
  }
  // These three lookups report a missing bundle by their return value alone. GetAssetBundleCrc
  // gives 0 for a missing bundle as well, but it logs, which is why it sits in the table above.
  LogCapture log;
  EXPECT_FALSE(manifest->Find("paint/none.bundle"));
  EXPECT_EQ(manifest->GetAssetBundleSize("paint/none.bundle"), 0);
  EXPECT_EQ(manifest->GetAssetBundleCompressSize("paint/none.bundle"), 0);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(ResourcesManifestTest, SizesChecksumsAndChecks) {
  auto manifest = Sample();
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->GetAssetBundleSize("paint/art.bundle"), 10);
  EXPECT_EQ(manifest->GetAssetBundleCompressSize("paint/art.bundle"), 8);
  EXPECT_EQ(manifest->GetAssetBundleCrc("paint/art.bundle"), 17u);
  EXPECT_TRUE(manifest->CheckRawData(""));  // an empty name passes while there is a bundle
  EXPECT_TRUE(manifest->CheckRawData("paint/base.bundle"));
  // The empty name passes CheckRawData but names no bundle, so the checksum falls back to 0. A
  // result of 0 therefore does not tell a missing bundle from one like paint/base.bundle, whose
  // recorded Crc is 0.
  EXPECT_EQ(manifest->GetAssetBundleCrc(""), 0u);
  EXPECT_FALSE(manifest->IsPermanent("paint/art.bundle"));
  // Asserted because the next line dereferences the result, and FindScene gives null for an
  // unknown level.
  ASSERT_TRUE(manifest->FindScene("Paint_Zoo"));
  EXPECT_EQ(manifest->FindScene("Paint_Zoo")->SceneConfigPath, "Assets/Paint/Scenes/ZooConfig.txt");
}

TEST_F(ResourcesManifestTest, SameLoadOrderListsGeneralBundlesToo) {
  auto manifest = Sample();
  ASSERT_TRUE(manifest);
  // zoo is general and of order 2: listed once as general and once as of its order.
  EXPECT_EQ(manifest->GetSameLoadOrderAssetBundles(2, true),
            (std::vector<std::string>{"paint/zoo.bundle", "paint/zoo.bundle", "paint/base.bundle"}));
  // With false the general bundles are not added, and an order match counts for bundles that are
  // not general: zoo drops out and art remains.
  EXPECT_EQ(manifest->GetSameLoadOrderAssetBundles(2, false), (std::vector<std::string>{"paint/art.bundle"}));
  // base has order 0 but is general, so asking for bundles that are not general finds none.
  EXPECT_EQ(manifest->GetSameLoadOrderAssetBundles(0, false), std::vector<std::string>{});
  // No bundle has order 9, so what is left is the general ones, once each and in file order.
  EXPECT_EQ(manifest->GetSameLoadOrderAssetBundles(9, true),
            (std::vector<std::string>{"paint/zoo.bundle", "paint/base.bundle"}));
}

TEST_F(ResourcesManifestTest, EmptyManifestFailsItsChecks) {
  // Missing members are no error: the record and its index exist and are empty, a different state
  // from the bare manifest further down.
  auto manifest = ResourcesManifest::LoadContent(R"({"Version": 1})");
  ASSERT_TRUE(manifest);
  EXPECT_TRUE(manifest->RawData->AssetBundles.empty());
  EXPECT_TRUE(manifest->Data->AssetTable.empty());
  LogCapture log;
  // The empty name passes when there is a bundle. With none, the emptiness of the record is
  // reported first, whatever the name.
  EXPECT_FALSE(manifest->CheckRawData(""));
  EXPECT_TRUE(manifest->GetSameLoadOrderAssetBundles(0, true).empty());
  // One line comes from CheckRawData and one from GetSameLoadOrderAssetBundles, so both calls
  // report an empty record in the same words.
  EXPECT_EQ(log.Count("ResourcesManifest RawData is Empty"), 2);
  EXPECT_FALSE(manifest->FindScene("Any"));
  // With no scenes at all the message is about the count; the ContainsKey message is for a name
  // missing among scenes that exist.
  EXPECT_TRUE(log.Contains("RawData.Scenes.Count == 0"));

  // A manifest without its record or index says so.
  ResourcesManifest bare;
  // The capture is still running, so the earlier lines are dropped before the bare manifest is
  // queried.
  log.Clear();
  EXPECT_FALSE(bare.FindScene("Any"));
  EXPECT_TRUE(bare.GetAllAssetBundleName("a").empty());
  EXPECT_TRUE(bare.GetAssetBundleNameByScene("s").empty());
  // Without a record there is nothing to write, so Save returns false and does not produce an
  // empty file as a success.
  EXPECT_FALSE(bare.Save((temp / "bare.cfg").string()));
  EXPECT_TRUE(log.Contains("RawData is null"));
  EXPECT_TRUE(log.Contains("ResourceManifest AssetTable is null, can not load:a"));
  EXPECT_TRUE(log.Contains("Data.SceneTable == null"));
}

TEST_F(ResourcesManifestTest, LoadContentIgnoresSurroundingWhiteSpace) {
  auto manifest = ResourcesManifest::LoadContent(std::string("\n\t  ") + kManifest + "\r\n\n  ");
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->RawData->AssetBundles.size(), 3u);
  // The record has its own LoadContent, which has to accept the same surrounding white space as
  // the manifest's.
  EXPECT_TRUE(ResourcesManifestRawData::LoadContent(" \n{\"Version\": 3}\n "));
  // Nothing but white space holds no JSON value, so the result is null and not an empty manifest.
  EXPECT_FALSE(ResourcesManifest::LoadContent(" \n\t "));
}

TEST_F(ResourcesManifestTest, MissingFileLoadsAsEmptyAndADamagedOneIsMovedAside) {
  LogCapture log;
  // A missing file is an ordinary case: null and no log line. A file that exists but can't be read
  // as a manifest is logged and moved.
  EXPECT_FALSE(ResourcesManifest::Load((temp / "none.cfg").string()));
  EXPECT_TRUE(log.lines().empty());

  const fs::path file = temp / "paint" / "ResourcesManifest.cfg";
  // In turn: cut off, empty, a number outside the unsigned range, and an array where an object is
  // needed. The last two are valid JSON, so being damaged also covers content that does not fit
  // the record.
  for (const std::string damaged : {"{\"Version\": 3, \"AssetBundles\": {", "", "{\"Version\": -1}", "[]"}) {
    SCOPED_TRACE(damaged);
    Write(file, damaged);
    log.Clear();
    EXPECT_FALSE(ResourcesManifest::Load(file.string()));
    // From the second round on, a .corrupt file from the round before is already there. Finding
    // the current text in it shows that a newer damaged file replaces the older one.
    EXPECT_EQ(Read(file.string() + ".corrupt"), damaged);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(log.Contains("moved damaged file"));
  }
  // The next save writes a fresh file beside the kept damaged one.
  auto fresh = ResourcesManifest::LoadContent(kManifest);
  ASSERT_TRUE(fresh->Save(file.string()));
  EXPECT_TRUE(ResourcesManifest::Load(file.string()));
  // "[]" was the last damaged text of the loop, and neither the save nor the load after it touched
  // the file set aside.
  EXPECT_EQ(Read(file.string() + ".corrupt"), "[]");
}

// Damaged and odd manifests: the manifest's own reader takes each exactly as
// the generic record reader does (the same record, index and log lines), from
// a text and from a file, and a damaged file is moved aside either way.
TEST_F(ResourcesManifestTest, OddManifestsReadAsTheGenericReaderReadsThem) {
  // Builds one bundle entry. The comma is added only when members follow: bundle("a", "") gives
  // "a": {"AssetBundleName": "a"}, where a trailing comma would make the text invalid for a reason
  // the case did not intend.
  auto bundle = [](const std::string& name, const std::string& members) {
    return "\"" + name + "\": {\"AssetBundleName\": \"" + name + "\"" + (members.empty() ? "" : ", ") + members + "}";
  };
  // Wraps the bundle entries in a complete object; rest goes after AssetBundles as further outer
  // members, with the same care over the comma.
  auto manifest = [](const std::string& bundles, const std::string& rest = "") {
    return "{\"Version\": 2, \"AssetBundles\": {" + bundles + "}" + (rest.empty() ? "" : ", ") + rest + "}";
  };
  // Kept as an array so that its length is known. A string made from a plain pointer would stop at
  // the NUL; the case below passes sizeof minus one, which keeps the NUL inside and drops the
  // terminator.
  static const char kNulInText[] = "{\"Version\": 1, \"x\": \"a\0b\"}";
  // The cases put these arrays inside a bundle, where three objects already enclose them: the
  // root, AssetBundles and the bundle. The nesting is thus 153 levels for the one that loads and
  // 204 for the one that is refused.
  const std::string deep = std::string(150, '[') + std::string(150, ']');
  const std::string tooDeep = std::string(201, '[') + std::string(201, ']');
  struct Case {
    std::string text;
    // The outcome is written down for each text, so two readers that agree with each other but
    // changed together still fail.
    bool loads;
  };
  // The rules are uneven, so don't infer one from its neighbour. Null is accepted for the
  // containers, for names and for an asset element, but not for a number, a flag or a whole
  // bundle. Number members take fractions and true, while flags take integers but not 2.0. Size
  // refuses 9223372036854775808, yet -9223372036854775809 loads. For a repeated member the last
  // value decides, even about type: "x" then 5 loads, 5 then "x" does not. Unknown members are
  // skipped but must still be valid JSON.
  const std::vector<Case> cases = {
      // Cut off, not JSON, or not an object.
      {R"({"Version": 3, "AssetBundles": {)", false},
      {R"({"Version": 3, "AssetBundles": {"a": {"AssetBundleName": "a", "Assets": ["x)", false},
      {R"({"Version": 3, "AssetBundles": {"a": {"Size": 12)", false},
      {R"({"Version": 3)", false},
      {R"({"Version": 1,})", false},
      {R"({"Version": 1} x)", false},
      {R"({}{})", false},
      {R"({"Version": /* seven */ 7})", false},
      {R"({"Version": 01})", false},
      {R"({"Version": 1e400})", false},
      {"{\"Version\": 1,\f\"Scenes\": {}}", false},
      {std::string(kNulInText, sizeof kNulInText - 1), false},
      {"[]", false},
      {"3", false},
      {"\"text\"", false},
      {"null", false},
      {"{}", true},
      {"\xEF\xBB\xBF{\"Version\": 5}", true},
      // Members of the wrong type, and the values each type takes.
      {R"({"Version": "7"})", false},
      {R"({"Version": -1})", false},
      {R"({"Version": 4294967296})", false},
      {R"({"Version": null})", false},
      {R"({"Version": true})", true},
      {R"({"Version": 7.0})", true},
      {R"({"Version": 7.9})", true},
      {R"({"Version": -0})", true},
      {R"({"Version": 1e2})", true},
      {R"({"AssetBundles": []})", false},
      {R"({"AssetBundles": "a"})", false},
      {R"({"AssetBundles": null, "Scenes": null})", true},
      {R"({"AssetBundles": {"a": null}})", false},
      {R"({"AssetBundles": {"a": 3}})", false},
      {R"({"AssetBundles": {"a": {}}})", true},
      {manifest(bundle("a", R"("Assets": null, "Scenes": null)")), true},
      {manifest(bundle("a", R"("Assets": "x.png")")), false},
      {manifest(bundle("a", R"("Assets": [null, "x.png"])")), true},
      {manifest(bundle("a", R"("Assets": ["x.png", 1, 2])")), false},
      {manifest(bundle("a", R"("Scenes": [{}])")), false},
      {manifest(bundle("a", R"("Size": "10")")), false},
      {manifest(bundle("a", R"("Size": null)")), false},
      {manifest(bundle("a", R"("Size": 1.5, "CompressSize": true)")), true},
      {manifest(bundle("a", R"("Size": -9223372036854775808, "CompressSize": 9223372036854775807)")), true},
      {manifest(bundle("a", R"("Size": 9223372036854775808)")), false},
      {manifest(bundle("a", R"("Size": -9223372036854775809)")), true},
      {manifest(bundle("a", R"("Size": 18446744073709551616)")), false},
      {manifest(bundle("a", R"("LoadOrder": 2147483648)")), false},
      {manifest(bundle("a", R"("LoadOrder": -2147483648)")), true},
      {manifest(bundle("a", R"("IsGeneral": 1, "IsCompress": 0)")), true},
      {manifest(bundle("a", R"("IsGeneral": 18446744073709551615)")), true},
      {manifest(bundle("a", R"("IsGeneral": 2.0)")), false},
      {manifest(bundle("a", R"("IsGeneral": "true")")), false},
      {manifest(bundle("a", R"("IsCompress": null)")), false},
      {manifest(bundle("a", R"("Crc": -1)")), false},
      {manifest(bundle("a", R"("Crc": 4294967295)")), true},
      {manifest(bundle("a", R"("AssetBundleName": null)")), true},
      {manifest(bundle("a", R"("AssetBundleName": 5)")), false},
      {manifest("", R"("Scenes": {"L": {"SceneLevelName": null, "ScenePath": "p"}})"), true},
      {manifest("", R"("Scenes": {"L": {"ScenePath": 1}})"), false},
      {manifest("", R"("Scenes": {"L": "p"})"), false},
      {manifest("", R"("Scenes": [])"), false},
      // Duplicate names: the last value in the place of the first.
      {manifest(bundle("a", R"("Size": 1)") + ", " + bundle("b", "") + ", " + bundle("a", R"("Size": 2)")), true},
      {manifest(bundle("a", R"("Size": "x", "Size": 5)")), true},
      {manifest(bundle("a", R"("Size": 5, "Size": "x")")), false},
      {manifest(bundle("a", R"("Assets": ["x"], "Assets": ["y", "z"])")), true},
      {R"({"AssetBundles": {"a": {"Size": 1}}, "Version": 3, "AssetBundles": {"b": {"Size": 2}}})", true},
      {R"({"Version": "x", "Version": 4})", true},
      {manifest("", R"("Scenes": {"L": {"ScenePath": "p"}, "L": {"ScenePath": "q"}})"), true},
      {manifest(bundle("a", R"("Scenes": ["s"])") + ", " + bundle("b", R"("Scenes": ["s"], "Assets": ["s"])")), true},
      // Members the record does not have, of every shape, are passed over.
      {manifest(bundle("a", R"("Hash": {"md5": [1, 2.5, -3e-2, true, null, "x"]}, "Note": "\u00e9\n")"),
                R"("Extra": [[], {}, "\ud83c\udfa8"], "Ratio": 0.25, "Flag": false, "Nothing": null)"),
       true},
      {manifest(bundle("a", "\"Deep\": " + deep)), true},
      {manifest(bundle("a", "\"Deep\": " + tooDeep)), false},
      {manifest(bundle("a", R"("Size": 3)"), R"("AssetBundles": 4)"), false},
      // Names with escapes and beyond ASCII, read as the text they stand for.
      {manifest(bundle("paint/\\u00e9t\\u00e9.bundle", R"("Assets": ["a\"b", "c\\d", "e\/f", "\t"])")), true},
      {manifest(bundle("绘画/动物.bundle", R"("Assets": ["assets/绘画/狮子.png", "🎨"])")), true},
      {manifest(bundle("a", "\"Assets\": [\"\xff\"]")), false},
      {manifest(bundle("a", "\"Assets\": [\"\xc0\xaf\"]")), false},
      {manifest(bundle("a", "\"Assets\": [\"\xed\xa0\x80\"]")), false},
      {manifest(bundle("a", "\"Assets\": [\"\xf4\x90\x80\x80\"]")), false},
      {manifest(bundle("a", "\"Assets\": [\"\xe4\xb8\"]")), false},
      {manifest(bundle("a", R"("Assets": ["\ud800"])")), false},
      {manifest(bundle("a", "\"Assets\": [\"tab\there\"]")), false},
      {manifest(bundle("a", R"("Assets": ["\x"])")), false},
  };

  const fs::path file = temp / "odd" / "ResourcesManifest.cfg";
  using Lines = std::vector<std::pair<std::string, engine::LogType>>;
  // Copies message and type out of the capture, because the lines are compared after the capture
  // they came from has ended.
  auto linesOf = [](const LogCapture& log) {
    Lines lines;
    for (const auto& line : log.lines()) lines.emplace_back(line.message, line.type);
    return lines;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Lines expectedLines;
    // Declared outside the block so that the reference record outlives the capture.
    std::shared_ptr<ResourcesManifestRawData> expected;
    {
      // The inner block ends this capture before the next one starts, which keeps the lines of the
      // two readers apart.
      LogCapture log;
      expected = SimpleJsonReader::ReadFromString<ResourcesManifestRawData>(c.text);
      expectedLines = linesOf(log);
    }
    // An ASSERT, since expected is dereferenced further down; a mismatch here ends the whole
    // table, and the trace shows which text it was.
    ASSERT_EQ(expected != nullptr, c.loads);
    {
      LogCapture log;
      auto read = ResourcesManifest::LoadContent(c.text);
      EXPECT_EQ(linesOf(log), expectedLines);
      ASSERT_EQ(read != nullptr, c.loads);
      if (read) {
        // Writing both records out as text compares all that gets saved, including the order of
        // bundles and scenes, in one step.
        EXPECT_EQ(PackFileText(*read->RawData), PackFileText(*expected));
        // The index is checked against the generic reader's record, not the manifest's own, so a
        // mistake shared by the manifest's record and index would still show.
        ExpectIndexOf(*expected, *read);
      }
    }

    // From a file: the same lines, and a damaged file moved aside.
    Write(file, c.text);
    {
      LogCapture log;
      // The generic file reader runs first to supply the expected lines. For a damaged text it
      // also moves the file away, which the next steps have to undo.
      EXPECT_EQ(SimpleJsonReader::ReadStateFile<ResourcesManifestRawData>(file.string()) != nullptr, c.loads);
      expectedLines = linesOf(log);
    }
    // Clears what the reference read left behind; the text is then written again, so the checks
    // after Load see that call's effects alone. Removing a file that does not exist is no error.
    fs::remove(file.string() + ".corrupt");
    Write(file, c.text);
    {
      LogCapture log;
      auto read = ResourcesManifest::Load(file.string());
      EXPECT_EQ(linesOf(log), expectedLines);
      EXPECT_EQ(read != nullptr, c.loads);
      if (read) {
        EXPECT_EQ(PackFileText(*read->RawData), PackFileText(*expected));
      }
      // One of the two files exists and the other does not: a readable file stays in place with
      // nothing set aside, and a damaged one leaves its old name.
      EXPECT_EQ(fs::exists(file), c.loads);
      EXPECT_EQ(fs::exists(file.string() + ".corrupt"), !c.loads);
    }
    // Leaves no set-aside file for the next case, where it could pass for that case's own.
    fs::remove(file.string() + ".corrupt");
  }
}

// Many bundles sharing assets and scenes: the index holds every listing, in
// file order, read directly and built from a record alike.
TEST_F(ResourcesManifestTest, IndexOfManyBundlesAnswersAsAMapWould) {
  std::string text = "{\"Version\": 1, \"AssetBundles\": {";
  // Each bundle lists an asset of its own, one shared by every seventh bundle, one shared with a
  // neighbour, and a scene shared by three. Bundle 20 lists own/20, shared/6, pair/10 and S6.
  for (int b = 0; b < 3000; ++b) {
    const std::string name = "pack/b" + std::to_string(b) + ".bundle";
    text += (b ? ", \"" : "\"") + name + "\": {\"AssetBundleName\": \"" + name + "\", \"Assets\": [\"assets/own/" +
            std::to_string(b) + ".png\", \"assets/shared/" + std::to_string(b % 7) + ".png\", \"assets/pair/" +
            std::to_string(b / 2) + ".png\"], \"Scenes\": [\"Scenes/S" + std::to_string(b / 3) + ".scene\"]}";
  }
  text += "}}";
  auto manifest = ResourcesManifest::LoadContent(text);
  ASSERT_TRUE(manifest);
  ASSERT_EQ(manifest->RawData->AssetBundles.size(), 3000u);
  ExpectIndexOf(*manifest->RawData, *manifest);
  // 3000 own assets, 7 remainders of b % 7, and 3000 / 2 = 1500 pairs.
  EXPECT_EQ(manifest->Data->AssetTable.size(), 3000u + 7u + 1500u);
  // 20 / 2 and 21 / 2 are both 10 in integer division.
  EXPECT_EQ(manifest->GetAllAssetBundleName("assets/pair/10.png"),
            (std::vector<std::string>{"pack/b20.bundle", "pack/b21.bundle"}));
  // The bundles 3, 10, 17 and so on up to 2999 = 7 * 428 + 3 leave remainder 3, which makes 429.
  EXPECT_EQ(manifest->GetAllAssetBundleName("assets/shared/3.png").size(), 429u);
  // Bundles 15, 16 and 17 all list S5, and the first of them answers.
  EXPECT_EQ(manifest->GetAssetBundleNameByScene("Scenes/S5.scene"), "pack/b15.bundle");

  // The same record indexed after it was read.
  auto index = manifest->RawData->Build();
  EXPECT_EQ(index->AssetTable.size(), manifest->Data->AssetTable.size());
  EXPECT_EQ(index->SceneTable.size(), 1000u);
  EXPECT_EQ(index->AssetTable.Bundles("assets/shared/3.png"), manifest->GetAllAssetBundleName("assets/shared/3.png"));
  // S999 belongs to bundles 2997 to 2999. It is the last of the 1000 scenes, S0 to S999, so S1000
  // has to come back empty.
  EXPECT_EQ(index->SceneTable.First("Scenes/S999.scene"), "pack/b2997.bundle");
  EXPECT_FALSE(index->SceneTable.First("Scenes/S1000.scene"));
}

// Texts whose hashes fall together are still told apart by their text.
TEST_F(ResourcesManifestTest, IndexTellsApartTextsOfOneHash) {
  // Two paths whose hashes share their high half, found by search.
  std::unordered_map<std::uint32_t, std::string> byHash;
  std::string a, b;
  // 400000 paths form about 8 * 10^10 pairs, and with 2^32 possible halves an evenly spread hash
  // gives some 19 matches, so the search normally ends well before the limit.
  for (int k = 0; k < 400000 && a.empty(); ++k) {
    std::string path = "assets/c/" + std::to_string(k) + ".png";
    // Widened to 64 bits before the shift, because shifting a 32-bit size_t by 32 would be
    // undefined.
    const auto hash = static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::hash<std::string_view>()(path)) >> 32);
    // When the half is already taken, try_emplace keeps the earlier path, so it->second and path
    // are two different texts with the same high half. Setting a then ends the loop.
    auto [it, added] = byHash.try_emplace(hash, path);
    if (!added) a = it->second, b = path;
  }
  // Without a pair both texts would be empty and the checks below would prove nothing about equal
  // hashes.
  ASSERT_FALSE(a.empty());
  // The asset lists meet a before b and the scene lists meet b before a, so each of the two texts
  // once enters a table that already holds the other.
  auto manifest = ResourcesManifest::LoadContent(R"({"AssetBundles": {
    "one": {"AssetBundleName": "one", "Assets": [")" + a + R"("], "Scenes": [")" + b + R"("]},
    "two": {"AssetBundleName": "two", "Assets": [")" + b + R"(", ")" + a + R"("], "Scenes": [")" + a + R"("]},
    "three": {"AssetBundleName": "three", "Assets": [")" + a + R"("], "Scenes": [")" + b + R"("]}}})");
  ASSERT_TRUE(manifest);
  // The index that came with loading and the one built from the record must both keep the two
  // texts apart.
  for (const auto& index : {manifest->Data, manifest->RawData->Build()}) {
    EXPECT_EQ(index->AssetTable.size(), 2u);
    // If a and b were taken for one text, there would be a single entry with "two" in it twice,
    // and the size of 2 above would fail as well.
    EXPECT_EQ(index->AssetTable.Bundles(a), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(index->AssetTable.Bundles(b), (std::vector<std::string>{"two"}));
    EXPECT_EQ(index->SceneTable.size(), 2u);
    EXPECT_EQ(index->SceneTable.First(b), "one");
    EXPECT_EQ(index->SceneTable.First(a), "two");
    EXPECT_FALSE(index->AssetTable.contains("assets/c/none.png"));
  }
}

// ---------------------------------------------------------------- packages

TEST_F(ResourcesManifestTest, PackagesFileLoadsFindsAndSavesBackToTheSameText) {
  BuildPack(kPackDescription, kPackSources, temp / "out");
  const fs::path file = temp / "out" / "mainapp" / "ResourcesPackage.cfg";
  ResourcesPackages packages;
  // Unlike the manifest's Load, which returns a new object, this one fills the object it is called
  // on and reports success as a bool.
  ASSERT_TRUE(packages.Load(file.string()));
  const auto* base = packages.Find("Base");
  ASSERT_TRUE(base);
  EXPECT_EQ(base->Name, "Base");
  EXPECT_EQ(base->AssetList,
            (std::vector<std::string>{"assets/mainapp/lua/gamemain.lua.txt", "assets/mainapp/common/config.json"}));
  EXPECT_FALSE(packages.Find("Other"));
  ASSERT_TRUE(packages.Save((temp / "saved.cfg").string()));
  EXPECT_EQ(Read(temp / "saved.cfg"), Read(file));
}

TEST_F(ResourcesManifestTest, PackagesKeepTheirContentWhenTheFileIsMissingOrDamaged) {
  ResourcesPackages packages;
  EXPECT_FALSE(packages.Load((temp / "none.cfg").string()));
  EXPECT_TRUE(packages.Data.Packages.empty());

  // Put in by hand so that the failed load below has content it could lose.
  packages.Data.Packages["Keep"] = {"Keep", {"a"}};
  // This is valid JSON, but a package has to be an object and not a number, so the file counts as
  // damaged because of its content.
  Write(temp / "ResourcesPackage.cfg", "{\"Packages\": {\"X\": 3}}");
  LogCapture log;
  EXPECT_FALSE(packages.Load((temp / "ResourcesPackage.cfg").string()));
  ASSERT_TRUE(packages.Find("Keep"));
  // Still one entry: X was not added and Keep was not dropped, so a failed load leaves Data as it
  // was.
  EXPECT_EQ(packages.Data.Packages.size(), 1u);
  EXPECT_TRUE(fs::exists(temp / "ResourcesPackage.cfg.corrupt"));
  EXPECT_TRUE(log.Contains("moved damaged file"));
}

}  // namespace
