// The streaming HTTP client against the loopback server: answers and their
// headers, callback order and threads, time-outs, drops, aborts, the
// per-server connection limit, redirects, certificates and reachability.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/MainThread.h"
#include "engine/net/HttpClient.h"
#include "engine/net/Reachability.h"
#include "engine/testing/WorldTest.h"
#include "tools/localserver/LocalServer.h"

using namespace engine;
using namespace engine::net;
using localserver::Fault;
using localserver::LocalServer;
using namespace std::chrono_literals;

namespace {

// What one transfer reported, in order.
struct Recorder {
  // Guards the fields below while callbacks on another thread write them. Tests read them without
  // it only after Wait() has returned true, because setting the promise orders those writes before
  // the read.
  std::mutex mutex;
  std::vector<std::string> events;
  HttpResponse response;
  std::string body;
  HttpResult result;
  bool onMainThread = false;
  // Works once: a promise gives out its future a single time and takes a single value, so each
  // transfer needs its own Recorder and one Wait(). A second onComplete would throw from
  // set_value().
  std::promise<void> done;

  // Call this before the request is moved into Send(). The callbacks keep a pointer to this
  // Recorder, so it has to outlive the transfer. keepGoing gets the whole body so far, not just
  // the newest piece, and leaving it null accepts everything.
  void Attach(HttpRequest& rq, std::function<bool(const std::string&)> keepGoing = nullptr) {
    rq.onHeaders = [this](const HttpResponse& r) {
      std::lock_guard lock(mutex);
      events.push_back("headers");
      response = r;
      // Sticky: one callback on the main thread is enough to leave it true, whatever the later
      // ones find.
      onMainThread |= MainThread::IsCurrent();
      return true;
    };
    rq.onBody = [this, keepGoing](std::span<const std::uint8_t> bytes) {
      std::lock_guard lock(mutex);
      // Neighbouring pieces collapse into one "body" entry, so the expected order does not depend
      // on how the network splits the 5000 bytes.
      if (events.empty() || events.back() != "body") events.push_back("body");
      body.append(bytes.begin(), bytes.end());
      return !keepGoing || keepGoing(body);
    };
    rq.onComplete = [this](const HttpResult& r) {
      {
        std::lock_guard lock(mutex);
        events.push_back("complete");
        result = r;
        onMainThread |= MainThread::IsCurrent();
      }
      // Set last and outside the lock, since the waiting test may read the results and drop this
      // Recorder, mutex included, as soon as it wakes.
      done.set_value();
    };
  }
  // A guard against a hang, not a timing check.
  bool Wait() { return done.get_future().wait_for(20s) == std::future_status::ready; }
};

// Gives each test its own server over a fresh directory holding one known file, /file.bin. Tests
// script faults on that server and read back which requests reached it.
class HttpClientTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    root = temp / "server";
    std::filesystem::create_directories(root);
    // The pattern repeats only every 251 bytes (0, 7, 14, ... and 252 % 251 = 1 at i = 36), so a
    // lost, doubled or shifted piece shows up when bodies are compared.
    for (int i = 0; i < 5000; ++i) content += static_cast<char>(i * 7 % 251);
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the server starts.
    std::ofstream(root / "file.bin", std::ios::binary) << content;
    server = std::make_unique<LocalServer>(root);
    ASSERT_TRUE(server->Start());
  }
  void TearDown() override {
    // Transfers are told to end while their server still exists. The base teardown comes last
    // because the served directory lies under its temp path.
    HttpClient::AbortAll();
    server.reset();
    WorldTest::TearDown();
  }

  HttpRequest Get(const std::string& path) {
    HttpRequest rq;
    rq.url = server->url() + path;
    return rq;
  }

  std::filesystem::path root;
  std::string content;
  std::unique_ptr<LocalServer> server;
};

