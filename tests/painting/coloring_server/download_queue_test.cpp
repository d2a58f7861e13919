// The synchronous downloader: files fetched in order and written whole, the
// queue stopped by a missing file, a server slower than the time-out, local
// paths with "..", and the same from a script.
#include "painting/coloring_server/DownLoadQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Files.h"
#include "engine/lua/Lua.h"
#include "engine/testing/WorldTest.h"
#include "painting/coloring_server/lua/DownloadBindings.h"
#include "tools/localserver/LocalServer.h"

namespace download_queue_test {

namespace fs = std::filesystem;

// Serves two small pages from a local HTTP server and checks what the download queue writes to
// disk, reports through its handlers and leaves queued. SetUp writes pages of four and six bytes,
// so a mixed-up or cut file shows in the comparison. Tests pair a Remote() address with a path
// under temp and call StartDownLoad, which has finished when it returns, so results are read
// straight afterwards without stepping frames.
class DownLoadQueueTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    root = temp / "server";
    fs::create_directories(root / "pages");
    engine::WriteFileAtomic(root / "pages/a.png", std::string("AAAA"));
    engine::WriteFileAtomic(root / "pages/b.png", std::string("BBBBBB"));
    server = std::make_unique<localserver::LocalServer>(root);
    ASSERT_TRUE(server->Start());
    // The downloader posts; the folder serves GET and HEAD, so a route answers posts with the file.
    for (const char* name : {"a.png", "b.png"})
      server->AddRoute("POST", std::string("/pages/") + name,
                       [this, name](const localserver::Request&, localserver::Response& out) {
                         // The page is read when the request arrives, and an unreadable one gives
                         // an empty body. Capturing the name pointer by value is enough, because
                         // it points to a string literal.
                         out.body = engine::ReadFileText(root / "pages" / name).value_or("");
                       });
    // This answer carries a body too, so the failure has to be recognised by its status and not by
    // missing content.
    server->AddRoute("POST", "/pages/missing.png", [](const localserver::Request&, localserver::Response& out) {
      out.status = 404;
      out.body = "no such page";
    });
  }
  // A stalled request may be answered while the test ends: the server stops
  // before the folder it serves is removed.
  void TearDown() override {
    // Without the reset the server would live until the fixture's destructor, which runs after
    // WorldTest::TearDown.
    server.reset();
    WorldTest::TearDown();
  }
  // Usable only after SetUp has made the server. The name goes into the address unescaped.
  std::string Remote(const std::string& name) { return server->url() + "/pages/" + name; }
  fs::path root;
  std::unique_ptr<localserver::LocalServer> server;
};

// Nothing creates out or out/one beforehand, so the downloads have to make their own folders.
TEST_F(DownLoadQueueTest, FilesAreFetchedInOrderAndWrittenWhole) {
  DownLoadQueue queue;
  queue.Enqueue(PathPair(Remote("a.png"), (temp / "out/one/a.png").string()));
  queue.Enqueue(PathPair(Remote("b.png"), (temp / "out/b.png").string()));
  std::vector<std::string> done;
  queue.SucceedHandle = [&](const std::string& path) { done.push_back(path); };
  queue.ExceptionHandle = [](const std::string& e) { ADD_FAILURE() << e; };
  queue.StartDownLoad();
  // The handler receives the local path, not the address, in the order of the Enqueue calls.
  EXPECT_EQ(done, (std::vector<std::string>{(temp / "out/one/a.png").string(), (temp / "out/b.png").string()}));
  EXPECT_EQ(engine::ReadFileText(temp / "out/one/a.png"), "AAAA");
  EXPECT_EQ(engine::ReadFileText(temp / "out/b.png"), "BBBBBB");
  EXPECT_EQ(queue.Count(), 0u);
  ASSERT_EQ(server->Requests().size(), 2u);
  EXPECT_EQ(server->Requests()[0].method, "POST");
}

