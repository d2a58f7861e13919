// The download side components against the loopback server: the main app's
// missing-bundle downloader (refusals, what it fetches, early ends, a dropped
// connection, cancelling), the path questions about installed bundles, extra
// files by id with their folder rule, and the developer transfer check; and
// the script side of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "content/AssetBundleManager.h"
#include "content/Common.h"
#include "content/ContentTypes.h"
#include "content/ExtendResManager.h"
#include "content/GameResourceManager.h"
#include "content/PackageDownloader.h"
#include "content/SummaryModel.h"
#include "content/WebRequestDownloadTest.h"
#include "content/lua/ContentBindings.h"
#include "content_test_support.h"
#include "engine/assets/ComponentFactory.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/MainThread.h"
#include "engine/core/Prefs.h"
#include "engine/core/World.h"
#include "engine/assets/Resources.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "engine/native/Bridge.h"
#include "engine/net/HttpClient.h"
#include "shell/ZNNativeCalls.h"
#include "tools/localserver/LocalServer.h"

using namespace content_test;
using engine::testing::LogCapture;
using localserver::Fault;
using localserver::LocalServer;
using State = PackageDownloader::emState;
using namespace std::chrono_literals;

namespace {

// Four bundles; "lua" is kept compressed on the server, "big" is large
// enough to be cut off mid-transfer.
const char* kMainDescription = R"({"pack": "mainapp", "version": 3, "bundles": [
  {"name": "mainapp/lua.bundle", "assets": ["Assets/MainApp/Lua/"], "compress": true},
  {"name": "mainapp/common.bundle", "assets": ["Assets/MainApp/Common/Config.json"]},
  {"name": "mainapp/big.bundle", "assets": ["Assets/MainApp/Big/Big.txt"]},
  {"name": "mainapp/scenes.bundle", "scenes": ["Assets/MainApp/Scenes/MainApp_Menu.scene"],
   "dependencies": ["mainapp/lua.bundle"]}]})";

// The source files that kMainDescription's asset paths refer to; the two must be changed together.
// Filler makes the Lua file at least 3000 bytes and Big.txt at least 20000. The static list is
// built on the first call, so the returned reference stays valid.
const std::vector<std::pair<std::string, std::string>>& MainSources() {
  static const std::vector<std::pair<std::string, std::string>> sources = {
      {"Assets/MainApp/Lua/GameMain.lua.txt", Filler("print('main')", 3000)},
      {"Assets/MainApp/Common/Config.json", R"({"volume": 1})"},
      {"Assets/MainApp/Big/Big.txt", Filler("big", 20000)},
      {"Assets/MainApp/Scenes/MainApp_Menu.scene", R"({"objects": [{"name": "MenuRoot"}]})"},
  };
  return sources;
}

// "---->" + bytes + "   " + speed + "KB/S  " + percent + "%".
bool IsProgressLine(const std::string& line) {
  // The whole text must be a number. Empty text is refused first, because strtod would stop at its
  // start, which is also its end, and the comparison below would accept it.
  auto isNumber = [](const std::string& text, bool integer) {
    if (text.empty()) return false;
    if (integer) return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
  };
  if (!line.starts_with("---->") || !line.ends_with("%")) return false;
  // Both tests above passed, so the line has at least six characters and size() - 6 cannot wrap.
  // It drops the five-character arrow and the percent sign: "---->1024   12.5KB/S  50%" leaves
  // "1024   12.5KB/S  50".
  const std::string rest = line.substr(5, line.size() - 6);
  const std::size_t gap = rest.find("   ");
  const std::size_t unit = rest.find("KB/S  ");
  if (gap == std::string::npos || unit == std::string::npos || unit < gap) return false;
  // In that example gap is 4 and unit is 11: the bytes are the first 4 characters, the speed is
  // the 11 - 4 - 3 = 4 characters from 7, and the percentage starts at 17, after the six
  // characters of "KB/S  ".
  return isNumber(rest.substr(0, gap), true) && isNumber(rest.substr(gap + 3, unit - gap - 3), false) &&
         isNumber(rest.substr(unit + 6), false);
}

// Compares the whole message and its type, so "InvalidPackageName" does not match a longer line
// that merely begins with it.
bool HasLine(const LogCapture& log, const std::string& text, engine::LogType type) {
  return std::any_of(log.lines().begin(), log.lines().end(),
                     [&](const LogCapture::Line& l) { return l.message == text && l.type == type; });
}

// Runs a loopback server over a folder of the test's own. A typical test calls ShipAndPublishMain,
// then LaunchMain, which installs the pack, then Remove to make bundles go missing; a
// PackageDownloader has to bring them back. The server's request list shows what was really asked
// for.
class DownloadSideTest : public ContentTest {
 protected:
  void SetUp() override {
    ContentTest::SetUp();
    Settings(true);
    engine::native::Bridge::SetAnswer(ZNNativeCalls::kJavaClass, 18, "1.0.0");
    serverRoot = temp / "server";
    fs::create_directories(serverRoot);
    server = std::make_unique<LocalServer>(serverRoot);
    // A fatal failure here makes gtest skip the test body, but TearDown still runs; the server
    // object already exists by then, so stopping it is possible.
    ASSERT_TRUE(server->Start());
    // Both limits are half of StepUntil's ten seconds, which leaves a stalled request time to end
    // with its own error before the wait gives up.
    WebRequestDownload::SetDefaultTimeout(5s, 5s);
  }
  void TearDown() override {
    // Transfers run on their own threads, so they are ended before the server and the world go
    // away beneath them.
    engine::net::HttpClient::AbortAll();
    server->Stop();
    ContentTest::TearDown();
  }

