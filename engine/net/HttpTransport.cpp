/*
 * Runs blocking HTTP transfers with libcurl on the thread that calls Perform, and owns the threads
 * that Transport::Start makes for such work. Perform takes a per-server slot when asked, then
 * drives one easy handle through a multi handle, hop by hop; curl's callbacks record each answer
 * in the current Hop and pass the final one on to the request. Slots, certificate file and thread
 * list are process-wide, each behind its own mutex. Other threads reach a transfer through its
 * TransferControl. Workers must exist before a transfer is created, because its constructor does
 * curl's global set-up.
 */
#include "engine/net/HttpTransport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <list>
#include <map>
#include <thread>

#include "engine/core/MainThread.h"
#include "engine/core/Text.h"
#include "engine/core/World.h"

namespace engine::net {

namespace {

using Clock = std::chrono::steady_clock;
using engine::Lower;

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// scheme://authority, for telling whether a redirect leaves the origin.
std::string Origin(const std::string& url) {
  auto p = url.find("://");
  if (p == std::string::npos) return Lower(url);
  auto end = url.find_first_of("/?#", p + 3);
  return Lower(url.substr(0, end));
}

// The per-server connection slots of the process.
class Slots {
 public:
  static Slots& Instance() {
    static Slots slots;
    return slots;
  }

  // Waits until the server has a free slot or `cancelled` turns true; false
  // when cancelled.
  bool Acquire(const std::string& key, const TransferControl& control) {
    std::unique_lock lock(mutex_);
    // A cancelled waiter never takes a slot, and a limit of zero or less lets everyone through.
    // Those transfers are still counted: with three running and the limit then set to 2, a fourth
    // waits until two are released.
    changed_.wait(lock, [&] { return control.aborted() || limit_ <= 0 || busy_[key] < limit_; });
    if (control.aborted()) return false;
    ++busy_[key];
    return true;
  }

  void Release(const std::string& key) {
    {
      std::lock_guard lock(mutex_);
      if (auto it = busy_.find(key); it != busy_.end() && --it->second <= 0) busy_.erase(it);
    }
    // Waiters for different servers share this condition variable, so waking just one could pick a
    // thread whose server is still full and leave the right one asleep.
    changed_.notify_all();
  }

  void SetLimit(int limit) {
    {
      std::lock_guard lock(mutex_);
      limit_ = limit;
    }
    changed_.notify_all();
  }

  int Limit() {
    std::lock_guard lock(mutex_);
    return limit_;
  }

  // Wakes waiters so they look at their cancel flag.
  void Wake() {
    { std::lock_guard lock(mutex_); }
    // The abort flag is set without this mutex. Taking the mutex first means a waiter has either
    // not tested the flag yet or is already asleep and gets this call; otherwise the wake-up could
    // be lost in between.
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, int> busy_;
  int limit_ = Transport::kDefaultConnectionLimit;
};

struct Settings {
  std::mutex mutex;
  std::string caFile;

  static Settings& Instance() {
    static Settings settings;
    return settings;
  }
};

// Every transfer's thread. Finished threads are joined on the next Start;
// World reset and exit abort and join them all.
class Workers {
 public:
  static Workers& Instance() {
    static Workers workers;
    return workers;
  }

  bool Start(int group, std::shared_ptr<TransferControl> control, std::function<void()> work, std::string* error) {
    std::lock_guard lock(mutex_);
    Reap();
    auto exited = std::make_shared<std::atomic<bool>>(false);
    try {
      MainThread::WorkToken token = MainThread::BeginBackgroundWork();
      std::thread thread([exited, work = std::move(work), token = std::move(token)]() mutable {
        work();
        // What the work holds goes here, not on whichever thread joins.
        work = nullptr;
        token.reset();
        exited->store(true);
      });
      entries_.push_back({group, std::move(control), exited, std::move(thread)});
    } catch (const std::exception& e) {
      if (error) *error = std::string("could not start the transfer thread: ") + e.what();
      return false;
    }
    return true;
  }

