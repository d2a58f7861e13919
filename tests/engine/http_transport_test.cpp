// The one transport under both HTTP faces: the redirect rules as a policy
// table, then one redirect table run against the streaming client and the
// main-thread request over plain and TLS loopback servers, the address rule
// and the stall time-out on both faces.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/HttpClient.h"
#include "engine/net/HttpTransport.h"
#include "engine/net/WebRequest.h"
#include "engine/testing/WorldTest.h"
#include "tools/localserver/LocalServer.h"

using namespace engine;
using namespace engine::net;
using localserver::Fault;
using localserver::LocalServer;
using namespace std::chrono_literals;

namespace {

// Each row asks the policy about one hop by itself, without a server, so the order in which the
// rules are checked shows only through the expected verdict.
TEST(HttpTransportPolicy, RedirectVerdicts) {
  struct Case {
    const char* from;
    const char* to;
    // Hops already taken before this one, so the comparison is with the next hop: 4 followed under
    // a limit of 5 passes, 5 followed does not.
    int followed;
    // The caller's limit can lower the cap but not raise it above five, as the row with 5 followed
    // and a limit of 9 shows; a limit of 0 refuses the first redirect.
    int limit;
    RedirectVerdict verdict;
  };
  const Case cases[] = {
      {"http://a/x", "https://a/y", 0, 5, RedirectVerdict::Follow},
      {"http://a/x", "http://b/y", 4, 5, RedirectVerdict::Follow},  // the fifth hop
      {"HTTPS://a/x", "https://b/y", 0, 5, RedirectVerdict::Follow},
      {"https://a/x", "http://a/y", 0, 5, RedirectVerdict::Downgrade},
      {"https://a/x", "HTTP://a/y", 0, 5, RedirectVerdict::Downgrade},
      {"http://a/x", "http://a/y", 5, 5, RedirectVerdict::TooMany},  // the sixth hop
      {"http://a/x", "http://a/y", 5, 9, RedirectVerdict::TooMany},  // never more than five
      {"http://a/x", "http://a/y", 1, 1, RedirectVerdict::TooMany},
      {"http://a/x", "http://a/y", 0, 0, RedirectVerdict::TooMany},
      {"http://a/x", "file:///etc/passwd", 0, 5, RedirectVerdict::BadScheme},
      {"https://a/x", "ftp://a/y", 0, 5, RedirectVerdict::BadScheme},
      {"http://a/x", "/relative-but-unresolved", 0, 5, RedirectVerdict::BadScheme},
      {"http://a/x", "", 0, 5, RedirectVerdict::NoAddress},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(CheckRedirect(k.from, k.to, k.followed, k.limit), k.verdict) << k.from << " -> " << k.to;
    // Both sides are booleans, so this fails for a refusal without a text as well as for a
    // followed redirect that has one.
    EXPECT_EQ(RedirectMessage(k.verdict, k.to).empty(), k.verdict == RedirectVerdict::Follow);
  }
}

TEST(HttpTransportPolicy, OnlyWebAddressesAreSent) {
  // The scheme matches in either letter case, and an address with no path after the host still
  // counts.
  for (const char* url : {"http://127.0.0.1/x", "https://example.com", "HTTPS://EXAMPLE.COM/a"})
    EXPECT_TRUE(IsWebAddress(url)) << url;
  for (const char* url : {"file:///etc/passwd", "FILE:///etc/passwd", "ftp://127.0.0.1/x", "jar:file:///a!/b",
                          "127.0.0.1/x", "", "httpx://a", "http:/a"})
    EXPECT_FALSE(IsWebAddress(url)) << url;
}

// A TLS server on loopback with a certificate of its own, which the
// transport is told to trust.
class TlsServer {
 public:
  // Returns null when no certificate can be made, but a server that failed to load it or to bind
  // still comes back, so callers test valid() too. The port is known from here on, which lets
  // url() be used in routes before Run() is called.
  static std::unique_ptr<TlsServer> Make(const std::filesystem::path& folder) {
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) return nullptr;
    const auto key = folder / "tls-key.pem";
    const auto cert = folder / "tls-cert.pem";
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 "
                             "-addext subjectAltName=IP:127.0.0.1 -days 1 -keyout " +
                             key.string() + " -out " + cert.string() + " >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return nullptr;
    return std::unique_ptr<TlsServer>(new TlsServer(cert, key));
  }
  // stop() makes the listening call return so that join() can finish. The join has to come before
  // the members go: the thread uses server_, and destroying a joinable std::thread ends the
  // process. Without Run() there is no thread to join.
  ~TlsServer() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  bool valid() const { return port_ > 0; }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
  const std::filesystem::path& certificate() const { return cert_; }
  httplib::SSLServer& server() { return server_; }
  // Add the routes before this call. It returns only once the server is running, so the first
  // request finds it listening and a later stop() has something to stop.
  void Run() {
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }

