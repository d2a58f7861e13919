// WebRequest against a real HTTP server on the loopback address and against
// local files: answers, errors, redirects, the main-thread hand-off, blocking
// waits, aborts and dropped requests.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/net/WebRequest.h"
#include "engine/testing/WorldTest.h"

using namespace engine;
using engine::testing::LogCapture;

namespace {

// A small HTTP/1.1 server on 127.0.0.1 (any free port): one thread per
// connection, one answer per connection.
class LoopbackServer {
 public:
  struct Request {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;
  };
  struct Response {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
  };
  using Handler = std::function<Response(const Request&)>;

  LoopbackServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0) {
      ADD_FAILURE() << "cannot listen on the loopback address";
      return;
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
  }

  ~LoopbackServer() {
    stop_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(connections_);
    }
    for (auto& t : threads) t.join();
    if (fd_ >= 0) ::close(fd_);
  }

  // Exact path match, query excluded.
  void On(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[path] = std::move(handler);
  }

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int port() const { return port_; }

 private:
  void AcceptLoop() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      std::lock_guard lock(mutex_);
      connections_.emplace_back([this, client] { Serve(client); });
    }
  }

  void Serve(int client) {
    std::string in;
    char buffer[4096];
    std::size_t headerEnd;
    while ((headerEnd = in.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) {
        ::close(client);
        return;
      }
      in.append(buffer, static_cast<std::size_t>(n));
    }
    Request request;
    std::string head = in.substr(0, headerEnd);
    std::size_t lineEnd = head.find("\r\n");
    std::string first = head.substr(0, lineEnd);
    request.method = first.substr(0, first.find(' '));
    std::string target = first.substr(first.find(' ') + 1);
    target = target.substr(0, target.find(' '));
    request.path = target.substr(0, target.find('?'));
    for (std::size_t pos = lineEnd; pos != std::string::npos && pos < head.size();) {
      std::size_t next = head.find("\r\n", pos + 2);
      std::string line = head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
      if (auto colon = line.find(':'); colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        request.headers[name] = value;
      }
      pos = next;
    }
    request.body = in.substr(headerEnd + 4);
    if (auto it = request.headers.find("content-length"); it != request.headers.end()) {
      std::size_t want = std::stoul(it->second);
      while (request.body.size() < want) {
        ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.body.append(buffer, static_cast<std::size_t>(n));
      }
    }

    Handler handler;
    {
      std::lock_guard lock(mutex_);
      if (auto it = handlers_.find(request.path); it != handlers_.end()) handler = it->second;
    }
    Response response = handler ? handler(request) : Response{404, "no such page", {}};
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) + "\r\n";
    out += "Content-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n";
    for (auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
    out += "\r\n" + response.body;
    for (std::size_t sent = 0; sent < out.size();) {
      ssize_t n = ::send(client, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    ::close(client);
  }

  static const char* Reason(int status) {
    switch (status) {
      case 200: return "OK";
      case 302: return "Found";
      case 303: return "See Other";
      case 404: return "Not Found";
      default: return "Status";
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::map<std::string, Handler> handlers_;
};

// Holds a handler until the test opens it (or five seconds pass, so a failing
// test never hangs the server).
class Gate {
 public:
  void Open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    cv_.notify_all();
  }
  void Pass() {
    std::unique_lock lock(mutex_);
    entered_ = true;
    entered_cv_.notify_all();
    cv_.wait_for(lock, std::chrono::seconds(5), [this] { return open_; });
  }
  bool WaitEntered() {
    std::unique_lock lock(mutex_);
    return entered_cv_.wait_for(lock, std::chrono::seconds(10), [this] { return entered_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_, entered_cv_;
  bool open_ = false;
  bool entered_ = false;
};

// A port nothing listens on: bound once, then closed.
int ClosedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

class WebRequestTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    server.On("/hello", [](const auto&) {
      return LoopbackServer::Response{200, "hello world", {{"X-Reply", "yes"}}};
    });
    server.On("/echo", [this](const LoopbackServer::Request& r) {
      std::lock_guard lock(seenMutex);
      seen.push_back(r);
      return LoopbackServer::Response{200, r.method + ":" + r.body, {}};
    });
    server.On("/slow", [this](const auto&) {
      gate.Pass();
      return LoopbackServer::Response{200, "slow answer", {}};
    });
    // /r/N redirects N times before answering.
    for (int n = 0; n <= 8; ++n) {
      server.On("/r/" + std::to_string(n), [this, n](const auto&) {
        if (n == 0) return LoopbackServer::Response{200, "end", {}};
        return LoopbackServer::Response{302, "", {{"Location", server.Url("/r/" + std::to_string(n - 1))}}};
      });
    }
    server.On("/relative", [](const auto&) { return LoopbackServer::Response{302, "", {{"Location", "r/0"}}}; });
    server.On("/to-file", [](const auto&) {
      return LoopbackServer::Response{302, "", {{"Location", "file:///etc/hostname"}}};
    });
    server.On("/see-other", [](const auto&) { return LoopbackServer::Response{303, "", {{"Location", "/echo"}}}; });
  }

  void TearDown() override {
    gate.Open();
    WorldTest::TearDown();
  }

  // Steps frames until the condition holds, for at most ten seconds of real time.
  bool StepUntil(const std::function<bool()>& condition) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      Step();
    }
    return true;
  }

  std::shared_ptr<WebRequest> Fetch(std::shared_ptr<WebRequest> request) {
    request->Send();
    EXPECT_TRUE(StepUntil([&] { return request->isDone(); })) << request->url();
    return request;
  }

  // Before the server, which joins its handler threads when it goes.
  Gate gate;
  std::mutex seenMutex;
  std::vector<LoopbackServer::Request> seen;
  LoopbackServer server;
};

TEST_F(WebRequestTest, GetReadsBodyCodeAndHeaders) {
  auto req = Fetch(WebRequest::Get(server.Url("/hello")));
  EXPECT_EQ(req->responseCode(), 200);
  EXPECT_EQ(req->text(), "hello world");
  EXPECT_EQ(req->data().size(), 11u);
  EXPECT_EQ(req->GetResponseHeader("x-reply"), "yes");
  EXPECT_FALSE(req->isNetworkError());
  EXPECT_FALSE(req->isHttpError());
  EXPECT_EQ(req->error(), "");
  EXPECT_EQ(req->progress(), 1.f);
}

TEST_F(WebRequestTest, HttpErrorKeepsItsCodeAndIsNoNetworkError) {
  auto req = Fetch(WebRequest::Get(server.Url("/missing")));
  EXPECT_EQ(req->responseCode(), 404);
  EXPECT_FALSE(req->isNetworkError());
  EXPECT_TRUE(req->isHttpError());
  EXPECT_NE(req->error().find("404"), std::string::npos) << req->error();
  EXPECT_EQ(req->text(), "no such page");
}

TEST_F(WebRequestTest, PostSendsBodyContentTypeAndHeaders) {
  auto req = WebRequest::Post(server.Url("/echo"), "a=1&b=2", "application/x-www-form-urlencoded");
  req->SetRequestHeader("X-Token", "first");
  req->SetRequestHeader("x-token", "second");  // same name, any case: replaced
  {
    LogCapture log;
    req->SetRequestHeader("X-Bad", "one\r\nInjected: yes");
    EXPECT_TRUE(log.Contains("invalid header"));
  }
  Fetch(req);
  EXPECT_EQ(req->text(), "POST:a=1&b=2");
  std::lock_guard lock(seenMutex);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].headers["content-type"], "application/x-www-form-urlencoded");
  EXPECT_EQ(seen[0].headers["x-token"], "second");
  EXPECT_EQ(seen[0].headers.count("x-bad"), 0u);
  EXPECT_EQ(seen[0].headers.count("injected"), 0u);
}