  // Ships the main pack with the app and publishes the same version on the
  // server (packtool also puts the main app's bundles under "/AssetBundle/").
  void ShipAndPublishMain() {
    // Bundle and ServerPath look things up in main, so this must have run before either is used.
    main = BuildPack(kMainDescription, MainSources(), packaged / "AssetBundle");
    std::string error;
    ASSERT_TRUE(packtool::WritePack(main, serverRoot, packtool::Layout::Server, error)) << error;
  }
  AssetBundleManager* LaunchMain() {
    AssetBundleManager* packs = AssetBundleManager::Instance();
    // WaitForLaunch turns true when the launch is over, also when it failed; whether the pack can
    // be used is a separate question for IsReady.
    EXPECT_TRUE(StepUntil([&] { return packs->WaitForLaunch(); }));
    EXPECT_TRUE(packs->IsReady());
    return packs;
  }
  fs::path Installed() const { return persistent / "AssetBundle" / "mainapp"; }
  const packtool::BuiltBundle& Bundle(const std::string& name) const {
    for (const auto& b : main.bundles)
      if (b.name == name) return b;
    ADD_FAILURE() << "no bundle " << name;
    // A reference has to be returned even for an unknown name, so the test is marked as failed and
    // gets the first bundle. This needs a built pack with at least one bundle.
    return main.bundles.front();
  }
  std::string ServerPath(const std::string& bundle) const {
    // A compressed bundle is published with a suffix: lua.bundle is asked for as
    // "/AssetBundle/mainapp/lua.bundle.7z", common.bundle under its plain name.
    return "/AssetBundle/" + bundle + (Bundle(bundle).compress ? ".7z" : "");
  }
  void Remove(const std::vector<std::string>& bundles) {
    // fs::remove gives false when there was no file, so this also proves that the launch had
    // installed the bundle.
    for (const std::string& b : bundles) ASSERT_TRUE(fs::remove(Installed() / b)) << b;
  }
  // A multiset because the order of the requests does not matter, while a bundle fetched twice
  // must still show up as two entries.
  std::multiset<std::string> Requested() const {
    std::multiset<std::string> out;
    for (const auto& r : server->Requests()) out.insert(r.path);
    return out;
  }

  // What a downloader reported: states as they were entered, the bundle
  // step's progress, and how often it ended.
  struct Trace {
    std::vector<State> states;
    std::vector<std::pair<float, float>> bundleProgress;
    int done = 0;
  };
  // The listeners keep a reference to the trace, so it must live as long as the downloader can
  // still raise events.
  PackageDownloader* NewDownloader(Trace& trace) {
    auto* d = engine::GameObject::Create("PackageDownloader")->AddComponent<PackageDownloader>();
    d->OnUpdate.Add([&trace](PackageDownloader* d) {
      // OnUpdate comes many times within one state; only a change is recorded, so the list reads
      // as the path taken through the states.
      if (trace.states.empty() || trace.states.back() != d->CurrentState()) trace.states.push_back(d->CurrentState());
      if (d->CurrentState() == State::DownloadAssetBundle)
        trace.bundleProgress.emplace_back(d->CurrentStateCompleteValue(), d->CurrentStateTotalValue());
    });
    d->OnDone.Add([&trace](PackageDownloader*) { ++trace.done; });
    return d;
  }

  fs::path serverRoot;
  std::unique_ptr<LocalServer> server;
  packtool::BuiltPack main;
};

// ---------------------------------------------------------------- missing main-app bundles

TEST_F(DownloadSideTest, StartIsRefusedWhileTheMainPackIsNotReady) {
  // Refused: nothing starts, nothing is reported, nothing is asked of the server.
  auto expectRefused = [&](PackageDownloader* d, const Trace& trace) {
    EXPECT_FALSE(d->StartDownload({server->url()}, {"mainapp"}));
    // Gives a run that was started in spite of the refusal a few frames to show itself in the
    // state, the trace or the request list.
    Step(5);
    EXPECT_EQ(d->CurrentState(), State::None);
    EXPECT_FALSE(d->IsDone());
    EXPECT_TRUE(trace.states.empty());
    EXPECT_EQ(trace.done, 0);
    EXPECT_TRUE(server->Requests().empty());
  };
  {
    SCOPED_TRACE("nothing shipped: the launch failed");
    AssetBundleManager* packs = AssetBundleManager::Instance();
    ASSERT_TRUE(StepUntil([&] { return packs->WaitForLaunch(); }));
    // The launch is over and still not ready: with no pack shipped there was nothing to install.
    ASSERT_FALSE(packs->IsReady());
    Trace trace;
    expectRefused(NewDownloader(trace), trace);
  }
  {
    SCOPED_TRACE("the launch is under way");
    // The failed launch belongs to the old world. The resets drop it, so the Instance() call below
    // starts a new launch, this time with a pack shipped.
    engine::World::Reset();
    engine::MainThread::Reset();
    engine::Prefs::Reset();
    engine::Resources::Reset();
    // A host component from the old world would be gone after the reset; with null, Run creates a
    // new one.
    host = nullptr;
    engine::native::Bridge::SetAnswer(ZNNativeCalls::kJavaClass, 18, "1.0.0");
    ShipAndPublishMain();
    AssetBundleManager* packs = AssetBundleManager::Instance();
    // No frame has passed since Instance() began the launch, so this is the moment when a pack
    // exists but is not yet ready.
    ASSERT_FALSE(packs->WaitForLaunch());
    Trace trace;
    PackageDownloader* d = NewDownloader(trace);
    expectRefused(d, trace);
    // Once the pack is ready the same component starts.
    ASSERT_TRUE(StepUntil([&] { return packs->WaitForLaunch(); }));
    ASSERT_TRUE(packs->IsReady());
    // The refusal left the component in State::None, so no new one and no clean-up is needed
    // before this start.
    EXPECT_TRUE(d->StartDownload({server->url()}, {"mainapp"}));
    ASSERT_TRUE(StepUntil([&] { return d->IsDone(); }));
    EXPECT_EQ(d->CurrentState(), State::Completed);
  }
}

