// The English and Chinese text table, its fonts and the promoted-game pick.
#include "core/I18N.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "core/CoreTypes.h"
#include "core/NativeFacts.h"
#include "core/lua/CoreBindings.h"
#include "engine/lua/Lua.h"
#include "engine/testing/WorldTest.h"
#include "engine/text/Font.h"

using engine::SystemLanguage;
using engine::testing::LogCapture;

namespace {

// Writes small resource files and reads them back through I18N and LocalizeUtil, from C++ and from
// Lua. The fixture replaces the channelLanguage hook with one that returns "lang" and counts its
// calls in "asked", so a test changes the language by assigning "lang" between two lookups.
// Resources have to be written before the first lookup, because the word table is read once and
// then kept. The hooks are static, so SetUp saves them and TearDown puts them back.
class I18NTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    RegisterCoreTypes();
    saved = NativeFacts::channelLanguage;
    savedChannel = NativeFacts::channelName;
    NativeFacts::channelLanguage = [this] {
      ++asked;
      return lang;
    };
  }
  void TearDown() override {
    // The installed lambda captures this fixture, so it must be gone before the fixture is
    // destroyed.
    NativeFacts::channelLanguage = saved;
    NativeFacts::channelName = savedChannel;
    WorldTest::TearDown();
  }
  SystemLanguage lang = SystemLanguage::English;
  int asked = 0;
  std::function<SystemLanguage()> saved;
  NativeFacts::Fact savedChannel;
};

TEST_F(I18NTest, WordsLinesGiveEnglishAndChineseTexts) {
  // The first "=" ends the key, so "formula=a=b" gives the text "a=b". "|||" parts English from
  // Chinese, and a third part is dropped. The doubled backslash puts a backslash and an "n" into
  // the file, which the table turns into a line break.
  WriteResource("words.txt",
                "# comment=ignored|||忽略\r\n"
                "title=Daily bonus|||每日奖励\r\n"
                "formula=a=b|||甲=乙\n"
                "no equals sign here\n"
                "\n"
                "two=Line one\\nLine two|||第一行\\n第二行|||extra\n");
  EXPECT_EQ(I18N::Get("title"), "Daily bonus");
  EXPECT_EQ(I18N::Get("formula"), "a=b");
  EXPECT_EQ(I18N::Get("two"), "Line one\nLine two");
  EXPECT_EQ(I18N::mWordDic().size(), 3u);  // the comment and the line without "=" add nothing
  // The language may change between two calls; the table is not read again.
  lang = SystemLanguage::Chinese;
  EXPECT_EQ(I18N::Get("title"), "每日奖励");
  EXPECT_EQ(I18N::Get("formula"), "甲=乙");
  EXPECT_EQ(I18N::Get("two"), "第一行\n第二行");
  EXPECT_TRUE(I18N::isChinese());
  lang = SystemLanguage::English;
  EXPECT_EQ(I18N::Get("title"), "Daily bonus");
  // One language question per call.
  const int before = asked;
  I18N::Get("title");
  // Exactly one more call: the language is asked anew for each lookup and not remembered.
  EXPECT_EQ(asked, before + 1);
}

TEST_F(I18NTest, MissingKeyOrTableGivesEmptyTextAndLogs) {
  LogCapture log;
  // This one lookup logs twice, once for the table that cannot be found and once for the key.
  EXPECT_EQ(I18N::Get("nothing"), "");
  EXPECT_TRUE(log.Contains("I18N: the built-in text \"words\" is missing"));
  EXPECT_TRUE(log.Contains("No text for :nothing"));
  EXPECT_FALSE(I18N::Font(false));  // no font resource: callers use the default font
}

// Faulty lines are reported but do not spoil the table: of two equal keys the first stays, and a
// line without "|||" is English as a whole.
TEST_F(I18NTest, RulesBrokenByAContentLineAreReported) {
  WriteResource("words.txt", "a=first|||一\na=second|||二\nb=only English\n");
  // Capturing starts before the first Get, since the reports are made while that call reads the
  // table.
  LogCapture log;
  EXPECT_EQ(I18N::Get("a"), "first");
  EXPECT_EQ(I18N::Get("b"), "only English");
  EXPECT_TRUE(log.Contains("\"a\" is given twice"));
  EXPECT_TRUE(log.Contains("\"b\" has no Chinese text"));
}

