// The coloring content download against the local server: the version folder
// answer, the manifest merge with what the server dropped deleted on disk,
// requested downloads with their callbacks, failed files retried by the loop
// after its wait, refused server names, one loop at a time, a damaged local
// manifest, assets loaded from a downloaded bundle, and the script side.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/assets/AssetBundle.h"
#include "engine/core/Application.h"
#include "engine/core/Component.h"
#include "engine/core/Files.h"
#include "engine/core/GameObject.h"
#include "engine/lua/BindingCheck.h"
#include "engine/lua/Lua.h"
#include "engine/testing/WorldTest.h"
#include "painting/coloring_server/DownLoadResources.h"
#include "painting/coloring_server/DownloadManager.h"
#include "painting/coloring_server/lua/DownloadBindings.h"
#include "tools/localserver/LocalServer.h"

namespace {

namespace fs = std::filesystem;
using DownloadModule::DownloadManager;
using engine::testing::LogCapture;
using localserver::Fault;
using Type = AssetBundleUpdateType;

// The handler in SetUp answers this route itself, so no file backs it. SetServers is given the
// address up to "/glimmer", and the manager's request adds the rest.
constexpr const char* kVersionRoute = "/glimmer/client/server/ab";
// Serve writes below serverRoot/glimmer/v3, spelled out there once more. The two must stay the
// same, or the manager asks for files the server does not hold.
constexpr const char* kFolder = "/glimmer/v3";

// An empty component that exists so that Run has something to start a routine on.
class Host : public engine::Component {};

// One manifest entry as the tests write it: local name, version, state.
struct Entry {
  // Used for both names of an entry: Manifest writes "a.ab" as the path "/a.ab" and as the
  // orvanePath "a.ab".
  std::string name;
  std::string version;
  // The default suits the served manifests: entries the client does not know yet end as Update
  // although the server's text says None.
  Type type = Type::None;
};

// Every test works against a real server on this machine and a fake device folder in the test's
// temporary space. Many tests also look straight into DownloadManager's static members. Tests with
// a table of rows that need a clean start call TearDown and SetUp between rows, so SetUp must be
// able to run repeatedly on one fixture object.
class DownloadManagerTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    serverRoot = temp / "server";
    // The folder is made before the server object is given it, so the server starts on a directory
    // that exists.
    fs::create_directories(serverRoot);
    // The server must be running before the lines below, because its url goes into the version
    // answer and into SetServers.
    server = std::make_unique<localserver::LocalServer>(serverRoot);
    ASSERT_TRUE(server->Start());
    // A device: the second entry of the answer is the folder.
    engine::Application::set_platform(engine::RuntimePlatform::Android);
    // The first folder is a decoy. Android has to take the second, so a manager that chose the
    // first would find none of the files Serve writes under v3.
    versionReply = VersionReply({server->url() + "/glimmer/other", server->url() + kFolder});
    // The handler reads versionStatus and versionReply from the fixture at the moment of the
    // request. A test can therefore change the answer after SetUp by assigning those fields, with
    // no new route.
    server->AddRoute("GET", kVersionRoute, [this](const localserver::Request&, localserver::Response& r) {
      r.status = versionStatus;
      r.body = versionReply;
      r.contentType = "application/json";
    });
    DownloadManager::SetServers({server->url() + "/glimmer", "http://127.0.0.1:9/unused", false});
    // Run-time layout: below the installed pack folder of the game.
    WriteResource("SettingAsset.asset",
                  R"({"type": "SettingAsset", "isLoadFromAssetBundle": true, "GameName": "ColorBook"})");
    // The folder name is the GameName in lower case: "ColorBook" in the settings gives "colorbook"
    // here. DownloadFolderFollowsTheSettings checks that rule; the other tests rely on it.
    root = persistent / "AssetBundle" / "colorbook";
  }

  // The server stops first, while the fields its route handler reads are still in place, and the
  // world is taken down after it.
  void TearDown() override {
    server->Stop();
    WorldTest::TearDown();
  }

  // Builds the version answer by joining text. The code argument is the number inside the body,
  // separate from the HTTP status in versionStatus, so a reply can fail in either place. Ids count
  // from 0, and an empty list gives "data": []. Paths are pasted in unescaped, so they must not
  // hold quotes or backslashes.
  static std::string VersionReply(const std::vector<std::string>& paths, int code = 200) {
    std::string data;
    for (std::size_t i = 0; i < paths.size(); ++i)
      data += (i ? ", " : "") + std::string(R"({"id": )") + std::to_string(i) + R"(, "platform": "p", "version": "1", "path": ")" +
              paths[i] + R"(", "createTime": "2024"})";
    return R"({"code": )" + std::to_string(code) + R"(, "message": "ok", "data": [)" + data + "]}";
  }

  // Writes the same JSON for the server's manifest and the local one. An entry {"a.ab", "1"}
  // becomes path "/a.ab", orvanePath "a.ab", version "1" and the state as its enum number. The
  // keys, vesrion included, are the format the manager reads, so their spelling must stay as it
  // is.
  static std::string Manifest(const std::vector<Entry>& entries) {
    std::string text = "[";
    for (std::size_t i = 0; i < entries.size(); ++i)
      text += (i ? ", " : "") + std::string(R"({"path": "/)") + entries[i].name + R"(", "orvanePath": ")" +
              entries[i].name + R"(", "vesrion": ")" + entries[i].version + R"(", "updateType": )" +
              std::to_string(static_cast<int>(entries[i].type)) + "}";
    return text + "]";
  }

  // A failed write records a fatal failure but returns from this helper alone; the calling test
  // runs on. Tests name files in subfolders they did not create, and leave that to
  // WriteFileAtomic.
  static void Write(const fs::path& path, const std::string& bytes) { ASSERT_TRUE(engine::WriteFileAtomic(path, bytes)); }
  // An unreadable file gives the marker text, so a comparison fails with a readable message rather
  // than on an empty optional.
  static std::string Read(const fs::path& path) { return engine::ReadFileText(path).value_or("<missing>"); }

  // The server's copy of a file of the version folder, and its manifest.
  void Serve(const std::string& name, const std::string& bytes) { Write(serverRoot / "glimmer" / "v3" / name, bytes); }
  // Calling this again replaces the manifest on the server, but a manager that is already
  // initialised does not fetch it again.
  void ServeManifest(const std::vector<Entry>& entries) { Serve("ResConfig.cfg", Manifest(entries)); }
  std::string ServerPath(const std::string& name) const { return std::string(kFolder) + "/" + name; }
  // Counts requests as the server saw them, failed ones included. A count of 0 proves that a file
  // was skipped before any transfer, and 2 after one fault proves a single retry.
  std::size_t Asked(const std::string& name) const { return server->RequestsFor(ServerPath(name)).size(); }

  // Frames until the condition holds; transfers run on their own threads, so
  // this gives them real time too (bounded, so a hang fails the test). The
  // frames are short, so the loop's retry wait never passes by itself.
  bool StepUntil(const std::function<bool()>& condition) {
    // The limit is real time while Step moves game time. Each pass sleeps at least 1 ms and
    // advances the game by 1 ms, so the game clock does not run ahead of the real one here.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tested before the first frame, so one that already holds costs no frames.
    while (!condition()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Step(1, 0.001f);
    }
    return true;
  }
  // For calls that hand back an unstarted Routine, such as GetCurrentVersionPath. The host is made
  // on first use and kept, which is why tests that rebuild the world set it to null afterwards.
  // Returns false when the routine does not finish within StepUntil's limit.
  bool Run(engine::Routine routine) {
    if (!host) host = engine::GameObject::Create("Host")->AddComponent<Host>();
    auto handle = host->StartRoutine(std::move(routine));
    return StepUntil([&] { return handle.IsDone(); });
  }
  // For manager calls that start their own routine and return its handle; these need no host.
  bool Wait(const engine::RoutineHandle& handle) {
    return StepUntil([&] { return handle.IsDone(); });
  }

  // Asks for the instance on each use instead of keeping a pointer, since some tests rebuild the
  // world. The first call also loads the local manifest, so a test that wants one must write it to
  // disk before calling this.
  DownloadManager* Manager() { return DownloadManager::Instance(); }

  // What the manager holds in memory, keyed by orvanePath. Two entries with the same name would
  // collapse into one, the later winning.
  static std::map<std::string, Type> States() {
    std::map<std::string, Type> out;
    for (const ResConfigNode& n : DownloadManager::_resConfig) out[n.orvanePath] = n.updateType;
    return out;
  }
  // What the manager has written to disk. Comparing it with States shows that a change was saved
  // and would outlast the process. A manifest that cannot be read gives an empty map, the same as
  // one without entries.
  std::map<std::string, Type> SavedStates() const {
    std::map<std::string, Type> out;
    auto saved = DownloadManager::ReadJson<std::vector<ResConfigNode>>((root / "ResConfig.cfg").string());
    if (saved)
      for (const ResConfigNode& n : *saved) out[n.orvanePath] = n.updateType;
    return out;
  }

  // The server's root on disk: the file glimmer/v3/a.ab below it is served as "/glimmer/v3/a.ab".
  fs::path serverRoot;
  // The client's download folder, where the local ResConfig.cfg and the fetched files are
  // expected.
  fs::path root;
  std::unique_ptr<localserver::LocalServer> server;
  std::string versionReply;
  int versionStatus = 200;
  // A plain pointer into the current world, created by Run. It has to be cleared after a TearDown
  // and SetUp within a test, or Run would use an object of the world before.
  Host* host = nullptr;
};

