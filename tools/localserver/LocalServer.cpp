/*
 * Runs a small HTTP server on the loopback address that serves files below a root folder, scripted
 * routes and a JSON catalogue, and can misbehave on request. Start binds the port and runs the
 * listener on its own thread; worker threads then pass each request to Impl::Serve. Serve records
 * the request, takes a pending fault for its path, tries the routes, and falls back to a file. The
 * public methods change routes, faults and records under the one mutex that the workers also use.
 * Stop wakes stalled or sleeping answers before it joins the listener.
 */
#include "tools/localserver/LocalServer.h"

#include "engine/net/HttpDate.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <ctime>

#include "engine/assets/Resources.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"

namespace localserver {

namespace fs = std::filesystem;
using engine::Log;

namespace {

bool SameName(const std::string& a, const std::string& b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has. The
  // characters are taken as unsigned because std::tolower is undefined for negative values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}


// One "bytes=first-[last]" or "bytes=-suffix" range against a file of `size`
// bytes. nullopt: no usable single range (the whole file is sent).
struct ByteRange {
  std::int64_t first = 0;
  std::int64_t last = -1;  // inclusive; -1 past the end (416)
  bool satisfiable = true;
};

// There are three outcomes: no value means the header is ignored, an unsatisfiable range leads to
// 416, and otherwise both ends are inclusive. For 1000 bytes, "bytes=0-99" gives 0 to 99,
// "bytes=-200" gives 800 to 999, "bytes=900-2000" is cut to 900 to 999, and "bytes=1000-" is
// unsatisfiable.
std::optional<ByteRange> ParseRange(const std::string& header, std::int64_t size) {
  const std::string prefix = "bytes=";
  if (header.rfind(prefix, 0) != 0) return std::nullopt;
  std::string set = header.substr(prefix.size());
  if (set.find(',') != std::string::npos) return std::nullopt;
  auto dash = set.find('-');
  if (dash == std::string::npos) return std::nullopt;
  auto number = [](const std::string& s) -> std::optional<std::int64_t> {
    // Eighteen digits fit in 64 bits, so std::stoll cannot overflow and throw. The digit test also
    // turns away signs and blanks, which std::stoll would accept.
    if (s.empty() || s.size() > 18 || !std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); }))
      return std::nullopt;
    return std::stoll(s);
  };
  std::string a = set.substr(0, dash);
  std::string b = set.substr(dash + 1);
  ByteRange r;
  if (a.empty()) {
    auto suffix = number(b);
    if (!suffix) return std::nullopt;
    if (*suffix == 0 || size == 0) return ByteRange{0, -1, false};
    // A suffix longer than the file means the whole file: 500 asked of 100 bytes starts at 0, not
    // at -400.
    r.first = std::max<std::int64_t>(0, size - *suffix);
    r.last = size - 1;
    return r;
  }
  auto first = number(a);
  if (!first) return std::nullopt;
  std::optional<std::int64_t> last;
  if (!b.empty()) {
    last = number(b);
    // A reversed range such as "bytes=50-10" counts as malformed, so the whole file is sent rather
    // than a 416.
    if (!last || *last < *first) return std::nullopt;
  }
  if (*first >= size) return ByteRange{*first, -1, false};
  r.first = *first;
  r.last = last ? std::min(*last, size - 1) : size - 1;
  return r;
}

}  // namespace

std::string Request::Header(const std::string& name) const {
  // The first match wins. A missing header and one with an empty value both give an empty string;
  // HasHeader tells them apart.
  for (auto& [n, v] : headers)
    if (SameName(n, name)) return v;
  return {};
}

bool Request::HasHeader(const std::string& name) const {
  return std::any_of(headers.begin(), headers.end(), [&](auto& h) { return SameName(h.first, name); });
}

struct LocalServer::Impl {
  // Set by the constructor before any worker exists and not changed afterwards, so Serve reads it
  // without the lock.
  fs::path root_;
  httplib::Server server;
  std::thread thread;

  mutable std::mutex mutex;  // guards everything below
  std::condition_variable wake;
  bool stopping = false;
  // A counter rather than a flag: each stall remembers the value it began with, so one release
  // frees those waiting now, while a later stall waits for the next release and nothing has to be
  // reset.
  std::uint64_t releases = 0;  // ReleaseStalls count
  std::map<std::pair<std::string, std::string>, Handler> routes;
  std::map<std::string, Fault> faults;
  std::optional<std::string> summaryText;
  std::optional<fs::path> summaryFile;
  std::vector<Request> requests;

