// The promotion worker against the local server: the request bodies, the
// icon and interstitial replies (every kind, and bad ones), the report queue
// with its bound, storage and drain, failures that keep or drop reports, the
// picture and video caches, the interstitial choice and the session number.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/assets/Json.h"
#include "engine/core/Files.h"
#include "engine/core/Paths.h"
#include "engine/core/Prefs.h"
#include "engine/core/Screen.h"
#include "engine/net/HttpClient.h"
#include "engine/render/ImageCodec.h"
#include "engine/render/Texture.h"
#include "engine/render/Texture2D.h"
#include "promotion/PromoteCache.h"
#include "promotion/PromoteManager.h"
#include "promotion/StoredQueue.h"
#include "tests/promotion/PromotionTest.h"

namespace {

namespace fs = std::filesystem;
using engine::Prefs;
using engine::testing::LogCapture;
using localserver::Fault;
using localserver::PromotionRoutes;
using MoreGame::PromoteCache;
using MoreGame::PromoteManager;
using Route = localserver::PromotionRoutes::Route;
using promotion_test::kDeviceId;
using promotion_test::kPackage;

// Each test follows one pattern: script the server's routes, create the worker, step frames until
// a condition holds or some passes have gone by, then read the requests the server received and
// the worker's own fields. Time is stepped by frames, so waits of many seconds cost few real ones.
class PromoteWorker : public promotion_test::PromotionTest {
 protected:
  // 1334 x 750 is wider than it is high, which is why the interstitial request further down is
  // expected to carry landOrPort LAND. Swapping the numbers would change those exact bytes.
  void SetUp() override {
    PromotionTest::SetUp();
    engine::Screen::SetResolution(1334, 750);
    MoreGame::PromoteLog::enabled = true;
  }
  // Returns the requests by value, so a result kept in a variable does not grow while frames are
  // stepped. Call it again to see newer requests, and after ClearRequests to count from zero.
  std::vector<localserver::Request> Got(Route route) const { return server.RequestsFor(PromotionRoutes::Path(route)); }
  // Frames of 0.3 s (the frame time is capped at a third of a second), until the condition holds.
  bool RunUntil(const std::function<bool()>& condition) { return StepUntil(condition, 0.3f); }
  // One whole pass of the work loop (its requests, the 10 s wait and the reports after it).
  void Passes(int n) { StepFor(12.5 * n, 0.3f); }
  // Creates the worker and runs one frame, which is when it loads its stored reports and cache
  // index. Preferences and files that the load should see must be written before this call. Tests
  // that must act between creation and start call Instance themselves.
  PromoteManager* Start() {
    PromoteManager* m = PromoteManager::Instance();
    Step();
    return m;
  }
  // Reads the stored text rather than mReportLog, so comparing the two shows whether a change in
  // memory has also been saved.
  static std::vector<std::string> StoredReports() {
    return TAMSEL::SplitStoredQueue(Prefs::GetString(PromoteManager::MORE_GAME_REPORT_EVENT, ""));
  }
  // The number in the package name identifies a report later on, and from shifts it: Queue(m, 1,
  // 10) queues one report for com.tamsel.p10.
  static void Queue(PromoteManager* m, int n, int from = 0) {
    for (int i = from; i < from + n; ++i)
      m->ReportAd("com.tamsel.p" + std::to_string(i), "show", "", "inner", "inter", "inner", "", "", "", "");
  }
};

TEST_F(PromoteWorker, TheIconAndInterstitialRequestsAreByteExactAndUnsigned) {
  routes->Script(Route::Icons, {200, routes->IconReply(1, 2)});
  bool finished = false, answer = false;
  PromoteManager* m = PromoteManager::Instance();
  // The handler is attached before the first frame is stepped, so it is in place by the time the
  // icon reply is handled.
  m->OnMoreGameEntryDataFinished = [&](bool ok) {
    finished = true;
    answer = ok;
  };
  // The worker asks for icons first and for an interstitial after that exchange has ended. Seeing
  // an interstitial request therefore means that the icon reply has been dealt with, and other
  // tests here use the same signal.
  ASSERT_TRUE(RunUntil([&] { return !Got(Route::Interstitial).empty(); }));
  ASSERT_EQ(Got(Route::Icons).size(), 1u);
  const auto icon = Got(Route::Icons)[0];
  EXPECT_EQ(icon.body, R"({"channel":"google","appId":"com.tamsel.coloring","language":"EN"})");
  EXPECT_FALSE(icon.HasHeader("sign"));
  EXPECT_EQ(icon.Header("Content-Type"), "application/json;charset=utf-8");
  const auto inter = Got(Route::Interstitial)[0];
  EXPECT_EQ(inter.body,
            R"({"appId":"com.tamsel.coloring","channel":"google","deviceType":"IOS","landOrPort":"LAND","language":"EN","udid":"ad-id-1234567890","launchTime":"1715028800000","installList":[]})");
  EXPECT_FALSE(inter.HasHeader("sign"));
  EXPECT_TRUE(finished);
  EXPECT_TRUE(answer);
  EXPECT_TRUE(m->isMoreGameEnabled());
  // The icons are fetched into the cache under hashed names.
  ASSERT_TRUE(RunUntil([&] { return m->mCachedTextures.size() == 4; }));
  // The file name comes from a hash of the whole address, not from its last segment, and the files
  // lie directly in more_game.
  for (const auto& [address, path] : m->mCachedTextures) {
    EXPECT_EQ(fs::path(path).filename().string(), PromoteCache::AddressHash(address) + ".png");
    EXPECT_EQ(fs::path(path).parent_path(), persistent / "more_game");
  }
  // With false the model comes with its picture loaded from the cache, which is why the wait above
  // for the cached files has to come first. With true the icon is left null and the address is
  // given instead.
  auto model = m->GetRandomIcon(false);
  ASSERT_TRUE(model && model->icon);
  EXPECT_EQ(model->icon->width(), 128);
  EXPECT_EQ(model->roundAngle, 24);
  EXPECT_TRUE(model->link.starts_with("market://details?id=com.tamsel.game"));
  // Answered once: the next passes ask for interstitials only.
  Passes(2);
  EXPECT_EQ(Got(Route::Icons).size(), 1u);
  // The first request plus one for each of the two passes makes three. The count may be higher
  // because the passes are measured in time, not by the loop's own steps.
  EXPECT_GE(Got(Route::Interstitial).size(), 3u);
}

// Separates replies that settle the entry from those that leave it open. Act 0, and act 1 with an
// empty list, are answers: the finished flag is set and the worker stops asking. The other rows
// count as no answer, whether the fault lies in the status, the JSON, a type or the act, and the
// request is repeated.
TEST_F(PromoteWorker, IconRepliesOfEveryKind) {
  struct Case {
    const char* what;
    PromotionRoutes::Reply reply;
    // True when the reply settles the matter: the handler runs once and no second icon request
    // follows.
    bool finishes;
    // False in every row, since even act 1 does not enable the entry when it brings no icons. The
    // test above covers the reply that enables it.
    bool enabled;
  };
  const std::vector<Case> cases = {
      {"act 0 switches the entry off", {200, R"({"act":0,"msg":"off"})"}, true, false},
      {"act 1 without icons", {200, R"({"act":1,"msg":"ok","data":{"appInfo":[]}})"}, true, false},
      {"another act", {200, R"({"act":2,"msg":"?"})"}, false, false},
      {"no act", {200, R"({"msg":"?"})"}, false, false},
      {"act of the wrong type", {200, R"({"act":"1","data":{"appInfo":[]}})"}, false, false},
      {"icons of the wrong type", {200, R"({"act":1,"data":{"appInfo":[{"roundAngle":"big"}]}})"}, false, false},
      {"invalid JSON", {200, R"({"act":1,)"}, false, false},
      {"not an object", {200, "[1,2]"}, false, false},
      {"a huge reply", {200, "{\"act\":2,\"msg\":\"" + std::string(4 << 20, 'x') + "\"}"}, false, false},
      {"HTTP 500", {500, "down"}, false, false},
      {"HTTP 400", {400, "bad"}, false, false},
      {"an empty body", {200, ""}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row needs a new worker, because a finished flag left by an earlier row would stop the
    // icon request altogether.
    FreshWorld();
    MoreGame::PromoteLog::enabled = true;
    // The server outlives the rows, so its record is emptied to let the counts below start from
    // zero.
    server.ClearRequests();
    routes->Script(Route::Icons, c.reply);
    // A counter rather than a flag, so that a handler raised twice for one reply would show up.
    int raised = 0;
    PromoteManager* m = PromoteManager::Instance();
    m->OnMoreGameEntryDataFinished = [&](bool) { ++raised; };
    ASSERT_TRUE(RunUntil([&] { return !Got(Route::Interstitial).empty(); }));
    EXPECT_EQ(m->isMoreGameEntryDataFetchFinished, c.finishes);
    EXPECT_EQ(raised, c.finishes ? 1 : 0);
    EXPECT_EQ(m->isMoreGameEnabled(), c.enabled);
    // Unanswered: asked again on the next pass.
    Passes(1);
    // An unsettled reply gives two requests: the one from the first pass and its repeat after the
    // extra pass.
    EXPECT_EQ(Got(Route::Icons).size(), c.finishes ? 1u : 2u);
  }
}

// The first half fills the queue to its limit of two and shows that the asking stops there. The
// second half empties it, feeds in one bad reply per pass, and then checks the parser directly on
// fields with wrong types.
TEST_F(PromoteWorker, InterstitialRepliesQueueAtMostTwoAndBadOnesNothing) {
  routes->Script(Route::Interstitial, {200, routes->PictureInterstitialReply("inter1")});
  PromoteManager* m = PromoteManager::Instance();
  ASSERT_TRUE(RunUntil([&] { return m->mInterstitialData.size() == 1; }));
  Passes(1);
  ASSERT_EQ(m->mInterstitialData.size(), 2u);
  // The count is taken with the queue full, so any request during the next two passes would make
  // the comparison fail.
  const std::size_t asked = Got(Route::Interstitial).size();
  Passes(2);  // two queued: no more requests
  EXPECT_EQ(Got(Route::Interstitial).size(), asked);
  // The shared pointer keeps this record alive and unchanged as the queue moves on, so the display
  // model can still be compared with it.
  auto first = m->mInterstitialData.front();
  EXPECT_EQ(first->materialType, "pic");
  EXPECT_TRUE(first->materialsPic.pic.ends_with("/promote_app/pictures/inter1.png"));
  EXPECT_EQ(first->appLink, "https://store.example.invalid/inter1");
  EXPECT_TRUE(m->isInterstitialReady());
  auto display = m->GetInterstitialDisplayModel();
  ASSERT_TRUE(display);
  // The picture's full address serves as both its id and its name.
  EXPECT_EQ(display->pictureId, first->materialsPic.pic);
  EXPECT_EQ(display->pictureName, first->materialsPic.pic);
  EXPECT_EQ(display->videoUrl, "");
  EXPECT_EQ(display->packageName, "com.tamsel.inter1");

  // Replies that queue nothing (and links that do not open are emptied).
  LogCapture log;
  // The queue and the current record are both emptied, as a full queue would keep the worker from
  // asking and the bad replies would not be fetched.
  m->mInterstitialData.clear();
  m->set_currentInterstitial(nullptr);
  const std::vector<std::string> bad = {
      R"({"act":0,"msg":"no ads"})", R"({"act":"1"})", R"({"msg":"no act"})", "not json", "[]",
  };
  // These replies are queued to be served one after another, unlike Script, which sets a standing
  // reply. Five bodies at one request per pass take the five passes below.
  for (const std::string& body : bad) routes->Queue(Route::Interstitial, {200, body});
  Passes(static_cast<int>(bad.size()));
  EXPECT_TRUE(log.Contains("-> Get Interstitial Failed no ads"));
  // The interstitial request carries the device id in its body, so logging a request in full would
  // be caught here.
  for (const auto& line : log.lines()) EXPECT_EQ(line.message.find(kDeviceId), std::string::npos) << line.message;
  // A field of the wrong type falls back to its default instead of rejecting the record: the text
  // "soon" gives a delay of 0, the number 1 is not taken as true, and the number 5 gives an empty
  // video address.
  auto model = PromoteManager::ReadInterstitial(engine::Json::parse(
      R"json({"appLink":"javascript:alert(1)","appLaunchUrl":"file:///x","materialType":"vid","videoJumpDelay":"soon","isVideoSkip":1,"materials":{"vid":5}})json"));
  EXPECT_EQ(model.appLink, "");
  EXPECT_EQ(model.appLaunchUrl, "");
  EXPECT_EQ(model.videoJumpDelay, 0.f);
  EXPECT_FALSE(model.isVideoSkip);
  EXPECT_EQ(model.materialsVid.vid, "");
}

// Seven reports are queued offline, where a pass stores them but posts nothing. Once online, a
// pass posts five and leaves two, both in memory and in the stored text.
TEST_F(PromoteWorker, ReportsAreSignedWithThePackageAndPostedFivePerPass) {
  Online(false);
  PromoteManager* m = Start();
  Queue(m, 7);
  ASSERT_EQ(PromoteManager::mReportLog.size(), 7u);
  // Copied because posting removes entries from mReportLog, and the sent bodies must be compared
  // with what was queued.
  const std::vector<std::string> queued(PromoteManager::mReportLog.begin(), PromoteManager::mReportLog.end());
  Passes(1);
  EXPECT_TRUE(Got(Route::Report).empty());
  EXPECT_EQ(StoredReports().size(), 7u);  // stored because it changed
  Online(true);
  Passes(1);
  const auto posted = Got(Route::Report);
  ASSERT_EQ(posted.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    const auto& r = posted[i];
    EXPECT_EQ(r.body, queued[i]);  // oldest first, the bytes queued
    // The signature covers the exact body together with the package name. A report must therefore
    // be stored and posted byte for byte; writing its JSON afresh with other spacing or key order
    // would no longer match.
    EXPECT_EQ(r.Header("sign"), MoreGame::Requests::GetSignValue(kPackage, r.body));
    const engine::Json json = engine::Json::parse(r.body);
    EXPECT_EQ(json.size(), 17u);
    EXPECT_EQ(json["udid"], kDeviceId);
    EXPECT_EQ(json["localTimeZone"], "+08:00");
    EXPECT_EQ(json["version"], "1.2.3");
  }
  EXPECT_EQ(PromoteManager::mReportLog.size(), 2u);
  EXPECT_EQ(StoredReports().size(), 2u);
}

// A 500 keeps the report and ends the posting for that pass, while a 400 drops the report because
// repeating it would get the same answer. The two kinds of failure must stay apart: dropping on
// 500 loses data, and keeping on 400 would block the reports queued behind it.
TEST_F(PromoteWorker, AFailingReportServerCostsOnePostPerPassAndKeepsTheReports) {
  PromoteManager* m = Start();
  Queue(m, 3);
  routes->Script(Route::Report, {500, "down"});
  // Six passes are 6 x 12.5 = 75 s of stepped time. At one post per pass that gives about six
  // posts, hence the range of five to seven; trying the three reports in each pass would give
  // about eighteen.
  Passes(6);  // a minute
  EXPECT_LE(Got(Route::Report).size(), 7u);
  EXPECT_GE(Got(Route::Report).size(), 5u);
  EXPECT_EQ(PromoteManager::mReportLog.size(), 3u);
  // The server comes back: all three go, in order.
  routes->Script(Route::Report, {200, R"({"act":1,"msg":"ok"})"});
  server.ClearRequests();
  Passes(1);
  EXPECT_EQ(Got(Route::Report).size(), 3u);
  EXPECT_TRUE(PromoteManager::mReportLog.empty());
  // A refused report is dropped, not retried.
  Queue(m, 1, 10);
  routes->Script(Route::Report, {400, "bad"});
  server.ClearRequests();
  Passes(2);
  // Two passes went by but one request was made, so the refused report was not tried again.
  EXPECT_EQ(Got(Route::Report).size(), 1u);
  EXPECT_TRUE(PromoteManager::mReportLog.empty());
}

// A report stays at the front of the queue until its reply arrives, so one that is still being
// posted when the app ends is stored with the others. The server may then get it twice, which is
// the price of not losing it.
TEST_F(PromoteWorker, AnAppThatEndsDuringAReportPostSendsItOnTheNextRun) {
  PromoteManager* m = Start();
  Queue(m, 3);
  // The server takes the request but holds back its reply, which keeps the post open while the
  // worker is destroyed.
  server.SetFault(PromotionRoutes::Path(Route::Report), Fault::StallBeforeHeaders());
  ASSERT_TRUE(RunUntil([&] { return Got(Route::Report).size() == 1; }));
  const std::string onItsWay = Got(Route::Report)[0].body;
  // No frame is stepped between this and the reading of the preference, so the storing has to
  // happen within the destruction itself.
  engine::DestroyImmediate(m->gameObject());  // the app ends
  const auto stored = StoredReports();
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0], onItsWay);
  server.ReleaseStalls();
}

// Stored reports are appended behind those queued in this run before the worker's first frame. The
// queue holds 2000 reports and drops the oldest when another one comes.
TEST_F(PromoteWorker, TheReportQueueIsBoundedAndReloadsBehindThisRunsReports) {
  // In the stored text each report is followed by +++, including the last one.
  Prefs::SetString(PromoteManager::MORE_GAME_REPORT_EVENT, "{\"old\":1}+++{\"old\":2}+++");
  PromoteManager* m = PromoteManager::Instance();
  // Instance is used without a step so that this report is queued before the stored ones are
  // loaded. It must end up at index 0, with the two old ones behind it.
  Queue(m, 1);  // before the component starts
  Step();
  ASSERT_EQ(PromoteManager::mReportLog.size(), 3u);
  EXPECT_EQ(PromoteManager::mReportLog[1], "{\"old\":1}");
  EXPECT_EQ(PromoteManager::mReportLog[2], "{\"old\":2}");
  PromoteManager::mReportLog.clear();
  Queue(m, 2001);
  EXPECT_EQ(PromoteManager::mReportLog.size(), 2000u);
  // Reports p0 to p2000 were queued, so p0 was dropped and p1 is now the oldest. The closing quote
  // in the search text keeps p10 or p1000 from matching.
  EXPECT_NE(PromoteManager::mReportLog.front().find("com.tamsel.p1\""), std::string::npos);
  PromoteManager::StoreReports();
  EXPECT_EQ(StoredReports().size(), 2000u);
  // An empty stored text loads nothing.
  Prefs::SetString(PromoteManager::MORE_GAME_REPORT_EVENT, "");
  PromoteManager::mReportLog.clear();
  PromoteManager::LoadReports();
  EXPECT_TRUE(PromoteManager::mReportLog.empty());
}

// Both addresses end in icon.png, so naming files by the last segment would let one picture
// overwrite the other, and a last segment of two dots would lead out of the folder. Hashing the
// whole address avoids both.
TEST_F(PromoteWorker, PicturesWithTheSameLastSegmentOrADotDotAddressStayApart) {
  PromoteManager* m = Start();
  const std::string a = server.url() + "/promote_app/pictures/a/icon.png";
  const std::string b = server.url() + "/promote_app/pictures/b/icon.png";
  const std::string dots = server.url() + "/promote_app/pictures/..";
  for (const auto& [address, name] : std::vector<std::pair<std::string, std::string>>{{a, "a/icon.png"}, {b, "b/icon.png"}, {dots, ".."}}) {
    routes->AddPicture(name);
    (void)address;
  }
  // The picture route for ".." is served under its own address.
  EXPECT_EQ(m->GetTexture(a), nullptr);
  // A picture that is not cached gives null at once and starts its download; the caller asks again
  // later, as happens below once the files are there.
  EXPECT_EQ(m->GetTexture(b), nullptr);
  EXPECT_EQ(m->GetTexture(dots), nullptr);
  EXPECT_EQ(m->GetTexture(a), nullptr);  // already downloading: no second request
  ASSERT_TRUE(RunUntil([&] { return m->mCachedTextures.count(a) && m->mCachedTextures.count(b); }));
  EXPECT_NE(m->mCachedTextures[a], m->mCachedTextures[b]);
  auto ta = m->GetTexture(a), tb = m->GetTexture(b);
  ASSERT_TRUE(ta && tb);
  EXPECT_NE(ta->GetPixels32(), tb->GetPixels32());  // coloured by their names: neither overwrote the other
  for (const auto& [address, path] : m->mCachedTextures) EXPECT_EQ(fs::path(path).parent_path(), persistent / "more_game");
  // Nothing was written outside the cache folder.
  for (const auto& entry : fs::recursive_directory_iterator(persistent)) {
    // The search covers the whole persistent folder, so a picture stored one level too high or too
    // deep is found as well.
    if (entry.is_regular_file() && entry.path().extension() == ".png") {
      EXPECT_EQ(entry.path().parent_path(), persistent / "more_game") << entry.path();
    }
  }
}

// Each index line is an address, a bar and a file path. Of the four lines, the first is kept, the
// second has three parts, the third names a file that does not exist and the fourth points outside
// the cache folder.
TEST_F(PromoteWorker, TheCacheIndexDropsStaleLinesAtLoad) {
  fs::create_directories(persistent / "more_game");
  const fs::path kept = persistent / "more_game" / "kept.png";
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // worker starts. Its three letters are not an image, which the last check relies on.
  std::ofstream(kept) << "png";
  Prefs::SetString(PromoteManager::CACHE_KEY, "http://a|" + kept.string() + "\nx|y|z\nhttp://gone|" +
                                                  (persistent / "more_game" / "gone.png").string() +
                                                  "\nhttp://outside|/etc/passwd\n");
  PromoteManager* m = Start();
  ASSERT_EQ(m->mCachedTextures.size(), 1u);
  EXPECT_EQ(m->mCachedTextures["http://a"], kept.string());
  // The cleaned index is also written back, so the dropped lines do not return on the next run.
  EXPECT_EQ(Prefs::GetString(PromoteManager::CACHE_KEY), "http://a|" + kept.string() + "\n");
  // A cached file that is not a picture: logged, null.
  LogCapture log;
  EXPECT_EQ(m->GetTexture("http://a"), nullptr);
  EXPECT_TRUE(log.Contains("cannot read the cached picture"));
}

// A video is kept when it has more than 10 bytes and no more than the cap, and when it arrived
// complete. The rows take both sides of each limit, then a transfer that breaks off and a 404.
TEST_F(PromoteWorker, VideosAtTheSizeLimitsAndDownloadsCutOffMidFile) {
  PromoteManager* m = Start();
  // The cap is static and would carry over into other tests, so it is saved here and put back
  // after the table. The value 1000 keeps the test files small.
  const std::int64_t savedCap = PromoteCache::maxVideoBytes;
  PromoteCache::maxVideoBytes = 1000;
  struct Case {
    const char* what;
    long long bytes;
    // How the server misbehaves for this file. Without a length header the size is not announced,
    // so the cap has to be applied to the bytes as they arrive.
    std::optional<Fault> fault;
    bool cached;
  };
  const std::vector<Case> cases = {
      {"10 bytes", 10, std::nullopt, false},     {"11 bytes", 11, std::nullopt, true},
      {"at the cap", 1000, std::nullopt, true}, {"one past the cap", 1001, std::nullopt, false},
      {"cut off mid-file", 800, Fault::CutAfter(300), false},
      {"no length, past the cap", 1500, Fault::NoLength(), false},
      {"HTTP 404", 0, Fault::Status(404), false},
  };
  // Files below a root folder, where the server's body faults apply.
  const fs::path root = temp / "videos";
  fs::create_directories(root);
  localserver::LocalServer files(root);
  ASSERT_TRUE(files.Start());
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "v" + std::to_string(++n) + ".mp4";
    std::ofstream(root / name, std::ios::binary) << std::string(static_cast<std::size_t>(c.bytes), 'v');
    const std::string url = files.url() + "/" + name;
    if (c.fault) files.SetFault("/" + name, *c.fault);
    MoreGame::InterstitialDataModel model;
    model.materialType = "vid";
    model.materialsVid.vid = url;
    // Called directly with a model made here, so the video does not have to come through an
    // interstitial reply.
    m->CacheVideo(model);
    ASSERT_TRUE(RunUntil([&] { return engine::net::HttpClient::ActiveTransfers() == 0; }));
    // The transfer has ended by now; the extra frames let the worker act on the result before the
    // folder is checked.
    Step(2);
    const fs::path file = m->GetVideoFullLocalPath(url);
    EXPECT_EQ(file.parent_path(), persistent / "more_game" / "video");
    EXPECT_EQ(file.filename().string(), PromoteCache::AddressHash(url) + ".mp4");
    EXPECT_EQ(fs::exists(file), c.cached);
    if (c.cached) {
      EXPECT_EQ(fs::file_size(file), static_cast<std::uintmax_t>(c.bytes));
    }
  }
  // Nothing half-written is left behind.
  for (const auto& entry : fs::directory_iterator(persistent / "more_game" / "video"))
    EXPECT_EQ(entry.path().extension(), ".mp4") << entry.path();
  // The limit must go back before other tests download videos of ordinary size.
  PromoteCache::maxVideoBytes = savedCap;

  // A file of 9 bytes or fewer is broken: asking for its path deletes it.
  const std::string broken = "http://v.example/broken.mp4";
  std::ofstream(persistent / m->GetVideoShortLocalPath(broken)) << "123456789";
  EXPECT_FALSE(fs::exists(m->GetVideoFullLocalPath(broken)));
  const std::string small = "http://v.example/small.mp4";
  std::ofstream(persistent / m->GetVideoShortLocalPath(small)) << "1234567890";
  // Ten bytes pass this check although a download of ten bytes is not kept: the path check accepts
  // from 10 bytes, the download from 11.
  EXPECT_TRUE(fs::exists(m->GetVideoFullLocalPath(small)));
  // Extensions come from a short list; the query does not count.
  EXPECT_EQ(PromoteCache::VideoExtension("http://x/a.MP4?v=1.exe"), ".mp4");
  EXPECT_EQ(PromoteCache::VideoExtension("http://x/a.exe"), "");
  EXPECT_EQ(PromoteCache::VideoExtension("http://x/.."), "");
  // Without a known extension the short path ends in the bare hash, so nothing of the address
  // itself reaches the file name.
  EXPECT_EQ(PromoteCache::VideoShortPath("http://x/.."), "more_game/video/" + PromoteCache::AddressHash("http://x/.."));
}

// A video that is not cached yet goes back into the queue and its try is counted; on its fifth try
// it is marked to be dropped. Pictures need no cached file, so one waiting behind such a video can
// be shown at once.
TEST_F(PromoteWorker, UncachedVideoInterstitialsAreRecycledAndDroppedAfterTheirTries) {
  PromoteManager* m = Start();
  // Act 0 queues nothing, so the worker's own requests do not add records to the queue that the
  // test sets by hand.
  routes->Script(Route::Interstitial, {200, R"({"act":0,"msg":"none"})"});
  auto video = [&](const std::string& name) {
    auto model = std::make_shared<MoreGame::InterstitialDataModel>();
    model->materialType = "vid";
    model->materialsVid.vid = server.url() + "/missing/" + name + ".mp4";  // 404: never cached
    return model;
  };
  auto first = video("a"), second = video("b");
  m->mInterstitialData = {first, second};
  // One call goes through both records: each is tried once, and the recycled marks are clear again
  // when it returns.
  EXPECT_FALSE(m->isInterstitialReady());
  EXPECT_FALSE(first->isRecycled);
  EXPECT_FALSE(second->isRecycled);
  EXPECT_EQ(first->triedCount, 1);
  EXPECT_EQ(second->triedCount, 1);
  for (int i = 0; i < 4; ++i) {
    // Waiting for the downloads to end lets the next call meet a failed video instead of one still
    // on its way. The first call and these four make the five tries.
    ASSERT_TRUE(RunUntil([&] { return engine::net::HttpClient::ActiveTransfers() == 0; }));
    m->isInterstitialReady();
  }
  EXPECT_TRUE(first->willDrop);  // marked on its fifth try
  // The marked records are skipped (one per read) when they come up.
  m->set_currentInterstitial(nullptr);
  LogCapture log;
  m->mInterstitialData = {first, second, video("c")};
  auto current = m->currentInterstitial();
  // One read passes over one marked record: first is skipped, and second is handed out without a
  // look further down the queue.
  EXPECT_EQ(current, second);
  EXPECT_TRUE(log.Contains("INTERSTITIAL: video cache failed, tried 3 times"));
  // A picture interstitial is always ready.
  m->set_currentInterstitial(nullptr);
  auto picture = std::make_shared<MoreGame::InterstitialDataModel>();
  picture->materialType = "pic";
  // The uncached video stands in front on purpose, so being ready means it was passed over and the
  // picture became current.
  m->mInterstitialData = {video("d"), picture};
  EXPECT_TRUE(m->isInterstitialReady());
  EXPECT_EQ(m->currentInterstitial(), picture);
  EXPECT_FALSE(m->isIntertitialVideo());
}

TEST_F(PromoteWorker, ASlowReplyEndsAtTheTimeOutAndIsAskedAgain) {
  // The stall applies to one request, so the icon request of the next pass gets the scripted reply
  // and settles the entry.
  server.SetFault(PromotionRoutes::Path(Route::Icons), Fault::StallBeforeHeaders().Times(1));
  routes->Script(Route::Icons, {200, R"({"act":0,"msg":"off"})"});
  PromoteManager* m = PromoteManager::Instance();
  ASSERT_TRUE(RunUntil([&] { return !Got(Route::Interstitial).empty(); }));  // after the 5 s time-out
  EXPECT_FALSE(m->isMoreGameEntryDataFetchFinished);
  server.ReleaseStalls();
  Passes(1);
  EXPECT_TRUE(m->isMoreGameEntryDataFetchFinished);
}

// The shared words as the report server receives them, each in its key.
TEST_F(PromoteWorker, TheSharedWordsAreWhatTheReportsSend) {
  using MoreGame::C;
  // One shared word, the body key it is sent under and the text the server must see. Some words
  // have the same text, such as the two install actions, but remain separate constants, so each
  // has its own row.
  struct Row {
    const char* key;
    std::string word;
    const char* expected;
  };
  const std::vector<Row> rows = {
      {"actionType", C::AD_ACTION_GET, "get"},
      {"actionType", C::AD_ACTION_BUFFER, "buffer"},
      {"actionType", C::AD_ACTION_SHOW, "show"},
      {"actionType", C::AD_ACTION_CLICK, "click"},
      {"actionType", C::AD_ACTION_INSTALL, "install"},
      {"actionType", C::GAME_ACTION_LAUNCH, "launch"},
      {"actionType", C::GAME_ACTION_INSTALL, "install"},
      {"actionType", C::GAME_ACTION_ACTIVE, "active"},
      {"actionType", C::GAME_ACTION_SESSION_IN, "sessionIn"},
      {"actionType", C::GAME_ACTION_SESSION_OUT, "sessionOut"},
      {"adSource", C::AD_SOURCE_INNER, "inner"},
      {"adSource", C::AD_SOURCE_OUTER, "outer"},
      {"adSource", C::AD_SOURCE_MOREGAME, "moregame"},
      {"adShowType", C::AD_SHOW_TYPE_SPLASH, "splash"},
      {"adShowType", C::AD_SHOW_TYPE_BANNER, "banner"},
      {"adShowType", C::AD_SHOW_TYPE_INTER, "inter"},
      {"adShowType", C::AD_SHOW_TYPE_VIDEO, "video"},
      {"adShowType", C::AD_SHOW_TYPE_FLOAT, "float"},
      {"adShowType", C::AD_SHOW_TYPE_MOREGAME_BUTTON_MAIN_ENTRY, "moregame_butt_main_entry"},
      {"adShowType", C::AD_SHOW_TYPE_MOREGAME_BUTTON_GAME_OWN, "moregame_butt_game_own"},
      {"adShowType", C::AD_SHOW_TYPE_MOREGAME_PROMOTION, "moregame_promotion"},
      {"adLocation", C::AD_SOURCE_INNER, "inner"},
  };
  PromoteManager* m = Start();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    const std::string key = r.key;
    // Runs the posting routine directly instead of queueing, so the limit of five per pass does
    // not apply. The word goes into the one argument that matches the row's key, and the others
    // stay empty.
    m->StartRoutine(MoreGame::Report::ReportAd(
        kPackage, kDeviceId, kPackage, "row" + std::to_string(i), "IOS", "google", "1.2.3",
        key == "actionType" ? r.word : "", key == "adSource" ? r.word : "", key == "adShowType" ? r.word : "", "",
        key == "adLocation" ? r.word : ""));
  }
  ASSERT_TRUE(RunUntil([&] { return Got(Route::Report).size() == rows.size(); }));
  for (const auto& request : Got(Route::Report)) {
    const engine::Json body = engine::Json::parse(request.body);
    // The posts run side by side and may arrive in any order, so the row number travels in
    // promoteAppId: "row12" without its first three letters gives row 12.
    const std::size_t i = std::stoul(body["promoteAppId"].get<std::string>().substr(3));
    ASSERT_LT(i, rows.size());
    EXPECT_EQ(body[rows[i].key], rows[i].expected) << rows[i].key;
    EXPECT_EQ(request.Header("sign"), MoreGame::Requests::GetSignValue(kPackage, request.body));
  }
  EXPECT_EQ(C::CACHE_DATA_HOURS, 24);
  EXPECT_EQ(C::REPORT_URL_AD(), server.url() + "/v2/promo");
  EXPECT_EQ(C::REPORT_BASE_URL(), server.url() + "/v2");
}

