// The saved string list: its path per game, every operation against a real
// "dataRes.cfg" (read again and written whole on each call), the missing,
// empty and damaged files, a missing pack folder, and the same from Lua.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/SettingReader.h"
#include "engine/core/Files.h"
#include "engine/core/GameObject.h"
#include "engine/lua/Lua.h"
#include "engine/testing/WorldTest.h"
#include "painting/coloring_server/SaveDataManager.h"
#include "painting/coloring_server/lua/UploadBindings.h"

namespace {

namespace fs = std::filesystem;
using engine::LogType;
using engine::testing::LogCapture;
using List = std::vector<std::string>;

// Plants text in a real list file, runs manager operations on it and compares the file's exact
// text afterwards. SetUp selects bundles and the game "ColorBook", which puts the file in the
// lower-case folder AssetBundle/colorbook. Store and Stored bypass the manager, so a test sees
// what is really on disk and not what the manager might remember. Tests that need another path
// change the live settings object.
class SaveDataManagerTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    UseSettings(true, "ColorBook");
    packFolder = persistent / "AssetBundle" / "colorbook";
    fs::create_directories(packFolder);
    file = packFolder / "dataRes.cfg";
  }

  // The game name is pasted into the JSON text unescaped, so it must hold no quotes or
  // backslashes.
  void UseSettings(bool fromBundles, const std::string& game) {
    WriteResource("SettingAsset.asset", std::string(R"({"type": "SettingAsset", "isLoadFromAssetBundle": )") +
                                            (fromBundles ? "true" : "false") + R"(, "GameName": ")" + game + R"("})");
  }

  static SaveDataManager& Manager() { return *SaveDataManager::Instance(); }

  // A missing file gives nullopt and an empty one gives "", which the cases below treat as
  // different states.
  std::optional<std::string> Stored() const { return engine::ReadFileText(file); }
  // A failed ASSERT here leaves this helper only; the calling test is marked as failed but runs
  // on.
  void Store(const std::string& text) const { ASSERT_TRUE(engine::WriteFileAtomic(file, text)); }

  fs::path packFolder;
  fs::path file;
};

TEST_F(SaveDataManagerTest, PathFollowsTheSettings) {
  struct Case {
    bool fromBundles;
    std::string game;
    std::string relative;  // below the persistent data folder
  };
  const std::vector<Case> cases = {
      {true, "ColorBook", "AssetBundle/colorbook/dataRes.cfg"},
      {true, "zoo", "AssetBundle/zoo/dataRes.cfg"},
      // Without bundles every game shares one file.
      {false, "ColorBook", "[UnpackedResources]/dataRes.cfg"},
      {false, "zoo", "[UnpackedResources]/dataRes.cfg"},
  };
  SettingAsset* settings = SettingReader::ScriptableObject();
  ASSERT_NE(settings, nullptr);
  for (const Case& c : cases) {
    // The settings object is changed in place with no reload, so the path has to be worked out
    // again on each call. The expected paths also show the game name turned to lower case.
    settings->isLoadFromAssetBundle = c.fromBundles;
    settings->GameName = c.game;
    EXPECT_EQ(Manager().GetDataResourcePath(), (persistent / c.relative).string()) << c.game << " " << c.fromBundles;
  }
}

// One operation of a case.
struct Op {
  // The kind decides which of the other two members counts; the makers below fill the unused one
  // with a neutral value.
  enum Kind { kSave, kAll, kFirst, kLast, kIndex } kind;
  std::string text;  // kSave
  int index;         // kIndex
};
Op Save(std::string text) { return {Op::kSave, std::move(text), 0}; }
Op All() { return {Op::kAll, "", 0}; }
Op First() { return {Op::kFirst, "", 0}; }
Op Last() { return {Op::kLast, "", 0}; }
Op Index(int index) { return {Op::kIndex, "", index}; }

