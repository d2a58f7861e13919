#pragma once
// A loopback HTTP server standing in for the maker's servers in tests, the
// benchmarks and the sample run.
//
//   localserver::LocalServer server(packDir);
//   server.Start();                                   // port 0: any free port
//   server.SetFault("/mainapp/lua.bundle", Fault::CutAfter(100).Times(1));
//   Download(server.url() + "/mainapp/lua.bundle");
//   server.Requests();                                // what was asked, in order
//
// GET and HEAD of a file below the root folder (as packtool writes it) answer
// with Last-Modified (the file's modification time), honour If-Modified-Since
// (304) and a single "bytes=" Range (206 with Content-Range, 416 past the end).
// Routes added with AddRoute answer their exact path before the folder is
// looked at; "/summary" (the catalogue) answers the text or file SetSummary
// gives. Faults are scripted per path and win over everything else. Every
// request is recorded before it is answered. Thread-safe.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace localserver {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;
  std::string path;   // decoded, without the query
  std::string query;  // raw, without the "?"; empty when none
  std::map<std::string, std::string> params;  // decoded query values
  HeaderList headers;  // as received
  std::string body;

  // A header's value by name in any case; empty when absent.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

struct Response {
  int status = 200;
  std::string body;
  std::string contentType = "text/plain";
  HeaderList headers;
};

// What a scripted fault does to the requests of its path.
struct Fault {
  enum class Kind {
    None,
    CutAfter,        // send `bytes` of the body, then drop the connection
    Trickle,         // send the body at `bytes` per second
    StallHeaders,    // answer nothing until released or stopped
    StallBody,       // send the headers and `bytes` of the body, then nothing
    IgnoreRange,     // answer 200 with the whole file to a Range request
    WrongRangeStart, // answer a Range request with a body starting `bytes` later
    Status,          // answer `status` with a short text
    NoLength,        // send the body chunked, without a Content-Length
  };
  Kind kind = Kind::None;
  std::int64_t bytes = 0;
  int status = 0;
  int times = -1;  // requests left that it applies to; -1: every request

  static Fault CutAfter(std::int64_t bytes) { return {Kind::CutAfter, bytes}; }
  static Fault Trickle(std::int64_t bytesPerSecond) { return {Kind::Trickle, bytesPerSecond}; }
  static Fault StallBeforeHeaders() { return {Kind::StallHeaders}; }
  static Fault StallBody(std::int64_t afterBytes) { return {Kind::StallBody, afterBytes}; }
  static Fault IgnoreRange() { return {Kind::IgnoreRange}; }
  static Fault WrongRangeStart(std::int64_t shift) { return {Kind::WrongRangeStart, shift}; }
  static Fault Status(int code) { return {Kind::Status, 0, code}; }
  static Fault NoLength() { return {Kind::NoLength}; }
  Fault Times(int n) const {
    Fault f = *this;
    f.times = n;
    return f;
  }
};

class LocalServer {
 public:
  using Handler = std::function<void(const Request&, Response&)>;

  // An empty root serves no files (routes only).
  explicit LocalServer(std::filesystem::path root = {});
  ~LocalServer();  // stops
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // Listens on 127.0.0.1; port 0 picks a free one. False (and a log line)
  // when the port cannot be bound.
  bool Start(int port = 0);
  // Wakes every stalled answer, closes the listener and waits for the
  // server's threads. Safe to call twice.
  void Stop();
  bool running() const;
  int port() const { return port_; }
  std::string url() const;  // "http://127.0.0.1:<port>"
  const std::filesystem::path& root() const { return root_; }

  // Routes: exact path, any method when method is empty. A later route for
  // the same method and path replaces the earlier one.
  void AddRoute(const std::string& method, const std::string& path, Handler handler);
  void RemoveRoute(const std::string& method, const std::string& path);

  // The catalogue: "/summary" answers this JSON text (or the file's bytes,
  // read at each request); 404 while neither is set.
  void SetSummary(std::string json);
  void SetSummaryFile(std::filesystem::path file);

  void SetFault(const std::string& path, Fault fault);
  void ClearFault(const std::string& path);
  void ClearFaults();
  // Lets stalled answers go on (StallHeaders answers normally afterwards,
  // StallBody drops the connection).
  void ReleaseStalls();

  // The latest kMaxRecords requests (the oldest tenth goes when it is full),
  // each body cut to kMaxRecordedBody bytes.
  static constexpr std::size_t kMaxRecords = 10000;
  // Larger bodies are answered 413, more header lines 431.
  static constexpr std::size_t kMaxBodySize = 256u << 20;
  static constexpr std::size_t kMaxHeaderCount = 100;
  // Requests served at once, and the longest pause a client may make while
  // sending a request (seconds).
  static constexpr std::size_t kWorkers = 64;
  static constexpr int kClientSilenceSeconds = 2;
  static constexpr std::size_t kMaxRecordedBody = 1 << 20;
  std::vector<Request> Requests() const;
  std::vector<Request> RequestsFor(const std::string& path) const;
  void ClearRequests();

 private:
  struct Impl;
  std::filesystem::path root_;
  int port_ = 0;
  std::unique_ptr<Impl> impl_;
};

}  // namespace localserver