TEST_F(DownloadSideTest, TwoMissingBundlesAreFetchedAndNothingElse) {
  ShipAndPublishMain();
  LaunchMain();
  // One bundle that the server keeps compressed and one that it keeps plain, so both ways of
  // installing are covered.
  const std::vector<std::string> missing = {"mainapp/lua.bundle", "mainapp/scenes.bundle"};
  Remove(missing);
  Trace trace;
  PackageDownloader* d = NewDownloader(trace);
  const std::vector<std::string> urls = {server->url()};
  ASSERT_TRUE(d->StartDownload(urls, {"mainapp"}));
  ASSERT_TRUE(StepUntil([&] { return d->IsDone(); }));

  EXPECT_EQ(d->CurrentState(), State::Completed);
  EXPECT_EQ(d->ErrorCode(), emErrorCode::None);
  EXPECT_EQ(trace.done, 1);
  EXPECT_EQ(trace.states, (std::vector<State>{State::VerifyURL, State::DownloadAssetBundle, State::Completed}));
  EXPECT_EQ(Requested(), (std::multiset<std::string>{ServerPath(missing[0]), ServerPath(missing[1])}));
  // The caller's list stays as given; the run keeps its own bundle-folder address.
  EXPECT_EQ(urls, std::vector<std::string>{server->url()});
  // The run adds "/AssetBundle/" to the address in its own copy of the list.
  EXPECT_EQ(d->url_group(), std::vector<std::string>{server->url() + "/AssetBundle/"});
  EXPECT_EQ(d->current_url(), server->url() + "/AssetBundle/");
  // Goes over all four bundles: the fetched ones must be back, lua in its unpacked form, and the
  // two that were never missing must be unchanged.
  for (const auto& b : main.bundles) EXPECT_EQ(Read(Installed() / b.name), b.bytes) << b.name;
  EXPECT_FALSE(fs::exists(Installed() / "mainapp/lua.bundle.7z"));

  // Progress reached the listener: the list downloader's bytes so far and
  // bytes expected, up to every byte the server sent.
  ASSERT_FALSE(trace.bundleProgress.empty());
  ASSERT_TRUE(d->ListDownloader());
  std::int64_t served = 0;
  // Takes the sizes of the files on the server, so lua.bundle counts with its .7z size:
  // CompletedSize counts bytes transferred, not bytes unpacked.
  for (const std::string& b : missing) served += fs::file_size(serverRoot.string() + ServerPath(b));
  EXPECT_EQ(d->ListDownloader()->CompletedSize(), served);
  EXPECT_EQ(trace.bundleProgress.back(), std::make_pair(static_cast<float>(served),
                                                        static_cast<float>(d->ListDownloader()->TotalSize())));
  // Progress may stand still between two updates but must not go back, not even when the second
  // bundle begins.
  for (std::size_t i = 1; i < trace.bundleProgress.size(); ++i)
    EXPECT_LE(trace.bundleProgress[i - 1].first, trace.bundleProgress[i].first);
  EXPECT_EQ(d->CurrentStateCompleteValue(), static_cast<float>(served));
}

TEST_F(DownloadSideTest, NothingMissingCompletesWithoutARequest) {
  ShipAndPublishMain();
  LaunchMain();
  Trace trace;
  PackageDownloader* d = NewDownloader(trace);
  ASSERT_TRUE(d->StartDownload({server->url()}, {"mainapp"}));
  ASSERT_TRUE(StepUntil([&] { return d->IsDone(); }));
  EXPECT_EQ(d->CurrentState(), State::Completed);
  EXPECT_EQ(trace.done, 1);
  EXPECT_TRUE(server->Requests().empty());
  // The list downloader does not exist after such a run, so callers must test for it before asking
  // about sizes or failures.
  EXPECT_FALSE(d->ListDownloader());
}