// ------------------------------------------------------------------ the version folder

TEST_F(DownloadManagerTest, VersionFolderAnswers) {
  const std::string first = server->url() + "/glimmer/v1";
  const std::string second = server->url() + "/glimmer/v2";
  // One answer of the version route and what must come of it: the callback's result, the folder
  // remembered and a piece of the log.
  struct Row {
    const char* what;
    engine::RuntimePlatform platform;
    int status;
    std::string body;
    bool ok;
    std::string versionPath;
    // The check of IsError at the end of the loop is derived from this text too, so rewording a
    // row can change which flag it expects.
    const char* logged;
  };
  // Two kinds of failure are told apart. An answer that arrives but offers no usable folder gives
  // false with IsError left false, while a bad status, code, body or address gives false and sets
  // IsError.
  const std::vector<Row> rows = {
      {"other platforms take the first entry", engine::RuntimePlatform::LinuxPlayer, 200,
       VersionReply({first, second}), true, first, "DownloadManager: Get Successed!  "},
      {"Android takes the second entry", engine::RuntimePlatform::Android, 200, VersionReply({first, second}), true,
       second, "DownloadManager: Get Successed!  "},
      {"Android without a second entry", engine::RuntimePlatform::Android, 200, VersionReply({first}), false, "",
       "DownloadManager: Get Successed!  Data is Null!"},
      {"no entries", engine::RuntimePlatform::LinuxPlayer, 200, VersionReply({}), false, "",
       "DownloadManager: Get Successed!  Data is Null!"},
      {"an empty folder address", engine::RuntimePlatform::LinuxPlayer, 200, VersionReply({""}), false, "",
       "DownloadManager: Get Successed!  Data is Null!"},
      {"another code", engine::RuntimePlatform::LinuxPlayer, 200, VersionReply({first}, 500), false, "",
       "DownloadManager: Get Fail!"},
      {"not JSON", engine::RuntimePlatform::LinuxPlayer, 200, "<html>", false, "", "DownloadManager: Get Fail!"},
      {"an HTTP error", engine::RuntimePlatform::LinuxPlayer, 503, VersionReply({first}), false, "",
       "DownloadManager: Get Fail!"},
      {"a local file as the folder", engine::RuntimePlatform::LinuxPlayer, 200, VersionReply({"file:///etc"}), false,
       "", "(not an http or https address)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    engine::Application::set_platform(row.platform);
    // A remembered folder is reused without a request, so without this the row after a success
    // would pass or fail on the earlier answer.
    DownloadManager::_versionPath.clear();
    versionStatus = row.status;
    versionReply = row.body;
    LogCapture log;
    // Stays empty if the callback does not run. An empty optional equals neither true nor false,
    // so a lost callback fails the comparison below.
    std::optional<bool> result;
    ASSERT_TRUE(Run(Manager()->GetCurrentVersionPath([&](bool ok) { result = ok; })));
    EXPECT_EQ(result, row.ok);
    EXPECT_EQ(DownloadManager::_versionPath, row.versionPath);
    EXPECT_TRUE(log.Contains(row.logged));
    EXPECT_TRUE(log.Contains("_versionPath = " + row.versionPath));
    EXPECT_FALSE(Manager()->IsLoading);
    // The std::string on the right makes this a comparison of text; two char pointers would be
    // compared by address.
    EXPECT_EQ(Manager()->IsError, row.logged == std::string("DownloadManager: Get Fail!") ||
                                      row.logged == std::string("(not an http or https address)"));
  }
  // A known folder is not asked again.
  DownloadManager::_versionPath.clear();
  versionStatus = 200;
  versionReply = VersionReply({first});
  ASSERT_TRUE(Run(Manager()->GetCurrentVersionPath(nullptr)));
  // Taken after the first request because the rows above also hit this route. The second call must
  // succeed and leave the count where it is.
  const std::size_t asked = server->RequestsFor(kVersionRoute).size();
  std::optional<bool> again;
  ASSERT_TRUE(Run(Manager()->GetCurrentVersionPath([&](bool ok) { again = ok; })));
  EXPECT_EQ(again, true);
  EXPECT_EQ(server->RequestsFor(kVersionRoute).size(), asked);
}

// ------------------------------------------------------------------ the manifest

TEST_F(DownloadManagerTest, ManifestComparisonMarksAndDeletes) {
  // Each row feeds both manifests and the disk, so a case is read in one line. No local version
  // means that the file is new on the server, and no remote version means that the server dropped
  // it.
  struct Row {
    const char* name;
    std::optional<std::string> local;  // version in the local manifest
    Type localType;
    std::optional<std::string> remote;  // version on the server
    bool fileOnDisk;
    std::optional<Type> expected;  // nullopt: gone from the manifest
  };
  // Two rows share version "1" on both sides and still end differently: same.ab stays None, while
  // pending.ab was marked Update locally and not fetched yet, so it must stay Update. Equal
  // versions alone do not prove that the file is there.
  const std::vector<Row> rows = {
      {"same.ab", "1", Type::None, "1", true, Type::None},
      {"changed.ab", "1", Type::None, "2", true, Type::Update},
      {"pending.ab", "1", Type::Update, "1", false, Type::Update},
      {"added.ab", std::nullopt, Type::None, "1", false, Type::Update},
      {"dropped/withfile.ab", "1", Type::None, std::nullopt, true, std::nullopt},
      {"dropped/nofile.ab", "1", Type::None, std::nullopt, false, std::nullopt},
      {"dropped/marked.ab", "1", Type::Delete, std::nullopt, true, std::nullopt},
  };
  std::vector<Entry> local, remote;
  for (const Row& row : rows) {
    if (row.local) local.push_back({row.name, *row.local, row.localType});
    // The server's entries all say Update, yet same.ab has to end as None. That catches a merge
    // that copies the server's state instead of comparing versions.
    if (row.remote) remote.push_back({row.name, *row.remote, Type::Update});
    // dropped/nofile.ab gets no file, so removing its entry has to cope with nothing to delete.
    if (row.fileOnDisk) Write(root / row.name, std::string("old ") + row.name);
  }
  // Has to be on disk before the first Manager() call below, which reads it.
  Write(root / "ResConfig.cfg", Manifest(local));
  ServeManifest(remote);

  LogCapture log;
  // A list rather than a flag, so a callback that ran twice shows up as a second element.
  std::vector<bool> ends;
  ASSERT_TRUE(Wait(Manager()->InitDownload([&](bool ok) { ends.push_back(ok); })));
  EXPECT_EQ(ends, std::vector<bool>{true});
  EXPECT_TRUE(Manager()->IsInited);
  EXPECT_TRUE(log.Contains("_resConfig.Count: Update"));
  EXPECT_TRUE(log.Contains("_resConfig.Count: Delete"));
  EXPECT_TRUE(log.Contains("/changed.ab      2"));

  const auto states = States();
  const auto saved = SavedStates();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.expected) {
      ASSERT_TRUE(states.count(row.name));
      EXPECT_EQ(states.at(row.name), *row.expected);
      // Type::Delete stands for an entry absent from the saved manifest. No row expects it, so
      // absence fails the check, where a bare at() would throw.
      EXPECT_EQ(saved.count(row.name) ? saved.at(row.name) : Type::Delete, *row.expected);
      // For changed.ab this means that the old file is still there after the merge: init marks it
      // for download and does not remove it.
      EXPECT_EQ(fs::exists(root / row.name), row.fileOnDisk);  // kept files are not touched
    } else {
      EXPECT_FALSE(states.count(row.name));
      EXPECT_FALSE(saved.count(row.name));
      EXPECT_FALSE(fs::exists(root / row.name));
    }
  }

  // Initialised once per life of the component.
  log.Clear();
  ends.clear();
  ASSERT_TRUE(Wait(Manager()->InitDownload([&](bool ok) { ends.push_back(ok); })));
  EXPECT_EQ(ends, std::vector<bool>{true});
  EXPECT_TRUE(log.Contains("DownloadManager: Already Inited!"));
  // Counts both inits together: the second one called its callback with true without asking the
  // server for the manifest.
  EXPECT_EQ(Asked("ResConfig.cfg"), 1u);
}

