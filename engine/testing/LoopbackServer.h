#pragma once
// Test support for code that talks HTTP: a small HTTP/1.1 server on
// 127.0.0.1 (any free port, one thread per connection, one answer per
// connection), a gate that holds a handler until the test lets it go, and a
// port nothing listens on.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace engine::testing {

class LoopbackServer {
 public:
  struct Request {
    std::string method;
    std::string path;    // without the query
    std::string query;   // after '?', as sent
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;
    // The query's values by name, percent-decoded.
    std::map<std::string, std::string> QueryValues() const;
  };
  struct Response {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // Close the connection without answering.
    bool drop = false;
  };
  using Handler = std::function<Response(const Request&)>;

  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Exact path match, query excluded. Unknown paths answer 404.
  void On(const std::string& path, Handler handler);

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int port() const { return port_; }

  // Every request served so far, in arrival order.
  std::vector<Request> Requests() const;
  std::size_t RequestCount() const;

 private:
  void AcceptLoop();
  void Serve(int client);

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::map<std::string, Handler> handlers_;
  std::vector<Request> requests_;
};

// Holds a handler until the test opens it (or five seconds pass, so a failing
// test never hangs the server).
class Gate {
 public:
  void Open();
  // Called by a handler: counts the arrival, then waits for Open.
  void Pass();
  // Waits (ten seconds at most) until `count` handlers have arrived.
  bool WaitEntered(int count = 1);
  int entered() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_, entered_cv_;
  bool open_ = false;
  int entered_ = 0;
};

// A loopback port nothing listens on: bound once, then closed.
int ClosedPort();

// Sends request's bytes as they are to 127.0.0.1:port and answers every byte
// received until the server closes ("no connection" when none is had).
std::string ExchangeRaw(int port, const std::string& request);

}  // namespace engine::testing