TEST_F(WebRequestTest, Redirects) {
  struct Case {
    std::string path;
    bool post;
    bool networkError;
    std::string body;     // when no network error
    std::string message;  // part of the error otherwise
  };
  const std::vector<Case> cases = {
      {"/r/1", false, false, "end", ""},
      {"/r/5", false, false, "end", ""},  // the most that is followed
      {"/r/6", false, true, "", "Redirect limit"},
      {"/relative", false, false, "end", ""},
      {"/to-file", false, true, "", "refused"},  // never from the web to a local file
      {"/see-other", true, false, "GET:", ""},   // 303 goes on as GET without the body
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto req = c.post ? WebRequest::Post(server.Url(c.path), "payload", "text/plain") : WebRequest::Get(server.Url(c.path));
    Fetch(req);
    EXPECT_EQ(req->isNetworkError(), c.networkError) << req->error();
    if (c.networkError) {
      EXPECT_NE(req->error().find(c.message), std::string::npos) << req->error();
      EXPECT_EQ(req->responseCode(), 0);
    } else {
      EXPECT_EQ(req->responseCode(), 200);
      EXPECT_EQ(req->text(), c.body);
    }
  }
}

TEST_F(WebRequestTest, FailuresWithoutAnAnswerAreNetworkErrors) {
  const std::vector<std::string> urls = {
      "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/",  // connection refused
      "file://" + (temp / "missing.txt").string(),
      "ftp://127.0.0.1/file",  // not a supported scheme
      "",
  };
  for (const auto& url : urls) {
    SCOPED_TRACE(url);
    auto req = Fetch(WebRequest::Get(url));
    EXPECT_TRUE(req->isNetworkError());
    EXPECT_FALSE(req->error().empty());
    EXPECT_EQ(req->responseCode(), 0);
    EXPECT_TRUE(req->text().empty());
  }
}