  // Waits until stopped or released; true when released (not stopped).
  bool Stall() {
    std::unique_lock lock(mutex);
    const std::uint64_t seen = releases;
    wake.wait(lock, [&] { return stopping || releases != seen; });
    return !stopping;
  }

  bool Stopping() {
    std::lock_guard lock(mutex);
    return stopping;
  }

  // Sleeps up to `d`; false when the server stops meanwhile.
  bool Sleep(std::chrono::milliseconds d) {
    std::unique_lock lock(mutex);
    // The wait returns the value of its condition, so true means stopping and is turned round
    // here. A wake-up from ReleaseStalls does not shorten the sleep, because the condition is
    // still false.
    return !wake.wait_for(lock, d, [&] { return stopping; });
  }

  void Serve(const httplib::Request& hreq, httplib::Response& hres);

  Fault TakeFault(const std::string& path) {
    std::lock_guard lock(mutex);
    auto it = faults.find(path);
    if (it == faults.end()) return {};
    // Copied before the count goes down, since the erase below would leave the iterator dangling.
    // With times = 2 the first request leaves 1 and the second removes the entry; a negative count
    // is not reduced and lasts until it is cleared or replaced.
    Fault f = it->second;
    if (it->second.times > 0 && --it->second.times == 0) faults.erase(it);
    return f;
  }
};

