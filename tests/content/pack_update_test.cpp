// The pack update against the loopback server with packs built by packtool:
// what the comparison fetches and drops, what each run costs in requests,
// failures and resuming, the queue of the update manager, progress reaching
// script callbacks, and a child process killed at every step of an install
// and of an update, after which the pack is always one whole version.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "content/AssetBundleSubGameManager.h"
#include "content/Common.h"
#include "content/DownloadCache.h"
#include "content/GameDownloader.h"
#include "content/GameDownloaderManager.h"
#include "content/lua/ContentBindings.h"
#include "child_test.h"
#include "content_test_support.h"
#include "engine/core/Log.h"
#include "engine/core/MainThread.h"
#include "engine/core/Prefs.h"
#include "engine/core/World.h"
#include "engine/assets/Resources.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "engine/net/HttpClient.h"
#include "tools/localserver/LocalServer.h"


using namespace content_test;
using engine::testing::LogCapture;
using localserver::Fault;
using localserver::LocalServer;
using State = GameDownloader::emState;
using namespace std::chrono_literals;

namespace {

// The Lua scripts and one expected message further down spell this name out, so they have to
// change together with it.
const std::string kGame = "colorbook";

// What differs between the versions of the test game.
struct Variant {
  // The version is part of the server folder's name and is what WholeVersion matches first, so two
  // packs compared in one test need different versions.
  std::uint32_t version = 1;
  std::string page = "page one";    // colorbook/texts.bundle
  std::string art = "art one";      // colorbook/art.bundle, kept compressed on the server
  bool withOld = true;              // colorbook/old.bundle
  bool withNew = false;             // colorbook/new.bundle
  bool withMainappNamed = false;    // colorbook/mainapp_shared.bundle
};

// Version 2 with the given page text and "art two".
Variant SecondVersion(std::string page, bool withNew = true, bool withOld = true) {
  // Against a default Variant this changes the page and the art, and adds new.bundle unless told
  // otherwise. The flags come in the order new, old: SecondVersion("page two", true, false) adds
  // new.bundle and drops old.bundle.
  Variant v;
  v.version = 2;
  v.page = std::move(page);
  v.art = "art two";
  v.withNew = withNew;
  v.withOld = withOld;
  return v;
}

std::string Description(const std::string& game, const Variant& v) {
  // The text is put together with the placeholder GAME and filled in at the end. The scenes bundle
  // depends on the texts bundle but has content of its own, so a changed page does not make it a
  // changed bundle.
  std::string text = R"({"pack": ")" + game + R"(", "version": )" + std::to_string(v.version) + R"(, "bundles": [
    {"name": "GAME/texts.bundle", "assets": ["Assets/Game/GAME/Texts/Page.txt"]},
    {"name": "GAME/art.bundle", "assets": ["Assets/Game/GAME/Art/Big.txt"], "compress": true},
    {"name": "GAME/scenes.bundle", "scenes": ["Assets/Game/GAME/Scenes/Page.scene"],
     "dependencies": ["GAME/texts.bundle"]})";
  if (v.withOld) text += R"(, {"name": "GAME/old.bundle", "assets": ["Assets/Game/GAME/Old/Gone.txt"]})";
  if (v.withNew) text += R"(, {"name": "GAME/new.bundle", "assets": ["Assets/Game/GAME/New/Added.txt"]})";
  if (v.withMainappNamed)
    text += R"(, {"name": "GAME/mainapp_shared.bundle", "assets": ["Assets/Game/GAME/Shared/Shared.txt"]})";
  text += "]}";
  // The search goes on at the place just replaced, so the game's name must not contain GAME in
  // capitals itself, or the loop would find it again without end.
  for (auto at = text.find("GAME"); at != std::string::npos; at = text.find("GAME", at)) text.replace(at, 4, game);
  return text;
}

// The fixture plays both sides of an update: Build, Publish and Install prepare packs on the
// server and on the device, RunUpdate drives the real manager, and WholeVersion judges what is
// installed. Restart separates the runs of one test, while the server and the published versions
// carry on.
class PackUpdateTest : public ContentTest {
 public:
  // The base set-up comes first because the server's folder lies in the temporary tree it makes.
  // Hot fix is switched on so that packs are looked for in the installed folder.
  void SetUp() override {
    ContentTest::SetUp();
    Settings(true);
    serverRoot = temp / "server";
    server = std::make_unique<LocalServer>(serverRoot);
    ASSERT_TRUE(server->Start());
    Connect();
  }
  void TearDown() override {
    // Running requests are ended before the server stops and the base class takes down the rest,
    // so none is left waiting on a server that has gone.
    engine::net::HttpClient::AbortAll();
    server->Stop();
    ContentTest::TearDown();
  }

  // The download-address hook and time-outs, as the app sets them at start-up.
  void Connect() {
    WebRequestDownload::SetDefaultTimeout(5s, 5s);
    // The version is looked up when the address is asked for, not when the hook is set, so a later
    // Publish takes effect without another Connect. A game that was not published gets version 0.
    Common::GetAssetBundleDownloadURLBySubGameFunc = [this](const std::string& url, const std::string& game) {
      return url + "/" + packtool::ServerFolder(game, published[game]) + "/";
    };
  }
  // As after the app was killed and started again: objects and routines
  // are gone, files stay.
  void Restart() {
    // Requests are aborted before the world they report to is reset. The order of a test is
    // usually Restart first, then changes to the folders, so nothing from the last run still works
    // on them.
    engine::net::HttpClient::AbortAll();
    engine::World::Reset();
    engine::MainThread::Reset();
    engine::Prefs::Reset();
    engine::Resources::Reset();
    host = nullptr;
    // The world's reset has emptied the address hook, so it must be set again or the next run ends
    // with PreprocessError.
    Connect();
  }

  packtool::BuiltPack Build(const Variant& v, const std::string& game = kGame) {
    // All sources are handed over whatever the variant holds; the description decides which of
    // them become bundles. Text that stays the same between two variants gives the same bundle
    // hash, which is what the counts of fetched bundles rest on.
    std::vector<std::pair<std::string, std::string>> sources = {
        {"Assets/Game/" + game + "/Texts/Page.txt", v.page},
        {"Assets/Game/" + game + "/Art/Big.txt", Filler(v.art, 6000)},
        {"Assets/Game/" + game + "/Scenes/Page.scene", R"({"objects": [{"name": "PageRoot"}]})"},
        {"Assets/Game/" + game + "/Old/Gone.txt", "going"},
        {"Assets/Game/" + game + "/New/Added.txt", "added"},
        {"Assets/Game/" + game + "/Shared/Shared.txt", Filler("shared", 2000)},
    };
    // The counter gives each build a folder of its own, so building version 2 leaves the output of
    // version 1 alone.
    return BuildPack(Description(game, v), sources, temp / ("built-" + std::to_string(buildCount++)));
  }
  // Writes the pack in the server's layout and then makes it the version the address hook points
  // to. If writing fails, the assertion leaves this function early and the hook keeps pointing to
  // the version before.
  void Publish(const packtool::BuiltPack& pack) {
    std::string error;
    ASSERT_TRUE(packtool::WritePack(pack, serverRoot, packtool::Layout::Server, error)) << error;
    published[pack.pack] = pack.version;
  }
  // Puts the pack in place directly, without the downloader, so a test starts from a known
  // installed version and a server that has seen no requests.
  void Install(const packtool::BuiltPack& pack) {
    std::string error;
    ASSERT_TRUE(packtool::WritePack(pack, Installed(), packtool::Layout::Packaged, error)) << error;
  }
  fs::path Installed() const { return persistent / "AssetBundle"; }
  // Staging lies inside the installed folder, so removing Installed() also throws away the staged
  // files and the download record.
  fs::path Staging(const std::string& game = kGame) const { return Installed() / "Cache" / game; }
  // ServerFile is the place on disk, for reading or damaging a served file; ServerPath is the same
  // file as a request names it. Compressed bundles need their ".7z" added by the caller in both.
  fs::path ServerFile(const packtool::BuiltPack& pack, const std::string& file) const {
    return serverRoot / packtool::ServerFolder(pack.pack, pack.version) / file;
  }
  std::string ServerPath(const packtool::BuiltPack& pack, const std::string& file) const {
    return "/" + packtool::ServerFolder(pack.pack, pack.version) + "/" + file;
  }

  // Starts the game's update through the manager and steps until it ends.
  GameDownloader* RunUpdate(const std::string& game = kGame, bool sizeOnly = false, std::string url = {}) {
    GameDownloaderManager* m = GameDownloaderManager::Instance();
    if (url.empty()) url = server->url();
    if (sizeOnly) m->StartCheckDownloadSize(url, game);
    else m->StartDownload(url, game);
    // The worker is fetched straight after the start and the stepping ends as soon as it is done.
    // The manager takes finished workers out of its map on later passes, so a caller should read
    // the result before stepping on.
    GameDownloader* d = m->GetDownloader(game);
    EXPECT_TRUE(d);
    if (!d) return nullptr;
    EXPECT_TRUE(StepUntil([&] { return d->IsDone(); }));
    return d;
  }

  // Paths come back in the order the server recorded them. Many tests compare the whole list, so
  // an extra request fails them just as a missing one does.
  std::vector<std::string> Requested() const {
    std::vector<std::string> out;
    for (const auto& r : server->Requests()) out.push_back(r.path);
    return out;
  }