 private:
  // cert_ is declared before server_ and so is initialised first; server_ must read the member,
  // since the parameter of the same name has been moved from by then.
  TlsServer(std::filesystem::path cert, const std::filesystem::path& key)
      : cert_(std::move(cert)), server_(cert_.c_str(), key.c_str()) {
    if (server_.is_valid()) port_ = server_.bind_to_any_port("127.0.0.1");
  }
  std::filesystem::path cert_;
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
};

// Only the "server" subfolder is served. Tests put their secret file beside it in temp, so its
// text could reach a body only by a read from the disk.
class HttpTransportTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    root = temp / "server";
    std::filesystem::create_directories(root);
    std::ofstream(root / "file.bin", std::ios::binary) << "plain body";
    server = std::make_unique<LocalServer>(root);
    ASSERT_TRUE(server->Start());
  }
  void TearDown() override {
    // Transfers still open are ended while their server exists; only then do the server and the
    // world go.
    Transport::AbortAll();
    server.reset();
    WorldTest::TearDown();
  }

  // The location is a callable run for each request, and it is captured by copy because the route
  // outlives this call.
  void Redirect(const std::string& path, std::function<std::string()> location, int status = 302) {
    server->AddRoute("GET", path, [location, status](const localserver::Request&, localserver::Response& res) {
      res.status = status;
      res.headers.emplace_back("Location", location());
    });
  }

  // What one face made of a request: the body on success, else the failure text.
  struct Outcome {
    bool ok = false;
    std::string body;
    std::string message;
  };

  // Blocks the test thread without stepping the world, so the streaming client has to complete
  // without help from the main loop. The mutex guards the outcome, which the callbacks fill in and
  // this thread reads.
  Outcome Streamed(const std::string& url, std::chrono::milliseconds headerTimeout = 30s) {
    Outcome out;
    std::mutex mutex;
    std::promise<void> done;
    HttpRequest rq;
    rq.url = url;
    rq.headerTimeout = headerTimeout;
    rq.onBody = [&](std::span<const std::uint8_t> bytes) {
      std::lock_guard lock(mutex);
      out.body.append(bytes.begin(), bytes.end());
      return true;
    };
    rq.onComplete = [&](const HttpResult& r) {
      {
        std::lock_guard lock(mutex);
        // A transfer that worked but answered with another status, such as 404, counts as failed
        // too.
        out.ok = r.error == HttpError::None && r.status == 200;
        out.message = std::string(HttpErrorName(r.error)) + ": " + r.message;
      }
      // Wakes the waiting thread after the lock is released. A promise takes one value, so a
      // second completion would throw here.
      done.set_value();
    };
    std::string why;
    if (!HttpClient::Send(std::move(rq), &why)) return {false, "", "not sent: " + why};
    EXPECT_EQ(done.get_future().wait_for(20s), std::future_status::ready) << url;
    std::lock_guard lock(mutex);
    return out;
  }

  // This face needs the main loop: Step() runs between short sleeps until the request is done. The
  // 20 second bound turns a request that never ends into a failure instead of a hang.
  Outcome Requested(std::shared_ptr<WebRequest> request) {
    request->Send();
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!request->isDone() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(2ms);
      Step();
    }
    EXPECT_TRUE(request->isDone()) << request->url();
    Outcome out;
    out.ok = !request->isNetworkError() && request->responseCode() == 200;
    out.body = request->text();
    out.message = request->error();
    return out;
  }

  std::filesystem::path root;
  std::unique_ptr<LocalServer> server;
};