TEST_F(DownloadSideTest, RunsThatEndEarlyAreFailedWithTheirCodeLogged) {
  struct Case {
    std::string label;
    std::vector<std::string> urls;
    std::vector<std::string> packages;
    emErrorCode code;
    std::string logLine;
  };
  ShipAndPublishMain();
  LaunchMain();
  // With a bundle missing there is work to do, so the empty request list below shows that the
  // error stopped the run, not that there was nothing to fetch.
  Remove({"mainapp/common.bundle"});
  const std::vector<Case> cases = {
      {"no address", {}, {"mainapp"}, emErrorCode::InvalidURL, "InvalidURL"},
      {"no package name", {server->url()}, {}, emErrorCode::InvalidPackageName, "InvalidPackageName"},
      {"empty package name", {server->url()}, {""}, emErrorCode::InvalidPackageName, "InvalidPackageName"},
      {"package name leaving the pack folders", {server->url()}, {"../mainapp"}, emErrorCode::InvalidPackageName,
       "InvalidPackageName - refused package name \"../mainapp\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LogCapture log;
    Trace trace;
    PackageDownloader* d = NewDownloader(trace);
    // Bad input does not make StartDownload refuse: it returns true, and the error comes out
    // through the states, the error code and OnDone.
    ASSERT_TRUE(d->StartDownload(c.urls, c.packages));
    ASSERT_TRUE(StepUntil([&] { return d->IsDone(); }));
    EXPECT_EQ(d->CurrentState(), State::Failed);
    EXPECT_EQ(d->ErrorCode(), c.code);
    EXPECT_TRUE(d->IsFailed());
    EXPECT_EQ(trace.done, 1);
    // The states still pass in order; the failed steps do no work.
    EXPECT_EQ(trace.states, (std::vector<State>{State::VerifyURL, State::DownloadAssetBundle, State::Failed}));
    EXPECT_TRUE(HasLine(log, c.logLine, engine::LogType::Error));
    EXPECT_TRUE(server->Requests().empty());
  }
}

TEST_F(DownloadSideTest, ADroppedConnectionFailsTheRunOnceTheOtherBundlesWereTried) {
  ShipAndPublishMain();
  LaunchMain();
  Remove({"mainapp/big.bundle", "mainapp/common.bundle"});
  // The cut after 1000 bytes must fall inside the body, so the bundle has to be clearly larger
  // than that.
  ASSERT_GT(Bundle("mainapp/big.bundle").bytes.size(), 2000u);
  server->SetFault(ServerPath("mainapp/big.bundle"), Fault::CutAfter(1000));
  LogCapture log;
  Trace trace;
  PackageDownloader* d = NewDownloader(trace);
  ASSERT_TRUE(d->StartDownload({server->url()}, {"mainapp"}));
  ASSERT_TRUE(StepUntil([&] { return d->IsDone(); }));
  EXPECT_EQ(d->CurrentState(), State::Failed);
  EXPECT_EQ(d->ErrorCode(), emErrorCode::DownloadAssetBundleFailed);
  EXPECT_TRUE(HasLine(log, "DownloadAssetBundleFailed", engine::LogType::Error));
  EXPECT_EQ(trace.done, 1);
  ASSERT_TRUE(d->ListDownloader());
  // One failed bundle does not end the list: common.bundle is still fetched and installed, and
  // only then is the whole run counted as failed.
  EXPECT_EQ(d->ListDownloader()->FailedDownloads(), std::vector<std::string>{"mainapp/big.bundle"});
  EXPECT_EQ(d->ListDownloader()->CompleteDownloads(), std::vector<std::string>{"mainapp/common.bundle"});
  EXPECT_EQ(Read(Installed() / "mainapp/common.bundle"), Bundle("mainapp/common.bundle").bytes);
  EXPECT_FALSE(fs::exists(Installed() / "mainapp/big.bundle"));  // a cut-off body never takes the name
}

TEST_F(DownloadSideTest, ARunUnderWayRefusesAStartAndCancelEndsItAtOnce) {
  ShipAndPublishMain();
  LaunchMain();
  Remove({"mainapp/big.bundle", "mainapp/common.bundle"});
  // Slow enough that the first of the two, whichever it is, is still under way.
  server->SetFault(ServerPath("mainapp/big.bundle"), Fault::Trickle(200));
  server->SetFault(ServerPath("mainapp/common.bundle"), Fault::Trickle(20));
  Trace trace;
  PackageDownloader* d = NewDownloader(trace);
  ASSERT_TRUE(d->StartDownload({server->url()}, {"mainapp"}));
  // Waits until some bytes have arrived, so that the cancel below meets a transfer that is really
  // under way.
  ASSERT_TRUE(StepUntil([&] {
    return d->CurrentState() == State::DownloadAssetBundle && d->CurrentStateCompleteValue() > 0;
  }));
  EXPECT_FALSE(d->StartDownload({server->url()}, {"mainapp"}));
  EXPECT_EQ(d->CurrentState(), State::DownloadAssetBundle);

  // The checks follow without a Step between: the state, IsDone and the OnDone call must all have
  // changed by the time CancelDownload returns.
  d->CancelDownload();
  EXPECT_EQ(d->CurrentState(), State::Cancel);
  EXPECT_TRUE(d->IsDone());
  EXPECT_EQ(trace.done, 1);
  // Thirty frames in which a late second OnDone or a start of the next bundle would show.
  Step(30);
  EXPECT_EQ(server->Requests().size(), 1u);  // the bundle after the cancelled one was never started
  EXPECT_EQ(trace.done, 1);

  // A run that ended may start again.
  server->ClearFaults();
  ASSERT_TRUE(d->StartDownload({server->url()}, {"mainapp"}));
  ASSERT_TRUE(StepUntil([&] { return d->IsDone(); }));
  EXPECT_EQ(d->CurrentState(), State::Completed);
  for (const auto& b : main.bundles) EXPECT_EQ(Read(Installed() / b.name), b.bytes) << b.name;
}

// A handler of the run's own events stops it, starts it again or destroys
// it: the run ends there, and nothing is heard of it afterwards.
using PackageStop = RunStop;
using PackageMoment = RunMoment;

// One way of stopping a run: in state `at`, at `moment`, the handler does `stop`. With `lua` set
// the handler is a script, which handles only a cancel in the bundle step.
struct PackageStopRow {
  const char* name;
  State at;
  PackageMoment moment;
  PackageStop stop;
  bool lua;
};

// gtest finds this by argument lookup, because it is in the row type's own namespace, and prints
// the row's name on a failure instead of its raw bytes.
void PrintTo(const PackageStopRow& row, std::ostream* os) { *os << row.name; }

const PackageStopRow kPackageStopRows[] = {
    {"cancel entering VerifyURL", State::VerifyURL, PackageMoment::Enter, PackageStop::Cancel, false},
    {"cancel entering DownloadAssetBundle", State::DownloadAssetBundle, PackageMoment::Enter, PackageStop::Cancel, false},
    {"cancel when the bundles are listed", State::DownloadAssetBundle, PackageMoment::Listed, PackageStop::Cancel, false},
    {"cancel when the bundles have arrived", State::DownloadAssetBundle, PackageMoment::Arrived, PackageStop::Cancel,
     false},
    {"cancel on Completed", State::Completed, PackageMoment::Enter, PackageStop::Cancel, false},
    {"cancel from OnDone", State::Completed, PackageMoment::Done, PackageStop::Cancel, false},
    {"abort when the bundles are listed", State::DownloadAssetBundle, PackageMoment::Listed, PackageStop::Abort, false},
    {"start again from OnDone", State::Completed, PackageMoment::Done, PackageStop::Again, false},
    {"destroy when the bundles are listed", State::DownloadAssetBundle, PackageMoment::Listed, PackageStop::Destroy,
     false},
    {"cancel from Lua when the bundles are listed", State::DownloadAssetBundle, PackageMoment::Listed,
     PackageStop::Cancel, true},
    {"cancel from Lua when the bundles have arrived", State::DownloadAssetBundle, PackageMoment::Arrived,
     PackageStop::Cancel, true},
};

class PackageDownloaderStop : public DownloadSideTest, public ::testing::WithParamInterface<PackageStopRow> {};

// The enum's value is the index, so the names must stand in the order of emState; a state added
// there needs its name at the same place here.
std::string StateName(State state) {
  static const char* names[] = {"None", "VerifyURL", "DownloadAssetBundle", "Completed", "Failed", "Cancel", "Abort"};
  return names[static_cast<int>(state)];
}

TEST_P(PackageDownloaderStop, EndsCleanlyWhenItsOwnHandlerStopsIt) {
  const PackageStopRow& row = GetParam();
  ShipAndPublishMain();
  LaunchMain();
  const std::vector<std::string> missing = {"mainapp/big.bundle", "mainapp/lua.bundle"};
  Remove(missing);
  // The Lua handler looks the object up by this name.
  auto* d = engine::GameObject::Create("Packages")->AddComponent<PackageDownloader>();
  // Shows whether the component still exists after the row that destroys it; d itself must not be
  // used from then on.
  const engine::Ref<PackageDownloader> worker(d);

  bool fired = false;
  engine::lua::RegisterEngineBindings();
  RegisterContentBindings();
  engine::lua::State lua;
  StopTrace trace;
  // A C++ handler sets the local flag and a script sets the global Fired. While no script has set
  // that global, the lookup falls back to false.
  trace.stopped = [&] { return fired || lua.Get<bool>("Fired").value_or(false); };
  State lastSeen = State::None;
  auto stop = [&](PackageDownloader* p, bool done) {
    // True from the second event of a state onward, despite its name. A total seen on the very
    // first update of the bundle step therefore does not yet count as the bundles being listed.
    const bool entered = lastSeen == p->CurrentState();
    lastSeen = p->CurrentState();
    // Acts once, and only for the right event: Done rows react to OnDone and all others to
    // OnUpdate. Thus "cancel on Completed" and "cancel from OnDone" meet the same state at two
    // different points.
    if (fired || done != (row.moment == PackageMoment::Done) || p->CurrentState() != row.at) return;
    const bool listed = entered && p->CurrentStateTotalValue() > 0;
    if (row.moment == PackageMoment::Listed && !listed) return;
    // Every byte in (the main app's own manifest may count fewer than the server sends).
    if (row.moment == PackageMoment::Arrived && !(listed && p->CurrentStateCompleteValue() >= p->CurrentStateTotalValue()))
      return;
    // Set before acting, because cancelling raises OnUpdate and OnDone from inside this very
    // handler, which would otherwise act a second time. Mark puts "stop" into the trace ahead of
    // those nested events.
    fired = true;
    trace.Mark();
    switch (row.stop) {
      case PackageStop::Cancel: p->CancelDownload(); break;
      case PackageStop::Abort: p->AbortDownload(); break;
      case PackageStop::Again: EXPECT_TRUE(p->StartDownload({server->url()}, {"mainapp"})); break;
      case PackageStop::Destroy: engine::Destroy(p->gameObject()); break;
    }
  };
  if (row.lua) {
    // The script applies the same conditions as the C++ handler; this global picks Arrived over
    // Listed. It too sets Fired before it cancels, since the cancel calls the script's function
    // again.
    lua.SetGlobal("ARRIVED", row.moment == PackageMoment::Arrived);
    auto ok = lua.DoString(R"(
      local d = host.engine.GameObject.Find("Packages"):GetComponent("PackageDownloader")
      local S = host.PackageDownloader.emState
      Fired, Last = false, nil
      d.OnUpdate:Add(function(d)
        local entered = Last == d.CurrentState
        Last = d.CurrentState
        if Fired or d.CurrentState ~= S.DownloadAssetBundle or not entered or d.CurrentStateTotalValue <= 0 then return end
        if ARRIVED and d.CurrentStateCompleteValue < d.CurrentStateTotalValue then return end
        Fired = true
        d:CancelDownload()
      end)
    )");
    ASSERT_TRUE(ok.ok()) << ok.error().message;
  } else {
    d->OnUpdate.Add([&](PackageDownloader* p) { stop(p, false); });
    d->OnDone.Add([&](PackageDownloader* p) { stop(p, true); });
  }
  // These listeners are added after the stopping handler, so they show what others hear of the
  // stop. The event being raised when the handler cancelled must not reach them afterwards: it
  // would add an entry behind the final "done".
  d->OnUpdate.Add([&](PackageDownloader* p) { trace.Hear("update:" + StateName(p->CurrentState())); });
  d->OnDone.Add([&](PackageDownloader* p) { trace.Hear("done:" + StateName(p->CurrentState())); });

  ASSERT_TRUE(d->StartDownload({server->url()}, {"mainapp"}));
  const std::string stopState = row.stop == PackageStop::Abort ? "Abort" : "Cancel";
  // The event that shows the run is over. A run started again ends in Completed; for a destroyed
  // one no event can be waited for, so `gone` watches the Ref instead.
  const std::string last = "done:" + (row.stop == PackageStop::Again ? std::string("Completed") : stopState);
  std::function<bool()> gone;
  if (row.stop == PackageStop::Destroy) gone = [&] { return !worker; };
  ASSERT_TRUE(SettleAfterStop(trace, last, gone, 30)) << ::testing::PrintToString(trace.events);

  const std::vector<std::string> rest = trace.After();
  // Destroying the object is silent: neither an update nor a done event may follow.
  if (row.stop == PackageStop::Destroy) {
    EXPECT_TRUE(rest.empty()) << ::testing::PrintToString(trace.events);
  } else if (row.stop == PackageStop::Again) {
    // The first run has already brought the bundles back, yet the second still passes through
    // every state, including a bundle step with nothing to fetch.
    EXPECT_EQ(rest, (std::vector<std::string>{"update:VerifyURL", "update:DownloadAssetBundle", "update:Completed",
                                              "done:Completed"}))
        << ::testing::PrintToString(trace.events);
  } else {
    // Exactly one update and one done event in the stop state. This holds even for a cancel after
    // Completed, which still turns the finished run into a cancelled one.
    EXPECT_EQ(rest, (std::vector<std::string>{"update:" + stopState, last})) << ::testing::PrintToString(trace.events);
  }
  if (worker) {
    EXPECT_TRUE(worker->IsDone());
    // Drops the five characters of "done:", so "done:Cancel" is compared as "Cancel".
    EXPECT_EQ(StateName(worker->CurrentState()), last.substr(5));
  }
  // A bundle is there whole or not at all.
  for (const std::string& b : missing) {
    if (fs::exists(Installed() / b)) {
      EXPECT_EQ(Read(Installed() / b), Bundle(b).bytes) << b;
    }
  }
  EXPECT_FALSE(fs::exists(Installed() / "mainapp/lua.bundle.7z"));
}

// gtest allows only letters, digits and underscores in these names, so "cancel entering VerifyURL"
// becomes cancel_entering_VerifyURL. The row names must stay different from each other after this
// change.
INSTANTIATE_TEST_SUITE_P(EveryState, PackageDownloaderStop, ::testing::ValuesIn(kPackageStopRows),
                         [](const ::testing::TestParamInfo<PackageStopRow>& info) {
                           std::string n = info.param.name;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

// ---------------------------------------------------------------- installed bundle paths

TEST_F(DownloadSideTest, BundlePathsAreAnsweredFromThePersistentFolder) {
  const std::string root = persistent.string() + "/AssetBundle/";
  EXPECT_EQ(GameResourceManager::RES_ROOT(), root);
  // The pack name is put in front as a folder even when the bundle name already starts with it,
  // hence mainapp twice.
  EXPECT_EQ(GameResourceManager::GetAssetBundlePath("mainapp/a.bundle", "mainapp"), root + "mainapp/mainapp/a.bundle");
  // An empty pack name still brings its slash, so the path has two in a row.
  EXPECT_EQ(GameResourceManager::GetAssetBundlePath("a.bundle", ""), root + "/a.bundle");

  Write(persistent / "AssetBundle" / "top.bundle", "x");
  Write(persistent / "AssetBundle" / "mainapp" / "inpack.bundle", "x");
  // A folder with a bundle's name: the path exists, but only a regular file counts as ready.
  fs::create_directories(persistent / "AssetBundle" / "folder.bundle");
  struct Case {
    std::string bundle;
    bool ready;
  };
  for (const Case& c : std::vector<Case>{{"top.bundle", true},
                                         {"inpack.bundle", false},  // only directly below the root counts
                                         {"mainapp/inpack.bundle", true},
                                         {"folder.bundle", false},
                                         {"missing.bundle", false},
                                         {"", false}}) {
    EXPECT_EQ(GameResourceManager::CheckAssetBundleIsReady(c.bundle), c.ready) << c.bundle;
  }
  EXPECT_FALSE(GameResourceManager::LoadScene("MainApp_Menu"));
  EXPECT_FALSE(GameResourceManager::CheckIsSceneReady("MainApp_Menu"));
  EXPECT_TRUE(GameResourceManager::GetSceneAssetBundles("MainApp_Menu").empty());
}

// ---------------------------------------------------------------- extra files by id

TEST(DownloadSideExtraFiles, TheFolderRuleKeepsFilesInTheirFolder) {
  struct Case {
    std::string localPath;
    bool accepted;
    std::string folder, fileName;
  };
  const std::vector<Case> cases = {
      {"extend/pics/hint.png", true, "extend/pics", "hint.png"},
      {"hint.png", true, "", "hint.png"},
      {"a/b/c.txt", true, "a/b", "c.txt"},
      // The file name appears inside a folder name: taking it out would move the file.
      {"..b/b", false, "", ""},                         // to "../b", outside the data folder
      {"x/x", false, "", ""},                           // up into the data folder itself
      {"pics/hint.png.old/hint.png", false, "", ""},    // into "pics/.old"
      {"pics/hint/hint", false, "", ""},
      // Not a relative path below the data folder.
      {"../hint.png", false, "", ""},
      {"/tmp/hint.png", false, "", ""},
      {"pics//hint.png", false, "", ""},
      {"pics\\hint.png", false, "", ""},
      {"pics/", false, "", ""},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.localPath);
    // Filled beforehand to show that a refused path leaves both outputs as they were, so a caller
    // must look at the result before using them.
    std::string folder = "untouched", fileName = "untouched";
    EXPECT_EQ(ExtendResManager::LocalTarget(c.localPath, folder, fileName), c.accepted);
    EXPECT_EQ(folder, c.accepted ? c.folder : "untouched");
    EXPECT_EQ(fileName, c.accepted ? c.fileName : "untouched");
  }
}

TEST_F(DownloadSideTest, AnExtraFileIsFetchedIntoItsFolder) {
  const std::string bytes = Filler("hint", 5000);
  Write(serverRoot / "extra" / "hint.png", bytes);
  ExtendResManager* m = ExtendResManager::Instance();
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->ExtendResInfoDic.empty());
  ExtendResInfo info;
  // The address is a folder ending in a slash; the file name from localPath is added to it, which
  // gives "/extra/hint.png".
  info.url = server->url() + "/extra/";
  info.localPath = "extend/pics/hint.png";
  m->ExtendResInfoDic["hint"] = info;

  // The notifications come on the transfer's thread while the test reads the list on the main
  // thread, so both sides take the lock.
  std::mutex mutex;
  std::vector<float> progress;
  auto notify = [&](WebRequestDownload&, std::int64_t, float, float p) {
    std::lock_guard lock(mutex);
    progress.push_back(p);
  };
  ASSERT_TRUE(Run(m->DownloadOne("hint", notify)));
  EXPECT_EQ(Read(persistent / "extend" / "pics" / "hint.png"), bytes);
  // The last report may follow the end by a moment: it comes from the transfer's thread.
  EXPECT_TRUE(StepUntil([&] {
    std::lock_guard lock(mutex);
    return !progress.empty() && progress.back() == 1.f;
  }));
}

TEST_F(DownloadSideTest, AnUnknownIdOrARefusedPathFetchesNothing) {
  // The server does have a file at the address that the refused record would lead to, so the empty
  // request list is due to the refusal alone.
  Write(serverRoot / "extra" / "b", "bytes");
  ExtendResManager* m = ExtendResManager::Instance();
  ExtendResInfo escape;
  escape.url = server->url() + "/extra/";
  escape.localPath = "..b/b";
  m->ExtendResInfoDic["escape"] = escape;
  struct Case {
    std::string id;
    std::string logLine;
    engine::LogType type;
  };
  const std::vector<Case> cases = {
      {"nope", "ExtendResManager.DownloadOne: no extra resource with id \"nope\"", engine::LogType::Warning},
      {"escape", "ExtendResManager.DownloadOne: refused the local path \"..b/b\" of \"escape\"", engine::LogType::Error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    LogCapture log;
    bool notified = false;
    ASSERT_TRUE(Run(m->DownloadOne(c.id, [&](WebRequestDownload&, std::int64_t, float, float) { notified = true; })));
    EXPECT_TRUE(HasLine(log, c.logLine, c.type));
    EXPECT_FALSE(notified);
  }
  EXPECT_TRUE(server->Requests().empty());
  // Where "..b/b" would have ended up with its file name taken out of the folder part: beside the
  // data folder instead of inside it.
  EXPECT_FALSE(fs::exists(persistent.parent_path() / "b"));
  // The same record on both sides, so the merge has a matching pair and must still leave the
  // dictionary at one entry.
  std::vector<ExtendResInfo> local = {m->ExtendResInfoDic["escape"]}, web = local;
  m->MergeInfo(local, web);
  EXPECT_EQ(m->ExtendResInfoDic.size(), 1u);
}

// Pairing the catalogue's list with the local one changes nothing: the
// records, the file on disk and where an id is fetched from stay as they were.
TEST_F(DownloadSideTest, MergingTheListsChangesNoRecordAndNoFile) {
  Write(serverRoot / "extra" / "hint.png", "hint from the first server");
  Write(serverRoot / "moved" / "hint.png", "hint from the catalogue's server");
  Write(persistent / "extend" / "hint.png", "hint on disk");
  ExtendResManager* m = ExtendResManager::Instance();
  ExtendResInfo hint;
  hint.url = server->url() + "/extra/";
  hint.localPath = "extend/hint.png";
  hint.version = 1;
  hint.md5 = "aaaa";
  m->ExtendResInfoDic["hint"] = hint;

  ExtendResInfo newer = hint;  // the same file, a newer version elsewhere
  newer.url = server->url() + "/moved/";
  newer.version = 2;
  newer.md5 = "bbbb";
  newer.updateType = ExtendResInfo::UpdateType::Update;
  ExtendResInfo gone = hint;
  gone.localPath = "extend/gone.png";
  gone.updateType = ExtendResInfo::UpdateType::Delete;
  ExtendResInfo added = newer;
  added.localPath = "extend/added.png";
  Write(persistent / "extend" / "gone.png", "gone on disk");
  // The matching record is first in one list and second in the other, and each list has one record
  // without a partner, so all kinds of pairing occur.
  const std::vector<ExtendResInfo> local = {hint, gone}, web = {added, newer};
  m->MergeInfo(local, web);

  ASSERT_EQ(m->ExtendResInfoDic.size(), 1u);
  const ExtendResInfo& kept = m->ExtendResInfoDic.at("hint");
  EXPECT_EQ(kept.url, hint.url);
  EXPECT_EQ(kept.localPath, hint.localPath);
  EXPECT_EQ(kept.version, 1);
  EXPECT_EQ(kept.md5, "aaaa");
  EXPECT_EQ(kept.updateType, ExtendResInfo::UpdateType::None);
  EXPECT_EQ(Read(persistent / "extend" / "hint.png"), "hint on disk");
  EXPECT_EQ(Read(persistent / "extend" / "gone.png"), "gone on disk");
  EXPECT_FALSE(fs::exists(persistent / "extend" / "added.png"));
  EXPECT_TRUE(server->Requests().empty());

  // A null callback is accepted. The two servers' files differ in text, so the content read back
  // tells which address was used; the file already on disk is replaced.
  ASSERT_TRUE(Run(m->DownloadOne("hint", nullptr)));
  EXPECT_EQ(Read(persistent / "extend" / "hint.png"), "hint from the first server");
  ASSERT_EQ(server->Requests().size(), 1u);
  EXPECT_EQ(server->Requests()[0].path, "/extra/hint.png");
}

// ---------------------------------------------------------------- the developer transfer check

TEST_F(DownloadSideTest, TheTransferCheckLogsItsProgressAndItsEnd) {
  struct Case {
    std::string label;
    bool serverHasFile;
    std::string errorLine;  // also logged as an error; empty: none
  };
  const std::string bytes = Filler("p001", 4000);
  for (const Case& c : std::vector<Case>{{"the file is there", true, ""}, {"the file is missing", false, "NotFound"}}) {
    SCOPED_TRACE(c.label);
    // The overloads with an error code do not throw when there is nothing to remove, as on the
    // first pass.
    std::error_code ec;
    fs::remove(serverRoot / "AssetBundle" / "p001main", ec);
    fs::remove(persistent / "p001main", ec);
    if (c.serverHasFile) Write(serverRoot / "AssetBundle" / "p001main", bytes);
    LogCapture log;
    auto* check = engine::GameObject::Create("Check")->AddComponent<WebRequestDownloadTest>();
    // The address can still be set here because the component does not start its request while it
    // is being added.
    check->url = server->url() + "/AssetBundle/";
    // "----Finished" is logged with the Error type whether the transfer worked or not, so it marks
    // the end and says nothing about success.
    ASSERT_TRUE(StepUntil([&] { return HasLine(log, "----Finished", engine::LogType::Error); }));
    // Lines logged on the transfer's threads reach the log through the main thread's queue.
    ASSERT_TRUE(StepUntil([&] {
      if (!c.serverHasFile) return HasLine(log, c.errorLine, engine::LogType::Error);
      // The last report of a whole file is the zero-byte one at 100 %: wait
      // for it, or it would reach the next case's log.
      return std::any_of(log.lines().begin(), log.lines().end(), [](const auto& l) {
        return l.message.starts_with("---->0 ") && l.message.ends_with("KB/S  100%");
      });
    }));
    ASSERT_TRUE(check->request());
    EXPECT_TRUE(check->request()->isDone());

    std::vector<std::string> errors;
    int progressLines = 0;
    for (const auto& l : log.lines()) {
      // Collects every error line, so an unexpected one fails the exact comparison below.
      if (l.type == engine::LogType::Error) errors.push_back(l.message);
      if (l.message.starts_with("---->")) {
        EXPECT_TRUE(IsProgressLine(l.message)) << l.message;
        ++progressLines;
      }
    }
    if (c.serverHasFile) {
      EXPECT_GT(progressLines, 0);
      EXPECT_EQ(errors, std::vector<std::string>{"----Finished"});
      EXPECT_EQ(Read(persistent / "p001main"), bytes);
    } else {
      EXPECT_EQ(progressLines, 0);
      // The two lines may come in either order. After sorting, "----Finished" is first, because
      // '-' comes before 'N'.
      std::sort(errors.begin(), errors.end());
      EXPECT_EQ(errors, (std::vector<std::string>{"----Finished", c.errorLine}));
      EXPECT_FALSE(fs::exists(persistent / "p001main"));
    }
    // Removed at once, so that this component logs nothing into the next case.
    engine::DestroyImmediate(check->gameObject());
  }
}

TEST_F(DownloadSideTest, TheTransferCheckDefaultsToTheCatalogueServersBundleFolder) {
  SummaryModel::Servers servers = SummaryModel::servers();
  // Both addresses get the same value, so the result does not depend on which of them is in use.
  servers.production = servers.debug = server->url() + "/";
  SummaryModel::SetServers(servers);
  // The default is taken while the component is added, so the servers must be set before this
  // line.
  auto* check = engine::GameObject::Create("Check")->AddComponent<WebRequestDownloadTest>();
  EXPECT_EQ(check->url, server->url() + "/AssetBundle/");
  engine::DestroyImmediate(check->gameObject());
  servers.production = servers.debug = "";
  SummaryModel::SetServers(servers);
  check = engine::GameObject::Create("Check")->AddComponent<WebRequestDownloadTest>();
  // Without a server address the default stays empty and does not become a bare "/AssetBundle/".
  EXPECT_EQ(check->url, "");
  engine::DestroyImmediate(check->gameObject());
}

// ---------------------------------------------------------------- scripts

TEST_F(DownloadSideTest, ScriptsDriveTheComponentsByName) {
  ShipAndPublishMain();
  LaunchMain();
  Remove({"mainapp/common.bundle"});
  Write(serverRoot / "extra" / "hint.png", Filler("hint", 3000));
  RegisterContentTypes();
  engine::lua::RegisterEngineBindings();
  RegisterContentBindings();
  engine::lua::State lua;
  // Set before the script runs, because the script builds its addresses from it.
  lua.SetGlobal("URL", server->url());
  auto ok = lua.DoString(R"(
    local go = host.engine.GameObject.new("Scripted")
    local d = go:AddComponent("PackageDownloader")
    Ended, Seen = nil, {}
    d.OnDone:Add(function(d) Ended = d.CurrentState end)
    assert(d:StartDownload({URL}, {"mainapp"}))
    assert(not d:StartDownload({URL}, {"mainapp"}))

    local m = host.ExtendResManager.Instance
    m.ExtendResInfoDic = {hint = {url = URL .. "/extra/", localPath = "extend/hint.png"}}
    assert(m.ExtendResInfoDic.hint.localPath == "extend/hint.png")
    Progress = {}
    Fetch = m:DownloadOne("hint", function(bytes, speed, progress) Progress[#Progress + 1] = progress end)

    local R = host.GameResourceManager
    assert(R.RES_ROOT:sub(-13) == "/AssetBundle/")
    assert(R.GetAssetBundlePath("a.bundle", "mainapp") == R.RES_ROOT .. "mainapp/a.bundle")
    assert(not R.CheckAssetBundleIsReady("a.bundle") and not R.LoadScene("x") and #R.GetSceneAssetBundles("x") == 0)
    -- Pointed at the loopback server before its first frame.
    local check = go:AddComponent("WebRequestDownloadTest")
    check.url = URL .. "/AssetBundle/"
    assert(check.url == URL .. "/AssetBundle/")
  )");
  ASSERT_TRUE(ok.ok()) << ok.error().message;
  // Ended is nil until OnDone, which reads as 0 here. That is also the value of State::None, in
  // which no run ends, so any other number means that the run is over.
  ASSERT_TRUE(StepUntil([&] { return lua.Get<int>("Ended").value_or(0) != 0; }));
  EXPECT_EQ(static_cast<State>(lua.Get<int>("Ended").value_or(0)), State::Completed);
  EXPECT_EQ(Read(Installed() / "mainapp/common.bundle"), Bundle("mainapp/common.bundle").bytes);

  auto fetch = lua.Get<engine::lua::RoutineValue>("Fetch");
  ASSERT_TRUE(fetch.ok());
  // The script only keeps the routine that DownloadOne returned. Take moves it out of the Lua
  // value, and Run steps it to its end on the C++ side.
  ASSERT_TRUE(Run(fetch.value().Take()));
  EXPECT_EQ(Read(persistent / "extend" / "hint.png"), Filler("hint", 3000));
  // Progress reaches Lua through the main thread's queue.
  EXPECT_TRUE(StepUntil([&] {
    // A failed read of the table counts as no progress yet, so the wait goes on instead of
    // failing.
    auto progress = lua.Get<std::vector<double>>("Progress").value_or(std::vector<double>{});
    return !progress.empty() && progress.back() == 1.0;
  }));
}

}  // namespace
