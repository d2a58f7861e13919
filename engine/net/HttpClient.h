#pragma once
// Asynchronous HTTP(S) GET on libcurl, for transfers that stream their body
// (the resumable downloader). Each transfer runs on a worker thread of its own
// and reports through callbacks on that thread:
//
//   HttpRequest req;
//   req.url = "http://127.0.0.1:8080/a.bin";
//   req.headers = {{"Range", "bytes=100-"}};
//   req.onHeaders = [](const HttpResponse& r) { return r.status == 206; };
//   req.onBody = [](std::span<const std::uint8_t> bytes) { Write(bytes); return true; };
//   req.onComplete = [](const HttpResult& result) { ... };
//   auto transfer = HttpClient::Send(std::move(req));
//
// Order on the worker thread: onHeaders once for the final answer (never for
// redirects or 1xx answers), onBody for each piece of its body, onComplete
// exactly once at the end, whatever the outcome. A callback that returns false
// stops the transfer (it then completes as Aborted).
//
// A process-wide limit caps the transfers that are connected to one server
// (scheme, host and port) at once; the others wait for a slot on their own
// thread, and their header time-out starts only when they get one. The limit
// may change at any time; waiting transfers see a raised limit at once.
//
// Addresses, certificates, redirects and time-outs follow the transport's
// rules (HttpTransport.h): only http and https, certificates verified,
// redirects up to 5 and never from https to http. While Reachability says
// the network is down, transfers fail at once with NotReachable and nothing
// is sent.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "engine/net/HttpTransport.h"

namespace engine::net {

struct HttpRequest {
  std::string url;
  HttpHeaderList headers;  // e.g. Range, If-Modified-Since, Accept-Encoding
  // From the moment the transfer holds its connection slot to the end of the
  // final answer's headers. Zero or less: no limit.
  std::chrono::milliseconds headerTimeout{30000};
  // Longest stretch without body bytes once the headers are in. Zero or less: no limit.
  std::chrono::milliseconds idleTimeout{30000};
  // Off: "Connection: close" is sent and the connection never reused.
  bool keepAlive = true;

  std::function<bool(const HttpResponse&)> onHeaders;
  std::function<bool(std::span<const std::uint8_t>)> onBody;
  std::function<void(const HttpResult&)> onComplete;
};

// A running (or finished) transfer. Dropping the handle does not stop it.
class HttpTransfer {
 public:
  struct State;
  explicit HttpTransfer(std::shared_ptr<State> state) : state_(std::move(state)) {}
  // Stops the transfer soon (also while it waits for a slot); it completes as
  // Aborted unless it had already ended. Safe from any thread and from inside
  // its own callbacks.
  void Abort();
  bool IsFinished() const;
  const std::string& url() const;

 private:
  std::shared_ptr<State> state_;
};

class HttpClient {
 public:
  static constexpr int kMaxRedirects = net::kMaxRedirects;
  static constexpr int kDefaultConnectionLimit = Transport::kDefaultConnectionLimit;

  // Starts a GET. Null (and why in error) when it cannot be sent: an address
  // that is not http(s), a header with line breaks, no thread to run it on.
  // No callback runs in that case.
  static std::shared_ptr<HttpTransfer> Send(HttpRequest request, std::string* error = nullptr);

  // Simultaneous connections per server, for the whole process; 0 or less
  // means no limit.
  static void SetConnectionLimit(int perServer);
  static int ConnectionLimit();

  // Transfers whose thread has not ended yet.
  static int ActiveTransfers();

  // Aborts every transfer and waits for their threads (World reset and exit
  // do this too); the connection limit goes back to its default. Must not be
  // called from a transfer's callback.
  static void AbortAll();

  // "scheme://host:port" in lower case, the key of the connection limit;
  // empty for an address that does not parse.
  static std::string ServerKey(const std::string& url) { return net::ServerKey(url); }
};

}  // namespace engine::net
