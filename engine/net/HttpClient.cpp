#include "engine/net/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <thread>

#include "engine/core/MainThread.h"
#include "engine/core/World.h"
#include "engine/net/Reachability.h"
#include "engine/core/Text.h"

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

std::string Scheme(const std::string& url) {
  auto p = url.find("://");
  return p == std::string::npos ? std::string() : Lower(url.substr(0, p));
}

bool ValidHeader(const std::string& name, const std::string& value) {
  if (name.empty() || name.find_first_of(std::string_view(":\r\n\0 \t", 6)) != std::string::npos) return false;
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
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
  bool Acquire(const std::string& key, const std::atomic<bool>& cancelled) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return cancelled.load() || limit_ <= 0 || busy_[key] < limit_; });
    if (cancelled) return false;
    ++busy_[key];
    return true;
  }

  void Release(const std::string& key) {
    {
      std::lock_guard lock(mutex_);
      if (auto it = busy_.find(key); it != busy_.end() && --it->second <= 0) busy_.erase(it);
    }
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
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, int> busy_;
  int limit_ = HttpClient::kDefaultConnectionLimit;
};

}  // namespace

struct HttpTransfer::State {
  HttpRequest request;
  std::string key;
  std::atomic<bool> abort{false};
  std::atomic<bool> finished{false};

  std::mutex multiMutex;  // guards multi while the worker has one
  CURLM* multi = nullptr;
};