  // Bundle files of the installed folder (relative), without the pack files.
  std::set<std::string> InstalledBundles(const std::string& game = kGame) const {
    std::set<std::string> out;
    fs::path root = Installed() / game;
    if (!fs::exists(root)) return out;
    for (auto& e : fs::recursive_directory_iterator(root))
      if (e.is_regular_file()) {
        // Bundle names begin with the game, so the file lies at colorbook/colorbook/texts.bundle
        // below the installed folder and the path relative to the game's folder is exactly the
        // bundle's name. That lets WholeVersion compare the set with the manifest names.
        std::string rel = e.path().lexically_relative(root).generic_string();
        if (rel != "AssetBundle" && rel != "ResourcesManifest.cfg" && rel != "ResourcesPackage.cfg") out.insert(rel);
      }
    return out;
  }

  // Which of the packs is installed as a whole, checked file by file and
  // through the pack manager: its version, 0 when none is installed, -1 for
  // anything else (a mixture, a damaged file).
  int WholeVersion(const std::vector<const packtool::BuiltPack*>& candidates) {
    // The candidates must all be packs of one game, and the list must not be empty: the game is
    // taken from the first.
    const std::string game = candidates.front()->pack;
    // 0 needs both the manifest and the bundles to be absent. Bundle files without a manifest go
    // on to the launch and come out as -1.
    if (!fs::exists(Installed() / game / "AssetBundle") && InstalledBundles(game).empty()) return 0;
    AssetBundleSubGameManager* sub = AssetBundleSubGameManager::Instance();
    sub->Launch(game);
    if (!StepUntil([&] { return sub->WaitForLaunch(); }) || !sub->IsReady()) return -1;
    for (const packtool::BuiltPack* pack : candidates) {
      // The version the launched pack reports picks the candidate; from there on a single
      // difference in bytes, hash or loading makes the result -1.
      if (sub->Version != pack->version) continue;
      std::set<std::string> names;
      for (const auto& b : pack->bundles) {
        names.insert(b.name);
        if (Read(Installed() / game / b.name) != b.bytes) return -1;
        if (sub->MainManifest()->GetAssetBundleHash(b.name) != b.hash) return -1;
        if (!sub->LoadAssetBundle(b.name)) return -1;
      }
      // Looks for files too many as well: a bundle of the old version left beside the new ones is
      // a mixture, even if all the new ones are right.
      if (InstalledBundles(game) != names) return -1;
      return static_cast<int>(pack->version);
    }
    return -1;
  }

  fs::path serverRoot;
  std::unique_ptr<LocalServer> server;
  // The version served for each game, by name. Tests set it directly to point the hook at a folder
  // that was never written, and child processes fill it from their environment.
  std::map<std::string, std::int64_t> published;
  int buildCount = 0;
};

// ---------------------------------------------------------------- the comparison

TEST(PackUpdateComparison, DownloadAndDeleteListsFromTheFourManifests) {
  using Entry = engine::AssetBundleManifest::Entry;
  // Thirty-two equal hex digits make a hash, so '1' and '2' stand for two different contents of a
  // bundle.
  auto hash = [](char c) { return engine::Hash128::Parse(std::string(32, c)); };
  // Builds the smallest resources manifest that lists the names. For g/a and g/b the AssetBundles
  // object gets two entries, separated by the comma put before every entry but the first.
  auto res = [](const std::vector<std::string>& names) {
    std::string json = R"({"Version": 1, "AssetBundles": {)";
    for (std::size_t i = 0; i < names.size(); ++i)
      json += (i ? "," : "") + ("\"" + names[i] + "\": {\"AssetBundleName\": \"" + names[i] + "\"}");
    return ResourcesManifest::LoadContent(json + "}}");
  };
  // The bundle manifests carry names and hashes, the resources manifests names alone.
  // installedFiles stands in for the disk, and the last two lists are the expected result, in
  // order.
  struct Case {
    std::string label;
    std::vector<Entry> oldMain, newMain;
    std::vector<std::string> oldRes, newRes;
    std::set<std::string> installedFiles;
    std::vector<std::string> download, remove;
  };
  // In the last row the new bundles follow the new bundle manifest, n2 before n1, although the
  // resources manifest lists them the other way round. The changed ones follow the old bundle
  // manifest, c2 before c1, although the new one has c1 first.
  const std::vector<Case> cases = {
      {"unchanged", {{"g/a", {}, hash('1')}}, {{"g/a", {}, hash('1')}}, {"g/a"}, {"g/a"}, {"g/a"}, {}, {}},
      {"changed hash", {{"g/a", {}, hash('1')}}, {{"g/a", {}, hash('2')}}, {"g/a"}, {"g/a"}, {"g/a"}, {"g/a"}, {}},
      {"changed hash, no installed file", {{"g/a", {}, hash('1')}}, {{"g/a", {}, hash('2')}}, {"g/a"}, {"g/a"},
       {}, {"g/a"}, {}},
      {"unchanged hash, installed file gone: fetched again", {{"g/a", {}, hash('1')}, {"g/b", {}, hash('1')}},
       {{"g/a", {}, hash('1')}, {"g/b", {}, hash('1')}}, {"g/a", "g/b"}, {"g/a", "g/b"}, {"g/b"}, {"g/a"}, {}},
      {"new bundle", {}, {{"g/n", {}, hash('3')}}, {}, {"g/n"}, {}, {"g/n"}, {}},
      {"new in the resources manifest only: fetched even when both bundle manifests list it",
       {{"g/a", {}, hash('1')}}, {{"g/a", {}, hash('1')}}, {}, {"g/a"}, {"g/a"}, {"g/a"}, {}},
      {"gone", {{"g/a", {}, hash('1')}, {"g/b", {}, hash('1')}}, {{"g/a", {}, hash('1')}}, {"g/a", "g/b"}, {"g/a"},
       {"g/a", "g/b"}, {}, {"g/b"}},
      {"in the new bundle manifest only", {}, {{"g/x", {}, hash('4')}}, {}, {}, {}, {}, {}},
      {"order: new ones first, then changed ones, each in the order first met",
       {{"g/c2", {}, hash('1')}, {"g/c1", {}, hash('1')}, {"g/gone", {}, hash('1')}},
       {{"g/n2", {}, hash('5')}, {"g/c1", {}, hash('2')}, {"g/c2", {}, hash('2')}, {"g/n1", {}, hash('5')}},
       {"g/c1", "g/c2", "g/gone"}, {"g/n1", "g/c1", "g/c2", "g/n2"}, {"g/c1", "g/c2", "g/gone"},
       {"g/n2", "g/n1", "g/c2", "g/c1"}, {"g/gone"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    engine::AssetBundleManifest oldMain(c.oldMain), newMain(c.newMain);
    auto oldRes = res(c.oldRes), newRes = res(c.newRes);
    ASSERT_TRUE(oldRes && newRes);
    // The check for an installed file is passed in as a function, so the comparison runs without
    // touching the disk.
    auto d = GameDownloader::CompareAssetBundleDifference(&oldMain, newMain, oldRes.get(), *newRes,
                                                          [&](const std::string& n) { return c.installedFiles.count(n) > 0; });
    EXPECT_EQ(d.download, c.download);
    EXPECT_EQ(d.remove, c.remove);
  }
}

TEST(PackUpdateComparison, RecordedBundlesInStagingAreNotFetchedAgain) {
  // This test has no fixture, so it resets the engine itself. The process id in the folder name
  // keeps runs going on at the same time apart.
  engine::testing::ResetEngine();
  fs::path staging = fs::temp_directory_path() / ("skip-recorded-" + std::to_string(::getpid()));
  fs::create_directories(staging / "g");
  for (const char* f : {"g/same", "g/other", "g/unrecorded"}) std::ofstream(staging / f) << "x";
  auto h = [](char c) { return engine::Hash128::Parse(std::string(32, c)); };
  // Four bundles with the same new hash, each with a different history. A bundle is left out of
  // the download when it is recorded with the new hash and its file is staged; g/same alone meets
  // both.
  engine::AssetBundleManifest newMain(
      {{"g/same", {}, h('1')}, {"g/other", {}, h('1')}, {"g/missing", {}, h('1')}, {"g/unrecorded", {}, h('1')}});
  DownloadCache record;
  record.Data.AssetBundles.insert("g/same", {"g/same", h('1').ToString()});
  record.Data.AssetBundles.insert("g/other", {"g/other", h('9').ToString()});      // an older version's
  record.Data.AssetBundles.insert("g/missing", {"g/missing", h('1').ToString()});  // file gone
  std::vector<std::string> download = {"g/same", "g/other", "g/missing", "g/unrecorded"};
  GameDownloader::SkipRecorded(download, record, newMain, staging.string());
  // What remains keeps its order. g/other was recorded with another hash, g/missing has no file,
  // and g/unrecorded has a file nobody vouches for, so it may be incomplete.
  EXPECT_EQ(download, (std::vector<std::string>{"g/other", "g/missing", "g/unrecorded"}));
  fs::remove_all(staging);
}

// ---------------------------------------------------------------- what a run costs

TEST_F(PackUpdateTest, AnUnchangedPackCostsOnlyTheManifests) {
  auto v1 = Build({});
  // The same pack on both sides, so all hashes agree and the comparison has nothing to fetch or
  // remove.
  Install(v1);
  Publish(v1);
  LogCapture log;
  GameDownloader* d = RunUpdate();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->CurrentState(), State::Completed);
  EXPECT_EQ(d->ErrorCode(), emErrorCode::None);
  EXPECT_EQ(d->CurrentProgress(), 1.f);
  // The resources manifest is asked for first, then the bundle manifest. Both are needed even for
  // an unchanged pack, since the comparison reads old and new of each.
  EXPECT_EQ(Requested(), (std::vector<std::string>{ServerPath(v1, "ResourcesManifest.cfg"), ServerPath(v1, "AssetBundle")}));
  EXPECT_TRUE(log.Contains("local files are right, no need to download again"));
  // A run with nothing to fetch still stages the two manifests and has to clear them away at its
  // end.
  EXPECT_FALSE(fs::exists(Staging()));
  EXPECT_EQ(WholeVersion({&v1}), 1);
}

// A game never installed has no manifests to compare with: every bundle is
// fetched, and the missing installed copy is not an error.
TEST_F(PackUpdateTest, AFirstInstallFetchesEveryBundleWithoutErrors) {
  auto v1 = Build({});
  Publish(v1);
  LogCapture log;
  GameDownloader* d = RunUpdate();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->CurrentState(), State::Completed);
  EXPECT_EQ(d->ErrorCode(), emErrorCode::None);
  EXPECT_EQ(log.Count(engine::LogType::Error), 0);
  // The default variant has four bundles (texts, art, scenes and old), so a first install makes
  // six requests: two manifests and four bundles.
  EXPECT_EQ(Requested().size(), 2 + v1.bundles.size());
  EXPECT_EQ(WholeVersion({&v1}), 1);
}