TEST_F(WebRequestTest, FileUrlReadsTheFile) {
  auto path = temp / "local file.bin";
  std::string bytes("line\n\0\xff", 7);
  std::ofstream(path, std::ios::binary) << bytes;
  auto req = Fetch(WebRequest::Get("file://" + path.string()));
  EXPECT_FALSE(req->isNetworkError()) << req->error();
  EXPECT_EQ(req->responseCode(), 200);
  EXPECT_EQ(req->text(), bytes);
}

TEST_F(WebRequestTest, CompletesOnTheMainThreadAtTheNextFrame) {
  auto req = WebRequest::Get(server.Url("/hello"));
  int calls = 0;
  std::thread::id calledOn;
  req->OnCompleted([&](AsyncOperation&) {
    ++calls;
    calledOn = std::this_thread::get_id();
  });
  req->Send();
  // Waiting on another thread sees the transfer end but leaves completion to the frame.
  auto ended = std::async(std::launch::async, [req] { return req->WaitBlocking(10); });
  ASSERT_TRUE(ended.get());
  EXPECT_FALSE(req->isDone());
  EXPECT_EQ(calls, 0);
  Step();
  EXPECT_TRUE(req->isDone());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(calledOn, std::this_thread::get_id());
  EXPECT_EQ(req->text(), "hello world");
  Step();
  EXPECT_EQ(calls, 1);
}

TEST_F(WebRequestTest, WaitBlockingTimesOutThenCompletesAtOnce) {
  auto req = WebRequest::Get(server.Url("/slow"));
  req->Send();
  ASSERT_TRUE(gate.WaitEntered());
  EXPECT_FALSE(req->WaitBlocking(0.1));
  EXPECT_FALSE(req->isDone());
  gate.Open();
  ASSERT_TRUE(req->WaitBlocking(10));
  // On the main thread the result is there without a frame.
  EXPECT_TRUE(req->isDone());
  EXPECT_EQ(req->text(), "slow answer");
  Step();  // the queued hand-off finds the request already complete
  EXPECT_EQ(req->text(), "slow answer");
}

TEST_F(WebRequestTest, WaitBlockingBeforeSendReturnsAtOnce) {
  LogCapture log;
  auto req = WebRequest::Get(server.Url("/hello"));
  EXPECT_FALSE(req->WaitBlocking(10));
  EXPECT_TRUE(log.Contains("was not sent"));
}

TEST_F(WebRequestTest, TimeoutEndsTheRequestAsNetworkError) {
  auto req = WebRequest::Get(server.Url("/slow"));
  req->set_timeout(1);
  Fetch(req);
  EXPECT_TRUE(req->isNetworkError());
  EXPECT_NE(req->error().find("imed out"), std::string::npos) << req->error();
}

TEST_F(WebRequestTest, AbortAndWorldResetEndRunningTransfers) {
  auto aborted = WebRequest::Get(server.Url("/slow"));
  aborted->Send();
  ASSERT_TRUE(gate.WaitEntered());
  aborted->Abort();
  ASSERT_TRUE(aborted->WaitBlocking(10));
  EXPECT_TRUE(aborted->isNetworkError());
  EXPECT_EQ(aborted->error(), "Request aborted");

  // The world's reset stops what still runs, so no transfer outlives it.
  auto running = WebRequest::Get(server.Url("/slow"));
  running->Send();
  World::Reset();
  Step();
  EXPECT_TRUE(running->isDone());
  EXPECT_TRUE(running->isNetworkError());
}

TEST_F(WebRequestTest, DroppedRequestStillCompletes) {
  auto completed = std::make_shared<bool>(false);
  {
    auto req = WebRequest::Get(server.Url("/slow"));
    req->OnCompleted([completed](AsyncOperation& op) {
      *completed = static_cast<WebRequest&>(op).text() == "slow answer";
    });
    req->Send();
  }
  ASSERT_TRUE(gate.WaitEntered());
  gate.Open();
  EXPECT_TRUE(StepUntil([&] { return *completed; }));
}

TEST_F(WebRequestTest, SetupAfterSendIsIgnored) {
  auto req = WebRequest::Get(server.Url("/echo"));
  req->Send();
  LogCapture log;
  req->Send();
  req->SetRequestHeader("X-Late", "1");
  req->set_timeout(5);
  EXPECT_EQ(log.Count("already sent"), 3);
  EXPECT_EQ(req->timeout(), 0);
  ASSERT_TRUE(req->WaitBlocking(10));
  std::lock_guard lock(seenMutex);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].headers.count("x-late"), 0u);
}

TEST_F(WebRequestTest, RoutineWaitsForTheRequest) {
  struct Host : Component {};
  auto* host = GameObject::Create("host")->AddComponent<Host>();
  std::string got;
  auto fetch = [](std::string url, std::string* out) -> Routine {
    auto req = WebRequest::Get(url);
    req->Send();
    co_await WaitForAsync(req);
    *out = req->text();
  };
  host->StartRoutine(fetch(server.Url("/hello"), &got));
  EXPECT_TRUE(StepUntil([&] { return !got.empty(); }));
  EXPECT_EQ(got, "hello world");
}

}  // namespace