namespace {

// What one attempt (one hop of a redirect chain) has seen so far.
struct Hop {
  HttpTransfer::State* state = nullptr;
  HttpResponse response;
  bool inHeaders = true;     // still reading header lines of the current answer
  bool headersDone = false;  // the final answer's headers went to onHeaders
  bool redirect = false;     // this answer is a redirect: its body is dropped
  bool refused = false;      // a callback returned false
  std::int64_t bodyBytes = 0;
  Clock::time_point lastActivity;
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
  if (v.empty() || v.size() > 18 || !std::all_of(v.begin(), v.end(), [](unsigned char c) { return std::isdigit(c); }))
    return -1;
  return std::stoll(v);
}

size_t OnHeaderLine(char* ptr, size_t size, size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  const size_t n = size * count;
  std::string_view line = Trim(std::string_view(ptr, n));
  if (hop->state->abort) return 0;
  if (line.rfind("HTTP/", 0) == 0) {
    // A new answer starts (after a 1xx answer too): its headers start over.
    hop->response.status = StatusOf(line);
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
  if (code >= 300 && code < 400 && code != 304 && hop->response.HasHeader("Location")) {
    hop->redirect = true;
    return n;
  }
  hop->response.contentLength = ContentLengthOf(hop->response);
  hop->headersDone = true;
  hop->lastActivity = Clock::now();
  auto& onHeaders = hop->state->request.onHeaders;
  if (onHeaders && !onHeaders(hop->response)) {
    hop->refused = true;
    return 0;
  }
  return n;
}

size_t OnBodyBytes(char* ptr, size_t size, size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  const size_t n = size * count;
  if (hop->state->abort) return CURL_WRITEFUNC_ERROR;
  if (hop->redirect || !hop->headersDone) return n;
  hop->lastActivity = Clock::now();
  hop->bodyBytes += static_cast<std::int64_t>(n);
  auto& onBody = hop->state->request.onBody;
  if (onBody && !onBody(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(ptr), n))) {
    hop->refused = true;
    return CURL_WRITEFUNC_ERROR;
  }
  hop->lastActivity = Clock::now();
  return n;
}

// Runs the whole transfer, redirects included, on the calling (worker) thread.
HttpResult Run(HttpTransfer::State& st) {
  HttpResult result;
  const HttpRequest& rq = st.request;

  if (!Reachability::IsReachable()) {
    result.error = HttpError::NotReachable;
    result.message = "the network is not reachable";
    return result;
  }
  if (!Slots::Instance().Acquire(st.key, st.abort)) {
    result.error = HttpError::Aborted;
    result.message = "aborted";
    return result;
  }
  struct SlotGuard {
    const std::string& key;
    ~SlotGuard() { Slots::Instance().Release(key); }
  } slotGuard{st.key};

  CURL* easy = curl_easy_init();
  CURLM* multi = curl_multi_init();
  if (!easy || !multi) {
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    result.error = HttpError::Connect;
    result.message = "could not create a transfer";
    return result;
  }
  {
    std::lock_guard lock(st.multiMutex);
    st.multi = multi;
  }

  const auto started = Clock::now();
  std::string url = rq.url;
  char errorText[CURL_ERROR_SIZE];

  for (int redirects = 0;; ++redirects) {
    Hop hop;
    hop.state = &st;
    hop.response.url = url;
    errorText[0] = '\0';

    curl_easy_reset(easy);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are checked below
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBodyBytes);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &hop);
    if (!rq.keepAlive) curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_slist* list = nullptr;
    for (auto& [name, value] : rq.headers) list = curl_slist_append(list, (name + ": " + value).c_str());
    if (!rq.keepAlive) list = curl_slist_append(list, "Connection: close");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);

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
      if (ended) break;
      if (st.abort) break;
      const auto now = Clock::now();
      Clock::time_point deadline = Clock::time_point::max();
      if (!hop.headersDone && rq.headerTimeout.count() > 0) deadline = started + rq.headerTimeout;
      if (hop.headersDone && rq.idleTimeout.count() > 0) deadline = hop.lastActivity + rq.idleTimeout;
      if (now >= deadline) {
        timeout = hop.headersDone ? HttpError::IdleTimeout : HttpError::HeaderTimeout;
        break;
      }
      auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
      curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::clamp<long long>(wait, 1, 200)), nullptr);
    }
    curl_multi_remove_handle(multi, easy);
    curl_slist_free_all(list);

    result.gotHeaders = hop.headersDone;
    result.status = hop.headersDone ? hop.response.status : 0;
    result.bodyBytes = hop.bodyBytes;

    if (timeout != HttpError::None) {
      result.error = timeout;
      result.message = timeout == HttpError::IdleTimeout ? "no data received within the time-out"
                                                         : "no answer within the time-out";
      break;
    }
    if (st.abort || hop.refused) {
      result.error = HttpError::Aborted;
      result.message = "aborted";
      break;
    }
    if (rc != CURLE_OK) {
      result.error = hop.headersDone ? HttpError::Transfer : HttpError::Connect;
      result.message = errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(rc));
      break;
    }
    if (!hop.redirect) {
      if (!hop.headersDone) {
        result.error = HttpError::Connect;
        result.message = "the server closed the connection without an answer";
      }
      break;
    }

    char* location = nullptr;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
    const std::string next = location ? location : "";
    const std::string from = Scheme(url);
    const std::string to = Scheme(next);
    result.error = HttpError::Redirect;
    if (next.empty()) {
      result.message = "redirect without a usable address";
      break;
    }
    if (redirects >= HttpClient::kMaxRedirects) {
      result.message = "redirect limit exceeded";
      break;
    }
    if (to != "http" && to != "https") {
      result.message = "redirect to an unsupported address refused: " + next;
      break;
    }
    if (from == "https" && to == "http") {
      result.message = "redirect from https to http refused: " + next;
      break;
    }
    result.error = HttpError::None;
    url = next;
  }

  {
    std::lock_guard lock(st.multiMutex);
    st.multi = nullptr;
  }
  curl_multi_cleanup(multi);
  curl_easy_cleanup(easy);
  return result;
}

// Every transfer's thread. Finished threads are joined on the next Send;
// World reset and exit abort and join them all.
class Workers {
 public:
  static Workers& Instance() {
    static Workers workers;
    return workers;
  }

