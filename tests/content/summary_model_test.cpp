// The server catalogue: reading the catalogue JSON, installing it, the review
// switches, and the load from a real loopback server with its fallbacks (the
// stored copies, then the packaged copies).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/BackgroundResManager.h"
#include "content/SummaryModel.h"
#include "content_test_support.h"
#include "engine/core/Application.h"
#include "engine/core/Prefs.h"
#include "engine/native/Bridge.h"
#include "engine/testing/LoopbackServer.h"
#include "shell/ZNNativeCalls.h"

namespace {

using content_test::ContentTest;
using engine::Prefs;
using engine::testing::LogCapture;
using engine::testing::LoopbackServer;

// A catalogue whose appver tells where it came from.
std::string Catalogue(const std::string& source, const std::string& hotfixUrl = "") {
  // Without a hotfix address the hotfixInfo member is left out altogether, giving {"appver": "x",
  // "gamelist": ["paint"]}. The arguments are pasted in unescaped, so they must not contain quotes
  // or backslashes.
  std::string text = R"({"appver": ")" + source + R"(", "gamelist": ["paint"])";
  if (!hotfixUrl.empty()) text += R"(, "hotfixInfo": {"url": ")" + hotfixUrl + R"(", "luaCmd": "RunFix"})";
  return text + "}";
}

std::string Source() { return SummaryModel::Instance ? SummaryModel::Instance->appver : "<none>"; }

// Each test gets a loopback server with a production and a debug route. The usual order is Use()
// for the settings, then stored or shipped copies, then Load(), and finally Source() to see which
// copy won.
class SummaryModelTest : public ContentTest {
 protected:
  // Tests fill this by position, for example {6, true, true, false, false}. Four neighbouring
  // members are bools, so reordering them would still compile but change what the tests set.
  struct Switches {
    int language = 10;  // English
    bool isUsingServer = true;
    bool isNeedHotFix = true;
    bool isStaging = false;
    bool isUseProductionServerInDebug = false;
  };

  void SetUp() override {
    ContentTest::SetUp();
    // The handler reads the answer member at request time, so a test can assign a new answer after
    // SetUp and the next request receives it.
    server.On("/summary", [this](const LoopbackServer::Request&) { return answer; });
    // This route has a fixed catalogue with its own appver, so Source() alone tells which of the
    // two routes was asked.
    server.On("/debug/summary", [](const LoopbackServer::Request&) {
      return LoopbackServer::Response{200, Catalogue("debug server"), {}};
    });
    SummaryModel::SetServers({server.Url(""), server.Url("/debug"), false});
    // These two answers reappear in the request address, as channel=google%20play and v=2.5.0.
    engine::native::Bridge::SetAnswer(ZNNativeCalls::kJavaClass, 126, "google play");
    engine::native::Bridge::SetAnswer(ZNNativeCalls::kJavaClass, 18, "2.5.0");
  }

  // Writes the settings record as a resource file. Call it before Load() and after Fresh(), since
  // Fresh() starts with new folders and would leave the settings behind.
  void Use(const Switches& s) {
    WriteResource("SettingAsset.asset",
                  R"({"type": "SettingAsset", "Language": )" + std::to_string(s.language) +
                      R"(, "IsUsingServer": )" + Bool(s.isUsingServer) + R"(, "IsNeedHotFix": )" +
                      Bool(s.isNeedHotFix) + R"(, "IsStaging": )" + Bool(s.isStaging) +
                      R"(, "isUseProductionServerInDebug": )" + Bool(s.isUseProductionServerInDebug) + "}");
  }
  // Gives the JSON literals; std::to_string on a bool would give 1 or 0, which are numbers in
  // JSON.
  static std::string Bool(bool b) { return b ? "true" : "false"; }

  // Runs the load to its end and checks that it is flagged as finished, whether or not a catalogue
  // was found. The ASSERT leaves just this helper, so the calling test goes on after a failure
  // here.
  void Load(const std::string& mainAppName = "plumfield") {
    ASSERT_TRUE(Run(SummaryModel::Load(mainAppName)));
    EXPECT_TRUE(SummaryModel::isLoadFinish);
  }