// Each row puts one failing pair before a good one, b.png. The failure comes from the route's 404,
// from the local path, or from an injected 500. The second row asks for a page the server does
// have, so its path alone can stop it.
TEST_F(DownLoadQueueTest, FirstFailureStopsTheQueue) {
  struct Row {
    std::string remote;
    std::string local;
    localserver::Fault fault;
    const char* expected;
  };
  const Row rows[] = {
      {"missing.png", "x/missing.png", {}, "Http Request :404"},
      {"a.png", "x/../../escape.png", {}, "refused local path"},
      {"a.png", "x/a.png", localserver::Fault::Status(500), "Http Request :500"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.local);
    // Keeps the rows independent of their order, as a fault set for one would otherwise last into
    // the next.
    server->ClearFaults();
    if (row.fault.kind != localserver::Fault::Kind::None) server->SetFault("/pages/" + row.remote, row.fault);
    engine::WriteFileAtomic(temp / "x/a.png", std::string("kept"));
    DownLoadQueue queue;
    queue.Enqueue(PathPair(Remote(row.remote), (temp / row.local).string()));
    queue.Enqueue(PathPair(Remote("b.png"), (temp / "x/b.png").string()));
    std::vector<std::string> errors, done;
    queue.SucceedHandle = [&](const std::string& p) { done.push_back(p); };
    queue.ExceptionHandle = [&](const std::string& e) { errors.push_back(e); };
    queue.StartDownLoad();
    // One error means that the pair behind the failed one was not tried. It must be an ASSERT,
    // since errors[0] is read next.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(row.expected), std::string::npos) << errors[0];
    EXPECT_TRUE(done.empty());
    EXPECT_EQ(queue.Count(), 2u) << "the failed file and those after it stay queued";
    EXPECT_FALSE(fs::exists(temp / "x/b.png"));
    EXPECT_FALSE(fs::exists(temp / "escape.png"));
    EXPECT_EQ(engine::ReadFileText(temp / "x/a.png"), "kept") << "a failed answer never replaces a file";
  }
}

// Takes about ten real seconds. The time-out is 10000 ms, as the script test reads it: 9.0 allows
// a little inaccuracy, and 20.0 would catch two full waits in a row.
TEST_F(DownLoadQueueTest, ServerSlowerThanTheTimeOutFails) {
  server->SetFault("/pages/a.png", localserver::Fault::StallBeforeHeaders());
  DownLoadQueue queue;
  queue.Enqueue(PathPair(Remote("a.png"), (temp / "slow.png").string()));
  std::string error;
  queue.ExceptionHandle = [&](const std::string& e) { error = e; };
  const auto start = std::chrono::steady_clock::now();
  queue.StartDownLoad();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Released after the time is taken, so the release cannot shorten the measured wait.
  server->ReleaseStalls();
  EXPECT_FALSE(error.empty());
  EXPECT_GE(seconds, 9.0);
  EXPECT_LT(seconds, 20.0);
  EXPECT_FALSE(fs::exists(temp / "slow.png"));
}

// In a script both handlers are arguments of StartDownLoad instead of fields, and the count and
// time-out read as plain properties.
TEST_F(DownLoadQueueTest, ScriptRunsAQueue) {
  RegisterColoringDownloadBindings();
  engine::lua::State lua;
  lua.SetGlobal("a", Remote("a.png"));
  lua.SetGlobal("missing", Remote("missing.png"));
  lua.SetGlobal("dir", temp.string());
  ASSERT_TRUE(lua.DoString(R"(
    local q = host.DownLoadQueue.New()
    q:Enqueue(a, dir .. "/lua/a.png")
    q:Enqueue(missing, dir .. "/lua/none.png")
    done = {}
    q:StartDownLoad(function(p) done[#done + 1] = p end, function(e) failure = e end)
    left = q.Count
    timeout = host.HttpHelper.TimeOutCount
  )", "queue").ok());
  EXPECT_EQ(lua.Get<std::vector<std::string>>("done").value(), std::vector<std::string>{(temp / "lua/a.png").string()});
  EXPECT_NE(lua.Get<std::string>("failure").value().find("404"), std::string::npos);
  // Two pairs went in, the first was fetched and left, the missing one stays: 2 - 1 = 1.
  EXPECT_EQ(lua.Get<int>("left").value(), 1);
  EXPECT_EQ(lua.Get<int>("timeout").value(), 10000);
}

}  // namespace download_queue_test
