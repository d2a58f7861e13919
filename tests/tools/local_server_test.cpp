// The loopback server, seen through cpp-httplib's own client: files with
// Range and If-Modified-Since, routes and the catalogue, scripted faults, the
// request record, start and stop.
#include <gtest/gtest.h>
#include <httplib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/localserver/LocalServer.h"

namespace fs = std::filesystem;
using localserver::Fault;
using localserver::LocalServer;

namespace {

// A whole second, because HTTP dates carry nothing finer. The If-Modified-Since cases step one
// second around it.
constexpr std::time_t kFileTime = 1700000000;  // Tue, 14 Nov 2023 22:13:20 GMT

class LocalServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time in separate folders.
    // Whatever an earlier run with the same name left there is removed first.
    root = fs::temp_directory_path() /
           ("localserver_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "mainapp");
    // A hundred bytes that repeat A to Z. Offset 40 holds O and offset 45 holds T, so an answer
    // that starts at the wrong byte differs from the expected text, unless it is off by a multiple
    // of 26.
    for (int i = 0; i < 100; ++i) body += static_cast<char>('A' + i % 26);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement. A
    // later write would overwrite the time set below.
    std::ofstream(root / "mainapp/lua.bundle", std::ios::binary) << body;
    // The first entry is the access time and the second the modification time. The server reports
    // the latter as Last-Modified.
    struct timespec times[2] = {{kFileTime, 0}, {kFileTime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (root / "mainapp/lua.bundle").c_str(), times, 0), 0);
    server = std::make_unique<LocalServer>(root);
    // No port is given, so the server takes a free one and port() is read afterwards.
    ASSERT_TRUE(server->Start());
  }
  void TearDown() override {
    // The server is stopped and destroyed before the folder it serves from is removed.
    server.reset();
    fs::remove_all(root);
  }

  // Needs a started server, because the port is known only then. The read timeout of ten seconds
  // turns an answer that never comes into a failed request instead of a hanging test.
  httplib::Client Client() {
    httplib::Client c("127.0.0.1", server->port());
    c.set_read_timeout(10, 0);
    return c;
  }

  fs::path root;
  std::string body;
  std::unique_ptr<LocalServer> server;
};

TEST_F(LocalServerTest, ServesFilesWithTheirTimeAndLength) {
  auto c = Client();
  auto r = c.Get("/mainapp/lua.bundle");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, body);
  EXPECT_EQ(r->get_header_value("Last-Modified"), "Tue, 14 Nov 2023 22:13:20 GMT");
  EXPECT_EQ(r->get_header_value("Content-Length"), "100");
  EXPECT_GT(server->port(), 0);
  EXPECT_EQ(server->url(), "http://127.0.0.1:" + std::to_string(server->port()));

  auto head = c.Head("/mainapp/lua.bundle");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  // HEAD reports the length of the file although no body follows.
  EXPECT_EQ(head->get_header_value("Content-Length"), "100");
  EXPECT_TRUE(head->body.empty());
}

TEST_F(LocalServerTest, MissingAndUnsafePathsAre404) {
  auto c = Client();
  // A missing file, the root, a folder, a doubled slash and an encoded parent folder (%2e%2e is
  // \"..\") all get the same answer. The server neither lists folders nor tidies up paths.
  for (const char* path : {"/mainapp/none.bundle", "/", "/mainapp", "/mainapp//lua.bundle", "/%2e%2e/x"}) {
    auto r = c.Get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 404) << path;
  }
}