// Each row sets the file, runs its operations in order and compares the final text byte for byte.
// For "remove then save", ["a","b"] becomes ["b"], then ["b","c"], then ["b"] again, and ends as
// ["b","d"]. The rows with odd spacing rely on the exact comparison: a rewrite would drop the
// spaces even if the entries stayed the same.
TEST_F(SaveDataManagerTest, OperationsChangeTheStoredList) {
  struct Case {
    std::string name;
    std::optional<std::string> before;  // nullopt: no file
    std::vector<Op> ops;
    std::optional<std::string> after;  // the file's exact text afterwards
    // Rows that leave this out demand that no such file exists afterwards.
    std::optional<std::string> asideAfter = std::nullopt;  // dataRes.cfg.corrupt
    bool errorLogged = false;
  };
  const std::vector<Case> cases = {
      {"first save creates a one-element array", std::nullopt, {Save("a")}, R"(["a"])"},
      {"saves append in order", std::nullopt, {Save("a"), Save("b"), Save("c")}, R"(["a","b","c"])"},
      {"texts keep their characters", std::nullopt, {Save("画册/第1页.png"), Save("q\"uo\\te")},
       R"(["画册/第1页.png","q\"uo\\te"])"},
      {"remove the first", R"(["a","b","c"])", {First()}, R"(["b","c"])"},
      {"remove the last", R"(["a","b","c"])", {Last()}, R"(["a","b"])"},
      {"remove by index", R"(["a","b","c"])", {Index(1)}, R"(["a","c"])"},
      {"index 0 of one entry empties the list", R"(["a"])", {Index(0)}, "[]"},
      {"remove all leaves an empty array", R"(["a","b"])", {All()}, "[]"},
      {"remove then save", R"(["a","b"])", {First(), Save("c"), Last(), Save("d")}, R"(["b","d"])"},
      // Nothing to change: the file is not written (its spacing stays).
      {"index equal to the length", R"([ "a" ])", {Index(1)}, R"([ "a" ])"},
      {"negative index", R"([ "a" ])", {Index(-1)}, R"([ "a" ])"},
      {"deletes on an empty list", "[ ]", {First(), Last(), All(), Index(0)}, "[ ]"},
      {"deletes without a file", std::nullopt, {First(), Last(), All(), Index(0)}, std::nullopt},
      {"an empty file holds no entries", "", {Save("a")}, R"(["a"])"},
      // A damaged file counts as empty and is kept aside once the list is saved.
      {"damaged file, then a save", "{broken", {Save("a")}, R"(["a"])", "{broken", true},
      {"damaged file, deletes keep it", "{broken", {First(), All()}, "{broken", std::nullopt, true},
      {"an object is not a list", R"({"a": "b"})", {Save("a")}, R"(["a"])", R"({"a": "b"})", true},
      {"numbers are not strings", "[1, 2]", {Save("a")}, R"(["a"])", "[1, 2]", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files go before each row, since a copy set aside by an earlier damaged row would
    // otherwise be found again. Removing a file that is not there is no error.
    fs::remove(file);
    fs::remove(file.string() + ".corrupt");
    if (c.before) Store(*c.before);
    // Made anew for each row after the file is planted, so it holds the messages of this row's
    // operations alone.
    LogCapture log;
    for (const Op& op : c.ops) {
      // Starts as false so that a kind without a case in the switch fails the row.
      bool ok = false;
      switch (op.kind) {
        case Op::kSave: ok = Manager().SaveListData(op.text); break;
        case Op::kAll: ok = Manager().DeleteAllListData(); break;
        case Op::kFirst: ok = Manager().DeleteFirstListData(); break;
        case Op::kLast: ok = Manager().DeleteLastListData(); break;
        case Op::kIndex: ok = Manager().DeleteIndexListData(op.index); break;
      }
      // Success is expected even where nothing changes, such as an index past the end or a delete
      // without a file.
      EXPECT_TRUE(ok);
    }
    EXPECT_EQ(Stored(), c.after);
    EXPECT_EQ(engine::ReadFileText(file.string() + ".corrupt"), c.asideAfter);
    // Compared as yes or no and not as a number, because a row may run several operations and each
    // reads the damaged file again.
    EXPECT_EQ(log.Count(LogType::Error) > 0, c.errorLogged);
    if (c.errorLogged) {
      EXPECT_TRUE(log.Contains("SaveDataManager:"));
    }
    EXPECT_TRUE(Manager().listData.empty());  // the file operations leave it alone
    // Written whole: no temporary file is left beside it.
    for (const auto& entry : fs::directory_iterator(packFolder)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "dataRes.cfg" || name == "dataRes.cfg.corrupt") << name;
    }
  }
}