TEST_F(PackUpdateTest, OneChangedHashCostsOneBundle) {
  auto v1 = Build({});
  Variant changed;
  changed.version = 2;
  // The page is the one text that differs, so texts.bundle alone gets a new hash. scenes.bundle
  // depends on it but is not fetched again.
  changed.page = "page two";
  auto v2 = Build(changed);
  Install(v1);
  Publish(v2);
  LogCapture log;
  GameDownloader* d = RunUpdate();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->CurrentState(), State::Completed);
  EXPECT_EQ(Requested(), (std::vector<std::string>{ServerPath(v2, "ResourcesManifest.cfg"), ServerPath(v2, "AssetBundle"),
                                                   ServerPath(v2, kGame + "/texts.bundle")}));
  EXPECT_TRUE(log.Contains("--> download_files count: 1"));
  // The staged manifest has to replace the installed one even though few bundles changed, or the
  // next comparison would start from the old version's list.
  EXPECT_TRUE(log.Contains("<color=blue>COPY:</color>\n" + Staging().string() + "/ResourcesManifest.cfg\n=>\n" +
                           (Installed() / kGame).string() + "/ResourcesManifest.cfg"));
  EXPECT_EQ(Read(Installed() / kGame / "ResourcesManifest.cfg"), Read(ServerFile(v2, "ResourcesManifest.cfg")));
  EXPECT_EQ(WholeVersion({&v1, &v2}), 2);
}

// A new version that changes two bundles (one kept compressed on the
// server), drops one and adds one; its ".7z" either unpacks or is damaged.
TEST_F(PackUpdateTest, ANewVersionIsInstalledWholeOrNotAtAll) {
  // Both rows send the same requests. They differ in whether the archive can be unpacked, and so
  // in whether the new version may take the old one's place.
  struct Case {
    std::string label;
    bool damageArt;
    int wholeVersion;
    State end;
    emErrorCode code;
  };
  const std::vector<Case> cases = {
      {"the .7z unpacks", false, 2, State::Completed, emErrorCode::None},
      {"the .7z is damaged", true, 1, State::Failed, emErrorCode::DownloadAssetBundleFailed},
  };
  auto v1 = Build({});
  auto v2 = Build(SecondVersion("page two", true, false));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each row starts from nothing: a restarted app, empty installed and server folders and a
    // cleared request list, so the second row cannot profit from bundles the first one fetched.
    Restart();
    fs::remove_all(Installed());
    fs::remove_all(serverRoot);
    server->ClearRequests();
    Install(v1);
    Publish(v2);
    if (c.damageArt) {
      // Half the archive is cut off after publishing, so the server delivers it in full as far as
      // HTTP can tell and the failure shows when it is unpacked.
      std::string packed = Read(ServerFile(v2, kGame + "/art.bundle.7z"));
      packed.resize(packed.size() / 2);
      ASSERT_TRUE(engine::WriteFileAtomic(ServerFile(v2, kGame + "/art.bundle.7z"), packed));
    }
    std::vector<std::pair<emErrorCode, std::string>> errors;
    GameDownloaderManager::Instance()->OnError.Add(
        [&](GameDownloader*, emErrorCode code, std::string message) { errors.emplace_back(code, message); });
    GameDownloader* d = RunUpdate();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->CurrentState(), c.end);
    EXPECT_EQ(d->ErrorCode(), c.code);
    // new.bundle comes first, then the changed ones in the order of the comparison. The art is
    // asked for under its archive name, and the dropped old.bundle causes no request at all.
    std::vector<std::string> expected = {ServerPath(v2, "ResourcesManifest.cfg"), ServerPath(v2, "AssetBundle"),
                                         ServerPath(v2, kGame + "/new.bundle"), ServerPath(v2, kGame + "/texts.bundle"),
                                         ServerPath(v2, kGame + "/art.bundle.7z")};
    EXPECT_EQ(Requested(), expected);
    if (c.damageArt) {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].second, server->url() + ServerPath(v2, "") + " failed!");
      // The record has to outlive a failed run, since it tells the next run which staged bundles
      // need not be fetched again. After a completed run the whole staging folder is gone.
      EXPECT_TRUE(fs::exists(Staging() / "DownloadCache.cfg"));
    } else {
      EXPECT_TRUE(errors.empty());
      EXPECT_FALSE(fs::exists(Staging()));
    }
    EXPECT_FALSE(fs::exists(Installed() / kGame / (kGame + "/art.bundle.7z")));
    EXPECT_EQ(WholeVersion({&v1, &v2}), c.wholeVersion);
  }
}

TEST_F(PackUpdateTest, ADroppedBundleFailsTheRunAndTheNextRunFetchesOnlyThatOne) {
  auto v1 = Build({});
  // The page is filled up to 3000 characters so that the bundle is longer than the 300 bytes after
  // which it is cut; the assertion on the file's size guards this.
  auto v2 = Build(SecondVersion(Filler("page two", 3000)));
  Install(v1);
  Publish(v2);
  // The second of new.bundle, texts.bundle, art.bundle.7z breaks off after 300 bytes, once.
  const std::string cut = ServerPath(v2, kGame + "/texts.bundle");
  ASSERT_GT(fs::file_size(ServerFile(v2, kGame + "/texts.bundle")), 300u);
  // The fault works once, so the next run gets the rest of the file from the same address without
  // further preparation.
  server->SetFault(cut, Fault::CutAfter(300).Times(1));
  GameDownloader* d = RunUpdate();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->CurrentState(), State::Failed);
  EXPECT_EQ(d->ErrorCode(), emErrorCode::DownloadAssetBundleFailed);
  EXPECT_EQ(WholeVersion({&v1, &v2}), 1);
  DownloadCache record;
  ASSERT_TRUE(record.Load((Staging() / "DownloadCache.cfg").string()));
  EXPECT_TRUE(record.IsExist(kGame + "/new.bundle"));
  // The art comes after the cut bundle in the list and is recorded all the same: one failure does
  // not end the remaining downloads. It is recorded under its bundle name, without the ".7z".
  EXPECT_TRUE(record.IsExist(kGame + "/art.bundle"));
  EXPECT_FALSE(record.IsExist(kGame + "/texts.bundle"));

  Restart();
  server->ClearRequests();
  d = RunUpdate();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->CurrentState(), State::Completed);
  auto requests = server->Requests();
  ASSERT_EQ(requests.size(), 4u);  // both manifests, then the cut bundle: asked whether changed, then its tail
  EXPECT_EQ(requests[2].path, cut);
  EXPECT_TRUE(requests[2].HasHeader("If-Modified-Since"));
  EXPECT_EQ(requests[3].path, cut);
  // The 300 bytes that arrived in the first run were kept, so the range starts at byte 300, the
  // first one missing (bytes 0 to 299 are there).
  EXPECT_EQ(requests[3].Header("Range"), "bytes=300-");
  EXPECT_EQ(WholeVersion({&v1, &v2}), 2);
}