TEST_F(HttpTransportTest, OneRedirectTableForBothFaces) {
  auto tls = TlsServer::Make(temp);
  if (!tls || !tls->valid()) GTEST_SKIP() << "no openssl command or TLS server to make an https endpoint";
  tls->server().Get("/file", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("secure body", "text/plain");
  });
  const std::string plainFile = server->url() + "/file.bin";
  tls->server().Get("/down", [plainFile](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", plainFile);
  });
  tls->Run();
  // The setting is static and so holds for both faces; it is emptied again near the end of the
  // test.
  Transport::SetTrustedCertificates(tls->certificate().string());

  // The routes run on the server's threads: they get copies, never the test's locals.
  const std::string secureFile = tls->url("/file"), secureDown = tls->url("/down");
  Redirect("/up", [secureFile] { return secureFile; });
  // The chain starts and ends on http with https between, which shows that each hop is judged
  // against the address that sent it, not against the first one.
  Redirect("/up-down", [secureDown] { return secureDown; }, 301);
  // /hop1 leads to the file and each other hop to the one below, so /hop5 takes exactly five
  // redirects and /hop6 six. The locations are bare paths, which must be resolved against the
  // current address before the scheme is checked.
  for (int i = 1; i <= 6; ++i)
    Redirect("/hop" + std::to_string(i), [i] { return i == 1 ? std::string("/file.bin") : "/hop" + std::to_string(i - 1); });
  const auto local = temp / "secret.txt";
  std::ofstream(local) << "local secret";
  const std::string localUrl = "file://" + local.string();
  Redirect("/tofile", [localUrl] { return localUrl; });

  struct Case {
    const char* name;
    std::string url;
    // Exactly one of body and refusal is set in each row; a null body is what marks the case as a
    // refusal.
    const char* body;     // followed to this answer
    const char* refusal;  // or refused with this in its message
  };
  const Case cases[] = {
      {"https direct, trusted", tls->url("/file"), "secure body", nullptr},
      {"http to https followed", server->url() + "/up", "secure body", nullptr},
      {"https to http refused", tls->url("/down"), nullptr, "from https to http refused"},
      {"http to https to http refused", server->url() + "/up-down", nullptr, "from https to http refused"},
      {"fifth hop followed", server->url() + "/hop5", "plain body", nullptr},
      {"sixth hop refused", server->url() + "/hop6", nullptr, "Redirect limit exceeded"},
      {"file:// after a redirect refused", server->url() + "/tofile", nullptr, "unsupported address refused"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto request = WebRequest::Get(k.url);
    request->set_allowLocalFiles(true);  // even so, never after a redirect
    const Outcome faces[] = {Streamed(k.url), Requested(request)};
    for (const Outcome& o : faces) {
      EXPECT_EQ(o.ok, k.body != nullptr) << o.message;
      if (k.body) {
        EXPECT_EQ(o.body, k.body);
      } else {
        EXPECT_NE(o.message.find(k.refusal), std::string::npos) << o.message;
        // A refusal must not carry the file's content along with its error.
        EXPECT_EQ(o.body.find("local secret"), std::string::npos);
      }
    }
  }

  // Without the certificate trusted, the same endpoint is refused by both.
  Transport::SetTrustedCertificates({});
  EXPECT_FALSE(Streamed(tls->url("/file")).ok);
  EXPECT_FALSE(Requested(WebRequest::Get(tls->url("/file"))).ok);
}

TEST_F(HttpTransportTest, NeitherFaceReadsALocalFileFromAServerAddress) {
  const auto local = temp / "secret.txt";
  std::ofstream(local) << "local secret";
  const std::string url = "file://" + local.string();

  HttpRequest rq;
  rq.url = url;
  std::string why;
  // The streaming client refuses at the call itself and gives the reason through the second
  // argument, while the request below accepts Send() and reports the same reason as its error.
  EXPECT_FALSE(HttpClient::Send(std::move(rq), &why));
  EXPECT_NE(why.find("not an http or https address"), std::string::npos) << why;

  const Outcome plain = Requested(WebRequest::Get(url));
  EXPECT_FALSE(plain.ok);
  EXPECT_TRUE(plain.body.empty());
  EXPECT_NE(plain.message.find("not an http or https address"), std::string::npos) << plain.message;

  // Reading the disk is asked for by name, and then works.
  auto allowed = WebRequest::Get(url);
  allowed->set_allowLocalFiles(true);
  EXPECT_EQ(Requested(allowed).body, "local secret");
}

TEST_F(HttpTransportTest, AStalledServerEndsEveryRequest) {
  server->SetFault("/file.bin", Fault::StallBeforeHeaders());
  std::ofstream(root / "body.bin", std::ios::binary) << std::string(4000, 'x');
  server->SetFault("/body.bin", Fault::StallBody(1000));
  struct Case {
    const char* name;
    // A factory, so that each request is built only when its row runs.
    std::function<std::shared_ptr<WebRequest>()> make;
  };
  const std::string base = server->url();
  const Case cases[] = {
      {"GET, no answer", [&] { return WebRequest::Get(base + "/file.bin"); }},
      {"POST, no answer", [&] { return WebRequest::Post(base + "/file.bin", "{}", "application/json"); }},
      {"GET, stalled body", [&] { return WebRequest::Get(base + "/body.bin"); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto request = k.make();
    // The default is checked before it is replaced by a short limit that ends the request well
    // inside the 20 seconds Requested() waits.
    EXPECT_EQ(request->stallTimeout(), WebRequest::kDefaultStallTimeout);
    request->set_stallTimeout(1);
    const Outcome o = Requested(request);
    EXPECT_FALSE(o.ok);
    EXPECT_TRUE(request->isNetworkError());
    EXPECT_FALSE(o.message.empty());
  }
  EXPECT_NE(Streamed(base + "/file.bin", 300ms).message.find("HeaderTimeout"), std::string::npos);
  // Lets the held answers go before TearDown destroys the server.
  server->ReleaseStalls();
}

}  // namespace