  // A new world, data folders and settings record: for table rows that each
  // need a first start.
  void Fresh() {
    // The fixture object itself is not rebuilt: server keeps its recorded requests and answer
    // keeps its last value, while SetUp registers the routes and addresses again.
    TearDown();
    SetUp();
    host = nullptr;
  }

  // Puts a file in the packaged folder, as a copy delivered with the app.
  void Ship(const std::string& file, const std::string& text) { Write(packaged / file, text); }

  // Declared before server because members are destroyed in reverse order: the server goes first,
  // so its handler does not outlive the value it reads.
  LoopbackServer::Response answer{200, Catalogue("server"), {}};
  LoopbackServer server;
};

// ------------------------------------------------------------------ reading

TEST_F(SummaryModelTest, ParseReadsEveryMemberByName) {
  // Apart from the ordinary members, the text holds unknown ones at the top level and inside a
  // banner, plus empty objects in a list and in a map, which must become entries full of defaults.
  const std::string text = R"({
    "banner": [{"app": "paint", "url_prefix": "https://cdn/b/", "filename": "b1.png", "version": 3, "extra": 1}, {}],
    "gamelist": ["paint", "zoo"],
    "appver": "1.4", "forceUpdate": 2, "disableInReview": "moregame,rate", "upurl": "https://store",
    "img_prefix": "https://cdn/img/",
    "mainapp": {"minVersion": "1.0", "version": 9007199254740993, "md5_AssetBundle": "ab",
                "md5_ResourcesManifest_cfg": "cfg", "url_prefix": "https://cdn/main/", "ab_urlprefix": "https://cdn/ab/"},
    "gameconfig": {
      "paint": {"version": 12, "minMainVersion": "1.1", "md5_AssetBundle": "p1", "md5_ResourcesManifest_cfg": "p2",
                "icon": {"filename": "icon.png", "version": 4},
                "adPic": [{"type": "video", "filename": "a.mp4", "version": 5, "subtype": "intro"}, {"filename": "b.png"}],
                "url_prefix": "https://cdn/paint/", "ab_urlprefix": "https://cdn/paint/ab/", "showName": "画画"},
      "zoo": {}
    },
    "hotfixInfo": {"url": "https://cdn/fix.zip", "luaCmd": "RunFix"},
    "extendResInfo": {"url": "https://cdn/x", "localPath": "x/y", "version": 6, "md5": "m", "updateType": 2},
    "otherinfo": "note", "infoVersion": -7, "unknownMember": {"deep": [1, 2]}
  })";
  std::string error;
  auto model = SummaryModel::Parse(text, &error);
  ASSERT_TRUE(model) << error;

  ASSERT_EQ(model->banner.size(), 2u);
  EXPECT_EQ(model->banner[0].app, "paint");
  EXPECT_EQ(model->banner[0].url_prefix, "https://cdn/b/");
  EXPECT_EQ(model->banner[0].filename, "b1.png");
  EXPECT_EQ(model->banner[0].version, 3);
  EXPECT_EQ(model->banner[1].app, "");
  EXPECT_EQ(model->banner[1].version, 0);
  EXPECT_EQ(model->gamelist, (std::vector<std::string>{"paint", "zoo"}));
  EXPECT_EQ(model->appver, "1.4");
  EXPECT_EQ(model->forceUpdate, 2);
  EXPECT_EQ(model->disableInReview, "moregame,rate");
  EXPECT_EQ(model->upurl, "https://store");
  EXPECT_EQ(model->img_prefix, "https://cdn/img/");
  EXPECT_EQ(model->mainapp.minVersion, "1.0");
  // The number is 2^53 + 1, the first whole number a double cannot hold; it would come back as
  // 9007199254740992.
  EXPECT_EQ(model->mainapp.version, 9007199254740993LL);  // 64-bit, not through a double
  EXPECT_EQ(model->mainapp.md5_AssetBundle, "ab");
  EXPECT_EQ(model->mainapp.md5_ResourcesManifest_cfg, "cfg");
  EXPECT_EQ(model->mainapp.url_prefix, "https://cdn/main/");
  EXPECT_EQ(model->mainapp.ab_urlprefix, "https://cdn/ab/");

  ASSERT_EQ(model->gameconfig.size(), 2u);
  const AppResInfo& paint = model->gameconfig.at("paint");
  EXPECT_EQ(paint.version, 12);
  EXPECT_EQ(paint.minMainVersion, "1.1");
  EXPECT_EQ(paint.md5_AssetBundle, "p1");
  EXPECT_EQ(paint.md5_ResourcesManifest_cfg, "p2");
  EXPECT_EQ(paint.icon.filename, "icon.png");
  EXPECT_EQ(paint.icon.version, 4);
  ASSERT_EQ(paint.adPic.size(), 2u);
  EXPECT_EQ(paint.adPic[0].type, "video");
  EXPECT_EQ(paint.adPic[0].filename, "a.mp4");
  EXPECT_EQ(paint.adPic[0].version, 5);
  EXPECT_EQ(paint.adPic[0].subtype, "intro");
  EXPECT_EQ(paint.adPic[1].type, "image");  // the default kind
  EXPECT_EQ(paint.adPic[1].subtype, "");
  EXPECT_EQ(paint.url_prefix, "https://cdn/paint/");
  EXPECT_EQ(paint.ab_urlprefix, "https://cdn/paint/ab/");
  EXPECT_EQ(paint.showName, "画画");
  const AppResInfo& zoo = model->gameconfig.at("zoo");
  EXPECT_EQ(zoo.version, 0);
  EXPECT_TRUE(zoo.adPic.empty());
  EXPECT_EQ(zoo.icon.filename, "");

  // This member can be absent as a whole, unlike mainapp or extendResInfo, so its presence is
  // asserted before anything in it is read.
  ASSERT_TRUE(model->hotfixInfo);
  EXPECT_EQ(model->hotfixInfo->url, "https://cdn/fix.zip");
  EXPECT_EQ(model->hotfixInfo->luaCmd, "RunFix");
  EXPECT_EQ(model->extendResInfo.url, "https://cdn/x");
  EXPECT_EQ(model->extendResInfo.localPath, "x/y");
  EXPECT_EQ(model->extendResInfo.version, 6);
  EXPECT_EQ(model->extendResInfo.md5, "m");
  // The text carries the plain number 2 for this enum value; the name "Update" as a text is
  // refused, as the test of damaged texts shows.
  EXPECT_EQ(model->extendResInfo.updateType, ExtendResInfo::UpdateType::Update);
  EXPECT_EQ(model->otherinfo, "note");
  EXPECT_EQ(model->infoVersion, -7);
}