  // Rounds, because the end of one transfer may start another.
  void AbortAll(int group) {
    const auto self = std::this_thread::get_id();
    for (;;) {
      // Entries are moved out under the lock but joined without it: a callback running meanwhile
      // may call Start, which needs the same mutex, and would deadlock. The next round finds the
      // thread it started.
      std::list<Entry> taken;
      {
        std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end();) {
          auto next = std::next(it);
          if (group < 0 || it->group == group) taken.splice(taken.end(), entries_, it);
          it = next;
        }
      }
      if (taken.empty()) return;
      // All are told to stop before the first join, so the waits overlap instead of adding up.
      for (auto& e : taken) e.control->Abort();
      for (auto& e : taken) {
        if (!e.thread.joinable()) continue;
        if (e.thread.get_id() == self) e.thread.detach();  // never join oneself
        else e.thread.join();
      }
    }
  }

  int Active(int group) {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (auto& e : entries_)
      if ((group < 0 || e.group == group) && !e.exited->load()) ++n;
    return n;
  }

  ~Workers() {
    // Threads are joined before curl's global clean-up, because they may still be inside curl
    // calls.
    AbortAll(-1);
    curl_global_cleanup();
  }

 private:
  struct Entry {
    int group = 0;
    std::shared_ptr<TransferControl> control;
    std::shared_ptr<std::atomic<bool>> exited;
    std::thread thread;
  };

  Workers() {
    Slots::Instance();  // built first, so they outlive the threads joined at exit
    Settings::Instance();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    World::hooks().reset.Add([] {
      Transport::AbortAll();
      Transport::SetConnectionLimit(Transport::kDefaultConnectionLimit);
      Transport::SetTrustedCertificates({});
    });
  }

