// The promotion and tracking wire formats, byte for byte: report bodies and
// their signs, time and zone texts, the tracking event text and its sign,
// the version number, the queue-safe form and the link check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/Json.h"
#include "engine/testing/WorldTest.h"
#include "promotion/PromoteRequests.h"
#include "promotion/QuillmereHelper.h"
#include "promotion/StoredQueue.h"
#include "promotion/WallClock.h"

namespace {

using MoreGame::C;
using MoreGame::Report;
using MoreGame::ReportRequestModel;
using MoreGame::Requests;
using TAMSEL::QuillmereHelper;
using TAMSEL::WallClock;
using TAMSEL::WallTime;

// The expected local times below start from this instant, so changing it changes the stamped
// bodies and, with them, their signs.
constexpr double kNow = 1715000000;  // 2024-05-06 12:53:20 UTC

class WireFormat : public engine::testing::WorldTest {};

// Leaves entranceSource and the picture, video and time fields unset. The expected bodies carry
// unset texts as "", and Report::Stamp supplies the time fields later.
ReportRequestModel BaseReport(const std::string& version, const std::string& action) {
  ReportRequestModel r;
  r.udid = "ad-id-123456";
  r.appId = "com.tamsel.coloring";
  r.promoteAppId = "com.tamsel.puzzle";
  r.deviceType = "IOS";
  r.channel = "google";
  r.version = version;
  r.actionType = action;
  r.adSource = C::AD_SOURCE_INNER;
  r.adShowType = C::AD_SHOW_TYPE_INTER;
  r.adLocation = C::AD_SOURCE_INNER;
  return r;
}

// Each case sets the clock, stamps, serialises and signs, in that order. The sign covers the whole
// body, so a reordered key or one changed byte breaks both comparisons.
TEST_F(WireFormat, ReportBodiesAndSignsAreByteExact) {
  struct Case {
    const char* what;
    ReportRequestModel report;
    int offsetSeconds;
    std::string body;
    std::string sign;
  };
  ReportRequestModel full = BaseReport("1.2.3-beta", C::AD_ACTION_SHOW);
  full.pictureId = full.pictureName = "https://p.example/a/pic.png";
  ReportRequestModel chinese = BaseReport("1.0.0", C::AD_ACTION_SHOW);
  chinese.videoName = "涂色 \"大\" \\ 游戏";
  chinese.videoId = "https://v.example/v.mp4";
  const std::vector<Case> cases = {
      {"every field, a beta version", full, 8 * 3600,
       R"({"udid":"ad-id-123456","appId":"com.tamsel.coloring","promoteAppId":"com.tamsel.puzzle","deviceType":"IOS","channel":"google","version":"1.2.3-beta","actionType":"show","adSource":"inner","adShowType":"inter","entranceSource":"","pictureId":"https://p.example/a/pic.png","videoName":"","videoId":"","pictureName":"https://p.example/a/pic.png","adLocation":"inner","localTime":"2024-05-06 20:53:20","localTimeZone":"+08:00"})",
       "f4c8754d5b8db23a0323bdc0c4465d8c"},
      {"no material, a negative offset", BaseReport("1.0.0", C::AD_ACTION_CLICK), -5 * 3600,
       R"({"udid":"ad-id-123456","appId":"com.tamsel.coloring","promoteAppId":"com.tamsel.puzzle","deviceType":"IOS","channel":"google","version":"1.0.0","actionType":"click","adSource":"inner","adShowType":"inter","entranceSource":"","pictureId":"","videoName":"","videoId":"","pictureName":"","adLocation":"inner","localTime":"2024-05-06 07:53:20","localTimeZone":"-05:00"})",
       "f0d8250bc18068db8c8789b74e0e8f7c"},
      // The body goes out in UTF-8; the sign hashes each Chinese character as "?".
      {"Chinese text with quotes and a backslash, a half-hour offset", chinese, 5 * 3600 + 1800,
       "{\"udid\":\"ad-id-123456\",\"appId\":\"com.tamsel.coloring\",\"promoteAppId\":\"com.tamsel.puzzle\","
       "\"deviceType\":\"IOS\",\"channel\":\"google\",\"version\":\"1.0.0\",\"actionType\":\"show\",\"adSource\":"
       "\"inner\",\"adShowType\":\"inter\",\"entranceSource\":\"\",\"pictureId\":\"\",\"videoName\":\"涂色 \\\"大\\\" "
       "\\\\ 游戏\",\"videoId\":\"https://v.example/v.mp4\",\"pictureName\":\"\",\"adLocation\":\"inner\","
       "\"localTime\":\"2024-05-06 18:23:20\",\"localTimeZone\":\"+05:00\"}",
       "ef270b3a5d23f4e29526d9f539b9aedc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WallClock::SetSource([&] { return WallTime{kNow, c.offsetSeconds}; });
    // Stamp writes the local time and zone into its argument, so it gets a copy and the const case
    // stays as it was. It relies on the clock source set just above: 1715000000 with an offset of
    // 28800 seconds becomes 20:53:20 and +08:00.
    ReportRequestModel report = c.report;
    Report::Stamp(report);
    const std::string body = Report::ToJson(report);
    EXPECT_EQ(body, c.body);
    // Empty fields are sent rather than dropped, so the count is 17 even for the click case, which
    // has no material. Parsing also shows that quotes and backslashes were escaped.
    EXPECT_EQ(engine::Json::parse(body).size(), 17u);
    EXPECT_EQ(Requests::GetSignValue("com.tamsel.coloring", body), c.sign);
  }
  // Another key, another sign; the key follows the body with nothing between.
  EXPECT_EQ(Requests::GetSignValue("com.tamsel.coloring", R"({"a":1})"), "de2782313b515d925e6e698e59bf81ae");
  EXPECT_EQ(Requests::GetSignValue("other.key", R"({"a":1})"), "e1e3adb050128b05956f3a85e6389e56");
  EXPECT_EQ(Requests::GetSignValue("k", ""), "8ce4b16b22b58894aa86c421e8759df3");
}

// The zone text keeps whole hours and cuts the rest toward zero, while the local time uses the
// full offset. For 19800 seconds, or 5.5 hours, the zone reads +05:00 but 12:53:20 becomes
// 18:23:20. Likewise -12600 gives -03:00, not -04:00, and -1800 keeps its sign as -00:00.
TEST_F(WireFormat, LocalTimeAndZoneTextsForEveryKindOfOffset) {
  struct Case {
    int offset;
    const char* zone;
    const char* local;
  };
  const std::vector<Case> cases = {
      {0, "+00:00", "2024-05-06 12:53:20"},          {8 * 3600, "+08:00", "2024-05-06 20:53:20"},
      {19800, "+05:00", "2024-05-06 18:23:20"},      {-5 * 3600, "-05:00", "2024-05-06 07:53:20"},
      {-12600, "-03:00", "2024-05-06 09:23:20"},     {14 * 3600, "+14:00", "2024-05-07 02:53:20"},
      {-12 * 3600, "-12:00", "2024-05-06 00:53:20"}, {-1800, "-00:00", "2024-05-06 12:23:20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    // The fraction is cut, not rounded: 20.75 seconds still prints as 20.
    const WallTime t{kNow + 0.75, c.offset};
    EXPECT_EQ(WallClock::ZoneText(c.offset), c.zone);
    EXPECT_EQ(WallClock::LocalText(t), c.local);
  }
  // Before 1970 the fields still count the right way.
  EXPECT_EQ(WallClock::LocalText({-1.5, 0}), "1969-12-31 23:59:58");
  // Milliseconds of local time, in the shortest form, never with an exponent.
  EXPECT_EQ(WallClock::NumberText(WallClock::LocalMilliseconds({kNow, 3600})), "1715003600000");
  EXPECT_EQ(WallClock::NumberText(1715000000123.5), "1715000000123.5");
  EXPECT_EQ(WallClock::NumberText(0.1), "0.1");
}

TEST_F(WireFormat, TrackingEventTextsAreByteExact) {
  const std::string head = R"({"app":"1160","client":"Android","uid":"ad-id-123456",)";
  struct Case {
    const char* what;
    std::string version;
    int level;
    std::string name;
    std::vector<std::string> params;
    std::string json;
  };
  const std::vector<Case> cases = {
      {"no parameters", "1.0.0", 0, "x", {},
       head + R"("ver":"1.0.0","confVersion":1000,"fbid":null,"events":[{"action":"x","level":0,"time":"1715000000"}]})"},
      {"Chinese, quotes and a backslash, a beta version", "1.2.3-beta", 7, "levelEnd", {"涂色", "say \"hi\"", "C:\\dir"},
       head + R"("ver":"1.2.3-beta","confVersion":1230,"fbid":null,"events":[{"action":"levelEnd","level":7,"time":"1715000000","v1":"涂色","v2":"say \"hi\"","v3":"C:\\dir"}]})"},
      {"control characters and the queue separator", "2.10", 1, "mission", {"a\nb\t", "x+++y", "1+1"},
       head + R"("ver":"2.10","confVersion":2100,"fbid":null,"events":[{"action":"mission","level":1,"time":"1715000000","v1":"a\nb\t","v2":"x+\u002b\u002by","v3":"1+1"}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string json =
        QuillmereHelper::BuildEventJson("1160", "ad-id-123456", c.version, c.level, 1715000000, c.name, c.params);
    EXPECT_EQ(json, c.json);
    const engine::Json parsed = engine::Json::parse(json);  // always valid JSON
    // An event has action, level and time before v1, v2 and so on, so three parameters make 6 keys
    // and none makes 3.
    EXPECT_EQ(parsed["events"][0].size(), 3 + c.params.size());
    for (std::size_t i = 0; i < c.params.size(); ++i)
      EXPECT_EQ(parsed["events"][0]["v" + std::to_string(i + 1)], c.params[i]);
  }
  // The sign: MD5 of the UTF-8 bytes followed by the key.
  EXPECT_EQ(QuillmereHelper::Sign(cases[1].json, "0123456789abcdef"), "1f512e69acfae05a8737cf00185d921b");
}

// The rows fit one reading: join the digits, add a zero at the end and drop leading zeros. So
// 10.0.1 gives 1001 and then 10010, and 0.9 gives 90 rather than 090. The number goes into the
// event text without quotes, where a leading zero or an empty value would not be valid JSON.
TEST_F(WireFormat, ConfigurationVersionIsAlwaysABareNumber) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1.2.3", "1230"}, {"1.2.3-beta", "1230"}, {"0.9", "90"}, {"", "0"}, {"beta", "0"}, {"10.0.1", "10010"},
  };
  for (const auto& [version, number] : cases) EXPECT_EQ(QuillmereHelper::ConfVersion(version), number) << version;
}