TEST_F(SummaryModelTest, MissingAndNullMembersKeepTheirDefaults) {
  // An explicit null counts as absent whatever kind the member has: list, map, object, text or
  // number. Only a null in place of the whole catalogue is refused.
  for (const std::string text : {"{}", R"({"banner": null, "mainapp": null, "hotfixInfo": null, "appver": null,
                                          "gameconfig": null, "infoVersion": null})"}) {
    SCOPED_TRACE(text);
    auto model = SummaryModel::Parse(text);
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->banner.empty());
    EXPECT_TRUE(model->gameconfig.empty());
    EXPECT_FALSE(model->hotfixInfo);
    EXPECT_EQ(model->appver, "");
    EXPECT_EQ(model->mainapp.version, 0);
    EXPECT_EQ(model->infoVersion, 0);
    EXPECT_EQ(model->extendResInfo.updateType, ExtendResInfo::UpdateType::None);
  }
}

TEST_F(SummaryModelTest, DamagedTextsAreRefusedWithALogLineAndChangeNothing) {
  // A good catalogue is installed first so that a refusal has something to leave alone.
  ASSERT_TRUE(SummaryModel::HandleJson(Catalogue("good")));
  auto good = SummaryModel::Instance;
  struct Case {
    std::string text;
    std::string reason;  // part of the logged error
  };
  // A reason names the faulty value by its path, with dots for members and brackets for list
  // positions, as in gameconfig.paint.adPic[0].version. Of the range cases, 4294967296 is 2^32 and
  // would turn into 0 if simply cut to 32 bits, and 2147483648 is one above the largest signed
  // 32-bit value.
  const std::vector<Case> cases = {
      {"not json", "not valid JSON"},
      {R"({"appver": "cut off)", "not valid JSON"},
      {"[1, 2]", "must be a JSON object"},
      {"null", "must be a JSON object"},
      {"12", "must be a JSON object"},
      {R"({"appver": 14})", "appver must be a text"},
      {R"({"forceUpdate": "1"})", "forceUpdate must be a whole number"},
      {R"({"forceUpdate": 4294967296})", "forceUpdate is out of range"},
      {R"({"infoVersion": 1.5})", "infoVersion is out of range"},
      {R"({"gamelist": ["a", 2]})", "gamelist[1] must be a text"},
      {R"({"banner": {"app": "x"}})", "banner must be an array"},
      {R"({"banner": [{"version": 2147483648}]})", "banner[0].version is out of range"},
      {R"({"gameconfig": ["paint"]})", "gameconfig must be an object"},
      {R"({"gameconfig": {"paint": 3}})", "gameconfig.paint must be an object"},
      {R"({"gameconfig": {"paint": {"adPic": [{"version": "5"}]}}})", "gameconfig.paint.adPic[0].version"},
      {R"({"gameconfig": {"paint": {"icon": []}}})", "gameconfig.paint.icon must be an object"},
      {R"({"mainapp": {"version": "12"}})", "mainapp.version must be a whole number"},
      {R"({"hotfixInfo": "https://cdn/fix.zip"})", "hotfixInfo must be an object"},
      {R"({"extendResInfo": {"updateType": "Update"}})", "extendResInfo.updateType"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LogCapture log;
    EXPECT_FALSE(SummaryModel::HandleJson(c.text));
    // Exactly one error per text, so a refusal is reported once and not again by each layer it
    // passes through.
    EXPECT_EQ(log.Count(engine::LogType::Error), 1);
    EXPECT_TRUE(log.Contains(c.reason)) << (log.lines().empty() ? "" : log.lines()[0].message);
    // Compares the pointers, so even a new object with equal contents would count as a change.
    EXPECT_EQ(SummaryModel::Instance, good);
  }
  LogCapture log;
  EXPECT_FALSE(SummaryModel::HandleJson(""));  // empty: refused quietly
  EXPECT_EQ(log.Count(engine::LogType::Error), 0);
  EXPECT_TRUE(BackgroundResManager::PendingPackages().empty());
}

TEST_F(SummaryModelTest, HandleJsonInstallsAndHandsTheHotfixPackageOnEachTime) {
  EXPECT_FALSE(SummaryModel::Instance);
  EXPECT_FALSE(SummaryModel::isLoadFinish);
  ASSERT_TRUE(SummaryModel::HandleJson(Catalogue("first")));
  // Installing a catalogue sets the flag by itself, without Load() having run.
  EXPECT_TRUE(SummaryModel::isLoadFinish);
  EXPECT_EQ(Source(), "first");
  EXPECT_TRUE(BackgroundResManager::PendingPackages().empty());

  LogCapture log;
  ASSERT_TRUE(SummaryModel::HandleJson(Catalogue("second", "https://cdn/fix.zip")));
  ASSERT_TRUE(SummaryModel::HandleJson(Catalogue("third", "https://cdn/fix.zip")));
  EXPECT_EQ(Source(), "third");
  // Handed on twice; the updater keeps the package once.
  EXPECT_EQ(log.Count("task added https://cdn/fix.zip"), 1);
  ASSERT_EQ(BackgroundResManager::PendingPackages().size(), 1u);
  EXPECT_EQ(BackgroundResManager::PendingPackages()[0].luaCmd, "RunFix");
}

// The feature name is searched for inside the list text, which is not split at the commas. So
// "game" matches "moregamebutton", and an empty feature name matches because empty text is found
// in any text.
TEST_F(SummaryModelTest, DisabledThisInReviewIsASubstringTest) {
  struct Case {
    std::string list, feature;
    bool disabled;
  };
  for (const Case& c : std::vector<Case>{{"", "moregame", false},
                                         {"moregame,rate", "moregame", true},
                                         {"moregame,rate", "rate", true},
                                         {"moregamebutton", "game", true},  // part of a longer name
                                         {"moregame", "share", false},
                                         {"moregame", "", true}}) {
    SummaryModel model;
    model.disableInReview = c.list;
    EXPECT_EQ(model.DisabledThisInReview(c.feature), c.disabled) << c.list << " / " << c.feature;
  }
}

TEST_F(SummaryModelTest, WorldResetForgetsTheCatalogue) {
  ASSERT_TRUE(SummaryModel::HandleJson(Catalogue("x")));
  // Sets addresses unlike the defaults, so the last check can only pass if the reset puts the
  // servers back as well as dropping the catalogue.
  SummaryModel::SetServers({"https://a", "http://b", true});
  engine::World::Reset();
  EXPECT_FALSE(SummaryModel::Instance);
  EXPECT_FALSE(SummaryModel::isLoadFinish);
  EXPECT_EQ(SummaryModel::servers().production, SummaryModel::DefaultServers().production);
}

// ------------------------------------------------------------------ loading

TEST_F(SummaryModelTest, LiveAnswerIsInstalledAndStoredUnderTheLanguageKey) {
  struct Case {
    int language;
    bool staging;
    std::string lang, key, t;
  };
  // Three language numbers lead to Chinese, while the unknown one falls back to English. The
  // staging switch ends up as the last query value, t, with "1" for on.
  const std::vector<Case> cases = {
      {10, false, "english", "summaryJson_en", "0"},  // English
      {6, true, "chinese", "summaryJson_zh", "1"},    // Chinese
      {40, false, "chinese", "summaryJson_zh", "0"},  // ChineseSimplified
      {41, false, "chinese", "summaryJson_zh", "0"},  // ChineseTraditional
      {43, true, "english", "summaryJson_en", "1"},   // Unknown
  };
  // The server outlives Fresh() and keeps counting, so the expected total grows by one per row,
  // and the last request belongs to the current row.
  int served = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang + " " + std::to_string(c.language));
    Fresh();
    Use({c.language, true, true, c.staging, false});
    LogCapture log;
    // The space and the ampersand test the escaping: they must arrive as %20 and %26, since a bare
    // ampersand would start a new query parameter.
    Load("plum field&co");
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), static_cast<std::size_t>(++served));
    const auto& r = requests.back();
    EXPECT_EQ(r.path, "/summary");
    EXPECT_EQ(r.query, "p=android&a=plum%20field%26co&lang=" + c.lang + "&channel=google%20play&v=2.5.0&t=" + c.t);
    EXPECT_TRUE(log.Contains("REQUEST: " + server.Url("/summary?") + r.query));
    EXPECT_EQ(Source(), "server");
    EXPECT_EQ(Prefs::GetString(c.key), Catalogue("server"));
    // The key of the other language must stay unset, so that one language's catalogue is never
    // stored for the other.
    EXPECT_FALSE(Prefs::HasKey(c.key == "summaryJson_zh" ? "summaryJson_en" : "summaryJson_zh"));
    // Fallbacks announce themselves with warnings, so none here means the server's answer was used
    // directly.
    EXPECT_EQ(log.Count(engine::LogType::Warning), 0);
  }
}

