// The settings record and its cached reader: the sub-game record first, then
// the app's; a record found once is kept for the run.
#include "core/SettingReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/CoreTypes.h"
#include "core/SettingAsset.h"
#include "engine/assets/Resources.h"
#include "engine/core/Application.h"
#include "engine/testing/WorldTest.h"

using engine::testing::LogCapture;

namespace {

// Feeds SettingReader small asset files and checks which record it returns, what it logs and how
// long it keeps the result. The reader tries SubGameSettingAsset first and SettingAsset second,
// and logs this message as an error when neither gives a record. A found record is cached, while a
// failed read is tried again. The later tests check how the JSON fields map to the SettingAsset
// members, their defaults and the two texts built from them.
const char* const kNotFound = "Resources 资源目录中无法找到 配置文件 -> SettingAsset";

// Inserts the name into the JSON without escaping, so it must not contain quotes or backslashes.
std::string Record(const std::string& gameName) {
  return R"({"type": "SettingAsset", "GameName": ")" + gameName + R"("})";
}

class SettingReaderTest : public engine::testing::WorldTest {
 protected:
  // The core types are registered before any read, since a record whose type is not known is
  // refused, as the damaged-record cases show.
  void SetUp() override {
    WorldTest::SetUp();
    RegisterCoreTypes();
  }
};

TEST_F(SettingReaderTest, SubGameRecordWinsAndTheMainOneIsNeverLoaded) {
  WriteResource("SubGameSettingAsset.asset", Record("SubGame"));
  // Loading this one would log that it is damaged.
  WriteResource("SettingAsset.asset", "{ not json");
  LogCapture log;
  SettingAsset* s = SettingReader::ScriptableObject();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GameName, "SubGame");
  // The same pointer comes back, so callers share one record and not copies.
  EXPECT_EQ(SettingReader::ScriptableObject(), s);
  // GoogleTest evaluates the streamed text only when the check fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(log.lines().empty()) << log.lines().front().message;
}

TEST_F(SettingReaderTest, MainRecordIsReadOnceAndKept) {
  WriteResource("SettingAsset.asset", Record("Main"));
  LogCapture log;
  SettingAsset* s = SettingReader::ScriptableObject();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GameName, "Main");
  // The cached record is changed in place. Finding false again at the end proves that no fresh
  // copy was loaded, since the default is true.
  s->IsNeedHotFix = false;  // start-up writes fields in memory

  // Neither the file nor the resource cache is asked again, and a sub-game
  // record that turns up later does not replace the one already found.
  std::filesystem::remove(resources / "SettingAsset.asset");
  // Removing the file and emptying the resource cache leaves the reader's own pointer as the only
  // way to get the record back.
  engine::Resources::Reset();
  WriteResource("SubGameSettingAsset.asset", Record("Late"));
  SettingAsset* again = SettingReader::ScriptableObject();
  EXPECT_EQ(again, s);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GameName, "Main");
  EXPECT_FALSE(again->IsNeedHotFix);
  EXPECT_TRUE(log.lines().empty()) << log.lines().front().message;
}

TEST_F(SettingReaderTest, MissingRecordLogsOnEveryReadAndIsFoundOnceItExists) {
  LogCapture log;
  EXPECT_EQ(SettingReader::ScriptableObject(), nullptr);
  EXPECT_EQ(SettingReader::ScriptableObject(), nullptr);
  // One line for each read: a miss is not remembered, which is also what lets the record be found
  // once the file appears.
  ASSERT_EQ(log.lines().size(), 2u);
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.message, kNotFound);
    EXPECT_EQ(line.type, engine::LogType::Error);
  }

  WriteResource("SettingAsset.asset", Record("Main"));
  SettingAsset* s = SettingReader::ScriptableObject();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GameName, "Main");
  // Still 2, so the successful read added no error.
  EXPECT_EQ(log.Count(kNotFound), 2);
}