void LocalServer::Impl::Serve(const httplib::Request& hreq, httplib::Response& hres) {
  Impl& im = *this;
  // The server's own range handling would cut every body to the asked
  // range; ranges are answered here, so it must not see them. The request
  // object is the server's own local, not a constant.
  const_cast<httplib::Request&>(hreq).ranges.clear();

  Request req;
  req.method = hreq.method;
  req.path = hreq.path;
  // The query is kept exactly as it came in the target, next to the parameters the library has
  // already split.
  if (auto q = hreq.target.find('?'); q != std::string::npos) req.query = hreq.target.substr(q + 1);
  for (auto& [k, v] : hreq.params) req.params.emplace(k, v);
  for (auto& [k, v] : hreq.headers) req.headers.emplace_back(k, v);
  req.body = hreq.body;
  {
    // The record is bounded: the latest kMaxRecords requests, bodies cut to kMaxRecordedBody bytes.
    Request recorded = req;
    if (recorded.body.size() > kMaxRecordedBody) recorded.body.resize(kMaxRecordedBody);
    std::lock_guard lock(im.mutex);
    if (im.requests.size() >= kMaxRecords)
      im.requests.erase(im.requests.begin(), im.requests.begin() + static_cast<std::ptrdiff_t>(kMaxRecords / 10));
    im.requests.push_back(std::move(recorded));
  }

  // The fault is used up here whatever the request turns out to be, even if it ends at a route or
  // as a 404. Kinds that shape ranges or bodies have an effect only on the file answers further
  // down.
  Fault fault = im.TakeFault(req.path);
  using K = Fault::Kind;
  // After ReleaseStalls the request carries on to its normal answer; only a stopping server gives
  // the 503.
  if (fault.kind == K::StallHeaders && !im.Stall()) {
    hres.status = 503;
    hres.set_header("Connection", "close");
    return;
  }
  if (fault.kind == K::Status) {
    hres.status = fault.status;
    hres.set_content("scripted answer " + std::to_string(fault.status) + "\n", "text/plain");
    return;
  }

  Handler handler;
  {
    // The handler is copied and the lock dropped before the call. The catalogue route takes this
    // same mutex, which is not recursive, so calling it under the lock would hang the worker.
    std::lock_guard lock(im.mutex);
    auto it = im.routes.find({req.method, req.path});
    // An exact method goes before the empty one, which stands for any method. A "GET" route and an
    // empty one on the same path can therefore live side by side, with the second taking the rest.
    if (it == im.routes.end()) it = im.routes.find({std::string(), req.path});
    if (it != im.routes.end()) handler = it->second;
  }
  if (handler) {
    Response res;
    try {
      handler(req, res);
    } catch (const std::exception& e) {
      Log::Errorf("LocalServer: the route {} failed: {}", req.path, e.what());
      // Starts from a fresh response so that headers or half a body set before the exception are
      // not sent.
      res = Response{};
      res.status = 500;
      res.body = "route failed\n";
    }
    hres.status = res.status;
    for (auto& [k, v] : res.headers) hres.set_header(k, v);
    hres.set_content(res.body, res.contentType);
    return;
  }

  // A file below the root.
  std::string relative = req.path;
  while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
  if (root_.empty() || relative.empty() || !engine::Resources::IsSafeRelativePath(relative) ||
      (req.method != "GET" && req.method != "HEAD")) {
    // The conditional binds more loosely than the tests before it. A POST to a well-formed path
    // gets 405, while a GET of a path that is refused, or any request when there is no root, gets
    // 404.
    hres.status = relative.empty() || root_.empty() || req.method == "GET" || req.method == "HEAD" ? 404 : 405;
    hres.set_content("not found\n", "text/plain");
    return;
  }
  const fs::path file = root_ / relative;
  struct stat st {};
  std::error_code ec;
  // A link may point anywhere: only a regular file whose real path is below the root is served.
  const fs::path real = fs::canonical(file, ec);
  // A missing file already sets ec above, so the root is resolved only when the first step worked,
  // and a single test of ec covers both.
  const fs::path realRoot = ec ? fs::path() : fs::canonical(root_, ec);
  // Compares path components, not characters: /data/www2 begins with the text /data/www but
  // differs in its second component, so it is outside. Reaching the end of the root means that all
  // its components matched.
  const bool inside = !ec && std::mismatch(realRoot.begin(), realRoot.end(), real.begin(), real.end()).first ==
                                 realRoot.end();
  if (!inside || ::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    hres.status = 404;
    hres.set_content("not found\n", "text/plain");
    return;
  }
  const std::int64_t size = st.st_size;
  const std::time_t mtime = st.st_mtime;
  // Set before the date check, so a 304 carries these headers too.
  hres.set_header("Last-Modified", engine::HttpDate(mtime));
  hres.set_header("Accept-Ranges", "bytes");

  const std::string ims = req.Header("If-Modified-Since");
  if (!ims.empty()) {
    std::time_t since = curl_getdate(ims.c_str(), nullptr);
    // curl_getdate gives -1 for a date it cannot read, and the header is then ignored. Both times
    // are whole seconds, so a file changed in the very second the client names counts as
    // unchanged.
    if (since != -1 && mtime <= since) {
      hres.status = 304;
      return;
    }
  }

  std::int64_t first = 0;
  std::int64_t count = size;
  hres.status = 200;
  const std::string rangeHeader = req.Header("Range");
  // Under IgnoreRange the header is skipped and the whole file goes out with 200, like a server
  // that has no range support.
  if (!rangeHeader.empty() && fault.kind != K::IgnoreRange) {
    if (auto range = ParseRange(rangeHeader, size)) {
      if (!range->satisfiable) {
        hres.status = 416;
        hres.set_header("Content-Range", "bytes */" + std::to_string(size));
        hres.set_content("range not satisfiable\n", "text/plain");
        return;
      }
      first = range->first;
      // Both ends are inclusive, hence the extra 1: 0 to 99 is 100 bytes.
      count = range->last - range->first + 1;
      if (fault.kind == K::WrongRangeStart) {
        // The body and Content-Range agree with each other but not with the request. For 1000
        // bytes, "bytes=100-" and a shift of 50, the answer is "bytes 150-999/1000" with 850
        // bytes. The clamp keeps the start within the file when the shift is negative or large.
        first = std::clamp<std::int64_t>(first + fault.bytes, 0, size);
        count = size - first;
      }
      hres.status = 206;
      hres.set_header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                           std::to_string(first + count - 1) + "/" + std::to_string(size));
    }
  }
  if (req.method == "HEAD" || count == 0) {
    // Returns before the file is opened, so there is no descriptor to close. A HEAD with a range
    // reports the length of that range.
    hres.set_header("Content-Length", std::to_string(count));
    return;
  }

  int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    hres.status = 500;
    hres.set_content("cannot open the file\n", "text/plain");
    return;
  }
  // Sharing the number does not close it: the release callback given with each provider does that
  // when the answer ends, complete or not. Reads use pread with explicit offsets, so no file
  // position has to be kept between calls.
  auto handle = std::make_shared<int>(fd);
  // A chunked answer carries no Content-Length, so the client learns the size only from the
  // closing chunk that sink.done() sends.
  if (fault.kind == K::NoLength) {
    hres.set_chunked_content_provider(
        "application/octet-stream",
        [handle, first, count](size_t offset, httplib::DataSink& sink) {
          if (static_cast<std::int64_t>(offset) >= count) {
            sink.done();
            return true;
          }
          std::vector<char> buffer(static_cast<size_t>(std::min<std::int64_t>(count - offset, 64 * 1024)));
          ssize_t n = ::pread(*handle, buffer.data(), buffer.size(), static_cast<off_t>(first + offset));
          // A failed or empty read, for instance when the file has shrunk meanwhile, returns false
          // and breaks the answer off.
          return n > 0 && sink.write(buffer.data(), static_cast<size_t>(n));
        },
        [handle](bool) { ::close(*handle); });
    return;
  }
  // Body bytes sent so far by this answer, for the cut and stall faults.
  auto sent = std::make_shared<std::int64_t>(0);
  hres.set_content_provider(
      static_cast<size_t>(count), "application/octet-stream",
      [this, handle, sent, first, fault](size_t offset, size_t length, httplib::DataSink& sink) {
        Impl& im = *this;
        // Tested for each piece, so that a long download does not keep Stop waiting until its end.
        if (im.Stopping()) return false;
        std::int64_t want = static_cast<std::int64_t>(std::min<size_t>(length, 256 * 1024));
        if (fault.kind == K::CutAfter || fault.kind == K::StallBody) {
          // With fault.bytes = 1000 the first call sends at most 1000 bytes, and once they are out
          // the next call finds nothing left. A released StallBody does not resume: it drops the
          // connection just as CutAfter does.
          std::int64_t left = fault.bytes - *sent;
          if (left <= 0) {
            if (fault.kind == K::StallBody) im.Stall();
            return false;  // drops the connection
          }
          want = std::min(want, left);
        }
        // For 5000 bytes a second each piece is at most 500 bytes. The lower bound of 1 matters
        // for rates under 10, where the division gives 0 and an empty read would end the answer.
        if (fault.kind == K::Trickle) {
          // A tenth of the rate every 100 ms.
          want = std::min<std::int64_t>(want, std::max<std::int64_t>(1, fault.bytes / 10));
          // The first piece goes out without a pause. The sleep ends early when the server stops.
          if (*sent > 0 && !im.Sleep(std::chrono::milliseconds(100))) return false;
        }
        // One buffer per worker thread, reused between pieces and answers; its content is needed
        // only until the write below returns.
        thread_local std::vector<char> buffer;
        buffer.resize(static_cast<size_t>(want));
        ssize_t n = ::pread(*handle, buffer.data(), buffer.size(), static_cast<off_t>(first + offset));
        if (n <= 0) return false;
        if (!sink.write(buffer.data(), static_cast<size_t>(n))) return false;
        *sent += n;
        return true;
      },
      [handle](bool) { ::close(*handle); });
  return;
}