TEST_F(SummaryModelTest, BaseAddressFollowsTheBuildAndTheProductionSwitch) {
  struct Case {
    bool debugBuild, useProduction;
    std::string path, source;
  };
  // The production switch matters in debug builds alone: the first two rows differ in it and still
  // use the same route, while the last two do not.
  for (const Case& c : std::vector<Case>{{false, false, "/summary", "server"},
                                         {false, true, "/summary", "server"},
                                         {true, false, "/debug/summary", "debug server"},
                                         {true, true, "/summary", "server"}}) {
    SCOPED_TRACE(std::to_string(c.debugBuild) + std::to_string(c.useProduction));
    Fresh();
    Use({10, true, true, false, c.useProduction});
    // Has to come after Fresh(), whose SetUp sets the servers itself. A slash that was kept would
    // give /debug//summary, which does not match the expected path.
    SummaryModel::SetServers({server.Url("/"), server.Url("/debug/"), c.debugBuild});  // trailing slashes dropped
    Load();
    EXPECT_EQ(server.Requests().back().path, c.path);
    EXPECT_EQ(Source(), c.source);
  }
}

TEST_F(SummaryModelTest, DamagedServerAnswerNeverReplacesTheStoredCopy) {
  Use({});
  Prefs::SetString("summaryJson_en", Catalogue("stored"));
  // The answers fail in different ways: cut JSON, a member of the wrong type, an empty body, an
  // error status and a lost connection. The body sent with status 500 is a valid catalogue, so it
  // must be the status that rules it out; otherwise Source() would say "error page".
  const std::vector<LoopbackServer::Response> answers = {
      {200, "{\"appver\": \"cut", {}},
      {200, R"({"gameconfig": []})", {}},
      {200, "", {}},
      {500, Catalogue("error page"), {}},
      {200, "", {}, true},  // the connection drops
  };
  for (const auto& a : answers) {
    SCOPED_TRACE(a.body);
    answer = a;
    // Drops the catalogue from the pass before, so that "stored" below can only come from this
    // load.
    SummaryModel::Instance.reset();
    LogCapture log;
    Load();
    EXPECT_EQ(Source(), "stored");
    EXPECT_EQ(Prefs::GetString("summaryJson_en"), Catalogue("stored"));
    EXPECT_TRUE(log.Contains("\n从网络下载数据失败，接下来尝试[summaryJson_en] PlayPrefs数据"));
    // The address is expected in the log when the request itself failed. For an answer that
    // arrived but could not be used, this test does not look for it.
    if (a.status != 200 || a.drop) {
      EXPECT_TRUE(log.Contains(" url:" + server.Url("/summary?")));
    }
  }
}