// A broken record is reported and skipped; it never takes the app down.
TEST_F(SettingReaderTest, DamagedRecordIsLoggedAndSkipped) {
  struct Case {
    const char* what;
    const char* text;
    const char* logged;
  };
  // Each text fails at a different stage: parsing, the shape of the top level, the missing type
  // tag, or the lookup of the type. Only the last gives a message other than "is damaged".
  const std::vector<Case> cases = {
      {"not JSON", "{ \"type\": ", "is damaged"},
      {"a JSON list", "[1, 2]", "is damaged"},
      {"no type", R"({"GameName": "x"})", "is damaged"},
      {"unknown type", R"({"type": "NoSuchRecord"})", "unknown type"},
      {"empty file", "", "is damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases reuse one file name, so both the world and the resource cache are reset to make
    // the reader load the new text.
    engine::World::Reset();
    engine::Resources::Reset();
    WriteResource("SettingAsset.asset", c.text);
    LogCapture log;
    EXPECT_EQ(SettingReader::ScriptableObject(), nullptr);
    EXPECT_EQ(log.Count(c.logged), 1);
    // A damaged file gives two messages, the specific cause and then the general not-found error,
    // because no other record is there to fall back on.
    EXPECT_EQ(log.Count(kNotFound), 1);
  }
}

TEST_F(SettingReaderTest, DamagedSubGameRecordFallsBackToTheMainOne) {
  WriteResource("SubGameSettingAsset.asset", "not json");
  WriteResource("SettingAsset.asset", Record("Main"));
  LogCapture log;
  SettingAsset* s = SettingReader::ScriptableObject();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GameName, "Main");
  // The damaged sub-game file is reported once by name. The not-found error stays out, because the
  // main record answers.
  EXPECT_EQ(log.Count("SubGameSettingAsset"), 1);
  EXPECT_EQ(log.Count(kNotFound), 0);
}

TEST_F(SettingReaderTest, FieldOfTheWrongShapeKeepsItsDefault) {
  // The number cannot fill a text field, so GameName keeps its default. IsStaging comes after it
  // and defaults to true, so reading false shows that one bad field does not stop the rest.
  WriteResource("SettingAsset.asset", R"({"type": "SettingAsset", "GameName": 5, "IsStaging": false})");
  LogCapture log;
  SettingAsset* s = SettingReader::ScriptableObject();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GameName, "GameTemplate");
  EXPECT_FALSE(s->IsStaging);
  EXPECT_TRUE(log.Contains("expected a text"));
  EXPECT_EQ(log.Count(kNotFound), 0);
}