// The launch of a shipped game compares its shipped manifest with the
// installed one through a copy of its own: an interrupted update's staged
// manifest of the same name stays as it was.
TEST_F(PackUpdateTest, StartingAGameKeepsItsInterruptedUpdatesStagedFiles) {
  auto v1 = Build({});
  Variant next;
  next.version = 2;
  next.page = Filler("page two", 3000);
  auto v2 = Build(next);
  Install(v1);
  std::string error;
  // The pack is also shipped, because the launch compares a shipped manifest with the installed
  // one and that comparison is what could disturb the staged files.
  ASSERT_TRUE(packtool::WritePack(v1, packaged / "AssetBundle", packtool::Layout::Packaged, error)) << error;
  Publish(v2);
  server->SetFault(ServerPath(v2, kGame + "/texts.bundle"), Fault::CutAfter(300).Times(1));
  GameDownloader* d = RunUpdate();
  ASSERT_TRUE(d);
  ASSERT_EQ(d->CurrentState(), State::Failed);
  std::map<std::string, std::string> staged;
  for (auto& e : fs::recursive_directory_iterator(Staging()))
    if (e.is_regular_file()) staged[e.path().lexically_relative(Staging()).generic_string()] = Read(e.path());
  // Makes sure the staged manifest is version 2's. If the launch wrote the shipped version 1
  // manifest over it, the comparison of the two snapshots would now show it.
  ASSERT_EQ(staged[Common::RESOURCES_MANIFEST_FILE_NAME], Read(ServerFile(v2, Common::RESOURCES_MANIFEST_FILE_NAME)));

  Restart();
  AssetBundleSubGameManager* sub = AssetBundleSubGameManager::Instance();
  sub->Launch(kGame);
  ASSERT_TRUE(StepUntil([&] { return sub->WaitForLaunch(); }));
  EXPECT_TRUE(sub->IsReady());
  EXPECT_EQ(sub->Version, 1u);
  std::map<std::string, std::string> after;
  for (auto& e : fs::recursive_directory_iterator(Staging()))
    if (e.is_regular_file()) after[e.path().lexically_relative(Staging()).generic_string()] = Read(e.path());
  // Compares names and contents, so a staged file that was added, removed or changed by the launch
  // fails here.
  EXPECT_EQ(after, staged);
  // The launch's own copy of the manifest is temporary and must be gone once the launch has ended.
  EXPECT_FALSE(fs::exists(Common::GetLaunchFileFullName(Common::RESOURCES_MANIFEST_FILE_NAME, kGame)));

  // The update then goes on from what it had.
  Restart();
  server->ClearRequests();
  d = RunUpdate();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->CurrentState(), State::Completed);
  EXPECT_EQ(Requested().size(), 4u);  // both manifests, then the cut bundle's question and its tail
  Restart();
  EXPECT_EQ(WholeVersion({&v1, &v2}), 2);
}

// Every bundle is checked against the new manifest's size and CRC before the
// version is assembled: one that arrives wrong is fetched once more, and one
// that stays wrong fails the run with the installed version untouched.
TEST_F(PackUpdateTest, ABundleThatArrivesWrongIsFetchedAgain) {
  auto v1 = Build({});
  Variant next;
  next.version = 2;
  next.page = Filler("page two", 3000);
  auto v2 = Build(next);
  const std::string path = ServerPath(v2, kGame + "/texts.bundle");
  // A bundle gets two attempts in one run. With one wrong answer the second attempt is right and
  // the run completes; with two both are used up and the run fails.
  for (int wrongAnswers : {1, 2}) {
    SCOPED_TRACE(std::to_string(wrongAnswers) + " wrong answers");
    Restart();
    fs::remove_all(Installed());
    fs::remove_all(serverRoot);
    server->ClearRequests();
    Install(v1);
    Publish(v2);
    const std::string good = Read(ServerFile(v2, kGame + "/texts.bundle"));
    std::string bad = good;
    // One byte in the middle is changed and the length kept, so the size check passes and the CRC
    // has to find it.
    bad[bad.size() / 2] ^= 0x55;  // same size, other bytes
    // The route's handler takes its captures by copy, so the counter is held through a shared
    // pointer. It is atomic because the handler may run on the server's own thread.
    auto answered = std::make_shared<std::atomic<int>>(0);
    server->AddRoute("GET", path, [=](const localserver::Request&, localserver::Response& r) {
      r.contentType = "application/octet-stream";
      r.body = (*answered)++ < wrongAnswers ? bad : good;
    });
    LogCapture log;
    GameDownloader* d = RunUpdate();
    ASSERT_TRUE(d);
    // Two requests in either case: the wrong answer is repeated once and not more, even if the
    // second is wrong too.
    EXPECT_EQ(server->RequestsFor(path).size(), 2u);
    EXPECT_TRUE(log.Contains("GameDownloader: the staged " + kGame + "/texts.bundle has the CRC"));
    if (wrongAnswers == 1) {
      EXPECT_EQ(d->CurrentState(), State::Completed);
      Restart();
      EXPECT_EQ(WholeVersion({&v1, &v2}), 2);
    } else {
      EXPECT_EQ(d->CurrentState(), State::Failed);
      EXPECT_EQ(d->ErrorCode(), emErrorCode::DownloadAssetBundleFailed);
      EXPECT_TRUE(log.Contains("texts.bundle does not match the manifest (size or CRC)"));
      // The wrong file is neither kept nor recorded. If it stayed with a record, the next run
      // would take it for finished.
      EXPECT_FALSE(fs::exists(Staging() / kGame / "texts.bundle"));
      DownloadCache record;
      ASSERT_TRUE(record.Load((Staging() / "DownloadCache.cfg").string()));
      EXPECT_FALSE(record.IsExist(kGame + "/texts.bundle"));
      Restart();
      EXPECT_EQ(WholeVersion({&v1, &v2}), 1);
    }
    // The route stands in front of the published file, so it is removed before the next round adds
    // one with its own counter.
    server->RemoveRoute("GET", path);
  }
}

// Bundles an interrupted run left in staging are checked again by the next
// run: the ones whose bytes went bad in between are fetched again.
TEST_F(PackUpdateTest, StagedBundlesThatWentBadBetweenRunsAreFetchedAgain) {
  auto v1 = Build({});
  auto v2 = Build(SecondVersion(Filler("page two", 3000)));
  Install(v1);
  Publish(v2);
  const std::string cut = ServerPath(v2, kGame + "/texts.bundle");
  // The cut bundle makes the first run fail and thereby leaves the other two, new.bundle and
  // art.bundle, recorded in staging where they can be spoiled.
  server->SetFault(cut, Fault::CutAfter(300).Times(1));
  GameDownloader* d = RunUpdate();
  ASSERT_TRUE(d);
  ASSERT_EQ(d->CurrentState(), State::Failed);
  const fs::path flipped = Staging() / kGame / "new.bundle", shortened = Staging() / kGame / "art.bundle";
  std::string bytes = Read(flipped);
  // One file keeps its length and has a bit flipped, the other loses its last byte, so the CRC
  // check and the size check are each needed once.
  bytes[0] ^= 1;
  ASSERT_TRUE(engine::WriteFileAtomic(flipped, bytes));
  bytes = Read(shortened);
  ASSERT_TRUE(engine::WriteFileAtomic(shortened, bytes.substr(0, bytes.size() - 1)));

  Restart();
  server->ClearRequests();
  LogCapture log;
  d = RunUpdate();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->CurrentState(), State::Completed);
  // A multiset compares how often each path was asked for and leaves the order open. The cut
  // bundle appears twice: once to ask whether it changed, once for its tail.
  std::multiset<std::string> asked;
  for (const std::string& r : Requested()) asked.insert(r);
  EXPECT_EQ(asked, (std::multiset<std::string>{ServerPath(v2, "ResourcesManifest.cfg"), ServerPath(v2, "AssetBundle"),
                                               cut, cut, ServerPath(v2, kGame + "/new.bundle"),
                                               ServerPath(v2, kGame + "/art.bundle.7z")}));
  // The variable still holds the complete art bundle, so its size is what the manifest lists and
  // one less is what lies in staging.
  EXPECT_TRUE(log.Contains("GameDownloader: the staged " + kGame + "/art.bundle has " +
                           std::to_string(bytes.size() - 1) + " bytes where the manifest lists " +
                           std::to_string(bytes.size())));
  Restart();
  EXPECT_EQ(WholeVersion({&v1, &v2}), 2);
}

// A bundle gone from the installed folder: starting the game fails with
// NotFindAssetBundle (it would only fail later, on the first load), and the
// next update fetches it even though its hash did not change, unless the
// shipped copy is that same bundle (installed when first loaded).
TEST_F(PackUpdateTest, AnInstalledBundleThatWentMissingFailsTheLaunchAndIsFetchedAgain) {
  auto v1 = Build({});
  // The two rounds differ in one thing, a shipped copy of the same pack, and that decides both
  // whether the launch succeeds and whether the update fetches the bundle.
  for (bool shipped : {false, true}) {
    SCOPED_TRACE(shipped ? "shipped as well" : "not shipped");
    Restart();
    fs::remove_all(Installed());
    fs::remove_all(packaged);
    fs::remove_all(serverRoot);
    server->ClearRequests();
    Install(v1);
    Publish(v1);
    std::string error;
    if (shipped) {
      ASSERT_TRUE(packtool::WritePack(v1, packaged / "AssetBundle", packtool::Layout::Packaged, error)) << error;
    }
    // The bundle's file goes, but both installed manifests still list it. That is the state the
    // launch check has to notice.
    ASSERT_TRUE(fs::remove(Installed() / kGame / kGame / "texts.bundle"));

    AssetBundleSubGameManager* sub = AssetBundleSubGameManager::Instance();
    LogCapture launchLog;
    sub->Launch(kGame);
    ASSERT_TRUE(StepUntil([&] { return sub->WaitForLaunch(); }));
    EXPECT_EQ(sub->IsReady(), shipped);
    if (!shipped) {
      EXPECT_EQ(sub->ErrorCode(), emErrorCode::NotFindAssetBundle);
      EXPECT_TRUE(launchLog.Contains("[AssetBundleError] - NotFindAssetBundle\n" + kGame + " misses its bundle " + kGame +
                                     "/texts.bundle"));
    }

    Restart();
    GameDownloader* d = RunUpdate();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->CurrentState(), State::Completed);
    std::vector<std::string> expected = {ServerPath(v1, "ResourcesManifest.cfg"), ServerPath(v1, "AssetBundle")};
    // Without a shipped copy the missing file counts as something to fetch, although the hashes
    // agree. With one the run costs just the manifests.
    if (!shipped) expected.push_back(ServerPath(v1, kGame + "/texts.bundle"));
    EXPECT_EQ(Requested(), expected);
    Restart();
    if (shipped) {
      // Installed from the shipped copy on its first load.
      sub = AssetBundleSubGameManager::Instance();
      sub->Launch(kGame);
      ASSERT_TRUE(StepUntil([&] { return sub->WaitForLaunch(); }));
      ASSERT_TRUE(sub->IsReady());
      // WholeVersion reads the installed files before it loads any bundle, so the missing one must
      // be loaded here first: the load copies it out of the shipped folder.
      EXPECT_TRUE(sub->LoadAssetBundle(kGame + "/texts.bundle"));
      Restart();
    }
    EXPECT_EQ(WholeVersion({&v1}), 1);
  }
}