TEST_F(SummaryModelTest, WithoutTheServerTheStoredCopyIsUsedAndNothingIsSent) {
  struct Case {
    std::string name;
    bool isUsingServer;
    engine::NetworkReachability reach;
  };
  // The two rows are independent reasons to skip the request: the setting is off although the
  // network is there, or the setting is on but the network is not.
  for (const Case& c : std::vector<Case>{{"server off", false, engine::NetworkReachability::ReachableViaLocalAreaNetwork},
                                         {"offline", true, engine::NetworkReachability::NotReachable}}) {
    SCOPED_TRACE(c.name);
    Fresh();
    Use({6, c.isUsingServer, true, false, false});
    engine::Application::set_internetReachability(c.reach);
    // Stored after Fresh(), which starts with new data, and under the Chinese key because Use()
    // picks language 6.
    Prefs::SetString("summaryJson_zh", Catalogue("stored zh"));
    LogCapture log;
    Load();
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(Source(), "stored zh");
    // This line differs from the one after a failed download: it speaks of trying the stored copy
    // and does not claim that a download failed.
    EXPECT_TRUE(log.Contains("尝试 [summaryJson_zh] PlayPrefs数据"));
    EXPECT_FALSE(log.Contains("REQUEST: "));
  }
  // The last row set the state to unreachable; this makes the network reachable again.
  engine::Application::set_internetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
}