  // Joins threads that have finished their work (each is at its very end).
  void Reap() {
    // A worker can get here itself, when its callback starts another transfer; its own exited flag
    // is still false then.
    const auto self = std::this_thread::get_id();
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->exited->load() && it->thread.get_id() != self) {
        if (it->thread.joinable()) it->thread.join();
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::mutex mutex_;
  std::list<Entry> entries_;
};

// What one hop of a redirect chain has seen so far.
struct Hop {
  const TransportRequest* request = nullptr;
  TransferControl* control = nullptr;
  HttpResponse response;
  bool inHeaders = true;     // still reading header lines of the current answer
  bool headersDone = false;  // the final answer's headers went to onHeaders
  bool redirect = false;     // this answer is a redirect: its body is dropped
  bool refused = false;      // a callback returned false
  std::int64_t bodyBytes = 0;
  std::int64_t uploaded = 0;
  Clock::time_point lastActivity;  // the last body bytes
  Clock::time_point lastMoved;     // the last byte either way, headers included
};

long StatusOf(std::string_view line) {
  // "HTTP/1.1 206 Partial Content"
  auto sp = line.find(' ');
  if (sp == std::string_view::npos) return 0;
  long code = 0;
  for (size_t i = sp + 1; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i)
    code = code * 10 + (line[i] - '0');
  return code;
}

std::int64_t ContentLengthOf(const HttpResponse& r) {
  if (Lower(r.Header("Transfer-Encoding")).find("chunked") != std::string::npos) return -1;
  std::string v = r.Header("Content-Length");
  // Eighteen digits at most, so the value stays below 10^18 and std::stoll cannot overflow. A
  // repeated header arrives joined, as in "5, 5", and fails the digit test, which gives -1 for
  // unknown.
  if (v.empty() || v.size() > 18 || !std::all_of(v.begin(), v.end(), [](unsigned char c) { return std::isdigit(c); }))
    return -1;
  return std::stoll(v);
}

// curl hands over one complete header line per call, status lines and the closing blank line
// included. Returning anything but the full byte count ends the transfer, which is how an abort or
// a refusal gets out.
size_t OnHeaderLine(char* ptr, size_t size, size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  const size_t n = size * count;
  std::string_view line = Trim(std::string_view(ptr, n));
  if (hop->control->aborted()) return 0;
  hop->lastMoved = Clock::now();
  if (line.rfind("HTTP/", 0) == 0) {
    // A new answer starts (after a 1xx answer too): its headers start over.
    hop->response.status = StatusOf(line);
    hop->response.statusLine = std::string(line);
    hop->response.headers.clear();
    hop->inHeaders = true;
    return n;
  }
  if (!hop->inHeaders) return n;  // trailers of a chunked body
  if (!line.empty()) {
    if (auto colon = line.find(':'); colon != std::string_view::npos && colon > 0)
      hop->response.headers.emplace_back(std::string(Trim(line.substr(0, colon))),
                                         std::string(Trim(line.substr(colon + 1))));
    return n;
  }
  // The blank line: this answer's headers are complete.
  hop->inHeaders = false;
  const long code = hop->response.status;
  if (code >= 100 && code < 200) return n;
  // 304 is a final answer even with a Location, and a 3xx without one also goes to the caller as
  // it is.
  if (code >= 300 && code < 400 && code != 304 && hop->response.HasHeader("Location")) {
    hop->redirect = true;
    return n;
  }
  hop->response.contentLength = ContentLengthOf(hop->response);
  hop->headersDone = true;
  // headersDone switches Perform from the header time-out to the idle one, which counts from this
  // time. Left unset, it would be the clock's epoch and the idle time-out could strike before the
  // first body byte.
  hop->lastActivity = Clock::now();
  auto& onHeaders = hop->request->onHeaders;
  if (onHeaders && !onHeaders(hop->response)) {
    hop->refused = true;
    return 0;
  }
  return n;
}

size_t OnBodyBytes(char* ptr, size_t size, size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  const size_t n = size * count;
  if (hop->control->aborted()) return CURL_WRITEFUNC_ERROR;
  hop->lastMoved = Clock::now();
  if (hop->redirect || !hop->headersDone) return n;
  hop->lastActivity = Clock::now();
  hop->bodyBytes += static_cast<std::int64_t>(n);
  auto& onBody = hop->request->onBody;
  if (onBody && !onBody(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(ptr), n))) {
    hop->refused = true;
    return CURL_WRITEFUNC_ERROR;
  }
  // Taken again after the callback, so that time spent in a slow onBody does not count as silence
  // from the server.
  hop->lastActivity = Clock::now();
  return n;
}

// Runs only when SetUp turned progress on. Counts can repeat between calls, so onUpload is called
// only when the number has grown; a non-zero return ends the transfer.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulNow) {
  auto* hop = static_cast<Hop*>(user);
  if (ulNow > hop->uploaded) {
    hop->uploaded = ulNow;
    hop->lastMoved = Clock::now();
    if (hop->request->onUpload) hop->request->onUpload(static_cast<std::int64_t>(ulNow));
  }
  return hop->control->aborted() ? 1 : 0;
}

// The handle's options for one hop: addresses, TLS and what is sent.
curl_slist* SetUp(CURL* easy, Hop& hop, const std::string& url, const std::string& method,
                  const HttpHeaderList& headers, char* errorText) {
  const TransportRequest& rq = *hop.request;
  // One handle serves all hops. Without the reset, a POST body or a pointer to the previous,
  // destroyed Hop would carry over.
  curl_easy_reset(easy);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are checked one by one
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (std::string ca = Transport::TrustedCertificates(); !ca.empty()) {
    curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());  // copied by curl
    // Without this, curl could still accept certificates from its default directory besides those
    // in the file.
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024L);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeaderLine);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &hop);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBodyBytes);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &hop);
  if (rq.onUpload || rq.stallTimeout.count() > 0) {
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &hop);
  }
  if (rq.acceptCompressed) curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  if (!rq.keepAlive) curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  if (method == "POST") {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    // curl keeps this pointer without copying, so the request must live until the transfer ends.
    // The explicit size lets the body contain null bytes.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, rq.body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(rq.body.size()));
  } else {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  }
  // curl does not copy the list either: the caller frees it, and only once the multi handle no
  // longer uses the easy handle.
  curl_slist* list = nullptr;
  for (auto& [name, value] : headers) list = curl_slist_append(list, (name + ": " + value).c_str());
  if (!rq.keepAlive) list = curl_slist_append(list, "Connection: close");
  if (method == "POST") list = curl_slist_append(list, "Expect:");  // no 100-continue round trip
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
  return list;
}

}  // namespace