TEST_F(HttpClientTest, StreamsAnAnswerOnAWorkerThread) {
  Recorder rec;
  auto rq = Get("/file.bin");
  rq.headers = {{"Accept-Encoding", "identity"}};
  rq.keepAlive = false;
  rec.Attach(rq);
  auto transfer = HttpClient::Send(std::move(rq));
  ASSERT_TRUE(transfer);
  ASSERT_TRUE(rec.Wait());
  EXPECT_EQ(rec.events, (std::vector<std::string>{"headers", "body", "complete"}));
  EXPECT_FALSE(rec.onMainThread);
  EXPECT_EQ(rec.response.status, 200);
  EXPECT_EQ(rec.response.contentLength, 5000);
  EXPECT_FALSE(rec.response.Header("last-modified").empty());
  EXPECT_EQ(rec.body, content);
  EXPECT_EQ(rec.result.error, HttpError::None);
  EXPECT_EQ(rec.result.bodyBytes, 5000);
  // The test can get here before onComplete has returned, so this holds only if a transfer counts
  // as finished before it makes that call.
  EXPECT_TRUE(transfer->IsFinished());

  auto seen = server->RequestsFor("/file.bin");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Header("Accept-Encoding"), "identity");
  EXPECT_EQ(seen[0].Header("Connection"), "close");
}

TEST_F(HttpClientTest, ErrorStatusesAreAnswersWithHeaders) {
  struct Case {
    std::string path;
    HttpHeaderList headers;
    long status;
    std::string contentRange;
  };
  // With 5000 bytes the last offset is 4999: a range from 4990 yields the final ten bytes, while
  // 5000 is one past the end and gets 416 with just the size. The date in 2100 makes the file
  // count as unchanged. An absent Content-Range reads as an empty string.
  const Case cases[] = {
      {"/file.bin", {{"Range", "bytes=4990-"}}, 206, "bytes 4990-4999/5000"},
      {"/file.bin", {{"Range", "bytes=5000-"}}, 416, "bytes */5000"},
      {"/file.bin", {{"If-Modified-Since", "Fri, 01 Jan 2100 00:00:00 GMT"}}, 304, ""},
      {"/missing.bin", {}, 404, ""},
  };
  for (const Case& k : cases) {
    Recorder rec;
    auto rq = Get(k.path);
    rq.headers = k.headers;
    rec.Attach(rq);
    // The returned handle is dropped at once, and the transfer still has to run to its end without
    // it.
    ASSERT_TRUE(HttpClient::Send(std::move(rq)));
    ASSERT_TRUE(rec.Wait());
    // The error tells whether the exchange itself worked, so a 404 or 416 still leaves it at None
    // and only the status differs.
    EXPECT_EQ(rec.result.error, HttpError::None) << k.path << " " << k.status;
    EXPECT_EQ(rec.response.status, k.status);
    EXPECT_EQ(rec.result.status, k.status);
    EXPECT_EQ(rec.response.Header("Content-Range"), k.contentRange);
    EXPECT_EQ(rec.events.front(), "headers");
  }
  Recorder scripted;
  // The file exists and would normally be served, so a 500 can come only from the scripted fault.
  server->SetFault("/file.bin", Fault::Status(500));
  auto rq = Get("/file.bin");
  scripted.Attach(rq);
  ASSERT_TRUE(HttpClient::Send(std::move(rq)));
  ASSERT_TRUE(scripted.Wait());
  EXPECT_EQ(scripted.response.status, 500);
}