TEST_F(WireFormat, TextureFormatRunsAndFloatTexts) {
  EXPECT_EQ(QuillmereHelper::FormatRuns({1, 2, 3, 4, 7}), "1-4|7");
  EXPECT_EQ(QuillmereHelper::FormatRuns({1, 3, 4, 5}), "1|3-3");
  // A run is written as its first value, a dash and its length, both in hexadecimal. Here 10 to 26
  // is 17 values, so the start is A and the length is 11. In the line above, "3-3" therefore means
  // 3, 4 and 5.
  EXPECT_EQ(QuillmereHelper::FormatRuns({10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26}), "A-11");
  EXPECT_EQ(QuillmereHelper::FormatRuns({}), "");
  EXPECT_EQ(QuillmereHelper::FloatText(0.1f), "0.1");
  EXPECT_EQ(QuillmereHelper::FloatText(2.f), "2");
}

TEST_F(WireFormat, StoredQueuesSplitOnlyBetweenTexts) {
  EXPECT_EQ(TAMSEL::SplitStoredQueue("{\"a\":1}+++{\"b\":2}+++"), (std::vector<std::string>{"{\"a\":1}", "{\"b\":2}"}));
  EXPECT_TRUE(TAMSEL::SplitStoredQueue("").empty());
  EXPECT_EQ(TAMSEL::SplitStoredQueue("+++x++++++"), (std::vector<std::string>{"x"}));
  const std::string safe = TAMSEL::QueueSafeJson(R"({"v":"a+++b","w":"++"})");
  // A separator left inside an entry would make the split cut that entry in two.
  EXPECT_EQ(safe.find("+++"), std::string::npos);
  EXPECT_EQ(engine::Json::parse(safe)["v"], "a+++b");
  // Joining and splitting must return the entry byte for byte, since a sign taken over a changed
  // text would no longer match.
  EXPECT_EQ(TAMSEL::SplitStoredQueue(TAMSEL::JoinStoredQueue({safe, "x"})).front(), safe);
}

TEST_F(WireFormat, OnlyWebAndMarketLinksOpen) {
  for (const char* good : {"http://a.example/x", "https://a.example", "HTTPS://A.EXAMPLE/", "market://details?id=com.x"})
    EXPECT_TRUE(C::IsOpenableLink(good)) << good;
  for (const char* bad : {"javascript:alert(1)", "file:///etc/passwd", "intent://x#Intent;end", "http:/x", "https://",
                          "market:", "", "://x", "tel:123"})
    EXPECT_FALSE(C::IsOpenableLink(bad)) << bad;
  EXPECT_EQ(C::OpenableLink("file:///etc/passwd", "link"), "");
  EXPECT_EQ(C::OpenableLink("", "link"), "");
}

}  // namespace