// The transport's access to a control's multi handle.
class TransportAccess {
 public:
  static void Attach(TransferControl& c, CURLM* multi) {
    // The mutex covers the pointer and the wake-up call alike. Detaching with null therefore waits
    // out a Wake in progress, and the multi handle is never cleaned up while that call uses it.
    std::lock_guard lock(c.mutex_);
    c.multi_ = multi;
  }
  static void Wake(TransferControl& c) {
    std::lock_guard lock(c.mutex_);
    if (c.multi_) curl_multi_wakeup(static_cast<CURLM*>(c.multi_));
  }
};

void TransferControl::Abort() {
  // The flag goes up before the wake-ups, since a woken thread that still read false would go back
  // to sleep. The transfer may be waiting for a slot or in curl's poll, so both are woken.
  abort_ = true;
  Slots::Instance().Wake();
  TransportAccess::Wake(*this);
}

std::string HttpResponse::Header(std::string_view name) const {
  std::string out;
  for (auto& [n, v] : headers) {
    if (!SameName(n, name)) continue;
    // Repeated headers are joined in order of arrival, "a" and "b" giving "a, b". A missing header
    // gives the same result as an empty value; HasHeader tells them apart.
    if (!out.empty()) out += ", ";
    out += v;
  }
  return out;
}

bool HttpResponse::HasHeader(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(), [&](auto& h) { return SameName(h.first, name); });
}

const char* HttpErrorName(HttpError error) {
  switch (error) {
    case HttpError::None: return "None";
    case HttpError::NotReachable: return "NotReachable";
    case HttpError::Connect: return "Connect";
    case HttpError::HeaderTimeout: return "HeaderTimeout";
    case HttpError::IdleTimeout: return "IdleTimeout";
    case HttpError::Aborted: return "Aborted";
    case HttpError::Redirect: return "Redirect";
    case HttpError::Transfer: return "Transfer";
  }
  return "?";
}

std::string UrlScheme(std::string_view url) {
  auto p = url.find("://");
  return p == std::string_view::npos ? std::string() : Lower(std::string(url.substr(0, p)));
}

bool IsWebAddress(std::string_view url) {
  const std::string scheme = UrlScheme(url);
  return scheme == "http" || scheme == "https";
}