TEST_F(HttpClientTest, FailuresCompleteWithTheirKind) {
  // Started only to obtain a well-formed URL whose port will refuse connections once the server
  // has stopped.
  LocalServer idle(root);
  ASSERT_TRUE(idle.Start());
  const std::string refusedUrl = idle.url() + "/file.bin";
  idle.Stop();  // nothing listens there now

  struct Case {
    const char* name;
    Fault fault;
    bool refused;
    HttpError error;
    bool gotHeaders;
    std::int64_t bodyBytes;
  };
  // The cases fail at successive stages: no connection, no headers, then a body that stalls or
  // breaks off. bodyBytes must report what arrived before the failure, such as 1234 of 5000, and
  // not fall back to 0. The refused case never reaches the main server, so its empty fault plays
  // no part.
  const Case cases[] = {
      {"refused", Fault{}, true, HttpError::Connect, false, 0},
      {"stall before headers", Fault::StallBeforeHeaders(), false, HttpError::HeaderTimeout, false, 0},
      {"stalled body", Fault::StallBody(1000), false, HttpError::IdleTimeout, true, 1000},
      {"drop mid-body", Fault::CutAfter(1234), false, HttpError::Transfer, true, 1234},
  };
  for (const Case& k : cases) {
    server->SetFault("/file.bin", k.fault);
    Recorder rec;
    HttpRequest rq = Get("/file.bin");
    if (k.refused) rq.url = refusedUrl;
    // Two separate clocks: this one covers the wait for headers, the next one silence within the
    // body. Both are short so that the stalled cases end quickly.
    rq.headerTimeout = 300ms;
    rq.idleTimeout = 300ms;
    rec.Attach(rq);
    ASSERT_TRUE(HttpClient::Send(std::move(rq)));
    ASSERT_TRUE(rec.Wait()) << k.name;
    EXPECT_EQ(rec.result.error, k.error) << k.name << ": " << rec.result.message;
    EXPECT_EQ(rec.result.gotHeaders, k.gotHeaders) << k.name;
    EXPECT_EQ(rec.result.bodyBytes, k.bodyBytes) << k.name;
    EXPECT_EQ(static_cast<std::int64_t>(rec.body.size()), k.bodyBytes) << k.name;
    EXPECT_FALSE(rec.result.message.empty()) << k.name;
    EXPECT_EQ(rec.events.back(), "complete");
    // Lets go of an answer the server may still be holding back after the client gave up, before
    // the next case reuses the path.
    server->ReleaseStalls();
  }
}

TEST_F(HttpClientTest, AbortStopsATransferFromAnyThread) {
  // While the answer is awaited.
  server->SetFault("/file.bin", Fault::StallBeforeHeaders());
  Recorder waiting;
  auto rq = Get("/file.bin");
  waiting.Attach(rq);
  auto transfer = HttpClient::Send(std::move(rq));
  ASSERT_TRUE(transfer);
  while (server->RequestsFor("/file.bin").empty()) std::this_thread::sleep_for(2ms);
  // The loop above has seen the request arrive at the server, so the abort hits the wait for
  // headers and not the connecting stage.
  transfer->Abort();
  ASSERT_TRUE(waiting.Wait());
  EXPECT_EQ(waiting.result.error, HttpError::Aborted);
  server->ReleaseStalls();
  server->ClearFaults();

  // From its own body callback, by returning false.
  Recorder refusing;
  auto rq2 = Get("/file.bin");
  // The first piece that brings the total to 100 bytes or more returns false. A first piece of 60
  // bytes would pass, and the 5000-byte file makes sure the limit is reached.
  refusing.Attach(rq2, [](const std::string& body) { return body.size() < 100; });
  ASSERT_TRUE(HttpClient::Send(std::move(rq2)));
  ASSERT_TRUE(refusing.Wait());
  EXPECT_EQ(refusing.result.error, HttpError::Aborted);
  EXPECT_TRUE(refusing.result.gotHeaders);
}

TEST_F(HttpClientTest, ConnectionLimitHoldsTransfersPerServer) {
  // The limit is shared by the whole process, and neither this test nor the next one puts it back,
  // so this also catches a value left over from an earlier test.
  ASSERT_EQ(HttpClient::ConnectionLimit(), HttpClient::kDefaultConnectionLimit);
  HttpClient::SetConnectionLimit(1);
  std::ofstream(root / "slow.bin") << "slow";
  server->SetFault("/slow.bin", Fault::StallBeforeHeaders());

  Recorder first;
  auto rq1 = Get("/slow.bin");
  first.Attach(rq1);
  auto blocking = HttpClient::Send(std::move(rq1));
  ASSERT_TRUE(blocking);
  while (server->RequestsFor("/slow.bin").empty()) std::this_thread::sleep_for(2ms);

  // Same server: waits for the slot. Its header time-out is shorter than the
  // wait, and must not run while it waits.
  Recorder second;
  auto rq2 = Get("/file.bin");
  rq2.headerTimeout = 200ms;
  second.Attach(rq2);
  ASSERT_TRUE(HttpClient::Send(std::move(rq2)));

  // Another server is not held up.
  LocalServer other(root);
  ASSERT_TRUE(other.Start());
  Recorder third;
  HttpRequest rq3;
  rq3.url = other.url() + "/file.bin";
  third.Attach(rq3);
  ASSERT_TRUE(HttpClient::Send(std::move(rq3)));
  ASSERT_TRUE(third.Wait());
  EXPECT_EQ(third.result.error, HttpError::None);

  // Had the 200 ms clock run while queued, the second transfer would have completed with a header
  // time-out by now. Instead, the server must have seen nothing and no callback may have fired.
  std::this_thread::sleep_for(400ms);  // longer than the second's header time-out
  EXPECT_TRUE(server->RequestsFor("/file.bin").empty());
  {
    // Needed here because the second transfer is still pending and its callbacks could run at any
    // moment.
    std::lock_guard lock(second.mutex);
    EXPECT_TRUE(second.events.empty());
  }
  // Ending the first transfer frees the only slot, which is what lets the second one go out.
  blocking->Abort();
  ASSERT_TRUE(first.Wait());
  ASSERT_TRUE(second.Wait());
  EXPECT_EQ(second.result.error, HttpError::None);
  EXPECT_EQ(second.body, content);
  // The key is scheme, lower-case host and port, without the path, and the default port is filled
  // in (443 for https). Two loopback servers on different ports therefore have different keys.
  EXPECT_EQ(HttpClient::ServerKey(server->url() + "/x"), "http://127.0.0.1:" + std::to_string(server->port()));
  EXPECT_EQ(HttpClient::ServerKey("HTTPS://Example.COM/a"), "https://example.com:443");
}