TEST_F(LocalServerTest, AnswersRanges) {
  struct Case {
    const char* range;
    int status;
    const char* contentRange;
    std::string expected;
  };
  // Both ends of a range are inclusive, so 10-19 is ten bytes. An end past the file is cut to 99,
  // and -5 means the last five bytes, 95 to 99. A start equal to the length, 100, has nothing to
  // send and gets 416 with just the total.
  const Case cases[] = {
      {"bytes=10-", 206, "bytes 10-99/100", body.substr(10)},
      {"bytes=10-19", 206, "bytes 10-19/100", body.substr(10, 10)},
      {"bytes=90-500", 206, "bytes 90-99/100", body.substr(90)},
      {"bytes=-5", 206, "bytes 95-99/100", body.substr(95)},
      {"bytes=99-", 206, "bytes 99-99/100", body.substr(99)},
      {"bytes=100-", 416, "bytes */100", ""},
      {"bytes=1-2,5-6", 200, "", body},  // several ranges are not offered
  };
  auto c = Client();
  for (const Case& k : cases) {
    auto r = c.Get("/mainapp/lua.bundle", {{"Range", k.range}});
    ASSERT_TRUE(r) << k.range;
    EXPECT_EQ(r->status, k.status) << k.range;
    // An absent header reads as an empty string, so the empty expectation for the 200 case means
    // that no Content-Range was sent.
    EXPECT_EQ(r->get_header_value("Content-Range"), k.contentRange) << k.range;
    if (k.status != 416) {
      EXPECT_EQ(r->body, k.expected) << k.range;
    }
  }
}

TEST_F(LocalServerTest, AnswersIfModifiedSince) {
  struct Case {
    const char* since;
    const char* range;
    int status;
  };
  // A time equal to or later than the file's gives 304, and a date that can't be parsed is
  // ignored. The date is judged before the range: an unchanged file gives 304 even when a range is
  // asked for, and the range counts only once the file is newer.
  const Case cases[] = {
      {"Tue, 14 Nov 2023 22:13:20 GMT", nullptr, 304},   // the file's own time
      {"Wed, 15 Nov 2023 00:00:00 GMT", nullptr, 304},   // later
      {"Tue, 14 Nov 2023 22:13:19 GMT", nullptr, 200},   // one second earlier
      {"not a date", nullptr, 200},
      {"Tue, 14 Nov 2023 22:13:20 GMT", "bytes=10-", 304},
      {"Mon, 13 Nov 2023 00:00:00 GMT", "bytes=10-", 206},
  };
  auto c = Client();
  for (const Case& k : cases) {
    httplib::Headers h = {{"If-Modified-Since", k.since}};
    if (k.range) h.emplace("Range", k.range);
    auto r = c.Get("/mainapp/lua.bundle", h);
    ASSERT_TRUE(r) << k.since;
    EXPECT_EQ(r->status, k.status) << k.since;
    if (k.status == 304) {
      EXPECT_TRUE(r->body.empty());
    }
  }
}

TEST_F(LocalServerTest, ScriptedAnswersReplaceTheFile) {
  struct Case {
    Fault fault;
    const char* range;
    int status;
    std::string expected;
    const char* contentRange;
  };
  // With WrongRangeStart the number is added to the requested start: 40 + 5 = 45 and 40 - 40 = 0.
  // Content-Range names the bytes really sent, so a client can spot the shift by comparing it with
  // its request.
  const Case cases[] = {
      {Fault::Status(403), nullptr, 403, "", ""},
      {Fault::Status(404), nullptr, 404, "", ""},
      {Fault::Status(416), "bytes=0-", 416, "", ""},
      {Fault::Status(500), nullptr, 500, "", ""},
      {Fault::IgnoreRange(), "bytes=40-", 200, body, ""},
      {Fault::WrongRangeStart(5), "bytes=40-", 206, body.substr(45), "bytes 45-99/100"},
      {Fault::WrongRangeStart(-40), "bytes=40-", 206, body, "bytes 0-99/100"},
  };
  auto c = Client();
  for (const Case& k : cases) {
    // A new fault on the same path takes the place of the one before, so the cases don't pile up.
    server->SetFault("/mainapp/lua.bundle", k.fault);
    httplib::Headers h;
    if (k.range) h.emplace("Range", k.range);
    auto r = c.Get("/mainapp/lua.bundle", h);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, k.status);
    // An empty expectation leaves the body unchecked; those answers are judged by status and
    // Content-Range.
    if (!k.expected.empty()) {
      EXPECT_EQ(r->body, k.expected);
    }
    EXPECT_EQ(r->get_header_value("Content-Range"), k.contentRange);
  }
  server->ClearFaults();
  auto r = c.Get("/mainapp/lua.bundle");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
}