// A 100 x 100 picture of one colour, as PNG bytes.
std::string PngOf(engine::Color32 colour) {
  std::vector<engine::Color32> pixels(100 * 100, colour);
  auto bytes = engine::image::EncodePng(pixels.data(), 100, 100, true);
  // Built from a range, which keeps the zero bytes inside a PNG; building from a C string would
  // stop at the first one.
  return std::string(bytes.begin(), bytes.end());
}

// When the entry's picture is not on disk, the choice falls to a promoted game of this channel
// that has a built-in picture, and then to the default icon. The key joins the picture's name and
// the channel: puzzle_google uses puzzle.png on the google channel, while puzzle_huawei is passed
// over here.
TEST_F(PromoteWorker, TheIconChoiceFallsBackToAPromotedGameThenTheDefaultIcon) {
  struct Case {
    const char* what;
    const char* promoted;  // the settings record's promoted games
    bool promotedPicture;
  };
  const std::vector<Case> cases = {
      {"a promoted game of this channel with its built-in picture",
       R"([{"key": "puzzle_google", "value": "market://details?id=com.tamsel.puzzle"}])", true},
      {"a promoted game without a picture", R"([{"key": "gone_google", "value": "market://details?id=x"}])", false},
      {"no promoted game of this channel", R"([{"key": "puzzle_huawei", "value": "market://details?id=x"}])", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshWorld();
    engine::RegisterTextureDecoders();
    WriteResource("SettingAsset.asset", std::string(R"({"type": "SettingAsset", "PromoteGames": )") + c.promoted + "}");
    // The promoted picture is mostly red and the default icon mostly blue, so the first pixel is
    // enough to tell which one was chosen.
    WriteResource("moregame/defaulticons/puzzle.png", PngOf({200, 10, 10, 255}));
    WriteResource("kpmoregame_button_default.png", PngOf({10, 10, 200, 255}));
    PromoteManager* m = Start();
    // Entry icons are ready, but their picture is not on disk yet.
    m->isMoreGameEntryDataFetchFinished = true;
    // The entry is filled in by hand, without an icon reply. Of its two picture addresses the
    // second, ending in l.png, is the one GetRandomIcon hands out below, and its last segment
    // becomes the textureId.
    m->mMoreGameEntryDataList = {{"ad", 12, server.url() + "/h.png", server.url() + "/nowhere/l.png",
                                  "market://details?id=com.tamsel.x", "X"}};
    auto own = m->GetRandomIcon(true);  // the widget fetches the picture itself
    ASSERT_TRUE(own);
    EXPECT_EQ(own->icon, nullptr);
    EXPECT_EQ(own->iconUrl, server.url() + "/nowhere/l.png");
    EXPECT_EQ(own->textureId, "l.png");
    EXPECT_EQ(own->roundAngle, 12);
    auto shown = m->GetRandomIcon(false);
    ASSERT_TRUE(shown && shown->icon);
    const auto colour = shown->icon->GetPixels32()[0];
    if (c.promotedPicture) {
      EXPECT_EQ(colour.r, 200);
      EXPECT_EQ(shown->link, "market://details?id=com.tamsel.puzzle");
      EXPECT_EQ(shown->markType, "ad");
      EXPECT_EQ(shown->roundAngle, 30);
    } else {
      EXPECT_EQ(colour.b, 200);  // the built-in default icon
      EXPECT_EQ(shown->link, "");
    }
  }
}

// The number rises by one per run, not per read, which is why it is read twice at the end.
TEST_F(PromoteWorker, EachRunGetsTheNextSessionNumber) {
  PromoteManager* m = Start();
  EXPECT_EQ(m->sessionId(), 1);
  EXPECT_EQ(m->sessionFlag(), "1");
  // Writes the preferences out before the world is replaced, so that the next run can find the
  // last number.
  Prefs::Save();
  FreshWorld();  // the next run
  m = PromoteManager::Instance();
  EXPECT_EQ(m->sessionId(), 2);
  EXPECT_EQ(m->sessionId(), 2);
}

}  // namespace