  bool Start(const std::shared_ptr<HttpTransfer::State>& state, std::string* error) {
    std::lock_guard lock(mutex_);
    Reap();
    auto exited = std::make_shared<std::atomic<bool>>(false);
    try {
      // Held until the completion callback has run (scripted runs wait for it).
      MainThread::WorkToken work = MainThread::BeginBackgroundWork();
      std::thread thread([state, exited, work = std::move(work)]() mutable {
        HttpResult result = Run(*state);
        state->finished = true;
        if (state->request.onComplete) state->request.onComplete(result);
        // Callbacks hold what the caller gave them; drop them here, not on
        // whichever thread releases the last handle.
        state->request.onHeaders = nullptr;
        state->request.onBody = nullptr;
        state->request.onComplete = nullptr;
        work.reset();
        exited->store(true);
      });
      entries_.push_back({state, exited, std::move(thread)});
    } catch (const std::exception& e) {
      if (error) *error = std::string("could not start the transfer thread: ") + e.what();
      return false;
    }
    return true;
  }

  // Rounds, because a callback of an ending transfer may start another.
  void AbortAll() {
    const auto self = std::this_thread::get_id();
    for (;;) {
      std::list<Entry> all;
      {
        std::lock_guard lock(mutex_);
        all.swap(entries_);
      }
      if (all.empty()) return;
      for (auto& e : all) Abort(*e.state);
      for (auto& e : all) {
        if (!e.thread.joinable()) continue;
        if (e.thread.get_id() == self) e.thread.detach();  // never join oneself
        else e.thread.join();
      }
    }
  }

  int Active() {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (auto& e : entries_)
      if (!e.exited->load()) ++n;
    return n;
  }

  static void Abort(HttpTransfer::State& st) {
    st.abort = true;
    Slots::Instance().Wake();
    std::lock_guard lock(st.multiMutex);
    if (st.multi) curl_multi_wakeup(st.multi);
  }

  ~Workers() {
    AbortAll();
    curl_global_cleanup();
  }

 private:
  struct Entry {
    std::shared_ptr<HttpTransfer::State> state;
    std::shared_ptr<std::atomic<bool>> exited;
    std::thread thread;
  };

  Workers() {
    Slots::Instance();  // built first, so it outlives the threads joined at exit
    curl_global_init(CURL_GLOBAL_DEFAULT);
    World::hooks().reset.Add([] {
      HttpClient::AbortAll();
      HttpClient::SetConnectionLimit(HttpClient::kDefaultConnectionLimit);
    });
  }

  // Joins threads that have finished their work (each is at its very end).
  void Reap() {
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

}  // namespace

std::string HttpResponse::Header(std::string_view name) const {
  std::string out;
  for (auto& [n, v] : headers) {
    if (!SameName(n, name)) continue;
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

void HttpTransfer::Abort() {
  if (state_) Workers::Abort(*state_);
}

bool HttpTransfer::IsFinished() const { return !state_ || state_->finished.load(); }

const std::string& HttpTransfer::url() const {
  static const std::string none;
  return state_ ? state_->request.url : none;
}

std::string HttpClient::ServerKey(const std::string& url) {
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

std::shared_ptr<HttpTransfer> HttpClient::Send(HttpRequest request, std::string* error) {
  auto fail = [&](std::string why) -> std::shared_ptr<HttpTransfer> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  const std::string scheme = Scheme(request.url);
  if (scheme != "http" && scheme != "https") return fail("not an http or https address: " + request.url);
  for (auto& [name, value] : request.headers)
    if (!ValidHeader(name, value)) return fail("invalid request header \"" + name + "\"");
  std::string key = ServerKey(request.url);
  if (key.empty()) return fail("the address does not parse: " + request.url);

  auto state = std::make_shared<HttpTransfer::State>();
  state->request = std::move(request);
  state->key = std::move(key);
  // Reachability is read here, on the sender's thread, so the main thread's
  // current value counts.
  (void)Reachability::Current();
  std::string why;
  if (!Workers::Instance().Start(state, &why)) return fail(why);
  return std::make_shared<HttpTransfer>(state);
}

void HttpClient::SetConnectionLimit(int perServer) { Slots::Instance().SetLimit(perServer); }
int HttpClient::ConnectionLimit() { return Slots::Instance().Limit(); }
int HttpClient::ActiveTransfers() { return Workers::Instance().Active(); }
void HttpClient::AbortAll() { Workers::Instance().AbortAll(); }

}  // namespace engine::net