LocalServer::LocalServer(fs::path root) : root_(std::move(root)), impl_(std::make_unique<Impl>()) {
  impl_->root_ = root_;
  // The catalogue.
  AddRoute("", "/summary", [this](const Request&, Response& res) {
    std::optional<std::string> text;
    std::optional<fs::path> file;
    {
      std::lock_guard lock(impl_->mutex);
      text = impl_->summaryText;
      file = impl_->summaryFile;
    }
    // The file is read outside the lock and again for each request, so an edited catalogue shows
    // up in the next answer.
    if (file) text = engine::ReadFileText(*file);
    if (!text) {
      res.status = 404;
      res.body = "no catalogue\n";
      return;
    }
    res.body = *text;
    res.contentType = "application/json";
  });
}

LocalServer::~LocalServer() { Stop(); }

bool LocalServer::Start(int port) {
  // A second call while the server runs keeps the present port and ignores the argument.
  if (running()) return true;
  Impl& im = *impl_;
  {
    std::lock_guard lock(im.mutex);
    im.stopping = false;
  }
  // A client that goes quiet for kClientSilenceSeconds while sending its
  // request is dropped, and there are kWorkers workers, so a few slow
  // clients cannot hold every worker.
  im.server.set_keep_alive_timeout(kClientSilenceSeconds);
  im.server.set_read_timeout(kClientSilenceSeconds, 0);
  im.server.set_write_timeout(5, 0);
  im.server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  // SO_REUSEPORT (the library's default) would let two servers share a port.
  im.server.set_socket_options([](int sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Bodies and header lists have a bound (each header line has the library's own).
  im.server.set_payload_max_length(kMaxBodySize);
  // Runs before any route, so such a request is neither recorded nor uses up a fault. Exactly
  // kMaxHeaderCount lines are still accepted.
  im.server.set_pre_routing_handler([](const httplib::Request& hreq, httplib::Response& hres) {
    if (hreq.headers.size() <= kMaxHeaderCount) return httplib::Server::HandlerResponse::Unhandled;
    hres.status = 431;
    hres.set_content("too many header lines\n", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });
  // Every method and path goes through one handler (after the body is read).
  auto handle = [&im](const httplib::Request& hreq, httplib::Response& hres) { im.Serve(hreq, hres); };
  // HEAD needs no entry of its own, because the library passes it to the GET handlers; that is why
  // Serve tests for both methods.
  im.server.Get(".*", handle);
  im.server.Post(".*", handle);
  im.server.Put(".*", handle);
  im.server.Patch(".*", handle);
  im.server.Delete(".*", handle);
  im.server.Options(".*", handle);

  // Port 0 lets the system choose a free one, and the library returns its number. Binding happens
  // before the thread starts, so a port in use is reported by Start itself and url() is right as
  // soon as Start succeeds.
  int bound = port == 0 ? im.server.bind_to_any_port("127.0.0.1")
                        : (im.server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) {
    Log::Errorf("LocalServer: cannot listen on 127.0.0.1:{}", port);
    return false;
  }
  port_ = bound;
  im.thread = std::thread([&im] { im.server.listen_after_bind(); });
  // stop() does nothing before the listener runs; wait for it.
  for (int i = 0; i < 5000 && !im.server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return im.server.is_running();
}

void LocalServer::Stop() {
  Impl& im = *impl_;
  {
    std::lock_guard lock(im.mutex);
    // The flag and the wake-up come before the join, since a worker in a stall would otherwise
    // wait on and the join with it. The joinable test lets the destructor call Stop again after an
    // explicit call.
    im.stopping = true;
  }
  im.wake.notify_all();
  if (im.thread.joinable()) {
    im.server.stop();
    im.thread.join();
  }
}

bool LocalServer::running() const { return impl_->server.is_running(); }

std::string LocalServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

// An empty handler removes the route, and an existing one is replaced, which also goes for the
// catalogue route under the empty method.
void LocalServer::AddRoute(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  if (handler) impl_->routes[{method, path}] = std::move(handler);
  else impl_->routes.erase({method, path});
}

void LocalServer::RemoveRoute(const std::string& method, const std::string& path) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes.erase({method, path});
}

void LocalServer::SetSummary(std::string json) {
  std::lock_guard lock(impl_->mutex);
  impl_->summaryText = std::move(json);
  // Text and file exclude each other, so the latest setter wins. Without the reset an older file
  // would still take precedence in the catalogue route.
  impl_->summaryFile.reset();
}

void LocalServer::SetSummaryFile(fs::path file) {
  std::lock_guard lock(impl_->mutex);
  impl_->summaryFile = std::move(file);
  impl_->summaryText.reset();
}

void LocalServer::SetFault(const std::string& path, Fault fault) {
  std::lock_guard lock(impl_->mutex);
  // Each path holds one fault, and setting another replaces it along with its remaining count.
  if (fault.kind == Fault::Kind::None || fault.times == 0) impl_->faults.erase(path);
  else impl_->faults[path] = fault;
}

void LocalServer::ClearFault(const std::string& path) {
  std::lock_guard lock(impl_->mutex);
  impl_->faults.erase(path);
}

void LocalServer::ClearFaults() {
  std::lock_guard lock(impl_->mutex);
  // Answers already under way hold their own copy of the fault, so a stalled one stays stalled
  // until ReleaseStalls or Stop.
  impl_->faults.clear();
}

void LocalServer::ReleaseStalls() {
  {
    std::lock_guard lock(impl_->mutex);
    ++impl_->releases;
  }
  impl_->wake.notify_all();
}

std::vector<Request> LocalServer::Requests() const {
  std::lock_guard lock(impl_->mutex);
  // Returns a copy, oldest first, so the caller can go through it while workers add more.
  return impl_->requests;
}

std::vector<Request> LocalServer::RequestsFor(const std::string& path) const {
  std::lock_guard lock(impl_->mutex);
  std::vector<Request> out;
  for (auto& r : impl_->requests)
    if (r.path == path) out.push_back(r);
  return out;
}

void LocalServer::ClearRequests() {
  std::lock_guard lock(impl_->mutex);
  impl_->requests.clear();
}

}  // namespace localserver