TEST_F(LocalServerTest, FaultsCanApplyToACountOfRequests) {
  // The count goes down with each request to the path. Once two have failed, the file is served
  // again without ClearFaults.
  server->SetFault("/mainapp/lua.bundle", Fault::Status(500).Times(2));
  auto c = Client();
  EXPECT_EQ(c.Get("/mainapp/lua.bundle")->status, 500);
  EXPECT_EQ(c.Get("/mainapp/lua.bundle")->status, 500);
  EXPECT_EQ(c.Get("/mainapp/lua.bundle")->status, 200);
  // Faults are per path.
  server->SetFault("/other", Fault::Status(403));
  EXPECT_EQ(c.Get("/mainapp/lua.bundle")->status, 200);
}

TEST_F(LocalServerTest, CutDropsTheConnectionAfterTheGivenBytes) {
  server->SetFault("/mainapp/lua.bundle", Fault::CutAfter(30).Times(1));
  auto c = Client();
  std::string got;
  // The receiver collects bytes as they arrive, because a broken transfer leaves no response to
  // read them from. Returning true tells the client to go on.
  auto r = c.Get("/mainapp/lua.bundle", [&](const char* data, size_t n) {
    got.append(data, n);
    return true;
  });
  // The headers promised 100 bytes and the connection closed after 30, so the client reports an
  // error.
  EXPECT_FALSE(r);  // the body broke off
  EXPECT_EQ(got, body.substr(0, 30));
  auto again = c.Get("/mainapp/lua.bundle");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->body, body);
}

TEST_F(LocalServerTest, TrickleSendsTheBodyInSmallPieces) {
  server->SetFault("/mainapp/lua.bundle", Fault::Trickle(400));  // 40 bytes per 100 ms
  auto c = Client();
  std::string got;
  int pieces = 0;
  auto r = c.Get("/mainapp/lua.bundle", [&](const char* data, size_t n) {
    got.append(data, n);
    ++pieces;
    return true;
  });
  ASSERT_TRUE(r);
  EXPECT_EQ(got, body);
  // At 40 bytes a turn, 100 bytes go out as 40, 40 and 20. The client may split them further, so
  // three is the lower bound.
  EXPECT_GE(pieces, 3);
}

TEST_F(LocalServerTest, StallsHoldTheAnswerUntilReleased) {
  struct Case {
    Fault fault;
    bool completes;          // after the release
    std::size_t bodyBefore;  // bytes the client sees before the release
  };
  // A stall before the headers ends in a normal, complete answer once it is released. A stall in
  // the body sends 25 bytes, and its release ends the transfer without the rest.
  const Case cases[] = {
      {Fault::StallBeforeHeaders().Times(1), true, 0},
      {Fault::StallBody(25).Times(1), false, 25},
  };
  for (const Case& k : cases) {
    // The wait below looks for a recorded request, and one left from the previous case would end
    // it too early.
    server->ClearRequests();
    server->SetFault("/mainapp/lua.bundle", k.fault);
    // These two are read while the client thread is still running, so they are atomic. ok and got
    // are plain and may be read only after the join.
    std::atomic<std::size_t> received{0};
    std::atomic<bool> finished{false};
    bool ok = false;
    std::string got;
    // Get blocks until the stall is released, so it needs a thread of its own while the test looks
    // on.
    std::thread client([&] {
      auto c = Client();
      auto r = c.Get("/mainapp/lua.bundle", [&](const char* data, size_t n) {
        got.append(data, n);
        received += n;
        return true;
      });
      ok = static_cast<bool>(r) && r->status == 200;
      finished = true;
    });
    // Wait until the server has the request (and the stalled body's bytes are out).
    while (server->Requests().empty() || received.load() < k.bodyBefore)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The extra pause gives an answer that wrongly gets through time to show up in the checks
    // below.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(finished.load());
    EXPECT_EQ(received.load(), k.bodyBefore);
    // Must come before the join, which would otherwise wait for the client's read timeout.
    server->ReleaseStalls();
    client.join();
    EXPECT_EQ(ok, k.completes);
    EXPECT_EQ(got, k.completes ? body : body.substr(0, k.bodyBefore));
  }
}

