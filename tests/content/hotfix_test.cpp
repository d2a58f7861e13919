// Hot-fix packages against the loopback server: a signed package goes from
// the catalogue to the holding folder, is deployed at the next start and its
// command runs once; bad signatures, changed commands and unsafe or oversized
// zip entries are refused without touching the pack folders; the task list
// file, the retry cadence, two packages sharing the holding folder, and a
// deployment killed half-way.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "content/BackgroundResManager.h"
#include "content/ZipHelper.h"
#include "core/CryptUtils.h"
#include "engine/assets/Serialization.h"
#include "engine/core/Paths.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "tests/content/content_test_support.h"
#include "tools/localserver/LocalServer.h"
#include "tools/packtool/PackTool.h"

// Drives BackgroundResManager from AddTask to the executed command, with packages served by a
// LocalServer on loopback. A test publishes a zip and its signature, Fetch steps the pass until
// the task has had its turn, and Restart begins a new world and deploys, which appends the command
// text to the fixture's list. The progress of a task shows in the manager's list, in the task list
// file and in the folders under AssetBundle/background, and the tests compare these with the
// installed packs. Restart reads only what was saved, so a test has to wait for the save first.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using content_test::ContentTest;
using engine::testing::LogCapture;
using localserver::LocalServer;
using Files = std::map<std::string, std::string>;

// The packs before any fix. The packages mostly replace lua.bundle, so common.bundle shows that
// files outside a package are kept.
const Files kInstalled = {
    {"mainapp/mainapp/lua.bundle", "old lua"},
    {"mainapp/mainapp/common.bundle", "old common"},
};

class HotfixTest : public ContentTest {
 protected:
  // The base class goes first because temp and persistent are used from here on. A fatal failure
  // in SetUp makes gtest skip the test body, so tests can rely on a running server and a valid
  // key.
  void SetUp() override {
    ContentTest::SetUp();
    serverRoot = temp / "server";
    fs::create_directories(serverRoot);
    server = std::make_unique<LocalServer>(serverRoot);
    ASSERT_TRUE(server->Start());
    std::string error;
    ASSERT_TRUE(packtool::GenerateKey(temp / "publisher.pem", publicKey, error)) << error;
    UseKey(publicKey);
    for (const auto& [path, bytes] : kInstalled) Write(Packs() / path, bytes);
  }
  // The zip caps are static members, so a lowered cap would carry over into the next table row or
  // test unless it is put back here. The server goes before the base class because it serves a
  // folder under temp.
  void TearDown() override {
    ZipHelper::maxEntrySize = ZipHelper::kDefaultMaxEntrySize;
    ZipHelper::maxEntryCount = ZipHelper::kDefaultMaxEntryCount;
    ZipHelper::maxTotalSize = ZipHelper::kDefaultMaxTotalSize;
    server.reset();
    ContentTest::TearDown();
  }
  // A new world and data folders, for table rows that each need a first start.
  void Fresh() {
    TearDown();
    SetUp();
    // The old host belonged to the world that was just torn down. The commands list is not cleared
    // here; the tables that use Fresh expect it to stay empty throughout.
    host = nullptr;
  }