bool ValidHeader(const std::string& name, const std::string& value) {
  // The explicit lengths make the null character part of the searched set, where a plain literal
  // would end at it. Line breaks are refused because one value could otherwise add further header
  // lines.
  if (name.empty() || name.find_first_of(std::string_view(":\r\n\0 \t", 6)) != std::string::npos) return false;
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

std::string ServerKey(const std::string& url) {
  CURLU* u = curl_url();
  if (!u) return {};
  std::string key;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
      key = Lower(std::string(scheme) + "://" + host + ":" + port);
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(u);
  return key;
}

RedirectVerdict CheckRedirect(std::string_view from, std::string_view to, int followed, int limit) {
  if (to.empty()) return RedirectVerdict::NoAddress;
  // followed counts redirects already taken: with a limit of 2, the calls with 0 and 1 pass and
  // the one with 2 is refused. The clamp lets a request lower the cap but not raise it.
  if (followed >= std::clamp(limit, 0, kMaxRedirects)) return RedirectVerdict::TooMany;
  if (!IsWebAddress(to)) return RedirectVerdict::BadScheme;
  if (UrlScheme(from) == "https" && UrlScheme(to) == "http") return RedirectVerdict::Downgrade;
  return RedirectVerdict::Follow;
}

std::string RedirectMessage(RedirectVerdict verdict, std::string_view to) {
  switch (verdict) {
    case RedirectVerdict::Follow: return {};
    case RedirectVerdict::NoAddress: return "Redirect without a usable address";
    case RedirectVerdict::TooMany: return "Redirect limit exceeded";
    case RedirectVerdict::BadScheme: return "Redirect to an unsupported address refused: " + std::string(to);
    case RedirectVerdict::Downgrade: return "Redirect from https to http refused: " + std::string(to);
  }
  return "Redirect refused";
}

HttpResult Perform(const TransportRequest& rq, TransferControl& control) {
  Workers::Instance();  // curl's global set-up
  HttpResult result;
  // Only the error and its message change, so the status and byte count gathered before stay in
  // the result. Inside the loop the returned copy is ignored, and break leads to the shared
  // clean-up.
  auto fail = [&](HttpError error, std::string message) {
    result.error = error;
    result.message = std::move(message);
    return result;
  };
  if (!IsWebAddress(rq.url)) return fail(HttpError::Connect, "not an http or https address: " + rq.url);
  // Taken before the slot wait, so the total time-out includes it: of 10 seconds, 4 spent waiting
  // leave 6 for the hops.
  const auto begun = Clock::now();

  const std::string key = rq.connectionLimited ? ServerKey(rq.url) : std::string();
  if (rq.connectionLimited && !Slots::Instance().Acquire(key, control)) return fail(HttpError::Aborted, "aborted");
  // Gives the slot back on every return from here on. It belongs to the first address's server and
  // is held through the whole chain, even when a redirect leads elsewhere.
  struct SlotGuard {
    const std::string* key;
    ~SlotGuard() {
      if (key) Slots::Instance().Release(*key);
    }
  } slotGuard{rq.connectionLimited ? &key : nullptr};

  CURL* easy = curl_easy_init();
  CURLM* multi = curl_multi_init();
  if (!easy || !multi) {
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    return fail(HttpError::Connect, "could not create a transfer");
  }
  TransportAccess::Attach(control, multi);

  const auto started = Clock::now();  // the header time-out starts once the slot is held
  const auto totalDeadline =
      rq.totalTimeout.count() > 0 ? begun + rq.totalTimeout : Clock::time_point::max();
  std::string url = rq.url;
  std::string method = rq.method;
  HttpHeaderList headers = rq.headers;
  char errorText[CURL_ERROR_SIZE];

  // Each round is one hop with a fresh Hop, but started stays the same: of a 30 second header
  // time-out, a redirect that took 10 leaves 20.
  for (int redirects = 0;; ++redirects) {
    Hop hop;
    hop.request = &rq;
    hop.control = &control;
    hop.response.url = url;
    hop.lastMoved = Clock::now();
    errorText[0] = '\0';

    curl_slist* list = SetUp(easy, hop, url, method, headers, errorText);
    if (rq.totalTimeout.count() > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(totalDeadline - Clock::now()).count();
      // Each hop gets only what is left of the total. Zero must be caught here, because curl reads
      // it as no time-out.
      if (left <= 0) {
        curl_slist_free_all(list);
        fail(HttpError::HeaderTimeout, "Request timeout");
        break;
      }
      curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
    }

    curl_multi_add_handle(multi, easy);
    CURLcode rc = CURLE_OK;
    bool ended = false;
    HttpError timeout = HttpError::None;
    while (!ended) {
      int running = 0;
      curl_multi_perform(multi, &running);
      int queued = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg == CURLMSG_DONE) {
          rc = msg->data.result;
          ended = true;
        }
      }
      if (ended || control.aborted()) break;
      const auto now = Clock::now();
      Clock::time_point deadline = Clock::time_point::max();
      // Before the headers the deadline is fixed; afterwards each piece of the body moves it on.
      // The stall limit can only bring it closer: with 5 seconds of stall and 30 of idle, silence
      // ends the hop after 5.
      if (!hop.headersDone && rq.headerTimeout.count() > 0) deadline = started + rq.headerTimeout;
      if (hop.headersDone && rq.idleTimeout.count() > 0) deadline = hop.lastActivity + rq.idleTimeout;
      if (rq.stallTimeout.count() > 0) deadline = std::min(deadline, hop.lastMoved + rq.stallTimeout);
      if (now >= deadline) {
        timeout = hop.headersDone ? HttpError::IdleTimeout : HttpError::HeaderTimeout;
        break;
      }
      // The cast rounds down, so one is added: 0.4 ms left becomes 1, not 0. A wait of 1500 ms is
      // cut to 200, so the loop looks at the abort flag again even without a wake-up.
      auto wait = deadline == Clock::time_point::max()
                      ? 200
                      : std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
      curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::clamp<long long>(wait, 1, 200)), nullptr);
    }
    curl_multi_remove_handle(multi, easy);
    curl_slist_free_all(list);

    // Filled in for failed hops too: a 206 answer that breaks off after 4096 body bytes reports
    // that status and count along with the error.
    result.gotHeaders = hop.headersDone;
    result.status = hop.headersDone ? hop.response.status : 0;
    result.bodyBytes = hop.bodyBytes;

    // The order of these tests matters. A time-out found by the loop leaves rc at CURLE_OK, and a
    // refusing callback makes curl report a write error, so both are looked at before rc.
    if (timeout != HttpError::None) {
      fail(timeout, timeout == HttpError::IdleTimeout ? "no data received within the time-out"
                                                      : "no answer within the time-out");
      break;
    }
    if (control.aborted() || hop.refused || rc == CURLE_ABORTED_BY_CALLBACK) {
      fail(HttpError::Aborted, "aborted");
      break;
    }
    if (rc != CURLE_OK) {
      std::string message = errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(rc));
      if (rc == CURLE_OPERATION_TIMEDOUT)
        fail(hop.headersDone ? HttpError::IdleTimeout : HttpError::HeaderTimeout, std::move(message));
      else
        fail(hop.headersDone ? HttpError::Transfer : HttpError::Connect, std::move(message));
      break;
    }
    if (!hop.redirect) {
      if (!hop.headersDone) fail(HttpError::Connect, "the server closed the connection without an answer");
      break;
    }

    char* location = nullptr;
    // With following switched off, curl still works out the absolute address from a relative
    // Location. The string belongs to the handle, so it is copied before the next reset.
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
    const std::string next = location ? location : "";
    const RedirectVerdict verdict = CheckRedirect(url, next, redirects, rq.maxRedirects);
    if (verdict != RedirectVerdict::Follow) {
      fail(HttpError::Redirect, RedirectMessage(verdict, next));
      break;
    }
    // As browsers do: 303 always, and 301/302 after a POST, go on as GET.
    const long code = hop.response.status;
    if (code == 303 || ((code == 301 || code == 302) && method == "POST")) {
      method = "GET";
      // The GET sends no body, so the body's type goes too; 307 and 308 keep the method, body and
      // type.
      std::erase_if(headers, [](auto& h) { return SameName(h.first, "Content-Type"); });
    }
    // Credentials stay with the origin they were given for.
    if (Origin(next) != Origin(url))
      std::erase_if(headers, [](auto& h) { return SameName(h.first, "Authorization") || SameName(h.first, "Cookie"); });
    url = next;
  }

  TransportAccess::Attach(control, nullptr);
  curl_multi_cleanup(multi);
  curl_easy_cleanup(easy);
  return result;
}

void Transport::SetConnectionLimit(int perServer) { Slots::Instance().SetLimit(perServer); }
int Transport::ConnectionLimit() { return Slots::Instance().Limit(); }

void Transport::SetTrustedCertificates(std::string pemFile) {
  auto& s = Settings::Instance();
  std::lock_guard lock(s.mutex);
  s.caFile = std::move(pemFile);
}

std::string Transport::TrustedCertificates() {
  auto& s = Settings::Instance();
  std::lock_guard lock(s.mutex);
  // Copied under the lock, since another thread may replace the file name while a hop is being set
  // up.
  return s.caFile;
}

bool Transport::Start(int group, std::shared_ptr<TransferControl> control, std::function<void()> work,
                      std::string* error) {
  return Workers::Instance().Start(group, std::move(control), std::move(work), error);
}

void Transport::AbortAll(int group) { Workers::Instance().AbortAll(group); }
int Transport::Active(int group) { return Workers::Instance().Active(group); }

}  // namespace engine::net