// With no local manifest there is nothing to compare against, so all entries become Update, and
// the result is saved before a single file is fetched.
TEST_F(DownloadManagerTest, FirstManifestMarksEverythingToDownload) {
  ServeManifest({{"a.ab", "1"}, {"b/c.ab", "4"}});
  LogCapture log;
  ASSERT_TRUE(Wait(Manager()->InitDownload(nullptr)));
  EXPECT_TRUE(log.Contains("_resConfig.Count: New"));
  EXPECT_EQ(States(), (std::map<std::string, Type>{{"a.ab", Type::Update}, {"b/c.ab", Type::Update}}));
  EXPECT_EQ(SavedStates(), States());
  EXPECT_TRUE(Manager()->CheckAsset("a.ab", false));
  // The flag says which name is meant: true looks for the path with its leading slash, false for
  // the orvanePath without it. The result is true while the file still has to be downloaded.
  EXPECT_TRUE(Manager()->CheckAsset("/b/c.ab", true));
  EXPECT_FALSE(Manager()->CheckAsset("nope.ab", false));
  EXPECT_TRUE(log.Contains("DownloadManager: nope.ab  can not found!"));
}

// The broken text must survive under another name, and the manager must go on as if it had no
// manifest. The a.ab already on disk does not count: without a readable entry its version is
// unknown, so it is marked Update again.
TEST_F(DownloadManagerTest, DamagedLocalManifestIsKeptAsideAndEverythingFetchedAgain) {
  Write(root / "ResConfig.cfg", "[{\"path\": \"/a.ab\", ");
  Write(root / "a.ab", "old");
  ServeManifest({{"a.ab", "1"}});
  LogCapture log;
  // Called for its effect alone: creating the instance reads the manifest and moves the damaged
  // one aside, before any init or request.
  Manager();
  EXPECT_TRUE(DownloadManager::_resConfig.empty());
  EXPECT_EQ(Read(root / "ResConfig.cfg.corrupt"), "[{\"path\": \"/a.ab\", ");
  EXPECT_FALSE(fs::exists(root / "ResConfig.cfg"));

  ASSERT_TRUE(Wait(Manager()->InitDownload(nullptr)));
  EXPECT_TRUE(log.Contains("_resConfig.Count: New"));
  EXPECT_EQ(SavedStates(), (std::map<std::string, Type>{{"a.ab", Type::Update}}));
  // Checked once more because the init has written a new ResConfig.cfg, and that must not replace
  // the copy set aside.
  EXPECT_EQ(Read(root / "ResConfig.cfg.corrupt"), "[{\"path\": \"/a.ab\", ");
}