  // Rewrites the whole settings asset. An empty hex string leaves the field present but blank,
  // which the tests use for settings without a key.
  void UseKey(const std::string& hex) {
    WriteResource("SettingAsset.asset", R"({"type": "SettingAsset", "HotfixPublicKey": ")" + hex + "\"}");
  }
  fs::path Packs() const { return persistent / "AssetBundle"; }
  fs::path Background() const { return Packs() / "background"; }

  // Every file of the installed pack folders (the updater's own folder aside).
  Files Installed() const {
    // Maps relative paths with forward slashes to file contents, the same form as kInstalled, so
    // that two states of the packs can be compared with ==. Empty folders do not show up in it.
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(Packs())) {
      std::string rel = fs::relative(entry.path(), Packs()).generic_string();
      // rfind with position 0 is a starts-with test: background/task_info.json is left out, while
      // mainapp/background/x would be kept.
      if (rel.rfind("background", 0) == 0 || !entry.is_regular_file()) continue;
      files[rel] = Read(entry.path());
    }
    return files;
  }

  // A package written by packtool from files, served at /<dir>/fix.zip.
  std::string Publish(const std::string& dir, const Files& files, const std::string& command) {
    // One source folder per dir, so two packages published by the same test do not mix their
    // files.
    fs::path source = temp / ("src-" + dir);
    for (const auto& [path, bytes] : files) Write(source / path, bytes);
    std::string error;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(packtool::WriteHotfix(source, command, temp / "publisher.pem", serverRoot / dir / "fix.zip", error))
        << error;
    return server->url() + "/" + dir + "/fix.zip";
  }

  // A zip with any entry names, signed over its bytes and signedCommand.
  static std::string Zip(const std::vector<std::pair<std::string, std::string>>& entries) {
    // Builds the archive in memory with libzip directly, so that entry names can be written which
    // a normal package would not hold.
    zip_error_t e;
    zip_error_init(&e);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &e);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &e);
    EXPECT_TRUE(archive);
    // zip_close drops the archive's reference to the buffer. The extra reference taken here keeps
    // the finished bytes readable afterwards, and zip_source_free below gives it back.
    zip_source_keep(buffer);
    for (const auto& [name, bytes] : entries) {
      // The last argument 0 leaves ownership with the caller. libzip reads the data only in
      // zip_close, so entries must stay alive until then.
      zip_source_t* data = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
      EXPECT_GE(zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_RAW), 0) << name;
    }
    EXPECT_EQ(zip_close(archive), 0);
    zip_stat_t st;
    // The size is taken after zip_close, when the buffer holds the complete archive.
    zip_source_stat(buffer, &st);
    std::string out(static_cast<std::size_t>(st.size), '\0');
    zip_source_open(buffer);
    zip_source_read(buffer, out.data(), st.size);
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&e);
    return out;
  }
  // The signature covers the zip bytes followed directly by the command, with no separator. A zip
  // plus "Evil()" with the command "Fix()" therefore has the same signed bytes as the bare zip
  // with "Evil()Fix()"; the check that the file ends with its zip end record settles where the zip
  // stops.
  std::string PublishZip(const std::string& dir, const std::string& zipBytes, const std::string& signedCommand,
                         const fs::path& key) {
    Write(serverRoot / dir / "fix.zip", zipBytes);
    std::string signature, error;
    EXPECT_TRUE(packtool::SignEd25519(key, zipBytes + signedCommand, signature, error)) << error;
    Write(serverRoot / dir / "fix.zip.sig", signature);
    return server->url() + "/" + dir + "/fix.zip";
  }

  static BackgroundResManager* Manager() { return BackgroundResManager::Instance(); }
  // Looks the task up in the current manager on each call. A task kept from before Restart would
  // still show the old run's state.
  static BGDTasks::Task Task(std::size_t i = 0) { return Manager()->tasks[i]; }
  static std::string TaskFile() { return BackgroundResManager::TASK_INFO_FILE(); }

  // Hands a package on as a catalogue does and steps until the task has
  // had its turn (reached ToBeCopied or failed a step) or the pass ended.
  bool Fetch(const std::string& url, const std::string& command) {
    // Adds the task, starts a pass and watches the last task in the list. A true result only says
    // that the turn or the pass is over, also when the download failed, so callers have to check
    // the state themselves.
    BackgroundResManager::AddTask(url, command);
    BackgroundResManager::Run();
    auto task = Task(Manager()->tasks.Count() - 1);
    return StepUntil([&] {
      // The state in memory changes before the list is written. Waiting for Saved as well lets a
      // test read the file or restart straight away.
      bool turnOver = (task->state() == TaskState::ToBeCopied || task->isErrorExist) && Saved(*task);
      return turnOver || !Manager()->IsPassRunning();
    });
  }
  // The task list file holds the task's state (the pass saves after each turn).
  static bool Saved(const BackgroundDownloadTask& task) {
    // Parsing without exceptions turns an unreadable text into a discarded value, which is not an
    // object and so counts as not saved yet.
    engine::Json stored = engine::Json::parse(Read(TaskFile()), nullptr, false);
    if (!stored.is_object() || !stored.contains("tasks")) return false;
    // The stored url is the folder address, and AddTask takes one task per folder address, so it
    // identifies the task.
    for (const auto& t : stored["tasks"])
      if (t.value("url", "") == task.url) return t.value("_state", -1) == static_cast<int>(task.state());
    return false;
  }

  // The next start-up: a new world, the executor, the deployment.
  void Restart(bool withExecutor = true) {
    // Order matters: the old world goes first, then the executor is set, and only then does the
    // deployment run, because the command is executed inside CheckTaskFinished.
    engine::World::Reset();
    host = nullptr;
    if (withExecutor)
      BackgroundResManager::SetLuaExecutor([this](const std::string& text) { commands.push_back(text); });
    ASSERT_TRUE(Run(BackgroundResManager::CheckTaskFinished()));
  }

  // Reads the file and not the manager, so it shows what the next start would load. A missing task
  // makes at() throw, which fails the test.
  static engine::Json StoredTask(std::size_t i = 0) {
    return engine::Json::parse(Read(TaskFile())).at("tasks").at(i);
  }

  fs::path serverRoot;
  std::unique_ptr<LocalServer> server;
  std::string publicKey;
  // Belongs to the fixture and not to the world, so it keeps its contents over Restart and can
  // show that a command ran once over several starts.
  std::vector<std::string> commands;
};

// Checks the shape only: exactly 14 characters, all digits. The empty string of a time not yet set
// fails on its length.
bool IsDate(const std::string& s) {
  return s.size() == 14 && s.find_first_not_of("0123456789") == std::string::npos;
}