TEST_F(SummaryModelTest, FallbacksComeInOrder) {
  // Each row removes the source the row before it used.
  struct Case {
    std::string server, stored, legacy, shippedLanguage, shipped;
    std::string source;
    std::vector<std::string> warnings;  // parts of the warnings logged, in order
  };
  // Each text announces the next source to try. The order is the server, the stored copy for the
  // language, the older stored copy under summaryJson, the packaged file for the language, and
  // last the packaged summary.json.
  const std::string netFail = "\n从网络下载数据失败，接下来尝试[summaryJson_en] PlayPrefs数据";
  const std::string storedFail = "\n从PlayPrefs读取失败，接下来尝试 [summaryJson] 读取PlayPrefs";
  const std::string legacyFail = "\n从PlayPrefs读取失败，接下来尝试本地StreamingAssets -> summary_en.json";
  const std::string shippedFail = "\n从StreamingAssets读取失败，接下来尝试本地StreamingAssets [summary.json]";
  // Each row needs one step more than the row before and so expects one warning more, from none up
  // to four. In the fourth row the older copy exists but holds "[]", which is not an object; its
  // warning then quotes the refused text in front, as "<-[]".
  const std::vector<Case> cases = {
      {Catalogue("server"), Catalogue("stored"), Catalogue("legacy"), Catalogue("shipped en"), Catalogue("shipped"),
       "server", {}},
      {"bad", Catalogue("stored"), Catalogue("legacy"), Catalogue("shipped en"), Catalogue("shipped"), "stored",
       {netFail}},
      {"bad", "", Catalogue("legacy"), Catalogue("shipped en"), Catalogue("shipped"), "legacy", {netFail, storedFail}},
      {"bad", "", "[]", Catalogue("shipped en"), Catalogue("shipped"), "shipped en",
       {netFail, storedFail, "<-[]" + legacyFail}},
      {"bad", "", "", "", Catalogue("shipped"), "shipped", {netFail, storedFail, legacyFail, shippedFail}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Fresh();
    Use({});
    answer = {200, c.server, {}};
    // An empty column means that the copy is not there at all, so nothing is written for it.
    // Reading the missing key gives an empty text, which is why the check at the end can compare
    // with c.stored directly.
    if (!c.stored.empty()) Prefs::SetString("summaryJson_en", c.stored);
    if (!c.legacy.empty()) Prefs::SetString("summaryJson", c.legacy);
    if (!c.shippedLanguage.empty()) Ship("summary_en.json", c.shippedLanguage);
    Ship("summary_zh.json", Catalogue("shipped zh"));  // another language's copy is never taken
    Ship("summary.json", c.shipped);
    LogCapture log;
    Load();
    EXPECT_EQ(Source(), c.source);
    std::vector<std::string> warnings;
    // Refused texts log errors as well; only the warnings mark the steps from one source to the
    // next.
    for (const auto& line : log.lines())
      if (line.type == engine::LogType::Warning) warnings.push_back(line.message);
    // An ASSERT because the loop below uses the same index for both lists.
    ASSERT_EQ(warnings.size(), c.warnings.size());
    for (std::size_t i = 0; i < warnings.size(); ++i)
      EXPECT_NE(warnings[i].find(c.warnings[i]), std::string::npos) << warnings[i];
    // Only a server answer is stored.
    EXPECT_EQ(Prefs::GetString("summaryJson_en"), c.source == "server" ? Catalogue("server") : c.stored);
  }
}

TEST_F(SummaryModelTest, WithoutHotFixTheStoredCopiesAreSkipped) {
  // Server and hotfix are both off. The stored copies below are valid, so only the hotfix switch
  // keeps them from being used, and the load goes straight to the packaged file for Chinese.
  Use({6, false, false, false, false});
  Prefs::SetString("summaryJson_zh", Catalogue("stored zh"));
  Prefs::SetString("summaryJson", Catalogue("legacy"));
  Ship("summary_zh.json", Catalogue("shipped zh"));
  Ship("summary_en.json", Catalogue("shipped en"));
  LogCapture log;
  Load();
  EXPECT_EQ(Source(), "shipped zh");
  // A skipped copy is not a failed one, so no warning about reading it may appear.
  EXPECT_FALSE(log.Contains("从PlayPrefs读取失败"));
}

TEST_F(SummaryModelTest, NothingAnywhereEndsTheLoadAndKeepsThePreviousCatalogue) {
  // With the server off and no copy stored or shipped, every source comes up empty, yet Load()
  // must still end with the finished flag set.
  Use({10, false, true, false, false});
  {
    LogCapture log;
    Load();
    EXPECT_FALSE(SummaryModel::Instance);
    EXPECT_TRUE(log.Contains("No Summary GameInfo!"));
  }
  ASSERT_TRUE(SummaryModel::HandleJson(Catalogue("earlier")));
  // HandleJson has just set the flag; clearing it lets the check inside Load() prove that a load
  // which finds nothing sets it too.
  SummaryModel::isLoadFinish = false;
  Load();
  EXPECT_EQ(Source(), "earlier");
}

// A load asks the server again even when a catalogue is already installed, hence two requests.
// Both answers name the same package, and the second one must not add another task for it.
TEST_F(SummaryModelTest, TwoGoodLoadsHandTheHotfixPackageOnTwice) {
  Use({});
  answer = {200, Catalogue("server", "https://cdn/fix.zip"), {}};
  LogCapture log;
  Load();
  Load();
  EXPECT_EQ(server.RequestCount(), 2u);
  EXPECT_EQ(log.Count("task added https://cdn/fix.zip"), 1);
  EXPECT_EQ(BackgroundResManager::PendingPackages().size(), 1u);
}

}  // namespace