// Runs in a child process started by the test below, under a file-size
// limit: every write past it fails as on a full disk.
TEST_F(PackUpdateTest, DISABLED_OutOfSpaceChild) {
  // The parent passes its data folder, server address, size limit and version in the environment.
  // Without them the test skips, so asking for disabled tests by hand does no harm.
  const char* data = std::getenv("TAMSEL_SPACE_DATA");
  const char* url = std::getenv("TAMSEL_SPACE_URL");
  const char* limit = std::getenv("TAMSEL_SPACE_LIMIT");
  if (!data || !url || !limit) GTEST_SKIP() << "run by ADiskFullIsReportedAsSuchAndFreesTheFailedFile";
  // The child's fixture has made a temporary tree and a server of its own. From here on it works
  // in the parent's data folder, and RunUpdate gets the parent's address.
  engine::Paths::SetPersistentDataPath(data);
  // Tells the address hook which version folder to ask the parent's server for, since this process
  // never published anything.
  published[kGame] = std::atoi(std::getenv("TAMSEL_SPACE_VERSION"));
  ::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the process
  rlimit fsize{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &fsize), 0);
  // Just the soft limit is lowered; the hard limit stays as it was read. It holds for each file
  // the process writes, not for their sum, so the smaller bundles still fit.
  fsize.rlim_cur = static_cast<rlim_t>(std::atoll(limit));
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &fsize), 0);
  std::vector<std::pair<emErrorCode, std::string>> errors;
  GameDownloaderManager::Instance()->OnError.Add(
      [&](GameDownloader*, emErrorCode code, std::string message) { errors.emplace_back(code, message); });
  LogCapture log;
  GameDownloader* d = RunUpdate(kGame, false, std::string(url));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->CurrentState(), State::Failed);
  EXPECT_EQ(d->ErrorCode(), emErrorCode::SpaceNotEnough);
  // One event for the whole run, with the code for missing space and not the general one for a
  // failed bundle.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, emErrorCode::SpaceNotEnough);
  EXPECT_NE(errors[0].second.find("Not enough space left on the device"), std::string::npos) << errors[0].second;
  // The system's text speaks of a file that is too large, because the write ran into the size
  // limit. The downloader must treat that as missing space as well.
  EXPECT_TRUE(log.Contains("WebRequestDownload - \"" + kGame + "/texts.bundle\" SpaceNotEnough: File too large"));
  EXPECT_TRUE(log.Contains("SpaceNotEnough - " + std::string(url)));
}

// A download that runs out of room says so by its own code and text, and
// gives back what the failed file took; the other bundles stay staged.
TEST_F(PackUpdateTest, ADiskFullIsReportedAsSuchAndFreesTheFailedFile) {
  auto v1 = Build({});
  Variant next;
  next.version = 2;
  // Text that packs badly, so the bundle is far larger than the limit.
  std::uint32_t x = 7;
  // A fixed generator picks one of 64 characters from bits 16 to 21 of x, so the text is the same
  // in each run. From 7 the first x is 3429651764, which gives index 44 and the letter s. 60000
  // characters of six bits each need about 45000 bytes even when packed well.
  for (int i = 0; i < 60000; ++i) {
    x = x * 1103515245u + 12345u;
    next.page += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[(x >> 16) & 63];
  }
  next.withNew = true;
  auto v2 = Build(next);
  Install(v1);
  Publish(v2);
  ASSERT_GT(fs::file_size(ServerFile(v2, kGame + "/texts.bundle")), 32768u);
  // A child is used because the limit holds for a whole process: set here, it would also apply to
  // the server and to the test's own files.
  const int status = RunChildTest("PackUpdateTest.DISABLED_OutOfSpaceChild",
                                  {"TAMSEL_SPACE_DATA=" + persistent.string(), "TAMSEL_SPACE_URL=" + server->url(),
                                   "TAMSEL_SPACE_LIMIT=16384", "TAMSEL_SPACE_VERSION=" + std::to_string(v2.version)});
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's checks failed (status " << status << ")";
  // The partial file must go as well as the finished one, since the space it took is what the
  // device is short of.
  EXPECT_FALSE(fs::exists(Staging() / kGame / "texts.bundle.download"));
  EXPECT_FALSE(fs::exists(Staging() / kGame / "texts.bundle"));
  // new.bundle is smaller than the limit and arrived in full, so it stays staged for the next run.
  EXPECT_EQ(Read(Staging() / kGame / "new.bundle"), Read(ServerFile(v2, kGame + "/new.bundle")));
  EXPECT_EQ(WholeVersion({&v1, &v2}), 1);

  // With room again the next run completes.
  Restart();
  GameDownloader* d = RunUpdate();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->CurrentState(), State::Completed);
  Restart();
  EXPECT_EQ(WholeVersion({&v1, &v2}), 2);
}

TEST_F(PackUpdateTest, RunsThatEndEarly) {
  // setUp spoils one thing after the pack is published, or is null if the call's own arguments are
  // wrong. In urls the word URL stands for the server's address, which is not known when the table
  // is built.
  struct Case {
    std::string label;
    std::function<void(PackUpdateTest&)> setUp;
    std::vector<std::string> urls;
    std::string game;
    emErrorCode code;
    std::string message;  // empty: no error event
  };
  // The rows follow the run's path: the hook, the address list, the game's name, then the
  // manifests, first one that cannot be fetched and then one that arrives but cannot be read.
  const std::vector<Case> cases = {
      {"no download-address hook", [](auto&) { Common::GetAssetBundleDownloadURLBySubGameFunc = nullptr; },
       {"URL"}, kGame, emErrorCode::PreprocessError, ""},
      {"no address", nullptr, {}, kGame, emErrorCode::InvalidURL, "Empty URL"},
      {"unsafe game name", nullptr, {"URL"}, "../outside", emErrorCode::InvalidPackageName,
       "refused pack name \"../outside\""},
      {"manifest not on the server", [](auto& t) { t.published[kGame] = 99; }, {"URL"}, kGame,
       emErrorCode::DownloadMainConfigFileFailed,
       "{server}/game/colorbook/99/AssetBundle/ResourcesManifest.cfg download failed!"},
      {"damaged new manifest",
       [](auto& t) { ASSERT_TRUE(engine::WriteFileAtomic(t.ServerFile(t.Build({}), "ResourcesManifest.cfg"), "{oops")); },
       {"URL"}, kGame, emErrorCode::LoadNewResourcesManiFestFailed, "Can't load new verion ResourcesManifest!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Restart sets the address hook again and Publish restores the version, so what one row spoils
    // does not reach the next.
    Restart();
    auto v1 = Build({});
    Publish(v1);
    if (c.setUp) c.setUp(*this);
    std::vector<std::string> urls;
    for (const std::string& u : c.urls) urls.push_back(u == "URL" ? server->url() : u);
    // A copy to compare with at the end, because the downloader works through a list of addresses
    // and must not shorten or change the caller's.
    const std::vector<std::string> callerUrls = urls;
    std::vector<std::string> messages;
    GameDownloaderManager* m = GameDownloaderManager::Instance();
    m->OnError.Add([&](GameDownloader*, emErrorCode, std::string message) { messages.push_back(message); });
    m->StartDownload(urls, c.game);
    GameDownloader* d = m->GetDownloader(c.game);
    ASSERT_TRUE(d);
    ASSERT_TRUE(StepUntil([&] { return d->IsDone(); }));
    EXPECT_EQ(d->CurrentState(), State::Failed);
    EXPECT_EQ(d->ErrorCode(), c.code);
    EXPECT_TRUE(d->IsFailed());
    std::string expected = c.message;
    // The 8 is the length of the placeholder, which is replaced by the address the server got at
    // its start.
    if (auto at = expected.find("{server}"); at != std::string::npos) expected.replace(at, 8, server->url());
    // The row without a hook fails with a code but sends no error event, so the expected list is
    // empty there. The others send exactly one message.
    EXPECT_EQ(messages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{expected});
    EXPECT_EQ(urls, callerUrls);  // the caller's list is left alone
    EXPECT_FALSE(fs::exists(temp / "outside"));
    EXPECT_FALSE(fs::exists(persistent / "outside"));
  }
}

TEST_F(PackUpdateTest, SizeCheckCountsWhatTheUpdateWouldFetch) {
  Variant v;
  v.withMainappNamed = true;
  auto pack = Build(v);
  Publish(pack);
  LogCapture log;
  GameDownloader* d = RunUpdate(kGame, true);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->CurrentState(), State::Completed);
  EXPECT_FALSE(d->IsDownload());
  // Nothing installed: every bundle, the compressed one by its served size,
  // the one whose name contains "mainapp" included.
  std::int64_t expected = 0;
  // Adds up what would travel over the network: the archive's size on the server for a compressed
  // bundle, the plain bytes for the others.
  for (const auto& b : pack.bundles)
    expected += b.compress ? static_cast<std::int64_t>(fs::file_size(ServerFile(pack, b.name + ".7z")))
                           : static_cast<std::int64_t>(b.bytes.size());
  EXPECT_EQ(d->TotalSize, expected);
  EXPECT_TRUE(log.Contains("GetTotalDownloadSize:" + std::to_string(expected)));
  // The sizes come out of the two manifests, so the check neither asks for a bundle nor leaves an
  // installed folder behind.
  EXPECT_EQ(Requested().size(), 2u);
  EXPECT_FALSE(fs::exists(Installed() / kGame));

  // The update itself leaves the "mainapp" one out.
  Restart();
  server->ClearRequests();
  d = RunUpdate();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->CurrentState(), State::Completed);
  for (const std::string& path : Requested()) EXPECT_EQ(path.find("mainapp"), std::string::npos) << path;
  // Five bundles are in the pack: texts, art, scenes, old and the mainapp one. Without the last,
  // the update makes two manifest and four bundle requests, six in all.
  EXPECT_EQ(Requested().size(), 2u + pack.bundles.size() - 1);
  EXPECT_FALSE(fs::exists(Installed() / kGame / (kGame + "/mainapp_shared.bundle")));
}