TEST_F(HotfixTest, AGoodPackageWaitsInTheHoldingFolderThenDeploysAtTheNextStartAndRunsItsCommandOnce) {
  // One file replaces an installed one and the other needs a new folder, so the deployment has to
  // handle both.
  const Files fix = {{"mainapp/mainapp/lua.bundle", "new lua"}, {"mainapp/mainapp/extra/more.txt", "more"}};
  const std::string url = Publish("fixes", fix, "ApplyFix()");
  LogCapture log;
  ASSERT_TRUE(Fetch(url, "ApplyFix()"));
  ASSERT_EQ(Task()->state(), TaskState::ToBeCopied);
  EXPECT_TRUE(log.Contains("ToBeDownloaded -> ToBeUncompressed"));
  EXPECT_TRUE(log.Contains("ToBeUncompressed -> ToBeCopied"));

  // Unpacked whole into the holding folder; the packs are untouched while the app runs.
  EXPECT_EQ(Read(Background() / "unzipped/mainapp/mainapp/lua.bundle"), "new lua");
  EXPECT_EQ(Read(Background() / "unzipped/mainapp/mainapp/extra/more.txt"), "more");
  EXPECT_FALSE(fs::exists(Background() / "unzipped.partial"));
  EXPECT_EQ(Installed(), kInstalled);
  engine::Json stored = StoredTask();
  EXPECT_EQ(stored["url"], server->url() + "/fixes/");
  EXPECT_EQ(stored["fileName"], "fix.zip");
  // The number is the value of the TaskState: 0 is ToBeDownloaded, 2 ToBeCopied and 4 Finished.
  // Reordering the enum would give lists that are already stored another meaning.
  EXPECT_EQ(stored["_state"], 2);
  EXPECT_EQ(stored["md5"], TAMSEL::CryptUtils::Md5(Read(serverRoot / "fixes/fix.zip")));
  EXPECT_TRUE(IsDate(stored["downloadedTime"]));
  EXPECT_EQ(stored["deployedTime"], "");

  // With only a task at ToBeCopied the pass ends after its wait.
  Step(6 * 60);
  // 360 frames are 6 s at 60 frames a second, enough for the pass to give up on a task that only a
  // restart can move on.
  EXPECT_FALSE(Manager()->IsPassRunning());
  EXPECT_EQ(server->RequestsFor("/fixes/fix.zip").size(), 1u);

  // Cleared so that the transitions found below come from the restart and not from the download.
  log.Clear();
  Restart();
  Files want = kInstalled;
  want["mainapp/mainapp/lua.bundle"] = "new lua";
  want["mainapp/mainapp/extra/more.txt"] = "more";
  EXPECT_EQ(Installed(), want);
  EXPECT_EQ(commands, (std::vector<std::string>{"ApplyFix()"}));
  EXPECT_TRUE(log.Contains("ToBeCopied -> ToBeExecuted"));
  EXPECT_TRUE(log.Contains("ToBeExecuted -> Finished"));
  // After a deployment the holding folder, the zip and its signature are all gone, so the next
  // start finds nothing to deploy again.
  EXPECT_FALSE(fs::exists(Background() / "unzipped"));
  EXPECT_FALSE(fs::exists(Task()->FileFullName()));
  EXPECT_FALSE(fs::exists(Task()->SignatureFileFullName()));
  stored = StoredTask();
  EXPECT_EQ(stored["_state"], 4);
  EXPECT_TRUE(IsDate(stored["downloadedTime"]));
  EXPECT_TRUE(IsDate(stored["deployedTime"]));
  // Looks at the raw text, which also pins that the list is written without spaces after the
  // colons.
  EXPECT_NE(Read(TaskFile()).find("\"_state\":4"), std::string::npos);

  // Later starts and passes leave a finished task alone.
  Restart();
  // The folder address is already in the list, so this adds nothing and does not set the finished
  // task back to its first state.
  BackgroundResManager::AddTask(url, "ApplyFix()");
  BackgroundResManager::Run();
  Step(60);
  EXPECT_EQ(commands.size(), 1u);
  EXPECT_EQ(server->RequestsFor("/fixes/fix.zip").size(), 1u);
}

