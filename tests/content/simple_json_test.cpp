// Records read from and written to JSON text and files by field name, the
// insertion-ordered map behind text-keyed tables, and the scene record.
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "content/SceneConfig.h"
#include "content/SimpleJsonReader.h"
#include "content/SimpleJsonWriter.h"
#include "content_test_support.h"
#include "engine/assets/OrderedMap.h"

using namespace content_test;
using engine::testing::LogCapture;

namespace {

// Label has a non-empty default so a test can tell a member absent from the JSON, which keeps
// "inner", from one that was read as empty text.
struct Inner {
  std::string Label = "inner";
  std::vector<int> Values;
  static void Describe(engine::Fields<Inner>& f) { f.Field("Label", &Inner::Label).Field("Values", &Inner::Values); }
  friend bool operator==(const Inner&, const Inner&) = default;
};

// Holds each kind of value the tests send through JSON: text, 64-bit and 32-bit numbers, bool,
// float, a list, a nested record and two kinds of map. Each default differs from what Full() sets,
// so a member lost in writing or reading comes back as its default and the comparison fails.
struct Sample {
  std::string Name = "default";
  std::int64_t Big = 0;
  std::uint32_t Crc = 0;
  std::int32_t Count = 5;
  bool Flag = true;
  float Ratio = 0.5f;
  std::vector<std::string> Tags;
  Inner Child;
  engine::OrderedMap<std::string, Inner> Named;
  std::map<std::string, int> Sorted;
  // The strings are the JSON keys and the order of the calls is the order in the written text. A
  // member added to the struct but left out here would not be written, so Full() should set any
  // new member to a non-default value to let the round trip notice.
  static void Describe(engine::Fields<Sample>& f) {
    f.Field("Name", &Sample::Name)
        .Field("Big", &Sample::Big)
        .Field("Crc", &Sample::Crc)
        .Field("Count", &Sample::Count)
        .Field("Flag", &Sample::Flag)
        .Field("Ratio", &Sample::Ratio)
        .Field("Tags", &Sample::Tags)
        .Field("Child", &Sample::Child)
        .Field("Named", &Sample::Named)
        .Field("Sorted", &Sample::Sorted);
  }
  friend bool operator==(const Sample&, const Sample&) = default;
};

// The record used for round trips, and also as the "before" state in tests where a failed read
// must leave its target untouched.
Sample Full() {
  Sample s;
  s.Name = "涂色 page";
  s.Big = std::numeric_limits<std::int64_t>::min();
  // 4294967295 does not fit a signed 32-bit integer, so it only survives if the member is handled
  // as unsigned.
  s.Crc = std::numeric_limits<std::uint32_t>::max();
  s.Count = -7;
  s.Flag = false;
  // 0.1 has no exact binary form, so the exact comparison after reading needs enough digits in the
  // text to restore the same float.
  s.Ratio = 0.1f;
  s.Tags = {"b", "a"};
  s.Child = {"child", {1, 2}};
  // The keys go in neither ascending nor descending order, so sorting them in either direction
  // would be noticed.
  s.Named["zeta"] = {"z", {}};
  s.Named["alpha"] = {"a", {3}};
  s.Named["mid"] = {"m", {}};
  s.Sorted = {{"y", 2}, {"x", 1}};
  return s;
}

class SimpleJsonTest : public ContentTest {};

TEST_F(SimpleJsonTest, WritesMembersInDeclarationOrderAndReadsThemBackExactly) {
  std::string text;
  ASSERT_TRUE(SimpleJsonWriter::WriteToString(Full(), text));
  // The closing quote is part of the search text; without it the search for Name could also match
  // the key Named.
  EXPECT_LT(text.find("\"Name\""), text.find("\"Big\""));
  EXPECT_LT(text.find("\"Tags\""), text.find("\"Sorted\""));
  // Named entries keep their insertion order; the plain map its key order.
  EXPECT_LT(text.find("\"zeta\""), text.find("\"alpha\""));
  EXPECT_LT(text.find("\"alpha\""), text.find("\"mid\""));
  EXPECT_LT(text.find("\"x\""), text.find("\"y\""));
  EXPECT_NE(text.find("-9223372036854775808"), std::string::npos);
  EXPECT_NE(text.find("4294967295"), std::string::npos);

  auto back = SimpleJsonReader::ReadFromString<Sample>(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, Full());
  // Writing the record just read must give the same bytes, which also covers details that
  // operator== ignores, such as the order of keys and the layout.
  std::string again;
  ASSERT_TRUE(SimpleJsonWriter::WriteToString(*back, again));
  EXPECT_EQ(again, text);

  Sample top = Full();
  // 9223372036854775807 cannot be held exactly by a double, which rounds it up to
  // 9223372036854775808. The minimum used in Full() is a power of two and would survive such a
  // detour, so the maximum needs its own check.
  top.Big = std::numeric_limits<std::int64_t>::max();
  ASSERT_TRUE(SimpleJsonWriter::WriteToString(top, text));
  EXPECT_EQ(SimpleJsonReader::ReadFromString<Sample>(text)->Big, std::numeric_limits<std::int64_t>::max());
}

TEST_F(SimpleJsonTest, TextLayoutIsTwoSpaceIndented) {
  Inner inner{"x", {1}};
  std::string text;
  ASSERT_TRUE(SimpleJsonWriter::WriteToString(inner, text));
  // Each array element has its own line, and the string form ends at the brace without a newline;
  // WriteToFile adds one.
  EXPECT_EQ(text, "{\n  \"Label\": \"x\",\n  \"Values\": [\n    1\n  ]\n}");
}

TEST_F(SimpleJsonTest, MissingMembersKeepConstructorValuesAndUnknownOnesAreIgnored) {
  LogCapture log;
  // Child is given with Values alone, so defaults have to hold inside nested records too: Label
  // stays "inner" while Values becomes {4}. The empty log shows that an unknown member is not even
  // warned about.
  auto s = SimpleJsonReader::ReadFromString<Sample>(R"({"Count": 9, "Unknown": {"deep": [1]}, "Child": {"Values": [4]}})");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Count, 9);
  EXPECT_EQ(s->Name, "default");
  EXPECT_TRUE(s->Flag);
  EXPECT_EQ(s->Child.Label, "inner");
  EXPECT_EQ(s->Child.Values, std::vector<int>{4});
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(SimpleJsonTest, TextsThatAreNotSuchARecordGiveNothingAndTheReasonIsLogged) {
  // The texts fail at different depths: broken syntax, a top level that is not an object, a wrong
  // member type, a number outside its type, and a wrong value inside the map. 4294967296 and
  // 2147483648 are each one above the largest value their member can hold.
  const std::vector<std::string> bad = {
      "{not json", "[1, 2]", "42", "null",
      R"({"Count": "five"})",        // wrong type
      R"({"Crc": -1})",              // out of range for unsigned 32 bits
      R"({"Crc": 4294967296})",
      R"({"Count": 2147483648})",
      R"({"Named": [1]})",
      R"({"Named": {"a": 5}})",
  };
  for (const std::string& text : bad) {
    SCOPED_TRACE(text);
    LogCapture log;
    EXPECT_FALSE(SimpleJsonReader::ReadFromString<Sample>(text));
    // The target starts with non-default values, so both a partly filled record and one reset to
    // defaults would show up after the failed read.
    Sample kept = Full();
    EXPECT_FALSE(SimpleJsonReader::ReadFromString(kept, text));
    EXPECT_EQ(kept, Full());
    // Both reads above run under the same capture and each has to report its failure, hence at
    // least two errors.
    EXPECT_GE(log.Count(engine::LogType::Error), 2);
    EXPECT_TRUE(log.Contains("SimpleJsonReader.ReadFromString<"));
  }
  // Empty text also gives nothing, but counts as having no record rather than a damaged one, so no
  // line is logged.
  LogCapture log;
  EXPECT_FALSE(SimpleJsonReader::ReadFromString<Sample>(""));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(SimpleJsonTest, ReadFromFile) {
  // An empty path, a missing file, a folder and an empty file all give nothing without a log line,
  // so callers may probe for optional files.
  LogCapture log;
  EXPECT_FALSE(SimpleJsonReader::ReadFromFile<Sample>(""));
  EXPECT_FALSE(SimpleJsonReader::ReadFromFile<Sample>((temp / "missing.json").string()));
  EXPECT_FALSE(SimpleJsonReader::ReadFromFile<Sample>(temp.string()));  // a folder
  Write(temp / "empty.json", "");
  EXPECT_FALSE(SimpleJsonReader::ReadFromFile<Sample>((temp / "empty.json").string()));
  EXPECT_TRUE(log.lines().empty());

  Write(temp / "some.json", R"({"Name": "from file", "Tags": ["t"]})");
  auto s = SimpleJsonReader::ReadFromFile<Sample>((temp / "some.json").string());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Name, "from file");
  EXPECT_EQ(s->Tags, std::vector<std::string>{"t"});
  EXPECT_EQ(s->Count, 5);

  Sample into = Full();
  EXPECT_FALSE(SimpleJsonReader::ReadFromFile(into, (temp / "missing.json").string()));
  EXPECT_EQ(into, Full());
  EXPECT_TRUE(SimpleJsonReader::ReadFromFile(into, (temp / "some.json").string()));
  EXPECT_EQ(into.Name, "from file");
  EXPECT_EQ(into.Count, 5);  // a new record, not the old one patched
  // The plain reader never moves a file.
  Write(temp / "bad.json", "{");
  EXPECT_FALSE(SimpleJsonReader::ReadFromFile<Sample>((temp / "bad.json").string()));
  EXPECT_TRUE(fs::exists(temp / "bad.json"));
}

TEST_F(SimpleJsonTest, StateFileThatDoesNotParseIsMovedAside) {
  // The cases are a text cut short, an empty file, and valid JSON whose members have the wrong
  // types. An empty file counts as damaged here, while ReadFromFile treats it quietly as nothing
  // to read.
  for (const std::string damaged : {"{\"Count\": ", "", "{\"Count\": true, \"Crc\": \"x\"}"}) {
    SCOPED_TRACE(damaged);
    const fs::path file = temp / "state" / "state.json";
    Write(file, damaged);
    LogCapture log;
    Sample kept = Full();
    EXPECT_FALSE(SimpleJsonReader::ReadStateFile(kept, file.string()));
    EXPECT_EQ(kept, Full());
    EXPECT_FALSE(fs::exists(file));
    // The content is kept byte for byte. Every pass uses the same path, so the second and third
    // moves must also replace the .corrupt file left by the pass before.
    EXPECT_EQ(Read(file.string() + ".corrupt"), damaged);
    EXPECT_TRUE(log.Contains("moved damaged file"));
  }
  // A state file that does not exist is a normal first start, not damage: nothing is read and
  // nothing is logged.
  LogCapture log;
  EXPECT_FALSE(SimpleJsonReader::ReadStateFile<Sample>((temp / "none.json").string()));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(SimpleJsonTest, WriteToFileCreatesFoldersAndReplacesTheFileWhole) {
  const fs::path file = temp / "new" / "deeper" / "record.json";
  ASSERT_TRUE(SimpleJsonWriter::WriteToFile(Full(), file.string()));
  std::string text;
  ASSERT_TRUE(SimpleJsonWriter::WriteToString(Full(), text));
  EXPECT_EQ(Read(file), text + "\n");
  // The file must not start with a UTF-8 byte order mark.
  EXPECT_NE(Read(file).substr(0, 3), "\xEF\xBB\xBF");

  // The second record is much shorter than the first. Had the old file been overwritten in place
  // without being cut, its tail would follow the new text and the read back would fail.
  ASSERT_TRUE(SimpleJsonWriter::WriteToFile(Inner{"short", {}}, file.string()));
  EXPECT_EQ(SimpleJsonReader::ReadFromFile<Inner>(file.string())->Label, "short");
  // One entry in the folder means that no temporary or backup file stays beside the record after
  // two writes.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(SimpleJsonTest, WriteFailuresGiveFalseAndAreLogged) {
  LogCapture log;
  // A plain file holds the name the parent folder would need, so creating that folder has to fail.
  Write(temp / "blocker", "a file where a folder should be");
  EXPECT_FALSE(SimpleJsonWriter::WriteToFile(Full(), (temp / "blocker" / "record.json").string()));
  EXPECT_FALSE(SimpleJsonWriter::WriteToFile(Full(), ""));
  EXPECT_EQ(log.Count(engine::LogType::Error), 2);

  // The bytes 0xff and 0xfe never occur in valid UTF-8, so this label cannot be written as JSON
  // text.
  Inner notText{"\xff\xfe broken", {}};
  std::string text = "stale";
  log.Clear();
  EXPECT_FALSE(SimpleJsonWriter::WriteToString(notText, text));
  // The output is emptied on failure, so a caller that ignores the result does not go on with the
  // old text.
  EXPECT_EQ(text, "");
  EXPECT_EQ(log.Count(engine::LogType::Error), 1);
  EXPECT_FALSE(SimpleJsonWriter::WriteToFile(notText, (temp / "never.json").string()));
  // The record must be turned into text before the file is created; otherwise a failure would
  // leave an empty or partial file.
  EXPECT_FALSE(fs::exists(temp / "never.json"));
}

// ---------------------------------------------------------------- OrderedMap

TEST_F(SimpleJsonTest, OrderedMapKeepsFirstInsertionOrder) {
  engine::OrderedMap<std::string, int> m;
  m["c"] = 1;
  m["a"] = 2;
  m.insert("b", 3);
  m["c"] = 10;                 // assigning keeps the place
  // insert does not overwrite: it reports false and a stays 2, whereas operator[] above replaced
  // the value of c.
  EXPECT_FALSE(m.insert("a", 99).second);
  // Captures m by reference, so each call lists the current state of m, never that of the copies
  // made later.
  auto keys = [&] {
    std::string out;
    for (const auto& [k, v] : m) out += k + "=" + std::to_string(v) + " ";
    return out;
  };
  EXPECT_EQ(keys(), "c=10 a=2 b=3 ");
  EXPECT_EQ(m.size(), 3u);
  EXPECT_TRUE(m.contains("a"));
  ASSERT_NE(m.find("b"), m.end());
  EXPECT_EQ(m.find("b")->second, 3);
  EXPECT_EQ(m.find("z"), m.end());

  // Removing the first entry shifts the others, so the lookups that follow also check that keys
  // still lead to the right entries.
  EXPECT_EQ(m.erase("c"), 1u);
  EXPECT_EQ(m.erase("c"), 0u);
  m["c"] = 4;  // back at the end
  EXPECT_EQ(keys(), "a=2 b=3 c=4 ");
  EXPECT_THROW(m.at("none"), std::out_of_range);

  auto copy = m;
  copy["a"] = 7;
  copy.erase(copy.find("b"));
  EXPECT_EQ(m.at("a"), 2);
  EXPECT_EQ(copy.size(), 2u);
  EXPECT_EQ(copy.find("c")->second, 4);  // the copy's index points into the copy
  auto moved = std::move(copy);
  EXPECT_EQ(moved.find("a")->second, 7);
  EXPECT_FALSE(m == moved);
}

TEST_F(SimpleJsonTest, OrderedMapReadsKeysInDocumentOrder) {
  // The keys are not in sorted order, and the empty object for b still makes an entry, with Label
  // at its default "inner".
  auto s = SimpleJsonReader::ReadFromString<Sample>(R"({"Named": {"q": {"Label": "1"}, "b": {}, "k": {"Label": "3"}}})");
  ASSERT_TRUE(s);
  std::vector<std::string> keys;
  for (const auto& [k, v] : s->Named) keys.push_back(k + ":" + v.Label);
  EXPECT_EQ(keys, (std::vector<std::string>{"q:1", "b:inner", "k:3"}));
}

// ---------------------------------------------------------------- SceneConfig

TEST_F(SimpleJsonTest, SceneConfigRoundTripsAndConvertsVectors) {
  SceneConfig config;
  config.Data.LevelName = "Paint_Level1";
  SceneConfigData::SceneObject object;
  object.AssetName = "board";
  object.Position = engine::Vector3(1.5f, -2.f, 0.25f);
  object.Scale = engine::Vector3(1, 1, 1);
  object.Rotation = engine::Quaternion(0, 0, 0.70710677f, 0.70710677f);
  object.ParentName = "Root";
  config.Data.SceneObjects.push_back(object);

  // The path from GetSceneConfigPath has to be relative: appending an absolute path with the /
  // operator would discard the temp folder in front of it.
  const fs::path file = temp / "scenes" / (SceneConfig::GetSceneConfigPath("Paint_Level1"));
  EXPECT_EQ(file.filename(), "Paint_Level1Config.txt");
  ASSERT_TRUE(config.Save(file.string()));
  const std::string text = Read(file);
  // Indentation grows by two per level: SceneObjects at 2, the object at 4, Position at 6 and x at
  // 8. The level data is therefore the top-level object, with no Data member around it.
  EXPECT_NE(text.find("\"Position\": {\n        \"x\": 1.5,"), std::string::npos) << text;

  SceneConfig back;
  ASSERT_TRUE(back.Load(file.string()));
  ASSERT_EQ(back.Data.SceneObjects.size(), 1u);
  engine::Vector3 position = back.Data.SceneObjects[0].Position;
  engine::Quaternion rotation = back.Data.SceneObjects[0].Rotation;
  EXPECT_EQ(position.x, 1.5f);
  EXPECT_EQ(position.y, -2.f);
  EXPECT_EQ(position.z, 0.25f);
  EXPECT_EQ(rotation.z, 0.70710677f);
  EXPECT_EQ(rotation.w, 0.70710677f);
  EXPECT_EQ(back.Data.SceneObjects[0].ParentName, "Root");
  ASSERT_TRUE(back.Save((temp / "again.txt").string()));
  EXPECT_EQ(Read(temp / "again.txt"), text);

  // Loading replaces the whole data instead of merging: the text has no SceneObjects, so the board
  // object loaded before must be gone.
  EXPECT_TRUE(back.LoadFromString(R"({"LevelName": "Other"})"));
  EXPECT_EQ(back.Data.LevelName, "Other");
  EXPECT_TRUE(back.Data.SceneObjects.empty());
  LogCapture log;
  // A failed load keeps the data of the last good one.
  EXPECT_FALSE(back.LoadFromString("{"));
  EXPECT_EQ(back.Data.LevelName, "Other");
}

}  // namespace