TEST_F(HttpClientTest, RaisingTheLimitReleasesWaitingTransfers) {
  HttpClient::SetConnectionLimit(1);
  // Only the first request stalls. The second asks for the same path and is answered normally once
  // it gets out.
  server->SetFault("/file.bin", Fault::StallBeforeHeaders().Times(1));
  Recorder first, second;
  auto rq1 = Get("/file.bin");
  first.Attach(rq1);
  ASSERT_TRUE(HttpClient::Send(std::move(rq1)));
  while (server->RequestsFor("/file.bin").empty()) std::this_thread::sleep_for(2ms);
  auto rq2 = Get("/file.bin");
  second.Attach(rq2);
  ASSERT_TRUE(HttpClient::Send(std::move(rq2)));
  // The first transfer still holds its slot here and is released only after the second completes,
  // so the raised limit itself has to start the queued one.
  HttpClient::SetConnectionLimit(2);
  ASSERT_TRUE(second.Wait());
  EXPECT_EQ(second.body, content);
  server->ReleaseStalls();
  ASSERT_TRUE(first.Wait());
  EXPECT_EQ(first.body, content);
}

TEST_F(HttpClientTest, FollowsAtMostFiveRedirectsToHttpOnly) {
  // Each hop points to the one below it and /hop1 to the file, so the number in the path equals
  // the redirects needed to reach the content.
  for (int i = 1; i <= 6; ++i) {
    std::string next = i == 1 ? "/file.bin" : "/hop" + std::to_string(i - 1);
    // The target is captured by value because the handler runs long after this loop variable is
    // gone.
    server->AddRoute("GET", "/hop" + std::to_string(i), [next](const localserver::Request&, localserver::Response& res) {
      res.status = 302;
      res.headers.emplace_back("Location", next);
    });
  }
  server->AddRoute("GET", "/tofile", [](const localserver::Request&, localserver::Response& res) {
    res.status = 301;
    res.headers.emplace_back("Location", "file:///etc/passwd");
  });
  struct Case {
    const char* path;
    HttpError error;
  };
  // /hop5 uses exactly five redirects and arrives, while /hop6 needs a sixth and fails. /tofile
  // fails on its first, because the target is not an http address.
  const Case cases[] = {{"/hop5", HttpError::None}, {"/hop6", HttpError::Redirect}, {"/tofile", HttpError::Redirect}};
  for (const Case& k : cases) {
    Recorder rec;
    auto rq = Get(k.path);
    rec.Attach(rq);
    ASSERT_TRUE(HttpClient::Send(std::move(rq)));
    ASSERT_TRUE(rec.Wait());
    EXPECT_EQ(rec.result.error, k.error) << k.path << ": " << rec.result.message;
    if (k.error == HttpError::None) {
      EXPECT_EQ(rec.body, content);
      EXPECT_EQ(rec.response.url, server->url() + "/file.bin");
      EXPECT_EQ(rec.events, (std::vector<std::string>{"headers", "body", "complete"}));  // redirects are not reported
    } else {
      // A failed chain reports no headers at all, so the caller never mistakes a 301 or 302 for
      // the final answer.
      EXPECT_TRUE(rec.events == std::vector<std::string>{"complete"});
    }
  }
}