TEST_F(HotfixTest, RefusedPackagesLeaveThePackFoldersAndTheHoldingFolderAlone) {
  // Rows are filled in by position, so a new field belongs at the end with a default. Rows that
  // name no count or total cap end early and get 0 for them.
  struct Case {
    const char* name;
    // Some names are markers handled in the loop: "<absolute>" becomes a path under temp,
    // "<trailing>" asks for bytes after the zip, and an empty first name asks for junk instead of
    // a zip.
    std::vector<std::pair<std::string, std::string>> entries;  // empty: a package written by packtool
    // What the catalogue hands on. The packages are signed for "Fix()", so any other text here
    // makes the signature fail.
    std::string catalogueCommand = "Fix()";
    enum { Good, OtherKey, NoSignature, NoKey } signing = Good;
    std::uint64_t cap = 0;  // 0: the default cap
    // Tells which step refused the package: ToBeDownloaded for the key, the signature and the end
    // record, ToBeUncompressed for what is found on unpacking.
    TaskState after;
    std::string logged;
    std::uint64_t countCap = 0;  // 0: the default caps
    std::uint64_t totalCap = 0;
  };
  // Stands first in the crafted zips, so code that unpacked entries before checking the later ones
  // would leave this file behind.
  const std::pair<std::string, std::string> good{"mainapp/mainapp/lua.bundle", "new lua"};
  const std::vector<Case> cases = {
      {"signed with another key", {}, "Fix()", Case::OtherKey, {}, TaskState::ToBeDownloaded, "signature does not verify"},
      {"no signature published", {}, "Fix()", Case::NoSignature, {}, TaskState::ToBeDownloaded, "fix.zip.sig: NotFound"},
      {"a changed command", {}, "Evil()", Case::Good, {}, TaskState::ToBeDownloaded, "signature does not verify"},
      {"no key in the settings", {}, "Fix()", Case::NoKey, {}, TaskState::ToBeDownloaded, "no hot-fix public key"},
      {"an entry with ..", {good, {"mainapp/../../../evil.txt", "x"}}, "Fix()", Case::Good, {},
       TaskState::ToBeUncompressed, "is not a safe relative path"},
      {"an absolute entry", {good, {"<absolute>", "x"}}, "Fix()", Case::Good, {}, TaskState::ToBeUncompressed,
       "is not a safe relative path"},
      {"a back-slash entry", {good, {"mainapp\\..\\..\\evil.txt", "x"}}, "Fix()", Case::Good, {},
       TaskState::ToBeUncompressed, "is not a safe relative path"},
      {"an entry into the updater's folder", {good, {"background/task_info.json", "{}"}}, "Fix()", Case::Good, {},
       TaskState::ToBeUncompressed, "hot-fix updater's own folder"},
      {"an oversized entry", {good, {"mainapp/mainapp/big.bundle", std::string(4096, 'b')}}, "Fix()", Case::Good, 1024,
       TaskState::ToBeUncompressed, "is larger than 1024 bytes"},
      {"more entries than the cap", {good, {"mainapp/a.txt", "a"}, {"mainapp/b.txt", "b"}}, "Fix()", Case::Good, {},
       TaskState::ToBeUncompressed, "the zip has 3 entries, more than 2", 2},
      {"more bytes in all than the cap",
       {good, {"mainapp/a.txt", std::string(3000, 'a')}, {"mainapp/b.txt", std::string(3000, 'b')}}, "Fix()",
       Case::Good, {}, TaskState::ToBeUncompressed, "the entries add up to more than 5000 bytes", 0, 5000},
      {"not a zip", {{"", ""}}, "Fix()", Case::Good, {}, TaskState::ToBeUncompressed, "cannot open zip"},
      {"bytes after the zip's end", {good, {"<trailing>", ""}}, "Fix()", Case::Good, {}, TaskState::ToBeDownloaded,
       "does not end with its zip end record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // Set after Fresh, whose TearDown puts the default caps back.
    if (c.cap) ZipHelper::maxEntrySize = c.cap;
    if (c.countCap) ZipHelper::maxEntryCount = c.countCap;
    // In the row for this cap the entries have 7, 3000 and 3000 bytes. Each is below 5000, but
    // together they make 6007, so only the total can refuse them.
    if (c.totalCap) ZipHelper::maxTotalSize = c.totalCap;
    auto entries = c.entries;
    // The table is const and cannot know the temp folder, so the marker is replaced in a copy.
    for (auto& [name, bytes] : entries)
      if (name == "<absolute>") name = (temp / "evil.txt").string();
    std::string url;
    if (entries.empty()) {
      url = Publish("fixes", {good}, "Fix()");
    } else {
      // The junk ends with a zip end record (one entry of 46 bytes at offset 0,
      // which is not there), so that it passes the signature step.
      const std::string junk = std::string("PK not really a zip") + std::string("PK\x05\x06\0\0\0\0\x01\0\x01\0", 12) +
                               std::string("\x2e\0\0\0\0\0\0\0\0\0", 10);
      const bool trailing = entries.back().first == "<trailing>";
      // The marker is taken out before zipping, so the archive holds just the good entry and the
      // extra bytes follow its end.
      if (trailing) entries.pop_back();
      std::string bytes = entries[0].first.empty() ? junk : Zip(entries) + (trailing ? "Evil()" : "");
      url = PublishZip("fixes", bytes, "Fix()", temp / "publisher.pem");
    }
    if (c.signing == Case::OtherKey) {
      std::string otherKey, error;
      ASSERT_TRUE(packtool::GenerateKey(temp / "other.pem", otherKey, error)) << error;
      // The same zip bytes signed again with a second key, which overwrites the .sig file. The
      // settings still hold the publisher's key.
      PublishZip("fixes", Read(serverRoot / "fixes/fix.zip"), "Fix()", temp / "other.pem");
    }
    // The signature is removed after publishing, so the package is correct in every other respect.
    if (c.signing == Case::NoSignature) fs::remove(serverRoot / "fixes/fix.zip.sig");
    if (c.signing == Case::NoKey) UseKey("");

    LogCapture log;
    ASSERT_TRUE(Fetch(url, c.catalogueCommand));
    EXPECT_EQ(Task()->state(), c.after) << ToString(Task()->state());
    EXPECT_TRUE(log.Contains(c.logged));
    EXPECT_FALSE(fs::exists(Background() / "unzipped"));
    EXPECT_FALSE(fs::exists(Background() / "unzipped.partial"));
    EXPECT_EQ(Installed(), kInstalled);
    // The places where the names could lead. From background/unzipped, the entry
    // mainapp/../../../evil.txt comes out at AssetBundle/evil.txt.
    for (const fs::path& evil : {temp / "evil.txt", persistent / "evil.txt", Packs() / "evil.txt"})
      EXPECT_FALSE(fs::exists(evil)) << evil;
    // A package whose signature fails is deleted; a verified one that does not
    // unpack is kept for the next try.
    EXPECT_EQ(fs::exists(Task()->FileFullName()), c.after == TaskState::ToBeUncompressed);
    // The signature is requested before the zip, so without a key or a signature no request for
    // the zip may reach the server.
    if (c.signing == Case::NoSignature || c.signing == Case::NoKey) {
      EXPECT_TRUE(server->RequestsFor("/fixes/fix.zip").empty());  // never fetched
    }

    // A refused package must not be deployed by the next start either, whichever state it stopped
    // in.
    Restart();
    EXPECT_EQ(Installed(), kInstalled);
    EXPECT_TRUE(commands.empty());
  }
}

TEST_F(HotfixTest, TheCommandIsCheckedAgainBeforeItRuns) {
  const std::string url = Publish("fixes", {{"mainapp/mainapp/lua.bundle", "new lua"}}, "Fix()");
  ASSERT_TRUE(Fetch(url, "Fix()"));
  ASSERT_EQ(Task()->state(), TaskState::ToBeCopied);
  // The stored list is changed between the runs.
  std::string text = Read(TaskFile());
  // Changes luaCmd only and leaves the state at ToBeCopied, so the signature check of the download
  // is already past and just the one before execution can notice it.
  text.replace(text.find("Fix()"), 5, "Evil()");
  Write(TaskFile(), text);

  LogCapture log;
  Restart();
  EXPECT_TRUE(commands.empty());
  EXPECT_TRUE(log.Contains("the command of fix.zip is refused, its signature does not verify"));
  // Back at the first state with the package deleted, so a later pass has to fetch and verify the
  // whole package again.
  EXPECT_EQ(StoredTask()["_state"], 0);  // fetched again later
  EXPECT_FALSE(fs::exists(Task()->FileFullName()));
}

TEST_F(HotfixTest, ACommandWithoutAnExecutorWaitsForALaterPass) {
  const std::string url = Publish("fixes", {{"mainapp/mainapp/lua.bundle", "new lua"}}, "Fix()");
  ASSERT_TRUE(Fetch(url, "Fix()"));
  LogCapture log;
  // Without an executor the files are deployed all the same and only the command stays pending.
  Restart(/*withExecutor=*/false);
  EXPECT_EQ(Read(Packs() / "mainapp/mainapp/lua.bundle"), "new lua");
  EXPECT_EQ(Task()->state(), TaskState::ToBeExecuted);
  EXPECT_TRUE(log.Contains("no Lua executor for the command of fix.zip"));

  BackgroundResManager::SetLuaExecutor([this](const std::string& text) { commands.push_back(text); });
  // No restart is needed: a pass also handles tasks at ToBeExecuted, once an executor has been
  // set.
  BackgroundResManager::Run();
  ASSERT_TRUE(StepUntil([] { return Task()->state() == TaskState::Finished; }));
  EXPECT_EQ(commands, (std::vector<std::string>{"Fix()"}));
}

TEST_F(HotfixTest, AnUnreachablePackageIsTriedAgainEveryFiveSeconds) {
  const std::string url = server->url() + "/fixes/none.zip";
  ASSERT_TRUE(Fetch(url, "Fix()"));
  EXPECT_EQ(Task()->state(), TaskState::ToBeDownloaded);
  // The list is stored as the task was added.
  const std::string stored = R"j({"tasks":[{"url":")j" + server->url() +
                             R"j(/fixes/","md5":"","luaCmd":"Fix()","fileName":"none.zip","downloadedTime":"",)j"
                             R"j("deployedTime":"","_state":0}]})j";
  // An exact comparison, which pins the order of the members and the spacing. The raw strings need
  // the delimiter j because the text contains )" after Fix(, which would end a plain raw string.
  EXPECT_EQ(Read(TaskFile()), stored);
  // The signature is asked for first, so its requests count the attempts.
  ASSERT_EQ(server->RequestsFor("/fixes/none.zip.sig").size(), 1u);
  const float failedAt = engine::Time::time();
  for (int i = 0; i < 270; ++i) {  // 4.5 s of frames, with real time for a request to arrive
    Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(server->RequestsFor("/fixes/none.zip.sig").size(), 1u);
  // After 4.5 s there was still one request; the second has to come by itself, and at least 5 s
  // after the failure on the engine's clock.
  ASSERT_TRUE(StepUntil([&] { return server->RequestsFor("/fixes/none.zip.sig").size() == 2u; }));
  EXPECT_GE(engine::Time::time() - failedAt, 5.f);
}