TEST_F(DownloadManagerTest, FailedManifestLeavesUninitedAndTheNextInitReusesTheFolder) {
  ServeManifest({{"a.ab", "1"}});
  // A path without host or port, so it still fits after SetUp has started another server.
  const std::string manifest = ServerPath("ResConfig.cfg");
  struct Row {
    const char* what;
    // A function rather than a ready fault, because it must act on the server that SetUp creates
    // for the row, not on the one running when the table is built.
    std::function<void()> breakIt;
    const char* logged;
  };
  // The first two faults are used up by one request. The third replaces the manifest with valid
  // JSON of the wrong shape, and stays until the test serves a proper list again.
  const std::vector<Row> rows = {
      {"a server error", [&] { server->SetFault(manifest, Fault::Status(500).Times(1)); },
       "DownloadManager: DownLoad ResConfig Fail!"},
      {"a dropped connection", [&] { server->SetFault(manifest, Fault::CutAfter(5).Times(1)); },
       "DownloadManager: DownLoad ResConfig Fail!"},
      {"an answer that is no list", [&] { Serve("ResConfig.cfg", R"({"code": 200})"); }, "does not parse"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Gives the row a new server with its counters at zero and an uninitialised manager. The count
    // of version requests at the end depends on that.
    TearDown();
    SetUp();
    host = nullptr;
    ServeManifest({{"a.ab", "1"}});
    row.breakIt();
    LogCapture log;
    std::vector<bool> ends;
    ASSERT_TRUE(Wait(Manager()->InitDownload([&](bool ok) { ends.push_back(ok); })));
    EXPECT_EQ(ends, std::vector<bool>{false});
    EXPECT_TRUE(log.Contains(row.logged));
    EXPECT_FALSE(Manager()->IsInited);
    EXPECT_TRUE(Manager()->IsError);
    EXPECT_FALSE(Manager()->IsLoading);
    // The folder was found before the manifest failed and is kept, so the next init can go
    // straight to the manifest.
    EXPECT_EQ(DownloadManager::_versionPath, server->url() + kFolder);

    ServeManifest({{"a.ab", "1"}});
    ends.clear();
    ASSERT_TRUE(Wait(Manager()->InitDownload([&](bool ok) { ends.push_back(ok); })));
    EXPECT_EQ(ends, std::vector<bool>{true});
    EXPECT_TRUE(Manager()->IsInited);
    // One version request for both inits: the failed one asked, the second reused the folder.
    EXPECT_EQ(server->RequestsFor(kVersionRoute).size(), 1u);
  }
}

// ------------------------------------------------------------------ downloads

TEST_F(DownloadManagerTest, RequestedDownloadReportsProgressThenCompletion) {
  const std::vector<std::string> names = {"pics/a.ab", "pics/b.ab", "pics/c.ab"};
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Sizes and letters differ: 20000 times 'a', 21000 times 'b', 22000 times 'c'. A mixed-up or
    // shortened file cannot match the expected bytes.
    Serve(names[i], std::string(20000 + i * 1000, static_cast<char>('a' + i)));
    entries.push_back({names[i], "1"});
  }
  // Listed with the same version on both sides, so it ends as None. It is not put on the server,
  // and a needless request for it would show in the count below.
  entries.push_back({"pics/kept.ab", "1"});
  Write(root / "ResConfig.cfg", Manifest({{"pics/kept.ab", "1", Type::None}}));
  Write(root / "pics/kept.ab", "kept");
  ServeManifest(entries);

  std::vector<std::string> events;
  std::vector<float> progress;
  auto names4 = names;
  names4.push_back("pics/kept.ab");
  LogCapture log;
  // No InitDownload comes first: StartDownload has to fetch the folder and the manifest itself
  // before it can tell which names need a transfer.
  auto handle = Manager()->StartDownload(
      names4,
      [&](float p) {
        progress.push_back(p);
        events.push_back("progress");
      },
      [&](bool ok) { events.push_back(ok ? "end true" : "end false"); });
  ASSERT_TRUE(Wait(handle));

  ASSERT_FALSE(events.empty());
  // Both callbacks write to one list, so this also proves that no progress is reported after the
  // end.
  EXPECT_EQ(events.back(), "end true");
  EXPECT_EQ(std::count(events.begin(), events.end(), "end true"), 1);
  ASSERT_FALSE(progress.empty());
  // Equal neighbours are allowed; a value that falls back is not.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_GE(progress.front(), 0.f);
  EXPECT_FLOAT_EQ(progress.back(), 1.f);
  EXPECT_LE(*std::max_element(progress.begin(), progress.end()), 1.f);
  EXPECT_TRUE(log.Contains("DownloadManager:pics/a.ab 加入队列"));
  EXPECT_TRUE(log.Contains("DownloadManager:pics/kept.ab不需要下载"));
  EXPECT_TRUE(log.Contains("DownloadManager: Save To pics/c.ab"));
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(Read(root / names[i]), std::string(20000 + i * 1000, static_cast<char>('a' + i)));
    EXPECT_EQ(Asked(names[i]), 1u);
  }
  EXPECT_EQ(Read(root / "pics/kept.ab"), "kept");
  EXPECT_EQ(Asked("pics/kept.ab"), 0u);
  const std::map<std::string, Type> allDone = {
      {"pics/a.ab", Type::None}, {"pics/b.ab", Type::None}, {"pics/c.ab", Type::None}, {"pics/kept.ab", Type::None}};
  EXPECT_EQ(States(), allDone);
  EXPECT_EQ(SavedStates(), allDone);
  EXPECT_FALSE(Manager()->IsLoading);
  EXPECT_FALSE(Manager()->IsError);
}