TEST_F(LocalServerTest, StopEndsStalledAnswers) {
  server->SetFault("/mainapp/lua.bundle", Fault::StallBeforeHeaders());
  std::thread client([&] {
    auto c = Client();
    auto r = c.Get("/mainapp/lua.bundle");
    // Stopping may close the connection without an answer or send an error. Both are accepted, but
    // not a 200.
    if (r) {
      EXPECT_NE(r->status, 200);
    }
  });
  while (server->Requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Called only once the request is recorded, so there is a held answer for Stop to end. The join
  // then shows that the client was let go.
  server->Stop();
  client.join();
  EXPECT_FALSE(server->running());
  server->Stop();  // twice is fine
}

TEST_F(LocalServerTest, RoutesAnswerBeforeTheFolderAndAreRecorded) {
  server->AddRoute("POST", "/report", [](const localserver::Request& req, localserver::Response& res) {
    res.body = "got " + req.body + " from " + req.params.at("app");
    res.headers.emplace_back("X-Seen", req.Header("sign"));
  });
  // An empty method matches a GET here, and the route wins over the file of the same path.
  server->AddRoute("", "/mainapp/lua.bundle", [](const localserver::Request&, localserver::Response& res) {
    res.status = 201;
    res.body = "route";
  });
  auto c = Client();
  auto r = c.Post("/report?app=com.x&t=1", {{"sign", "abc"}}, "payload", "text/plain");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "got payload from com.x");
  EXPECT_EQ(r->get_header_value("X-Seen"), "abc");
  EXPECT_EQ(c.Get("/mainapp/lua.bundle")->body, "route");
  // A route for another method doesn't answer. The request falls through to the folder, which has
  // no such file, and it is recorded all the same.
  EXPECT_EQ(c.Get("/report")->status, 404);  // the route is POST only

  // The method and path are those the route was added with. Once it is gone, the file shows again.
  server->RemoveRoute("", "/mainapp/lua.bundle");
  EXPECT_EQ(c.Get("/mainapp/lua.bundle")->body, body);

  auto recorded = server->RequestsFor("/report");
  // Matching is by path without the query, so the POST and the GET that got 404 are both here, in
  // order of arrival.
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[0].method, "POST");
  EXPECT_EQ(recorded[0].query, "app=com.x&t=1");
  EXPECT_EQ(recorded[0].params.at("t"), "1");
  // Header names are looked up without regard to case; the client sent sign.
  EXPECT_EQ(recorded[0].Header("SIGN"), "abc");
  EXPECT_EQ(recorded[0].body, "payload");
  EXPECT_EQ(recorded[1].method, "GET");
  // Two requests to /report and two to the bundle.
  EXPECT_EQ(server->Requests().size(), 4u);
  server->ClearRequests();
  EXPECT_TRUE(server->Requests().empty());
}

TEST_F(LocalServerTest, SummaryAnswersTheTextOrFileGiven) {
  auto c = Client();
  // Until a text or file is given, the catalogue path answers 404.
  EXPECT_EQ(c.Get("/summary?p=com.x")->status, 404);
  server->SetSummary(R"({"games": []})");
  auto r = c.Get("/summary?p=com.x&lang=en");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, R"({"games": []})");
  EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
  std::ofstream(root / "summary.json") << R"({"banner": 1})";
  // The file now answers in place of the text set before.
  server->SetSummaryFile(root / "summary.json");
  EXPECT_EQ(c.Get("/summary")->body, R"({"banner": 1})");
  EXPECT_EQ(server->RequestsFor("/summary").back().query, "");
  // Index 0 is the first request, the one that got 404, so the one with lang is at index 1.
  EXPECT_EQ(server->RequestsFor("/summary")[1].params.at("lang"), "en");
}

TEST_F(LocalServerTest, PortsAreReportedAndABusyPortFails) {
  LocalServer second(root);
  ASSERT_TRUE(second.Start());
  EXPECT_NE(second.port(), server->port());
  LocalServer clash(root);
  // The port is held by the running server, so Start reports failure through its result.
  EXPECT_FALSE(clash.Start(server->port()));
}

}  // namespace