TEST_F(HotfixTest, TwoPackagesShareTheHoldingFolder) {
  // The two packages need different folders, since a second task with the same folder address
  // would not be taken.
  const std::string first = Publish("a", {{"mainapp/mainapp/lua.bundle", "lua from a"}}, "A()");
  const std::string second = Publish("b", {{"mainapp/mainapp/common.bundle", "common from b"}}, "B()");
  BackgroundResManager::AddTask(first, "A()");
  BackgroundResManager::AddTask(second, "B()");
  BackgroundResManager::Run();
  ASSERT_TRUE(StepUntil([] {
    // Both tasks have to be ready before the restart, so that the holding folder contains the
    // files of both.
    return Task(0)->state() == TaskState::ToBeCopied && Task(1)->state() == TaskState::ToBeCopied && Saved(*Task(1));
  }));

  // The first deployment moves both packages' files; the second finds no
  // folder and goes back, its package gone.
  Restart();
  EXPECT_EQ(Read(Packs() / "mainapp/mainapp/lua.bundle"), "lua from a");
  EXPECT_EQ(Read(Packs() / "mainapp/mainapp/common.bundle"), "common from b");
  // B() has not run although its files are in the packs: a command runs only after the deployment
  // of its own task, and that one found no folder.
  EXPECT_EQ(commands, (std::vector<std::string>{"A()"}));
  EXPECT_EQ(Task(0)->state(), TaskState::Finished);
  EXPECT_EQ(Task(1)->state(), TaskState::ToBeUncompressed);
  EXPECT_FALSE(fs::exists(Task(1)->FileFullName()));

  // The pass fetches the second again; the next start runs its command.
  BackgroundResManager::Run();
  ASSERT_TRUE(StepUntil([] { return Task(1)->state() == TaskState::ToBeCopied && Saved(*Task(1)); }));
  // One request for the first download and one for the second, as the zip was deleted at the
  // restart.
  EXPECT_EQ(server->RequestsFor("/b/fix.zip").size(), 2u);
  Restart();
  EXPECT_EQ(commands, (std::vector<std::string>{"A()", "B()"}));
  EXPECT_EQ(StoredTask(1)["_state"], 4);
}