// Every field is stored under its own name; a file setting each of them to a
// value other than its default changes every one.
TEST_F(SettingReaderTest, EveryFieldIsReadByName) {
  // When a field is added to SettingAsset, give it a non-default value here and a check below, or
  // a misspelled key would go unnoticed.
  WriteResource("SettingAsset.asset", R"({
    "type": "SettingAsset",
    "Language": 40,
    "isSingleGameApp": true,
    "isLoadFromAssetBundle": true,
    "GameName": "Colors",
    "MainAppName": "main",
    "isUseProductionServerInDebug": true,
    "nativeInstallGame": ["a", "b"],
    "IsNeedHotFix": false,
    "IsRealtimeHotFix": true,
    "IsStaging": false,
    "IsEducationalApp": true,
    "IsUsingServer": true,
    "IsClearCache": true,
    "PromoteGames": [{"key": "k1", "value": "v1"}, {"key": "k2", "value": "v2"}],
    "IsLogEnabled": true,
    "CommandPostions": [0, 7, 3],
    "IsParentControlEnable": true,
    "showHealthNotice": true,
    "showTamselGameCode": true,
    "code1": "c1", "code2": "c2", "code3": "c3", "code4": "c4", "code5": "c5", "code6": "c6",
    "BaseUrl": "https://cdn", "RootFolder": "root", "BuildTime": "2024",
    "IsLoadFromWeb": true,
    "SomethingNew": 1
  })");
  LogCapture log;
  SettingAsset* s = SettingReader::ScriptableObject();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(log.lines().size(), 0u) << "unknown keys are ignored";
  // The file stores enum values as numbers, and 40 is ChineseSimplified.
  EXPECT_EQ(s->Language, engine::SystemLanguage::ChineseSimplified);
  EXPECT_EQ(s->GameName, "Colors");
  EXPECT_EQ(s->MainAppName, "main");
  EXPECT_EQ(s->nativeInstallGame, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(s->PromoteGames.size(), 2u);
  EXPECT_EQ(s->PromoteGames[0].key, "k1");
  EXPECT_EQ(s->PromoteGames[1].value, "v2");
  using Pos = RuntimeDebug::CommandPosEnum;
  // The numbers 0, 7 and 3 become LeftTop, Left and Right, in the order of the file.
  EXPECT_EQ(s->CommandPostions, (std::vector<Pos>{Pos::LeftTop, Pos::Left, Pos::Right}));
  EXPECT_EQ(s->GetCopyRightString(), "c6 c3 c2\nc1 c4 c5");
  // BaseUrl, RootFolder and BuildTime are joined in that order with a slash after each, the last
  // included.
  EXPECT_EQ(s->GetBaseUrl(), "https://cdn/root/2024/");

  struct Flag {
    const char* name;
    bool value;
  };
  // Flags that default to true are set to false in the file and negated here, so one check for
  // true covers all rows and a key that was not read shows up by name.
  const std::vector<Flag> flags = {
      {"isSingleGameApp", s->isSingleGameApp},
      {"isLoadFromAssetBundle", s->isLoadFromAssetBundle},
      {"isUseProductionServerInDebug", s->isUseProductionServerInDebug},
      {"IsNeedHotFix", !s->IsNeedHotFix},
      {"IsRealtimeHotFix", s->IsRealtimeHotFix},
      {"IsStaging", !s->IsStaging},
      {"IsEducationalApp", s->IsEducationalApp},
      {"IsUsingServer", s->IsUsingServer},
      {"IsClearCache", s->IsClearCache},
      {"IsLogEnabled", s->IsLogEnabled},
      {"IsParentControlEnable", s->IsParentControlEnable},
      {"showHealthNotice", s->showHealthNotice},
      {"showTamselGameCode", s->showTamselGameCode},
      {"IsLoadFromWeb", s->IsLoadFromWeb},
  };
  for (const Flag& f : flags) EXPECT_TRUE(f.value) << f.name << " was not read";
}

TEST_F(SettingReaderTest, NewRecordDefaults) {
  WriteResource("SettingAsset.asset", R"({"type": "SettingAsset"})");
  const SettingAsset fresh;
  const SettingAsset* loaded = SettingReader::ScriptableObject();
  ASSERT_NE(loaded, nullptr);
  // A record built in code and one loaded from a file holding only its type must agree, so keys
  // absent from a file leave the defaults alone.
  for (const SettingAsset* s : {&fresh, loaded}) {
    EXPECT_TRUE(s->IsNeedHotFix);
    EXPECT_TRUE(s->IsStaging);
    EXPECT_EQ(s->GameName, "GameTemplate");
    EXPECT_EQ(s->MainAppName, "plumfield");
    EXPECT_EQ(s->Language, engine::SystemLanguage::English);
    EXPECT_TRUE(s->nativeInstallGame.empty());
    EXPECT_TRUE(s->PromoteGames.empty());
    EXPECT_TRUE(s->CommandPostions.empty());
    EXPECT_FALSE(s->isLoadFromAssetBundle);
    EXPECT_FALSE(s->IsUsingServer);
    EXPECT_FALSE(s->IsLogEnabled);
    EXPECT_EQ(s->GetBaseUrl(), "///");
    // Checks only that the codes have some text, so changing their wording does not break the
    // test.
    for (const std::string* code : {&s->code1, &s->code2, &s->code3, &s->code4, &s->code5, &s->code6})
      EXPECT_FALSE(code->empty());
  }
}

// One letter per code makes each position traceable: the first line takes codes 6, 3 and 2, the
// second 1, 4 and 5. With code1 "a" and code6 "f", the text starts with f and its second line
// starts with a.
TEST_F(SettingReaderTest, CopyRightStringOrdersTheSixCodes) {
  SettingAsset s;
  s.code1 = "a";
  s.code2 = "b";
  s.code3 = "c";
  s.code4 = "d";
  s.code5 = "e";
  s.code6 = "f";
  EXPECT_EQ(s.GetCopyRightString(), "f c b\na d e");
}

}  // namespace