namespace {

TEST_F(LocalServerTest, OnlyRegularFilesWhoseRealPathIsInsideTheRootAreServed) {
  // A sibling whose name begins with the root's own path. A check that merely compared the start
  // of the two strings would take it for a folder inside the root.
  const fs::path outside = root.string() + "_outside";
  fs::create_directories(outside);
  std::ofstream(outside / "secret.txt") << "secret";
  fs::create_symlink(outside / "secret.txt", root / "mainapp/secret.txt");
  fs::create_directory_symlink(outside, root / "out");
  // A link is judged by where it leads: this one stays inside the root and is served, unlike the
  // two above.
  fs::create_symlink(root / "mainapp/lua.bundle", root / "mainapp/alias.bundle");
  auto c = Client();
  for (const char* path : {"/mainapp/secret.txt", "/out/secret.txt"}) {
    auto r = c.Get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 404) << path;
    // The word is also part of the requested name, so the 404 must neither leak the content nor
    // echo the path.
    EXPECT_EQ(r->body.find("secret"), std::string::npos) << path;
  }
  auto inside = c.Get("/mainapp/alias.bundle");
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->status, 200);
  EXPECT_EQ(inside->body, body);
  // TearDown removes only the root, so the folder beside it has to go here.
  fs::remove_all(outside);
}

TEST_F(LocalServerTest, TheRequestRecordCutsLargeBodies) {
  std::atomic<std::size_t> seen{0};  // written on the server's thread
  server->AddRoute("POST", "/upload", [&](const localserver::Request& req, localserver::Response& res) {
    seen = req.body.size();
    res.body = "ok";
  });
  // A thousand bytes over the limit, so a cut is certain to show in the recorded size.
  const std::string big(LocalServer::kMaxRecordedBody + 1000, 'u');
  auto c = Client();
  auto r = c.Post("/upload", big, "application/octet-stream");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  // The handler gets the whole body. Only the copy kept in the record is shortened, to exactly the
  // limit.
  EXPECT_EQ(seen.load(), big.size());
  auto recorded = server->RequestsFor("/upload");
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].body.size(), LocalServer::kMaxRecordedBody);
}

}  // namespace

namespace {

TEST_F(LocalServerTest, TooManyHeaderLinesAreRefused) {
  auto c = Client();
  httplib::Headers many;
  // Each name is different, so every header is a line of its own, ten more than the limit even
  // without those the client adds.
  for (std::size_t i = 0; i < LocalServer::kMaxHeaderCount + 10; ++i) many.emplace("X-Line-" + std::to_string(i), "v");
  auto r = c.Get("/mainapp/lua.bundle", many);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 431);
  // The refusal ends with that one request, and the next is served as usual.
  auto fine = c.Get("/mainapp/lua.bundle");
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine->status, 200);
}

}  // namespace

namespace {

// More slow clients than there are workers, each sending a request a byte at
// a time with pauses longer than the server allows: ordinary requests are
// still answered, and every slow client is dropped.
TEST_F(LocalServerTest, SlowClientsAreDroppedAndDoNotHoldTheWorkers) {
  // Eight more than there are workers: if each slow client kept one for good, none would be left
  // for the ordinary request.
  constexpr std::size_t kSlow = LocalServer::kWorkers + 8;
  std::vector<int> slow;
  for (std::size_t i = 0; i < kSlow; ++i) {
    // Plain sockets are used because the HTTP client would send its request whole.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(server->port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The first letter of a GET, after which the client stays silent. MSG_NOSIGNAL makes a closed
    // connection return an error instead of raising a signal that ends the process.
    ASSERT_EQ(::send(fd, "G", 1, MSG_NOSIGNAL), 1);
    slow.push_back(fd);
  }
  // Served while the slow clients are connected (answered once they are dropped at the latest).
  auto c = Client();
  auto r = c.Get("/mainapp/lua.bundle");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, body);
  // Each slow client, quiet for longer than allowed, finds its connection closed.
  std::size_t closed = 0;
  // One deadline is shared by all the sockets. They were opened together, so their silence runs
  // out at about the same time and the waits don't add up.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(LocalServer::kClientSilenceSeconds * 4);
  for (int fd : slow) {
    char byte;
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // Running out of time or a failed poll leaves the loop without counting the client, so the
      // total below comes out short.
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      // Zero is an orderly close and a negative result a reset; both count as dropped. Bytes that
      // come first, such as an error answer, are read and thrown away, and the loop waits again.
      if (::recv(fd, &byte, 1, 0) <= 0) {
        ++closed;
        break;
      }
    }
    ::close(fd);
  }
  EXPECT_EQ(closed, kSlow);
}

}  // namespace