// The conflict has to be found before the first file moves. The result is final: the task ends as
// Finished with the reason stored, the command is dropped, and later starts only repeat the
// reason.
TEST_F(HotfixTest, APackageThatDoesNotFitThePackFoldersIsRefusedWholeAndReportedAtLaterStarts) {
  struct Case {
    const char* what;
    std::string blocker;  // what the installed packs hold in the way
    bool blockerIsFolder;
    std::string reason;
  };
  for (const Case& c : {Case{"a file where the packs have a folder", "mainapp/mainapp/f09", true,
                             "its file mainapp/mainapp/f09 would replace the folder"},
                        Case{"a folder where the packs have a file", "mainapp/mainapp", false,
                             "its file mainapp/mainapp/f00 needs a folder where"}}) {
    SCOPED_TRACE(c.what);
    Fresh();
    Files installed = kInstalled;
    // In this row the installed packs have a folder named f09 where the package brings a file of
    // that name.
    if (c.blockerIsFolder) {
      Write(Packs() / c.blocker / "inside.txt", "inside");
      installed[c.blocker + "/inside.txt"] = "inside";
    } else {
      // Here a file takes the place of the folder that held both installed bundles, so they
      // disappear and the blocker is all that is left to compare.
      fs::remove_all(Packs() / c.blocker);
      Write(Packs() / c.blocker, "a file");
      installed = {{c.blocker, "a file"}};
    }
    Files fix;
    // Gives the names f00 to f19: 9 becomes f0 + 9, 10 becomes f + 10. f09 lies in the middle, so
    // code that moved files in name order without checking first would already have changed f00 to
    // f08.
    for (int i = 0; i < 20; ++i) fix[std::string(i < 10 ? "mainapp/mainapp/f0" : "mainapp/mainapp/f") + std::to_string(i)] = std::to_string(i);
    fix["mainapp/mainapp/lua.bundle"] = "new lua";
    ASSERT_TRUE(Fetch(Publish("fixes", fix, "Fix()"), "Fix()"));
    ASSERT_EQ(Task()->state(), TaskState::ToBeCopied);
    Step(6 * 60);  // the pass ends

    LogCapture log;
    Restart();
    EXPECT_TRUE(log.Contains("deployment of fix.zip refused, nothing was changed: " + c.reason));
    EXPECT_EQ(Installed(), installed);
    EXPECT_TRUE(commands.empty());
    // Finished although nothing was deployed, so that later passes do not fetch or try the package
    // again. The stored deployError tells it from a success.
    EXPECT_EQ(Task()->state(), TaskState::Finished);
    EXPECT_NE(StoredTask()["deployError"].get<std::string>().find(c.reason), std::string::npos);
    EXPECT_FALSE(fs::exists(Background() / "unzipped"));
    EXPECT_FALSE(fs::exists(Background() / "replaced"));

    // Later starts say so and change nothing.
    LogCapture later;
    Restart();
    EXPECT_TRUE(later.Contains("hot-fix fix.zip was refused at deployment: " + c.reason));
    // The message of a first refusal must not come again, which shows that the later start did not
    // attempt the deployment.
    EXPECT_FALSE(later.Contains("deployment of fix.zip refused"));
    EXPECT_EQ(Installed(), installed);
    EXPECT_TRUE(commands.empty());
  }
}