// ---------------------------------------------------------------- the queue

TEST_F(PackUpdateTest, SevenGamesRunFiveAtATime) {
  std::vector<std::string> games;
  for (int i = 1; i <= 7; ++i) {
    games.push_back("game" + std::to_string(i));
    auto pack = Build({}, games.back());
    Publish(pack);
    // Each game's first request is held back before any answer, so the workers that start stay
    // unfinished and the counts below do not depend on timing.
    server->SetFault(ServerPath(pack, "ResourcesManifest.cfg"), Fault::StallBeforeHeaders());
  }
  GameDownloaderManager* m = GameDownloaderManager::Instance();
  int completed = 0;
  m->OnDone.Add([&](GameDownloader* d) { completed += d->CurrentState() == State::Completed; });
  for (const std::string& g : games) m->StartDownload(server->url(), g);
  // Counts workers that have left State::None and are not done. A worker waiting in the queue is
  // still in None, so it is not counted.
  auto running = [&] {
    int n = 0;
    for (const std::string& g : games)
      if (GameDownloader* d = m->GetDownloader(g); d && d->CurrentState() != State::None && !d->IsDone()) ++n;
    return n;
  };
  ASSERT_TRUE(StepUntil([&] { return running() > 0; }));
  EXPECT_EQ(running(), 5);
  EXPECT_EQ(m->DownloadingCount(), 5);
  EXPECT_EQ(m->QueuedCount(), 2u);
  Step(120);  // two more passes: nothing has ended, nothing more starts
  EXPECT_EQ(running(), 5);

  // The faults are cleared before the held requests are let go. Otherwise the two games still
  // queued would stall in their turn when they start.
  server->ClearFaults();
  server->ReleaseStalls();
  int most = 0;
  ASSERT_TRUE(StepUntil([&] {
    // The highest number is taken at every step, because a sixth worker could start and end
    // between two single looks.
    most = std::max(most, running());
    return completed == 7;
  }));
  EXPECT_LE(most, 5);
  // Finished workers leave the map one per pass; then the loop stops.
  ASSERT_TRUE(StepUntil([&] { return !m->IsRunning(); }));
  for (const std::string& g : games) EXPECT_FALSE(m->GetDownloader(g)) << g;
}

TEST_F(PackUpdateTest, ASecondRequestForAGameEndsTheFirstAndCancelStopsTheBundles) {
  auto v1 = Build({});
  // Without new.bundle the changed texts come first and the art second. The long page, sent
  // slowly, leaves time to cancel in the middle of the first bundle.
  auto v2 = Build(SecondVersion(Filler("page two", 20000), false));
  Install(v1);
  Publish(v2);
  server->SetFault(ServerPath(v2, kGame + "/texts.bundle"), Fault::Trickle(5000));
  GameDownloaderManager* m = GameDownloaderManager::Instance();
  std::vector<State> ends;
  m->OnDone.Add([&](GameDownloader* d) { ends.push_back(d->CurrentState()); });

  m->StartDownload(server->url(), kGame);
  GameDownloader* d = m->GetDownloader(kGame);
  // Waits until the worker has really begun, so that the second request meets a running update and
  // not one still in the queue.
  ASSERT_TRUE(StepUntil([&] { return d->CurrentState() != State::None; }));
  m->StartDownload(server->url(), kGame);  // the same worker, cancelled and queued again
  // The cancel event arrives inside StartDownload, before any further step, and the worker object
  // is kept and used again.
  EXPECT_EQ(ends, std::vector<State>{State::Cancel});
  EXPECT_EQ(m->GetDownloader(kGame), d);

  ASSERT_TRUE(StepUntil([&] {
    return d->CurrentState() == State::DownloadAssetBundle && d->CurrentStateCompleteValue() > 0;
  }));
  m->CancelDownload(kGame);
  EXPECT_EQ(d->CurrentState(), State::Cancel);
  EXPECT_TRUE(d->IsDone());
  // One event from the second request and two from the manager's cancel, which stops the worker
  // twice. A handler of OnDone has to cope with hearing of one end more than once.
  EXPECT_EQ(ends, (std::vector<State>{State::Cancel, State::Cancel, State::Cancel}));
  Step(30);
  std::vector<std::string> bundles;
  for (const std::string& p : Requested())
    if (p.find(".bundle") != std::string::npos) bundles.push_back(p);
  // After thirty more steps the art has still not been asked for: bundles are fetched one after
  // another and the cancel ends the list.
  EXPECT_EQ(bundles, std::vector<std::string>{ServerPath(v2, kGame + "/texts.bundle")});
  EXPECT_EQ(WholeVersion({&v1, &v2}), 1);
}

// ---------------------------------------------------------------- stops from inside the run's own events

using Stop = RunStop;
using Moment = RunMoment;
// Where the handler sits: on the worker (C++ or Lua) or on the manager's relay.
enum class Via { Worker, Lua, Manager };

// One stop: the state and the moment at which a handler acts, what it does, and where it is
// attached. The name also becomes the test's name, so it has to stay unique after its punctuation
// is replaced.
struct StopRow {
  const char* name;
  bool sizeCheck;
  State at;
  Moment moment;
  Stop stop;
  Via via;
  int installed;  // the whole version installed afterwards
};

// The turning point is the swap at the end of CopyCacheFile. A stop up to its beginning leaves
// version 1, a stop from Dispose on finds version 2 in place. Starting again leads to version 2
// from anywhere, and a size check installs nothing, so its rows all keep 1.
const StopRow kStopRows[] = {
    {"cancel entering VerifyURL", false, State::VerifyURL, Moment::Enter, Stop::Cancel, Via::Worker, 1},
    {"cancel entering DownloadManifeset", false, State::DownloadManifeset, Moment::Enter, Stop::Cancel, Via::Worker, 1},
    {"cancel entering DownloadAssetBundle", false, State::DownloadAssetBundle, Moment::Enter, Stop::Cancel, Via::Worker, 1},
    {"cancel when the bundles are listed", false, State::DownloadAssetBundle, Moment::Listed, Stop::Cancel, Via::Worker, 1},
    {"cancel when the bundles have arrived", false, State::DownloadAssetBundle, Moment::Arrived, Stop::Cancel,
     Via::Worker, 1},
    {"cancel entering CopyCacheFile", false, State::CopyCacheFile, Moment::Enter, Stop::Cancel, Via::Worker, 1},
    {"cancel entering Dispose", false, State::Dispose, Moment::Enter, Stop::Cancel, Via::Worker, 2},
    {"cancel on Completed", false, State::Completed, Moment::Enter, Stop::Cancel, Via::Worker, 2},
    {"cancel from OnDone", false, State::Completed, Moment::Done, Stop::Cancel, Via::Worker, 2},
    {"abort when the bundles are listed", false, State::DownloadAssetBundle, Moment::Listed, Stop::Abort, Via::Worker, 1},
    {"abort entering CopyCacheFile", false, State::CopyCacheFile, Moment::Enter, Stop::Abort, Via::Worker, 1},
    {"cancel through the manager's relay when the bundles have arrived", false, State::DownloadAssetBundle,
     Moment::Arrived, Stop::Cancel, Via::Manager, 1},
    {"cancel through the manager's relay entering CopyCacheFile", false, State::CopyCacheFile, Moment::Enter,
     Stop::Cancel, Via::Manager, 1},
    {"cancel from Lua when the bundles are listed", false, State::DownloadAssetBundle, Moment::Listed, Stop::Cancel,
     Via::Lua, 1},
    {"cancel from Lua entering CopyCacheFile", false, State::CopyCacheFile, Moment::Enter, Stop::Cancel, Via::Lua, 1},
    {"start again when the bundles are listed", false, State::DownloadAssetBundle, Moment::Listed, Stop::Again,
     Via::Worker, 2},
    {"start again from Lua entering CopyCacheFile", false, State::CopyCacheFile, Moment::Enter, Stop::Again, Via::Lua, 2},
    {"start again from OnDone", false, State::Completed, Moment::Done, Stop::Again, Via::Worker, 2},
    {"destroy when the bundles are listed", false, State::DownloadAssetBundle, Moment::Listed, Stop::Destroy,
     Via::Worker, 1},
    {"destroy entering CopyCacheFile", false, State::CopyCacheFile, Moment::Enter, Stop::Destroy, Via::Worker, 1},
    {"size check: cancel entering VerifyURL", true, State::VerifyURL, Moment::Enter, Stop::Cancel, Via::Worker, 1},
    {"size check: cancel entering DownloadManifeset", true, State::DownloadManifeset, Moment::Enter, Stop::Cancel,
     Via::Worker, 1},
    {"size check: cancel entering Dispose", true, State::Dispose, Moment::Enter, Stop::Cancel, Via::Worker, 1},
    {"size check: cancel on Completed", true, State::Completed, Moment::Enter, Stop::Cancel, Via::Worker, 1},
};