TEST_F(I18NTest, FontsComeFromTheBuiltInResources) {
  const std::filesystem::path system = "/usr/share/fonts/opentype/noto";
  if (!std::filesystem::exists(system / "NotoSansCJK-Regular.ttc")) GTEST_SKIP() << "fonts-noto-cjk is not installed";
  std::filesystem::create_directories(resources / "Font");
  // I18N finds its fonts by these resource names: simhei is the regular face, SourceHanSansSC-Bold
  // the bold one. The links give them the installed Noto files.
  std::filesystem::create_symlink(system / "NotoSansCJK-Regular.ttc", resources / "Font/simhei.ttc");
  std::filesystem::create_symlink(system / "NotoSansCJK-Bold.ttc", resources / "Font/SourceHanSansSC-Bold.ttc");
  auto regular = I18N::Font(false);
  auto bold = I18N::Font(true);
  ASSERT_TRUE(regular);
  ASSERT_TRUE(bold);
  EXPECT_FALSE(regular->isBold());
  EXPECT_TRUE(bold->isBold());
  EXPECT_TRUE(bold->HasCharacter(U'奖'));
  lang = SystemLanguage::Chinese;
  // Comparing the handles shows that a change of language does not load another font.
  EXPECT_EQ(I18N::Font(true), bold) << "the same fonts in both languages";
}

// A row is a candidate when its key starts with the channel name, whatever the letter case.
TEST_F(I18NTest, RandomPromotedGameMatchesTheChannel) {
  WriteResource("SettingAsset.asset", R"({"type": "SettingAsset", "PromoteGames": [
      {"key": "google_paint", "value": "p1"}, {"key": "Google_Zoo", "value": "z1"},
      {"key": "google_zoo", "value": "z2"}, {"key": "huawei_paint", "value": "h1"}]})");
  NativeFacts::channelName = [] { return std::string("Google"); };
  std::set<std::string> seen;
  // With two candidates of similar chance, 200 draws make it practically certain that both turn
  // up. The set also shows that neither "z1" nor the huawei row is ever drawn here.
  for (int i = 0; i < 200; ++i) {
    auto row = I18N::GetRandomPromoteGame();
    ASSERT_TRUE(row);
    seen.insert(row->value);
  }
  // "Google_Zoo" and "google_zoo" are one key: the later row wins.
  EXPECT_EQ(seen, (std::set<std::string>{"p1", "z2"}));
  NativeFacts::channelName = [] { return std::string("xiaomi"); };
  // No key belongs to this channel, so the result is empty rather than a row of another channel.
  EXPECT_FALSE(I18N::GetRandomPromoteGame());
}

TEST_F(I18NTest, LocalizeUtilNamesTheRecordsLanguage) {
  WriteResource("SettingAsset.asset", R"({"type": "SettingAsset", "Language": 6})");
  // Off the devices the record's language stands.
  engine::Application::set_platform(engine::RuntimePlatform::LinuxPlayer);
  // The channel hook says English at this point, so "chinese" can come from the record alone.
  EXPECT_EQ(LocalizeUtil::GetLanguage(), "chinese");
  EXPECT_TRUE(LocalizeUtil::IsChinese());
  // On Android the channel decides, written into the record in memory.
  engine::Application::set_platform(engine::RuntimePlatform::Android);
  lang = SystemLanguage::English;
  // Must follow the changes of platform and "lang", as it takes both into account when it sets
  // currentLanguage.
  LocalizeUtil::SetLanuage();
  EXPECT_EQ(LocalizeUtil::currentLanguage, "english");
  EXPECT_FALSE(LocalizeUtil::IsChinese());
}

TEST_F(I18NTest, ScriptsReadTextsAndTheLanguage) {
  WriteResource("words.txt", "play=Play|||开始\n");
  WriteResource("SettingAsset.asset", R"({"type": "SettingAsset", "Language": 6})");
  engine::Application::set_platform(engine::RuntimePlatform::LinuxPlayer);
  RegisterCoreBindings();
  engine::lua::State lua;
  ASSERT_TRUE(lua.DoString(R"(
    english = host.I18N.Get("play")
    chineseFlag = host.I18N.isChinese
    language = host.LocalizeUtil.GetLanguage()
    none = host.I18N.GetRandomPromoteGame()
  )", "i18n").ok());
  EXPECT_EQ(lua.Get<std::string>("english").value(), "Play");
  // The two classes disagree here on purpose: I18N asks the channel, which says English, while
  // LocalizeUtil reads the record.
  EXPECT_FALSE(lua.Get<bool>("chineseFlag").value());
  EXPECT_EQ(lua.Get<std::string>("language").value(), "chinese");
  lang = SystemLanguage::Chinese;
  // The same Lua state sees the new language at once, since the script calls Get again.
  ASSERT_TRUE(lua.DoString("chinese = host.I18N.Get('play')", "i18n").ok());
  EXPECT_EQ(lua.Get<std::string>("chinese").value(), "开始");
}

}  // namespace