TEST_F(HotfixTest, AddingTasks) {
  struct Case {
    std::string url;
    bool added;
    std::string base, fileName;
  };
  const std::vector<Case> cases = {
      {"https://cdn.test/fix/p1.zip", true, "https://cdn.test/fix/", "p1.zip"},
      {"https://cdn.test/fix/p2.zip", false, "", ""},  // same folder address: a later package is not taken
      {"https://cdn.test/p.zip/v2/p.zip", true, "https://cdn.test/p.zip/v2/", "p.zip"},  // only the last segment goes
      {"", false, "", ""},
      {"https://cdn.test/dir/", false, "", ""},          // no file name
      {"fix.zip", false, "", ""},                        // no folder address
      {"https://cdn.test/x/fix.zip", true, "https://cdn.test/x/", "fix.zip"},  // a name may repeat in another folder
  };
  std::size_t count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(BackgroundResManager::AddTask(c.url, "Cmd()"), c.added);
    if (!c.added) continue;
    // Accepted tasks are appended in order, so count is the index of the newest one. Three of the
    // seven rows are added.
    auto task = Task(count++);
    EXPECT_EQ(task->url, c.base);
    EXPECT_EQ(task->fileName, c.fileName);
    EXPECT_EQ(task->luaCmd, "Cmd()");
    EXPECT_EQ(task->state(), TaskState::ToBeDownloaded);
  }
  EXPECT_EQ(Manager()->tasks.Count(), count);
  EXPECT_FALSE(fs::exists(TaskFile()));  // adding does not save
}

