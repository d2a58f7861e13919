#pragma once
// The one HTTP(S) transport on libcurl under every client of the host: the
// streaming client (HttpClient) and the main-thread request (WebRequest) are
// faces over it, and so are the clients still to come.
//
// It owns what must be the same for all of them:
// - addresses: only http and https are sent (IsWebAddress), whatever a face
//   or a server hands it;
// - TLS: certificates are verified the standard way (chain, host name,
//   dates); nothing turns that off, SetTrustedCertificates only replaces the
//   system's roots with a file of one's own;
// - redirects (CheckRedirect): followed one hop at a time up to the request's
//   limit (at most kMaxRedirects), to http or https only, never from https
//   to http; a 303, or a 301/302 after a POST, goes on as a GET without the
//   body; credentials stay with the origin they were given for;
// - answer headers: status line, names as sent, 1xx answers skipped;
// - time-outs: the answer, idle, stall and whole-request limits below;
// - the per-server connection limit;
// - the worker threads: one per transfer, stopped and joined when the world
//   resets and at exit.
//
// Perform runs one request, redirects included, on the calling thread and
// reports through the request's callbacks on that thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine::net {

using HttpHeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
  long status = 0;
  std::string statusLine;      // "HTTP/1.1 404 Not Found"
  HttpHeaderList headers;      // names as the server sent them, in order
  std::int64_t contentLength = -1;  // -1: not announced
  std::string url;             // the address that answered (after redirects)

  // The header's value by name in any case; repeated headers are joined with
  // ", ". Empty when absent.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
};

enum class HttpError {
  None = 0,      // the body ended as announced
  NotReachable,  // the network is switched off (Reachability)
  Connect,       // no answer: refused, name lookup, certificate, dropped before the headers
  HeaderTimeout, // no answer headers within the time-out
  IdleTimeout,   // the body stalled, or the whole request ran out of time after the headers
  Aborted,       // aborted, or a callback returned false
  Redirect,      // too many redirects or a refused one
  Transfer,      // the body broke off after the headers (connection dropped)
};

const char* HttpErrorName(HttpError error);

struct HttpResult {
  HttpError error = HttpError::None;
  std::string message;      // curl's text or ours; empty on success
  bool gotHeaders = false;  // onHeaders ran
  long status = 0;          // of the final answer, 0 without one
  std::int64_t bodyBytes = 0;
};

// True for an http:// or https:// address (any case), the only kinds sent.
bool IsWebAddress(std::string_view url);
// The scheme in lower case; empty when the address has none.
std::string UrlScheme(std::string_view url);
// "scheme://host:port" in lower case, the key of the connection limit;
// empty for an address that does not parse.
std::string ServerKey(const std::string& url);
// A header that cannot end its line or start another.
bool ValidHeader(const std::string& name, const std::string& value);

inline constexpr int kMaxRedirects = 5;

enum class RedirectVerdict {
  Follow,
  NoAddress,  // a redirect without a usable Location
  TooMany,    // the hop after the limit
  BadScheme,  // to anything but http or https (file://, ftp://, ...)
  Downgrade,  // from https to http
};

// Whether the hop from `from` to `to` is taken, `followed` hops having been
// taken already, with at most `limit` allowed (clamped to kMaxRedirects).
RedirectVerdict CheckRedirect(std::string_view from, std::string_view to, int followed, int limit);
// The failure text of a refused verdict ("Redirect limit exceeded", ...).
std::string RedirectMessage(RedirectVerdict verdict, std::string_view to);

// Stops one transfer from any thread, promptly also while it waits for an
// answer or a connection slot.
class TransferControl {
 public:
  void Abort();
  bool aborted() const { return abort_.load(); }

 private:
  friend class TransportAccess;
  std::atomic<bool> abort_{false};
  std::mutex mutex_;
  void* multi_ = nullptr;  // the running transfer's multi handle, while there is one
};

struct TransportRequest {
  std::string method = "GET";  // GET or POST
  std::string url;
  std::string body;  // POST only
  HttpHeaderList headers;
  int maxRedirects = kMaxRedirects;

  // From the moment the transfer holds its connection slot to the end of the
  // final answer's headers. Zero or less: no limit.
  std::chrono::milliseconds headerTimeout{0};
  // Longest stretch without body bytes once the headers are in. Zero or less: no limit.
  std::chrono::milliseconds idleTimeout{0};
  // Longest stretch in which no byte moves either way (uploads count), from
  // the first hop to the end. Zero or less: no limit.
  std::chrono::milliseconds stallTimeout{0};
  // The whole request, redirects included. Zero or less: no limit.
  std::chrono::milliseconds totalTimeout{0};

  // Off: "Connection: close" is sent and the connection never reused.
  bool keepAlive = true;
  // Asks for compressed answers and hands on the decoded bytes.
  bool acceptCompressed = false;
  // Waits for a slot of the per-server connection limit before connecting.
  bool connectionLimited = false;

  // Worker-thread callbacks. onHeaders runs once for the final answer (never
  // for redirects or 1xx answers), onBody for each piece of its body; either
  // returning false stops the transfer as Aborted. onUpload gets the bytes of
  // the body sent so far.
  std::function<bool(const HttpResponse&)> onHeaders;
  std::function<bool(std::span<const std::uint8_t>)> onBody;
  std::function<void(std::int64_t)> onUpload;
};

// Runs the request to its end on the calling thread.
HttpResult Perform(const TransportRequest& request, TransferControl& control);

// Process-wide transport settings.
class Transport {
 public:
  static constexpr int kDefaultConnectionLimit = 2;

  // Simultaneous connections per server for the connection-limited requests;
  // 0 or less means no limit.
  static void SetConnectionLimit(int perServer);
  static int ConnectionLimit();

  // A PEM file of the roots to trust in place of the system's; empty: the system's.
  static void SetTrustedCertificates(std::string pemFile);
  static std::string TrustedCertificates();

  // Runs `work` on a worker thread of its own, holding a background-work
  // token (scripted runs wait for it) until it returns. `group` names the
  // face, for AbortAll. False (and why) when no thread can be started.
  static bool Start(int group, std::shared_ptr<TransferControl> control, std::function<void()> work,
                    std::string* error = nullptr);
  // Aborts the group's transfers (every transfer for a negative group) and
  // waits for their threads. Must not be called from a transfer's thread.
  static void AbortAll(int group = -1);
  // The group's threads that have not ended yet.
  static int Active(int group = -1);
};

}  // namespace engine::net