TEST_F(HttpClientTest, RefusesWhatItCannotSend) {
  struct Case {
    std::string url;
    HttpHeaderList headers;
  };
  // The first three fail on the URL: two other schemes and one with no scheme. The last two fail
  // on a header: a line break in a value would begin another header line, and a name may not
  // contain a space.
  const Case cases[] = {
      {"file:///etc/passwd", {}},
      {"ftp://127.0.0.1/x", {}},
      {"127.0.0.1/x", {}},
      {"http://127.0.0.1:1/x", {{"Range", "bytes=0-\r\nX-Injected: 1"}}},
      {"http://127.0.0.1:1/x", {{"Bad Name", "v"}}},
  };
  for (const Case& k : cases) {
    bool called = false;
    HttpRequest rq;
    rq.url = k.url;
    rq.headers = k.headers;
    rq.onComplete = [&](const HttpResult&) { called = true; };
    std::string why;
    // A refusal is told through the empty return and the reason text alone. onComplete stays
    // silent, so callers have to handle this path themselves.
    EXPECT_FALSE(HttpClient::Send(std::move(rq), &why)) << k.url;
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(called);
  }
}

TEST_F(HttpClientTest, NothingIsSentWhileTheNetworkIsDown) {
  Reachability::Set(NetworkReachability::NotReachable);
  EXPECT_FALSE(Reachability::IsReachable());
  Recorder rec;
  auto rq = Get("/file.bin");
  rec.Attach(rq);
  // Unlike a malformed request, this one is accepted, and the failure arrives through onComplete.
  ASSERT_TRUE(HttpClient::Send(std::move(rq)));
  ASSERT_TRUE(rec.Wait());
  EXPECT_EQ(rec.result.error, HttpError::NotReachable);
  EXPECT_TRUE(server->Requests().empty());

  // Set straight on Application (as scripts and the platform do): seen too.
  Application::set_internetReachability(NetworkReachability::ReachableViaCarrierDataNetwork);
  EXPECT_TRUE(Reachability::IsViaCarrierDataNetwork());
  Recorder back;
  auto rq2 = Get("/file.bin");
  back.Attach(rq2);
  // The same request now goes through, so the earlier state is not remembered, and carrier data
  // counts as reachable.
  ASSERT_TRUE(HttpClient::Send(std::move(rq2)));
  ASSERT_TRUE(back.Wait());
  EXPECT_EQ(back.result.error, HttpError::None);
}

TEST_F(HttpClientTest, UntrustedCertificatesAreRefused) {
  if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl command to make a certificate";
  const auto key = temp / "key.pem";
  const auto cert = temp / "cert.pem";
  // The certificate is signed by its own key, so no authority the client knows vouches for it.
  // -nodes leaves the key without a passphrase, which lets the server load it unattended.
  const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 1 -keyout " +
                           key.string() + " -out " + cert.string() + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  httplib::SSLServer tls(cert.c_str(), key.c_str());
  ASSERT_TRUE(tls.is_valid());
  tls.Get("/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
  // Binding happens before the thread starts, so the port is already known when the URL is built.
  int port = tls.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { tls.listen_after_bind(); });
  while (!tls.is_running()) std::this_thread::sleep_for(1ms);

  Recorder rec;
  HttpRequest rq;
  rq.url = "https://127.0.0.1:" + std::to_string(port) + "/x";
  rec.Attach(rq);
  ASSERT_TRUE(HttpClient::Send(std::move(rq)));
  ASSERT_TRUE(rec.Wait());
  // A rejected certificate falls under the same kind as a failed connection. The handshake comes
  // before any HTTP exchange, so none of the content may arrive.
  EXPECT_EQ(rec.result.error, HttpError::Connect) << rec.result.message;
  EXPECT_TRUE(rec.body.empty());
  // Listening blocks its thread until stop() is called, so joining first would hang. The join has
  // to come before tls goes out of scope, since the thread uses it by reference.
  tls.stop();
  thread.join();
}

}  // namespace