// The result separates "no file" (nullopt) from "a file without usable entries" (an empty list). A
// damaged file falls in the second group, so a caller cannot tell it from an empty one by the
// result.
TEST_F(SaveDataManagerTest, ReadGivesTheStoredListOrNothing) {
  struct Case {
    std::string name;
    std::optional<std::string> stored;
    std::optional<List> read;
  };
  const std::vector<Case> cases = {
      {"no file gives nothing", std::nullopt, std::nullopt},
      {"an empty file gives an empty list", "", List{}},
      {"an empty array", "[]", List{}},
      {"entries in order", R"([ "b", "a" ])", List{"b", "a"}},
      {"a damaged file gives an empty list", "[\"a\",", List{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file);
    if (c.stored) Store(*c.stored);
    LogCapture log;
    EXPECT_EQ(Manager().ReadListData(), c.read);
    if (c.stored) {
      EXPECT_TRUE(log.Contains(*c.stored));  // the text read is logged
    }
    EXPECT_EQ(Stored(), c.stored);                        // reading never writes
  }
}

// With a list remembered from the first save, the second would write ["a","y"] and lose the
// outside change. The expected ["x","y"] proves a fresh read, and the removal afterwards proves
// the same for ReadListData.
TEST_F(SaveDataManagerTest, EveryCallReadsTheFileAgain) {
  ASSERT_TRUE(Manager().SaveListData("a"));
  Store(R"(["x"])");  // changed behind the manager's back
  ASSERT_TRUE(Manager().SaveListData("y"));
  EXPECT_EQ(Stored(), R"(["x","y"])");
  fs::remove(file);
  EXPECT_EQ(Manager().ReadListData(), std::nullopt);
}

TEST_F(SaveDataManagerTest, GamesKeepSeparateLists) {
  SettingAsset* settings = SettingReader::ScriptableObject();
  ASSERT_NE(settings, nullptr);
  // The second game's folder has to be made here, because saving does not create it. Its name is
  // lower case although the setting below says "Zoo".
  fs::create_directories(persistent / "AssetBundle" / "zoo");
  ASSERT_TRUE(Manager().SaveListData("colour"));
  settings->GameName = "Zoo";
  ASSERT_TRUE(Manager().SaveListData("animal"));
  EXPECT_EQ(Manager().ReadListData(), List{"animal"});
  // Switching back shows that the other game's save left the first list as it was.
  settings->GameName = "ColorBook";
  EXPECT_EQ(Manager().ReadListData(), List{"colour"});
}

TEST_F(SaveDataManagerTest, AMissingPackFolderIsNotCreated) {
  fs::remove_all(packFolder);
  LogCapture log;
  // A save that cannot be written returns false, unlike a delete that finds nothing to do, which
  // returns true.
  EXPECT_FALSE(Manager().SaveListData("a"));
  EXPECT_TRUE(log.Contains("SaveDataManager: cannot save " + file.string()));
  EXPECT_FALSE(fs::exists(packFolder));
  // Without bundles the shared folder is not made either.
  SettingReader::ScriptableObject()->isLoadFromAssetBundle = false;
  // The path now lies in the shared folder, which does not exist in this test either.
  EXPECT_FALSE(Manager().SaveListData("a"));
  EXPECT_FALSE(fs::exists(persistent / "[UnpackedResources]"));
}

TEST_F(SaveDataManagerTest, TextThatIsNotUtf8IsRefusedAndTheFileKept) {
  Store(R"(["a"])");
  LogCapture log;
  // The byte 0xff cannot occur in UTF-8. The space after it is needed in the literal, as a hex
  // escape takes in all hex digits that follow and "b" is one.
  EXPECT_FALSE(Manager().SaveListData(std::string("bad \xff byte")));
  EXPECT_TRUE(log.Contains("SaveDataManager:"));
  EXPECT_EQ(Stored(), R"(["a"])");
}

// Covers the general routines: two convert between a value and text in memory, and two read and
// write the same file as the list calls.
TEST_F(SaveDataManagerTest, JsonFileRoutines) {
  std::string text;
  ASSERT_TRUE(Manager().JsonToString(List{"a", "b"}, text));
  EXPECT_EQ(text, R"(["a","b"])");
  List list;
  EXPECT_TRUE(Manager().StringToJson(R"(["c"])", list));
  EXPECT_EQ(list, List{"c"});
  {
    LogCapture log;
    // The text breaks off inside the array. The output list must still hold "c" from the call
    // before, so it may be assigned only after a successful parse.
    EXPECT_FALSE(Manager().StringToJson("[1", list));
    EXPECT_TRUE(log.Contains("SaveDataManager:"));
    EXPECT_EQ(list, List{"c"});
  }
  EXPECT_EQ(Manager().ReadJson<List>(), std::nullopt);  // no file
  ASSERT_TRUE(Manager().SaveJson(List{"d"}));
  EXPECT_EQ(Manager().ReadJson<List>(), List{"d"});
  // A file that is not such a value is kept aside before it is replaced.
  Store("{broken");
  // SaveJson follows the same rule for damaged files as the list operations do.
  ASSERT_TRUE(Manager().SaveJson(List{"e"}));
  EXPECT_EQ(Stored(), R"(["e"])");
  EXPECT_EQ(engine::ReadFileText(file.string() + ".corrupt"), "{broken");
}

// Indexes stay zero-based in scripts: of one, two, three, index 1 removes "two", and index 5
// changes nothing yet still returns true. Then the first entry goes, "four" is added and removed
// again as the last, which leaves "three". Setting listData touches no file, and deleting all
// entries does not touch listData.
TEST_F(SaveDataManagerTest, ScriptsUseTheListThroughLua) {
  RegisterColoringUploadBindings();
  engine::lua::State lua;
  auto ok = lua.DoString(R"(
    local S = host.SaveDataManager.Instance
    Path = S:GetDataResourcePath()
    BeforeAny = S:ReadListData()
    assert(S:SaveListData("one") and S:SaveListData("two") and S:SaveListData("three"))
    assert(S:DeleteIndexListData(1))
    assert(S:DeleteIndexListData(5))
    AfterIndex = S:ReadListData()
    assert(S:DeleteFirstListData() and S:SaveListData("four") and S:DeleteLastListData())
    AfterEnds = S:ReadListData()
    S.listData = {"mine"}
    Mine = S.listData
    assert(S:DeleteAllListData())
    AfterAll = S:ReadListData()
  )");
  ASSERT_TRUE(ok.ok()) << ok.error().message;
  EXPECT_EQ(lua.Get<std::string>("Path").value_or(""), file.string());
  // The missing file's nullopt reaches the script as nil, which is checked inside Lua.
  EXPECT_TRUE(lua.DoString("assert(BeforeAny == nil)").ok());
  EXPECT_EQ(lua.Get<List>("AfterIndex").value_or(List{"<none>"}), (List{"one", "three"}));
  EXPECT_EQ(lua.Get<List>("AfterEnds").value_or(List{"<none>"}), List{"three"});
  EXPECT_EQ(lua.Get<List>("Mine").value_or(List{"<none>"}), List{"mine"});
  EXPECT_EQ(lua.Get<List>("AfterAll").value_or(List{"<none>"}), List{});
  // The script's assignment reached the same manager object that C++ uses.
  EXPECT_EQ(Manager().listData, List{"mine"});
  EXPECT_EQ(Stored(), "[]");
}

}  // namespace