class PackUpdateStop : public PackUpdateTest, public ::testing::WithParamInterface<StopRow> {};

// Found by the test framework when it prints a parameter, so a failure shows the row's name
// instead of the raw bytes of the struct.
void PrintTo(const StopRow& row, std::ostream* os) { *os << row.name; }

std::string ToString(State state) {
  // Indexed by the state's number, so the names must stand in the order of emState; a state added
  // in the middle there needs its name at the same place here.
  static const char* names[] = {"None",          "VerifyURL", "DownloadManifeset", "DownloadAssetBundle",
                                "CopyCacheFile", "Dispose",   "Completed",         "Failed",
                                "Cancel",        "Abort",     "Max"};
  return names[static_cast<int>(state)];
}

TEST_P(PackUpdateStop, EndsCleanlyWhenItsOwnHandlerStopsIt) {
  const StopRow& row = GetParam();
  auto v1 = Build({});
  auto v2 = Build(SecondVersion("page two"));
  Install(v1);
  Publish(v2);

  // Starting merely queues the worker. It begins on a later step, so the handlers attached below
  // hear the run from its first state.
  GameDownloaderManager* m = GameDownloaderManager::Instance();
  if (row.sizeCheck) m->StartCheckDownloadSize(server->url(), kGame);
  else m->StartDownload(server->url(), kGame);
  GameDownloader* d = m->GetDownloader(kGame);
  ASSERT_TRUE(d);

  bool fired = false;
  engine::lua::RegisterEngineBindings();
  RegisterContentBindings();
  engine::lua::State lua;
  StopTrace trace;
  // The stop may come from C++ or from the script, and the trace has to know of either. Until the
  // script has set Fired, the global is missing and counts as false.
  trace.stopped = [&] { return fired || lua.Get<bool>("Fired").value_or(false); };

  // The moment, as seen by a handler of either event; `entered` tells a
  // progress update from the update that enters the state.
  State lastSeen = State::None;
  auto isMoment = [&](GameDownloader* g, bool done) {
    // lastSeen is compared before it is updated. The first update in a state therefore gives false
    // and later ones true, which tells an update about progress from the one that enters the
    // state.
    const bool entered = lastSeen == g->CurrentState();
    lastSeen = g->CurrentState();
    // OnDone counts for the Done moment alone, and OnUpdate for the others. Without this the state
    // Completed would match twice, since both events report it.
    if (done != (row.moment == Moment::Done) || g->CurrentState() != row.at) return false;
    switch (row.moment) {
      // On entry the totals may still be those of the step before, so the list of bundles counts
      // as known from the first later update with a total above zero.
      case Moment::Listed: return entered && g->CurrentStateTotalValue() > 0;
      case Moment::Arrived:
        return entered && g->CurrentStateTotalValue() > 0 &&
               g->CurrentStateCompleteValue() >= g->CurrentStateTotalValue();
      default: return true;
    }
  };
  auto stop = [&](GameDownloader* g, bool done) {
    // The stop sends its own events while it runs, which call this handler again. fired is set
    // before the stop, so the second call returns here.
    if (fired || !isMoment(g, done)) return;
    fired = true;
    trace.Mark();
    switch (row.stop) {
      case Stop::Cancel: g->CancelDownload(); break;
      case Stop::Abort: g->AbortDownload(); break;
      case Stop::Again: m->StartDownload(server->url(), kGame); break;
      case Stop::Destroy: engine::Destroy(g->gameObject()); break;
    }
  };
  if (row.via == Via::Lua) {
    lua.SetGlobal("URL", server->url());
    lua.SetGlobal("AT", static_cast<int>(row.at));
    lua.SetGlobal("AGAIN", row.stop == Stop::Again);
    lua.SetGlobal("LISTED", row.moment == Moment::Listed);
    // The script repeats the checks of isMoment for the two moments its rows use, entering a state
    // and the listed bundles. It sets Fired before stopping, for the same reason as the C++
    // handler.
    auto ok = lua.DoString(R"(
      local M = host.GameDownloaderManager.Instance
      Fired, Last = false, nil
      M:GetDownloader("colorbook").OnUpdate:Add(function(d)
        local entered = Last == d.CurrentState
        Last = d.CurrentState
        if Fired or d.CurrentState ~= AT or (LISTED and not (entered and d.CurrentStateTotalValue > 0)) then return end
        Fired = true
        if AGAIN then M:StartDownload(URL, "colorbook") else M:CancelDownload("colorbook") end
      end)
    )");
    ASSERT_TRUE(ok.ok()) << ok.error().message;
  } else if (row.via == Via::Manager) {
    m->OnUpdate.Add([&](GameDownloader* g) { stop(g, false); });
  } else {
    d->OnUpdate.Add([&](GameDownloader* g) { stop(g, false); });
    d->OnDone.Add([&](GameDownloader* g) { stop(g, true); });
  }
  // Added after the stopping handler.
  d->OnUpdate.Add([&](GameDownloader* g) { trace.Hear("update:" + ToString(g->CurrentState())); });
  d->OnDone.Add([&](GameDownloader* g) { trace.Hear("done:" + ToString(g->CurrentState())); });

  // A reference that turns false once the object is destroyed, which the raw pointer cannot show.
  const engine::Ref<GameDownloader> worker(d);
  const std::string stopState = row.stop == Stop::Abort ? "Abort" : "Cancel";
  const std::string last = "done:" + (row.stop == Stop::Again ? std::string("Completed") : stopState);
  // Settled past the manager's next look at its queue (which also removes
  // the worker once it is done).
  std::function<bool()> gone;
  // A destroyed worker sends no final event, so its row waits for the object to go instead of for
  // the last message.
  if (row.stop == Stop::Destroy) gone = [&] { return !worker; };
  ASSERT_TRUE(SettleAfterStop(trace, last, gone, 90)) << ::testing::PrintToString(trace.events);

  const std::vector<std::string> rest = trace.After();
  // After a destroy silence is expected: a late event would come from a routine or a request that
  // outlived its object.
  if (row.stop == Stop::Destroy) {
    EXPECT_TRUE(rest.empty()) << ::testing::PrintToString(trace.events);
  } else if (row.stop == Stop::Again) {
    // First the old run ends with Cancel, then one complete run follows from VerifyURL to
    // Completed. Events of the old run between the new ones would break this list.
    EXPECT_EQ(rest, (std::vector<std::string>{"update:Cancel", "done:Cancel", "update:VerifyURL",
                                              "update:DownloadManifeset", "update:DownloadAssetBundle",
                                              "update:CopyCacheFile", "update:Dispose", "update:Completed",
                                              "done:Completed"}))
        << ::testing::PrintToString(trace.events);
  } else {
    // Only the stop's own events (the manager's cancel stops the worker twice).
    ASSERT_FALSE(rest.empty()) << ::testing::PrintToString(trace.events);
    for (const std::string& e : rest) EXPECT_TRUE(e.ends_with(":" + stopState)) << ::testing::PrintToString(trace.events);
    EXPECT_EQ(rest.back(), last) << ::testing::PrintToString(trace.events);
  }
  // The folder in which the next version is put together must not be left behind, whichever step
  // was stopped.
  EXPECT_FALSE(fs::exists(Staging() / ".install-next"));
  EXPECT_EQ(WholeVersion({&v1, &v2}), row.installed);
}