TEST_F(HotfixTest, AStoredTaskListThatDoesNotReadIsMovedAside) {
  // A broken text, a wrong type for the list, a wrong type inside a task and a state outside the
  // enum. One bad member is enough to set the whole list aside.
  const std::vector<std::string> damaged = {
      "not json",
      R"({"tasks": 3})",
      R"({"tasks": [{"url": 5}]})",
      R"({"tasks": [{"fileName": "a.zip", "_state": 9}]})",
  };
  for (const std::string& text : damaged) {
    SCOPED_TRACE(text);
    // The list is read when the manager is first used, so the world is reset before the file is
    // written and the Count call below triggers the load.
    engine::World::Reset();
    Write(TaskFile(), text);
    LogCapture log;
    EXPECT_EQ(Manager()->tasks.Count(), 0u);
    EXPECT_TRUE(log.Contains("is damaged"));
    EXPECT_EQ(Read(TaskFile() + ".corrupt"), text);
    EXPECT_FALSE(fs::exists(TaskFile()));
  }
  // A task whose stored file name is unsafe is skipped, the others kept.
  engine::World::Reset();
  Write(TaskFile(), R"({"tasks":[{"url":"https://cdn/","fileName":"../../x.zip","_state":1},)"
                    R"({"url":"https://cdn/b/","fileName":"b.zip","_state":2}]})");
  LogCapture log;
  // Unlike a wrong type, a bad file name costs only its own task, and the one after it moves up to
  // index 0.
  ASSERT_EQ(Manager()->tasks.Count(), 1u);
  EXPECT_EQ(Task()->fileName, "b.zip");
  EXPECT_EQ(Task()->state(), TaskState::ToBeCopied);
  EXPECT_TRUE(log.Contains("\"../../x.zip\" is skipped"));
}

TEST_F(HotfixTest, ZipHelperRoundTripReplacesFilesAndKeepsOthers) {
  Write(temp / "tree/mainapp/a.txt", "a");
  Write(temp / "tree/mainapp/deep/b.txt", "b");
  std::string error;
  ASSERT_TRUE(ZipHelper::CreateZip((temp / "tree").string(), (temp / "tree.zip").string(), &error)) << error;
  // The root keeps its trailing slash. Cutting it off a full path leaves the entry name, here
  // mainapp/a.txt, with no slash in front.
  EXPECT_EQ(ZipHelper::rootPath, (temp / "tree").string() + "/");
  Write(temp / "out/mainapp/a.txt", "old a");
  Write(temp / "out/mainapp/keep.txt", "keep");
  ASSERT_TRUE(ZipHelper::UnzipFile((temp / "tree.zip").string(), (temp / "out/").string(), &error)) << error;
  EXPECT_EQ(Read(temp / "out/mainapp/a.txt"), "a");
  EXPECT_EQ(Read(temp / "out/mainapp/deep/b.txt"), "b");
  EXPECT_EQ(Read(temp / "out/mainapp/keep.txt"), "keep");
  EXPECT_FALSE(ZipHelper::UnzipFile((temp / "missing.zip").string(), (temp / "out2").string(), &error));
  // A zip that cannot be opened must fail before the target folder is created.
  EXPECT_FALSE(fs::exists(temp / "out2"));
}

// ---------------------------------------------------------------- crash safety

// Run only as the child of the test below: deploys what the parent prepared.
TEST(HotfixDeployChild, Deploy) {
  // A plain TEST and not TEST_F: the fixture would set up packs and a server of its own instead of
  // using the parent's folders. In a normal run the variable is not set and the test skips itself.
  const char* data = std::getenv("TAMSEL_HOTFIX_CHILD_DATA");
  if (!data) GTEST_SKIP() << "runs only as a child of the crash-safety test";
  engine::Paths::SetPersistentDataPath(data);
  engine::Paths::SetResourcesPath(std::getenv("TAMSEL_HOTFIX_CHILD_RESOURCES"));
  engine::World::Reset();
  auto* host = engine::GameObject::Create("RoutineHost")->AddComponent<content_test::RoutineHost>();
  host->StartRoutine(BackgroundResManager::CheckTaskFinished());
  // About 17 s of engine time, so the child ends by itself if it is not killed. It sets no
  // executor, so the command is left to the parent.
  for (int i = 0; i < 1000; ++i) engine::World::Step(1.f / 60.f);
}

TEST_F(HotfixTest, ADeploymentKilledHalfWayCompletesAtTheNextStart) {
  Files fix;
  // Many small files stretch the time between the first and the last move, so the kill has a good
  // chance to land between them.
  for (int i = 0; i < 3000; ++i) fix["mainapp/mainapp/many/f" + std::to_string(i) + ".txt"] = std::to_string(i);
  fix["mainapp/mainapp/lua.bundle"] = "new lua";
  const std::string url = Publish("fixes", fix, "Fix()");
  ASSERT_TRUE(Fetch(url, "Fix()"));
  ASSERT_EQ(Task()->state(), TaskState::ToBeCopied);
  Step(6 * 60);  // the pass ends
  // The parent's world is dropped before the child starts, so that the two processes do not work
  // on the same folders at once.
  engine::World::Reset();

  // The child deploys; the first file that lands in the packs kills it.
  fs::create_directories(Packs() / "mainapp/mainapp/many");
  // inotify can only watch a folder that exists, hence the one created above. A non-blocking read
  // lets the loop below give up after a limited time.
  int watch = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  // IN_MOVED_TO reports files renamed into the folder, so the kill depends on the deployment
  // moving files and not copying them.
  ASSERT_GE(inotify_add_watch(watch, (Packs() / "mainapp/mainapp/many").c_str(), IN_MOVED_TO), 0);
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<std::string> args = {self, "--gtest_filter=HotfixDeployChild.Deploy"};
  std::vector<std::string> env = {"TAMSEL_HOTFIX_CHILD_DATA=" + persistent.string(),
                                  "TAMSEL_HOTFIX_CHILD_RESOURCES=" + resources.string()};
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  // These arrays point into the strings of args and env, so both vectors must be complete before
  // this and stay unchanged until the spawn.
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  // Hides the child's own gtest report, which would otherwise mix with the parent's on standard
  // output.
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  int spawned = posix_spawn(&child, self.c_str(), &quiet, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&quiet);
  ASSERT_EQ(spawned, 0);
  char buffer[4096];
  bool moved = false;
  // Up to 20000 rounds of at least 0.5 ms, so the parent waits 10 s or somewhat more before it
  // gives up.
  for (int i = 0; i < 20000 && !moved; ++i) {
    moved = ::read(watch, buffer, sizeof buffer) > 0;
    if (!moved) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(watch);
  // Checked only after the child has been killed and reaped and the watch closed, so a failure
  // here leaves no process behind.
  ASSERT_TRUE(moved) << "the child never deployed";
  // The holding folder still being there means the kill came before the end. A fast child may
  // already have finished, so this is recorded and not required.
  const bool halfWay = fs::exists(Background() / "unzipped");
  RecordProperty("killed_half_way", halfWay ? "yes" : "no");

  Restart();
  Files want = kInstalled;
  for (const auto& [path, bytes] : fix) want[path] = bytes;
  EXPECT_EQ(Installed(), want);
  EXPECT_FALSE(fs::exists(Background() / "unzipped"));
  // The packs have to be complete in both cases, but the command and the stored state are checked
  // only when the parent had to finish the deployment itself.
  if (halfWay) {
    EXPECT_EQ(commands, (std::vector<std::string>{"Fix()"}));
    EXPECT_EQ(StoredTask()["_state"], 4);
  }
}

}  // namespace