// An empty list and a list with nothing left to fetch differ: the first ends with false, the
// second with true, since all it asked for is settled. A name the manifest does not know counts as
// nothing to fetch, not as a failure.
TEST_F(DownloadManagerTest, BatchesThatFetchNothingEndAtOnceAndClearTheLoadingFlag) {
  ServeManifest({{"a.ab", "1"}});
  Write(root / "ResConfig.cfg", Manifest({{"a.ab", "1", Type::None}}));
  struct Row {
    const char* what;
    std::vector<std::string> names;
    bool result;
    const char* logged;
  };
  const std::vector<Row> rows = {
      {"no names", {}, false, "DownloadManager: Download Null!"},
      {"nothing marked to download", {"a.ab"}, true, "DownloadManager:a.ab不需要下载"},
      {"a name the manifest lacks", {"other.ab"}, true, "DownloadManager:other.ab不需要下载"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    LogCapture log;
    std::vector<bool> ends;
    // The returned handle must be one that finishes even when no transfer is started, or a caller
    // waiting on it would hang.
    ASSERT_TRUE(Wait(Manager()->StartDownload(row.names, nullptr, [&](bool ok) { ends.push_back(ok); })));
    EXPECT_EQ(ends, std::vector<bool>{row.result});
    EXPECT_TRUE(log.Contains(row.logged));
    EXPECT_FALSE(Manager()->IsLoading);
  }
  EXPECT_EQ(Asked("a.ab"), 0u);
}

// Follows a batch of three through a failure in its middle. one.ab is saved and marked None,
// two.ab fails, and three.ab is not asked for. After the wait the same batch runs again and
// fetches just the two still marked Update.
TEST_F(DownloadManagerTest, ShortOrFailedFileIsNotMarkedDoneAndTheLoopRetriesAfterItsWait) {
  struct Row {
    const char* what;
    Fault fault;
  };
  const std::vector<Row> rows = {
      {"the server drops the connection part way", Fault::CutAfter(1000)},
      {"the server answers an error", Fault::Status(500)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TearDown();
    SetUp();
    host = nullptr;
    // With 5000 bytes and a cut after 1000, the client gets a real beginning of the file, which
    // must not end up under the final name.
    const std::string good(5000, 'g'), cut(5000, 'c');
    Serve("one.ab", good);
    Serve("two.ab", cut);
    Serve("three.ab", "3");
    ServeManifest({{"one.ab", "1"}, {"two.ab", "1"}, {"three.ab", "1"}});
    // One use of the fault, so the retry of the same file gets through.
    server->SetFault(ServerPath("two.ab"), row.fault.Times(1));

    std::vector<bool> ends;
    Manager()->StartDownloadLoop({"one.ab", "two.ab", "three.ab"}, nullptr, [&](bool ok) { ends.push_back(ok); });
    // The loop call gives no handle here, so the test waits for the callback instead.
    ASSERT_TRUE(StepUntil([&] { return !ends.empty(); }));
    EXPECT_EQ(ends, std::vector<bool>{false});
    EXPECT_TRUE(Manager()->IsError);
    // What came before the failure is kept and recorded; the rest waits.
    EXPECT_EQ(Read(root / "one.ab"), good);
    EXPECT_FALSE(fs::exists(root / "two.ab"));
    EXPECT_EQ(Asked("three.ab"), 0u);
    const std::map<std::string, Type> afterFailure = {
        {"one.ab", Type::None}, {"two.ab", Type::Update}, {"three.ab", Type::Update}};
    EXPECT_EQ(SavedStates(), afterFailure);
    EXPECT_FALSE(Manager()->CheckAsset("one.ab", false));
    EXPECT_TRUE(Manager()->CheckAsset("two.ab", false));

    // Short frames: the failed batch waits its turn.
    Step(100, 0.001f);
    EXPECT_EQ(Asked("two.ab"), 1u);
    EXPECT_TRUE(Manager()->IsLoopRunning());

    // A single long frame lets the whole wait pass in game time; the test does not sleep for it.
    Step(1, DownloadManager::kLoopRetryWaitSeconds);
    ASSERT_TRUE(StepUntil([&] { return ends.size() == 2; }));
    EXPECT_EQ(ends, (std::vector<bool>{false, true}));
    EXPECT_EQ(Read(root / "two.ab"), cut);
    EXPECT_EQ(Read(root / "three.ab"), "3");
    // Still one request: the second attempt left out the file already recorded as done.
    EXPECT_EQ(Asked("one.ab"), 1u);
    EXPECT_EQ(Asked("two.ab"), 2u);
    EXPECT_EQ(SavedStates(), (std::map<std::string, Type>{
                                 {"one.ab", Type::None}, {"two.ab", Type::None}, {"three.ab", Type::None}}));
    // The last callback runs before the loop has wound up, so a few more frames are needed before
    // the queue and the flags are checked.
    ASSERT_TRUE(StepUntil([&] { return !Manager()->IsLoopRunning(); }));
    EXPECT_TRUE(DownloadManager::_downloadChache.empty());
    EXPECT_FALSE(Manager()->IsLoading);
  }
}

// Each row stalls a different stage of one StartDownload: version, manifest, start of a file,
// middle of a file. All must end the same way, with one false, the loading flag cleared and no
// file left behind.
TEST_F(DownloadManagerTest, AStalledServerFailsTheBatchInsteadOfWaitingForever) {
  DownloadManager::RequestTimeoutSeconds = 1;
  struct Row {
    const char* what;
    std::string path;  // where the server stalls
    Fault fault;
  };
  const std::vector<Row> rows = {
      {"the version request is never answered", kVersionRoute, Fault::StallBeforeHeaders()},
      {"the manifest is never answered", ServerPath("ResConfig.cfg"), Fault::StallBeforeHeaders()},
      {"a file is never answered", ServerPath("a.ab"), Fault::StallBeforeHeaders()},
      {"a file's body stops", ServerPath("a.ab"), Fault::StallBody(100)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TearDown();
    SetUp();
    // Set again for the row, so that it has the short limit whatever the rebuild did to this
    // static. It must stay well below StepUntil's ten seconds, or the test gives up before the
    // manager does.
    DownloadManager::RequestTimeoutSeconds = 1;
    host = nullptr;
    Serve("a.ab", std::string(5000, 'a'));
    ServeManifest({{"a.ab", "1"}});
    server->SetFault(row.path, row.fault);
    std::vector<bool> ends;
    auto handle = Manager()->StartDownload({"a.ab"}, nullptr, [&](bool ok) { ends.push_back(ok); });
    // Checked before any frame has run: the flag is up as soon as the call returns.
    EXPECT_TRUE(Manager()->IsLoading);
    ASSERT_TRUE(Wait(handle));
    EXPECT_EQ(ends, std::vector<bool>{false});
    EXPECT_FALSE(Manager()->IsLoading);
    EXPECT_TRUE(Manager()->IsError);
    EXPECT_FALSE(fs::exists(root / "a.ab"));
    // Lets the held request go before the next TearDown stops the server.
    server->ReleaseStalls();
  }
}

// Guards the progress total against repeats. For a.ab, b.ab, a.ab two files are fetched; measured
// against three names, progress would stop at 2/3 instead of 1.
TEST_F(DownloadManagerTest, ANameGivenTwiceIsFetchedOnceAndTheBatchReachesTheEnd) {
  Serve("a.ab", std::string(3000, 'a'));
  Serve("b.ab", std::string(3000, 'b'));
  ServeManifest({{"a.ab", "1"}, {"b.ab", "1"}});
  struct Row {
    const char* what;
    std::vector<std::string> names;
  };
  const std::vector<Row> rows = {
      {"the same name twice", {"a.ab", "a.ab"}},
      {"a repeat between others", {"a.ab", "b.ab", "a.ab"}},
      {"a repeat at the end", {"b.ab", "a.ab", "a.ab", "a.ab"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TearDown();
    SetUp();
    host = nullptr;
    Serve("a.ab", std::string(3000, 'a'));
    Serve("b.ab", std::string(3000, 'b'));
    ServeManifest({{"a.ab", "1"}, {"b.ab", "1"}});
    std::vector<float> progress;
    std::vector<bool> ends;
    ASSERT_TRUE(Wait(Manager()->StartDownload(row.names, [&](float p) { progress.push_back(p); },
                                              [&](bool ok) { ends.push_back(ok); })));
    EXPECT_EQ(ends, std::vector<bool>{true});
    ASSERT_FALSE(progress.empty());
    EXPECT_FLOAT_EQ(progress.back(), 1.f);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(Asked("a.ab"), 1u);
    EXPECT_EQ(Read(root / "a.ab"), std::string(3000, 'a'));
  }

  // The queue routine given a repeated pair directly ends at 1 as well.
  TearDown();
  SetUp();
  host = nullptr;
  Serve("a.ab", std::string(3000, 'a'));
  ServeManifest({{"a.ab", "1"}});
  // The queue routine is called directly below and so goes past StartDownload's own init. It needs
  // the folder and the manifest in place first.
  ASSERT_TRUE(Wait(Manager()->InitDownload(nullptr)));
  std::vector<float> progress;
  bool ended = false;
  // Each pair is the path on the server and the local name. Here the repeat reaches the queue
  // itself, without StartDownload in front to drop it.
  ASSERT_TRUE(Wait(Manager()->StartDownLoadQueue({{"/a.ab", "a.ab"}, {"/a.ab", "a.ab"}},
                                                 [&](float p) { progress.push_back(p); },
                                                 [&](bool ok) { ended = ok; })));
  EXPECT_TRUE(ended);
  ASSERT_FALSE(progress.empty());
  EXPECT_FLOAT_EQ(progress.back(), 1.f);
}

TEST_F(DownloadManagerTest, FailedBatchesBackOffUpToACapAndThenLeaveTheLoop) {
  // The wait after the nth failure is 10 s doubled n - 1 times, up to 300 s. The fifth gives 160;
  // the sixth would be 320 and is cut to 300.
  const std::vector<float> waits = {10.f, 20.f, 40.f, 80.f, 160.f, 300.f, 300.f};
  for (std::size_t i = 0; i < waits.size(); ++i)
    EXPECT_FLOAT_EQ(DownloadManager::LoopRetryWait(static_cast<int>(i) + 1), waits[i]) << i + 1;
  // A large count must still give the cap, so the doubling may not run out of range on the way.
  EXPECT_FLOAT_EQ(DownloadManager::LoopRetryWait(100), DownloadManager::kLoopRetryWaitCapSeconds);

  Serve("a.ab", "A");
  ServeManifest({{"a.ab", "1"}});
  // No Times here: the fault holds for all attempts, so the loop can end just by giving up.
  server->SetFault(ServerPath("a.ab"), Fault::Status(500));
  LogCapture log;
  std::vector<bool> ends;
  Manager()->StartDownloadLoop({"a.ab"}, nullptr, [&](bool ok) { ends.push_back(ok); });
  for (int attempt = 1; attempt <= DownloadManager::kLoopMaxAttempts; ++attempt) {
    SCOPED_TRACE(attempt);
    ASSERT_TRUE(StepUntil([&] { return ends.size() == static_cast<std::size_t>(attempt); }));
    EXPECT_EQ(Asked("a.ab"), static_cast<std::size_t>(attempt));
    // After the last attempt there is no further wait to step through; the loop is expected to
    // drop the batch.
    if (attempt == DownloadManager::kLoopMaxAttempts) break;
    // Not before its wait has passed...
    const float wait = DownloadManager::LoopRetryWait(attempt);
    // Stops short of the wait: after the first failure 9 s and then 20 frames of 1 ms make about
    // 9.02 of 10 s. The one-second frame that follows carries it past the limit.
    Step(1, wait - 1.f);
    Step(20, 0.001f);
    EXPECT_EQ(Asked("a.ab"), static_cast<std::size_t>(attempt));
    // ...and then at once.
    Step(1, 1.f);
  }
  ASSERT_TRUE(StepUntil([&] { return !Manager()->IsLoopRunning(); }));
  EXPECT_TRUE(DownloadManager::_downloadChache.empty());
  // One false for each attempt, and no extra callback when the batch is dropped.
  EXPECT_EQ(ends, std::vector<bool>(DownloadManager::kLoopMaxAttempts, false));
  EXPECT_TRUE(log.Contains("gave up on a batch"));
  // Longer than the 300 s cap, so a batch still waiting somewhere would be tried again and show in
  // the count.
  Step(1, 1000.f);
  Step(20, 0.001f);
  EXPECT_EQ(Asked("a.ab"), static_cast<std::size_t>(DownloadManager::kLoopMaxAttempts));
}

TEST_F(DownloadManagerTest, SecondLoopIsNotStartedWhileOneRuns) {
  Serve("a.ab", "A");
  Serve("b.ab", "B");
  ServeManifest({{"a.ab", "1"}, {"b.ab", "1"}});
  // Init is done up front, so the requests that follow are for files alone.
  ASSERT_TRUE(Wait(Manager()->InitDownload(nullptr)));
  // Holds the first batch in its transfer until ReleaseStalls, which gives the test a sure moment
  // at which the loop is busy.
  server->SetFault(ServerPath("a.ab"), Fault::StallBeforeHeaders().Times(1));

  std::vector<std::string> ends;
  Manager()->StartDownloadLoop({"a.ab"}, nullptr, [&](bool ok) { ends.push_back(std::string("a ") + (ok ? "ok" : "failed")); });
  // Waits for the server to see the request. Only then has the first batch left the queue, and the
  // size check below counts the second one alone.
  ASSERT_TRUE(StepUntil([&] { return Asked("a.ab") == 1; }));
  // The first batch is off the queue and running; the second only queues.
  Manager()->StartDownloadLoop({"b.ab"}, nullptr, [&](bool ok) { ends.push_back(std::string("b ") + (ok ? "ok" : "failed")); });
  EXPECT_TRUE(Manager()->IsLoopRunning());
  Step(50, 0.001f);
  EXPECT_EQ(Asked("b.ab"), 0u);
  EXPECT_EQ(DownloadManager::_downloadChache.size(), 1u);

  server->ReleaseStalls();
  ASSERT_TRUE(StepUntil([&] { return ends.size() == 2; }));
  EXPECT_EQ(ends, (std::vector<std::string>{"a ok", "b ok"}));
  EXPECT_EQ(Asked("a.ab"), 1u);
  EXPECT_EQ(Asked("b.ab"), 1u);
  ASSERT_TRUE(StepUntil([&] { return !Manager()->IsLoopRunning(); }));

  // A batch that a callback queues joins the running loop.
  Serve("c.ab", "C");
  ServeManifest({{"a.ab", "1"}, {"b.ab", "1"}, {"c.ab", "1"}});
  ends.clear();
  // The manager is already initialised and will not read the manifest served above, so the entry
  // is added by hand. Without it c.ab would be unknown and end as nothing to download.
  DownloadManager::_resConfig.push_back({"/c.ab", "c.ab", "1", Type::Update});
  // a.ab is already done, so this batch ends without a transfer, and its callback queues c.ab
  // while the loop is still in the middle of its work.
  Manager()->StartDownloadLoop({"a.ab"}, nullptr, [&](bool) {
    ends.push_back("a again");
    Manager()->StartDownloadLoop({"c.ab"}, nullptr, [&](bool ok) { ends.push_back(ok ? "c ok" : "c failed"); });
  });
  ASSERT_TRUE(StepUntil([&] { return ends.size() == 2; }));
  EXPECT_EQ(ends, (std::vector<std::string>{"a again", "c ok"}));
  EXPECT_EQ(Read(root / "c.ab"), "C");
}

TEST_F(DownloadManagerTest, UnsafeServerNamesAreRefusedAndNothingIsWritten) {
  Serve("good.ab", "good");
  Serve("evil.ab", "evil");
  // Six entries, one of them good. Three have a local name that climbs up, is absolute or holds a
  // backslash, one has an empty path part, and the last has a good local name but a path that
  // climbs. Both fields therefore have to be checked. In the JSON text the double backslash stands
  // for a single one.
  Serve("ResConfig.cfg", R"([
    {"path": "/good.ab", "orvanePath": "good.ab", "vesrion": "1"},
    {"path": "/evil.ab", "orvanePath": "../escape.ab", "vesrion": "1"},
    {"path": "/evil.ab", "orvanePath": "/tmp/absolute.ab", "vesrion": "1"},
    {"path": "/evil.ab", "orvanePath": "sub\\back.ab", "vesrion": "1"},
    {"path": "/evil.ab", "orvanePath": "a//b.ab", "vesrion": "1"},
    {"path": "/../../up.ab", "orvanePath": "up.ab", "vesrion": "1"}
  ])");
  LogCapture log;
  ASSERT_TRUE(Wait(Manager()->InitDownload(nullptr)));
  EXPECT_EQ(States(), (std::map<std::string, Type>{{"good.ab", Type::Update}}));
  EXPECT_EQ(log.Count("(not a safe relative path)"), 5);

  std::vector<bool> ends;
  // The refused names did not enter the manifest, so asking for them is like asking for unknown
  // names: nothing to fetch, and the batch ends with true.
  ASSERT_TRUE(Wait(Manager()->StartDownload({"good.ab", "../escape.ab", "/tmp/absolute.ab", "up.ab"}, nullptr,
                                            [&](bool ok) { ends.push_back(ok); })));
  EXPECT_EQ(ends, std::vector<bool>{true});
  EXPECT_EQ(Read(root / "good.ab"), "good");
  EXPECT_EQ(Asked("evil.ab"), 0u);

  // Handed to the queue directly, bad pairs are skipped the same way.
  DownloadManager::_resConfig.push_back({"/evil.ab", "../escape.ab", "1", Type::Update});
  ends.clear();
  // The first pair has a bad local name and the second a bad server path. Skipped pairs do not
  // make the batch fail.
  ASSERT_TRUE(Wait(Manager()->StartDownLoadQueue({{"/evil.ab", "../escape.ab"}, {"/../x.ab", "x.ab"}}, nullptr,
                                                 [&](bool ok) { ends.push_back(ok); })));
  EXPECT_EQ(ends, std::vector<bool>{true});
  EXPECT_EQ(Asked("evil.ab"), 0u);
  // This is where "../escape.ab" would land: one folder above the download root.
  EXPECT_FALSE(fs::exists(root.parent_path() / "escape.ab"));
  EXPECT_FALSE(fs::exists(root / "x.ab"));

  // A dropped entry with a bad name leaves the manifest without touching the disk.
  Write(root.parent_path() / "escape.ab", "not ours");
  // back() is the entry pushed above, which holds as long as nothing else is added to the list in
  // between.
  DownloadManager::_resConfig.back().updateType = Type::Delete;
  Manager()->RemoveRedundancy();
  // RemoveRedundancy drops the entry but must not follow its name to this file, which lies outside
  // the download folder.
  EXPECT_EQ(Read(root.parent_path() / "escape.ab"), "not ours");
  EXPECT_EQ(States(), (std::map<std::string, Type>{{"good.ab", Type::None}}));
}

// ------------------------------------------------------------------ local folders and bundles

TEST_F(DownloadManagerTest, DownloadFolderFollowsTheSettings) {
  struct Row {
    const char* settings;
    fs::path folder;  // below the persistent data folder
  };
  // With bundles on, the folder carries the game's name in lower case; with bundles off it is a
  // fixed folder and GameName plays no part.
  const std::vector<Row> rows = {
      {R"({"type": "SettingAsset", "isLoadFromAssetBundle": true, "GameName": "ColorBook"})",
       fs::path("AssetBundle") / "colorbook"},
      {R"({"type": "SettingAsset", "isLoadFromAssetBundle": false, "GameName": "ColorBook"})",
       fs::path("[UnpackedResources]") / "DownloadAsset"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.settings);
    TearDown();
    SetUp();
    // Has to come after SetUp, which writes its own settings file and would overwrite the row's.
    WriteResource("SettingAsset.asset", row.settings);
    EXPECT_EQ(DownLoadResources::GetResourceRootPath(), (persistent / row.folder).string());
    EXPECT_EQ(DownloadManager::LocalConfigFile(), (persistent / row.folder / "ResConfig.cfg").string());
  }
}

// Encodes a bundle of text assets in memory, so tests can serve one without a file made
// beforehand. The map's keys are the asset paths, and its order, sorted by path, becomes the order
// in the bundle.
std::string Bundle(const std::string& name, const std::map<std::string, std::string>& texts) {
  engine::AssetBundleContent content;
  content.name = name;
  for (const auto& [path, text] : texts) content.assets.push_back({path, ".txt", "text", text});
  return engine::EncodeAssetBundle(content);
}

TEST_F(DownloadManagerTest, AssetsLoadFromADownloadedBundle) {
  Serve("pics/animals.ab", Bundle("pics/animals.ab", {{"assets/pics/cat.txt", "meow"}, {"assets/pics/dog.txt", "woof"}}));
  ServeManifest({{"pics/animals.ab", "1"}});
  std::vector<bool> ends;
  ASSERT_TRUE(Wait(Manager()->StartDownload({"pics/animals.ab"}, nullptr, [&](bool ok) { ends.push_back(ok); })));
  ASSERT_EQ(ends, std::vector<bool>{true});

  // Asked for with capitals while the file was saved as "pics/animals.ab": the bundle name is
  // matched in lower case.
  auto cat = DownLoadResources::LoadAsset<engine::TextAsset>("Pics/Animals.ab", "assets/pics/cat.txt");
  ASSERT_TRUE(cat);
  EXPECT_EQ(cat->text(), "meow");
  // The bundle was let go, so it opens again; the asset taken stays usable.
  auto dog = DownLoadResources::LoadAsset<engine::TextAsset>("pics/animals.ab", "assets/pics/dog");
  ASSERT_TRUE(dog);
  EXPECT_EQ(dog->text(), "woof");
  EXPECT_EQ(cat->text(), "meow");
  EXPECT_TRUE(engine::AssetBundle::GetAllLoadedAssetBundles().empty());

  struct Row {
    const char* bundle;
    const char* asset;
    const char* reason;
  };
  // The last row would lead back to the real bundle, since "../colorbook" is the download folder
  // itself. It is refused for its form, not because the file cannot be found.
  const std::vector<Row> failures = {
      {"pics/animals.ab", "assets/pics/cow.txt", "holds no such asset of that type"},
      {"pics/missing.ab", "assets/pics/cat.txt", "did not load"},
      {"../colorbook/pics/animals.ab", "assets/pics/cat.txt", "is not a safe relative path"},
  };
  for (const Row& row : failures) {
    SCOPED_TRACE(row.bundle);
    LogCapture log;
    EXPECT_FALSE(DownLoadResources::LoadAsset<engine::TextAsset>(row.bundle, row.asset));
    // The failure is logged with the asset's name on its own line, and LoadAsset returns an empty
    // result instead of throwing.
    EXPECT_TRUE(log.Contains(std::string("DownLoadResources.LoadAsset is fail!\n") + row.asset + "\n"));
    EXPECT_TRUE(log.Contains(row.reason));
  }
}

// ------------------------------------------------------------------ scripts

TEST_F(DownloadManagerTest, ScriptsDriveTheDownload) {
  Serve("pics/animals.ab", Bundle("pics/animals.ab", {{"assets/pics/cat.txt", "meow"}}));
  ServeManifest({{"pics/animals.ab", "1"}});
  // Must come before the check below and before the script, both of which look the bindings up.
  RegisterColoringDownloadBindings();
  auto missing = engine::lua::MissingBindings({{"DownloadModule.DownloadManager", "Instance"},
                                               {"DownloadModule.DownloadManager", "InitDownload"},
                                               {"DownloadModule.DownloadManager", "StartDownload"},
                                               {"DownloadModule.DownloadManager", "StartDownloadLoop"},
                                               {"DownloadModule.DownloadManager", "CheckAsset"},
                                               {"DownloadModule.DownloadManager", "GetNetPath"},
                                               {"DownloadModule.DownloadManager", "IsLoading"},
                                               {"DownloadModule.DownloadManager", "IsError"},
                                               {"DownloadModule.DownloadManager", "IsInited"},
                                               {"DownLoadResources", "GetResourceRootPath"},
                                               {"DownLoadResources", "LoadAsset"},
                                               {"AssetBundleUpdateType", "Update"}});
  // ADD_FAILURE does not stop the test, so all absent bindings are listed in one run.
  for (const auto& row : missing) ADD_FAILURE() << engine::lua::Describe(row);

  engine::lua::State lua;
  // The script keeps its results in Lua globals, because the test reads them back by name. The
  // first batch is empty and ends with false, the second downloads the bundle and ends with true.
  // AfterDownload is just defined here and is called once both have ended. Lua counts from 1, so
  // _resConfig[1] is the sole entry of the manifest.
  auto ok = lua.DoString(R"(
    local dm = host.DownloadModule.DownloadManager.Instance
    Base = dm:GetNetPath(false)
    Progress, Ends = {}, {}
    dm:StartDownloadLoop({}, nil, function(ok) Ends[#Ends + 1] = ok end)
    dm:StartDownloadLoop({"pics/animals.ab"}, function(p) Progress[#Progress + 1] = p end,
                         function(ok) Ends[#Ends + 1] = ok end)
    function AfterDownload()
      Pending = dm:CheckAsset("pics/animals.ab", false)
      Inited = dm.IsInited
      Loading = dm.IsLoading
      State = host.DownloadModule.DownloadManager._resConfig[1].updateType
      local cat = host.DownLoadResources.LoadAsset("TextAsset", "pics/animals.ab", "assets/pics/cat.txt")
      Text = cat.text
      Root = host.DownLoadResources.GetResourceRootPath()
    end
  )");
  ASSERT_TRUE(ok.ok()) << ok.error().message;
  // The callbacks run while frames are stepped, not inside DoString, so the test waits for the Lua
  // table to fill. An unreadable value counts as an empty list and keeps the wait going.
  ASSERT_TRUE(StepUntil([&] { return lua.Get<std::vector<bool>>("Ends").value_or({}).size() == 2; }));
  EXPECT_EQ(lua.Get<std::vector<bool>>("Ends").value_or({}), (std::vector<bool>{false, true}));
  auto progress = lua.Get<std::vector<double>>("Progress").value_or({});
  ASSERT_FALSE(progress.empty());
  EXPECT_DOUBLE_EQ(progress.back(), 1.0);
  EXPECT_EQ(lua.Get<std::string>("Base").value_or(""), server->url() + "/glimmer");

  ASSERT_TRUE(lua.Call("AfterDownload").ok());
  // Here and below, the fallback differs from the expected value, so a global that was not set
  // fails the check instead of passing by chance.
  EXPECT_EQ(lua.Get<bool>("Pending").value_or(true), false);
  EXPECT_EQ(lua.Get<bool>("Inited").value_or(false), true);
  EXPECT_EQ(lua.Get<bool>("Loading").value_or(true), false);
  EXPECT_EQ(lua.Get<int>("State").value_or(-1), static_cast<int>(Type::None));
  EXPECT_EQ(lua.Get<std::string>("Text").value_or(""), "meow");
  EXPECT_EQ(lua.Get<std::string>("Root").value_or(""), root.string());
}

}  // namespace