INSTANTIATE_TEST_SUITE_P(EveryState, PackUpdateStop, ::testing::ValuesIn(kStopRows),
                         [](const ::testing::TestParamInfo<StopRow>& info) {
                           std::string n = info.param.name;
                           // The framework takes letters, digits and underscores in such names, so
                           // "size check: cancel on Completed" becomes
                           // size_check__cancel_on_Completed.
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

// ---------------------------------------------------------------- scripts

TEST_F(PackUpdateTest, ProgressAndSizeReachScriptCallbacks) {
  Variant v;
  v.art = Filler("art", 30000);
  auto pack = Build(v);
  Publish(pack);
  // The texts bundle is sent in small pieces, so that the script sees values between nothing and
  // everything.
  server->SetFault(ServerPath(pack, kGame + "/texts.bundle"), Fault::Trickle(300));
  engine::lua::RegisterEngineBindings();
  RegisterContentBindings();
  engine::lua::State lua;
  lua.SetGlobal("URL", server->url());
  // The script first runs a size check and keeps its total, then offers StartUpdate for the real
  // run. The bundle step fills the first 0.8 of the overall progress: with half of the bytes
  // fetched, CurrentProgress has to be 0.4.
  auto ok = lua.DoString(R"(
    local M = host.GameDownloaderManager.Instance
    Seen, Total, Size, Ended = {}, 0, -1, nil
    M:StartCheckDownloadSize(URL, "colorbook")
    local check = M:GetDownloader("colorbook")
    check.OnDone:Add(function(d) Size = d.TotalSize end)
    function StartUpdate()
      M:StartDownload({URL}, "colorbook")
      local d = M:GetDownloader("colorbook")
      d.OnUpdate:Add(function(d)
        -- the bundle step's own values: bytes so far of the bytes to fetch
        if d.CurrentState == host.GameDownloader.emState.DownloadAssetBundle and d.CurrentStateTotalValue == Size then
          Seen[#Seen + 1] = d.CurrentStateCompleteValue
          Total = d.CurrentStateTotalValue
          assert(math.abs(d.CurrentProgress - 0.8 * d.CurrentStateCompleteValue / Size) < 1e-6)
        end
      end)
      d.OnDone:Add(function(d) Ended = d.CurrentState end)
    end
  )");
  ASSERT_TRUE(ok.ok()) << ok.error().message;
  // Size starts at -1, so a value of zero or more means the script's OnDone handler has run. The
  // update is started after that, because its handler compares totals with Size.
  ASSERT_TRUE(StepUntil([&] { return lua.Get<std::int64_t>("Size").value_or(-1) >= 0; }));
  const std::int64_t size = lua.Get<std::int64_t>("Size").value_or(-1);
  EXPECT_GT(size, 0);
  ASSERT_TRUE(lua.Call("StartUpdate").ok());
  ASSERT_TRUE(StepUntil([&] { return lua.Get<int>("Ended").value_or(0) != 0; }));
  EXPECT_EQ(static_cast<State>(lua.Get<int>("Ended").value_or(0)), State::Completed);
  // The update's total must equal what the size check announced, so a script can show the checked
  // size beforehand and count up to it.
  EXPECT_EQ(lua.Get<double>("Total").value_or(0), static_cast<double>(size));
  auto seen = lua.Get<std::vector<double>>("Seen").value_or({});
  ASSERT_GE(seen.size(), 2u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  // At least one value has to lie strictly between the ends. A callback that reported just the
  // start and the finish would pass the other checks.
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](double x) { return x > 0 && x < size; }));
  EXPECT_EQ(seen.back(), static_cast<double>(size));
}

// ---------------------------------------------------------------- killed at every step

// Runs in a child process started by the test below: updates the game from
// the parent's server in the parent's data folder and kills itself with
// SIGKILL at the named step.
TEST_F(PackUpdateTest, DISABLED_KilledChild) {
  // The parent names the step in the environment. Each name matches one condition in the handlers
  // below, so a new step needs an entry in both tests.
  const char* point = std::getenv("TAMSEL_UPDATE_KILL_AT");
  const char* data = std::getenv("TAMSEL_UPDATE_DATA");
  const char* url = std::getenv("TAMSEL_UPDATE_URL");
  if (!point || !data || !url) GTEST_SKIP() << "run by KilledAtEveryStep";
  // Killed, this process never removes its own folders: the parent does.
  ASSERT_TRUE(engine::WriteFileAtomic(fs::path(data).parent_path() / "child-temp", temp.string()));
  engine::Paths::SetPersistentDataPath(data);
  published[kGame] = std::atoi(std::getenv("TAMSEL_UPDATE_VERSION"));
  const std::string at = point;
  // Counts the copy messages: the first passes and the second kills, so the process dies with the
  // new version partly put together.
  int copies = 0;
  // SIGKILL cannot be caught, so no destructor runs and nothing is tidied up or finished, as when
  // the system ends an app.
  auto kill = [] { ::kill(::getpid(), SIGKILL); };
  // Two of the steps have no state of their own and are recognised by their log messages. If the
  // wording changes there, the process is not killed and the test fails at its end.
  engine::Log::MessageReceived().Add([&](const std::string& message, const std::string&, engine::LogType) {
    if (at == "first-bundle" && message.starts_with("AssetBundleDownloader: Download Succeed ->")) kill();
    if (at == "mid-copy" && message.starts_with("<color=blue>COPY:</color>") && ++copies == 2) kill();
  });
  GameDownloaderManager* m = GameDownloaderManager::Instance();
  m->OnUpdate.Add([&](GameDownloader* d) {
    const State s = d->CurrentState();
    if (at == "manifests" && s == State::DownloadAssetBundle) kill();
    if (at == "mid-bundle" && s == State::DownloadAssetBundle && d->CurrentStateCompleteValue() > 0) kill();
    if (at == "before-copy" && s == State::CopyCacheFile) kill();
    // Dispose is entered after the new version has been put in place, which is why this is the one
    // step the parent expects version 2 after.
    if (at == "after-swap" && s == State::Dispose) kill();
  });
  m->StartDownload(std::string(url), kGame);
  GameDownloader* d = m->GetDownloader(kGame);
  // The limit is in real time, so a run that hangs ends the child with a failure instead of
  // leaving the parent waiting.
  auto until = std::chrono::steady_clock::now() + 20s;
  while (!d->IsDone() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(1ms);
    Step();
  }
  // Reached when the run ended or timed out without the kill. The child then exits normally, and
  // the parent sees that it was not ended by a signal.
  FAIL() << "the run ended without reaching " << at;
}

TEST_F(PackUpdateTest, KilledAtEveryStepLeavesOneWholeVersion) {
  auto v1 = Build({});
  // This version changes two bundles, adds one and drops one, so a mixture of old and new can show
  // as wrong bytes, a missing file or one too many.
  auto v2 = Build(SecondVersion(Filler("page two", 3000), true, false));
  Publish(v2);
  struct Point {
    std::string name;
    bool swapped;  // killed after the new version was put in place
  };
  const std::vector<Point> points = {{"manifests", false},   {"mid-bundle", false}, {"first-bundle", false},
                                     {"before-copy", false}, {"mid-copy", false},   {"after-swap", true}};
  // Each step is tried over an installed version 1 and on an empty device, where the state to fall
  // back to is that nothing is installed.
  for (bool update : {true, false}) {
    for (const Point& p : points) {
      SCOPED_TRACE(std::string(update ? "update" : "install") + ", killed at " + p.name);
      Restart();
      // Also clears the staging folder and the record below it, so each kill starts with nothing
      // already fetched.
      fs::remove_all(Installed());
      if (update) Install(v1);
      server->ClearFaults();
      server->ClearRequests();
      // Sent slowly, every bundle leaves the child time to report progress before it is complete.
      // Compressed ones are served under their archive name, so the fault has to be set on that.
      if (p.name == "mid-bundle")
        for (const auto& b : v2.bundles)
          server->SetFault(ServerPath(v2, b.name + (b.compress ? ".7z" : "")), Fault::Trickle(2000));

      const int status = RunChildTest("PackUpdateTest.DISABLED_KilledChild",
                                      {"TAMSEL_UPDATE_KILL_AT=" + p.name, "TAMSEL_UPDATE_DATA=" + persistent.string(),
                                       "TAMSEL_UPDATE_URL=" + server->url(),
                                       "TAMSEL_UPDATE_VERSION=" + std::to_string(v2.version)});
      // The child wrote down its own temporary folder before it could be killed, and it is removed
      // here because the child never gets to it.
      if (auto childTemp = engine::ReadFileText(temp / "child-temp")) fs::remove_all(*childTemp);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed at " << p.name;

      // The app starts again: one whole version, the expected one.
      Restart();
      // 2 once the swap is done; before that 1 for an update and 0 for a first install, where no
      // version was there to keep.
      const int before = p.swapped ? 2 : (update ? 1 : 0);
      EXPECT_EQ(WholeVersion({&v1, &v2}), before);

      // And the next run completes it, fetching nothing the record holds.
      DownloadCache record;
      // The record is read before the next run, which deletes the staging folder when it
      // completes. Steps killed before the first bundle may have left none, and then there is
      // nothing to compare.
      const bool recorded = record.Load((Staging() / "DownloadCache.cfg").string());
      Restart();
      server->ClearFaults();
      server->ClearRequests();
      GameDownloader* d = RunUpdate();
      ASSERT_TRUE(d);
      EXPECT_EQ(d->CurrentState(), State::Completed);
      if (recorded) {
        // Looks for the bundle's name anywhere in the request path, so asking for the archive,
        // with ".7z" at its end, counts as fetching the bundle again.
        for (const auto& [name, entry] : record.Data.AssetBundles)
          for (const std::string& path : Requested()) EXPECT_EQ(path.find(name), std::string::npos) << path;
      }
      Restart();
      // Whatever the kill left behind, one more run has to reach version 2 and empty the staging
      // folder, without help from outside.
      EXPECT_EQ(WholeVersion({&v1, &v2}), 2);
      EXPECT_FALSE(fs::exists(Staging()));
    }
  }
}

}  // namespace
