#include "engine/net/WebRequest.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <utility>

#include "engine/core/Log.h"
#include "engine/core/MainThread.h"
#include "engine/core/World.h"
#include "engine/render/ImageCodec.h"
#include "engine/render/Texture2D.h"
#include "engine/core/Text.h"

namespace engine {

// What the worker thread reads (fixed at Send) and writes (before `finished`).
struct WebRequest::Transfer {
  std::string method;
  std::string url;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  int timeout = 0;
  int maxRedirects = WebRequest::kMaxRedirects;
  bool decodeImage = false;

  std::atomic<bool> abort{false};
  std::atomic<std::uint64_t> received{0};
  std::atomic<std::uint64_t> expected{0};
  std::atomic<std::uint64_t> uploaded{0};

  std::mutex mutex;
  std::condition_variable ended;
  bool finished = false;  // guarded by mutex; the result below is complete once set

  long code = 0;
  std::string error;
  bool networkError = false;
  std::vector<std::uint8_t> data;
  std::map<std::string, std::string> responseHeaders;
  bool dataError = false;
  std::optional<image::Image> image;
};

namespace {

using engine::Lower;

bool SameName(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

std::string Scheme(const std::string& url) {
  auto p = url.find("://");
  return p == std::string::npos ? std::string() : Lower(url.substr(0, p));
}

// scheme://authority, for telling whether a redirect leaves the origin.
std::string Origin(const std::string& url) {
  auto p = url.find("://");
  if (p == std::string::npos) return Lower(url);
  auto end = url.find_first_of("/?#", p + 3);
  return Lower(url.substr(0, end));
}

std::string Trim(std::string s) {
  auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
  s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
  return s;
}

// One hop's answer, filled by libcurl's callbacks.
struct Hop {
  WebRequest::Transfer* transfer = nullptr;
  std::vector<std::uint8_t> body;
  std::map<std::string, std::string> headers;
  std::string statusLine;
};

size_t OnBody(char* ptr, size_t size, size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  size_t n = size * count;
  hop->body.insert(hop->body.end(), ptr, ptr + n);
  hop->transfer->received += n;
  return n;
}

size_t OnHeader(char* ptr, size_t size, size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  size_t n = size * count;
  std::string line = Trim(std::string(ptr, n));
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line (after 1xx answers too): the headers start over.
    hop->statusLine = line;
    hop->headers.clear();
  } else if (auto colon = line.find(':'); colon != std::string::npos && colon > 0) {
    std::string name = Lower(Trim(line.substr(0, colon)));
    std::string value = Trim(line.substr(colon + 1));
    auto [it, added] = hop->headers.emplace(name, value);
    if (!added) it->second += ", " + value;
  }
  return n;
}

int OnProgress(void* user, curl_off_t dlTotal, curl_off_t, curl_off_t, curl_off_t ulNow) {
  auto* hop = static_cast<Hop*>(user);
  if (dlTotal > 0) hop->transfer->expected = static_cast<std::uint64_t>(dlTotal);
  if (ulNow > 0) hop->transfer->uploaded = static_cast<std::uint64_t>(ulNow);
  return hop->transfer->abort ? 1 : 0;
}

void Fail(WebRequest::Transfer& t, std::string error) {
  t.networkError = true;
  t.error = std::move(error);
  t.code = 0;
  t.data.clear();
  t.responseHeaders.clear();
}

// Runs the whole request, redirects included, on the calling (worker) thread.
void Run(WebRequest::Transfer& t) {
  CURL* curl = curl_easy_init();
  if (!curl) {
    Fail(t, "could not create a transfer");
    return;
  }
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(t.timeout);

  std::string url = t.url;
  std::string method = t.method;
  auto headers = t.headers;
  char errorText[CURL_ERROR_SIZE];

  for (int redirects = 0;; ++redirects) {
    Hop hop;
    hop.transfer = &t;
    t.received = 0;
    t.expected = 0;
    t.uploaded = 0;
    errorText[0] = '\0';

    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Only the first address may be a local file; redirects go to http(s) only.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, redirects == 0 ? "http,https,file" : "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are checked below
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &hop);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &hop);
    if (t.timeout > 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        Fail(t, "Request timeout");
        break;
      }
      curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
    }
    if (method == "POST") {
      curl_easy_setopt(curl, CURLOPT_POST, 1L);
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, t.body.data());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size()));
    } else {
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    curl_slist* list = nullptr;
    for (auto& [name, value] : headers) list = curl_slist_append(list, (name + ": " + value).c_str());
    list = curl_slist_append(list, "Expect:");  // no 100-continue round trip for bodies
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);

    CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(list);

    if (rc != CURLE_OK) {
      if (rc == CURLE_ABORTED_BY_CALLBACK)
        Fail(t, "Request aborted");
      else
        Fail(t, errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(rc)));
      break;
    }

    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    const bool isFile = Scheme(url) == "file";
    if (isFile && code == 0) code = 200;

    char* location = nullptr;
    if (code >= 300 && code < 400 && code != 304) curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
    if (!location) {
      t.code = code;
      t.data = std::move(hop.body);
      t.responseHeaders = std::move(hop.headers);
      if (code >= 400) t.error = hop.statusLine.empty() ? "HTTP error " + std::to_string(code) : hop.statusLine;
      break;
    }

    std::string next = location;
    const std::string from = Scheme(url);
    const std::string to = Scheme(next);
    if (redirects >= t.maxRedirects) {
      Fail(t, "Redirect limit exceeded");
      break;
    }
    if (to != "http" && to != "https") {
      Fail(t, "Redirect to an unsupported address refused: " + next);
      break;
    }
    if (from == "https" && to == "http") {
      Fail(t, "Redirect from https to http refused: " + next);
      break;
    }
    // As browsers do: 303 always, and 301/302 after a POST, go on as GET.
    if (code == 303 || ((code == 301 || code == 302) && method == "POST")) {
      method = "GET";
      std::erase_if(headers, [](auto& h) { return SameName(h.first, "Content-Type"); });
    }
    // Credentials stay with the origin they were given for.
    if (Origin(next) != Origin(url)) {
      std::erase_if(headers, [](auto& h) { return SameName(h.first, "Authorization") || SameName(h.first, "Cookie"); });
    }
    url = std::move(next);
  }
  curl_easy_cleanup(curl);
  if (t.decodeImage && !t.networkError && t.code >= 200 && t.code < 300) {
    std::string why;
    t.image = image::Decode(std::span<const std::uint8_t>(t.data), &why);
    if (!t.image) {
      t.dataError = true;
      t.error = "Cannot decode the picture: " + why;
    }
  }
}

// Every running transfer's thread. Transfers are stopped and joined when the
// world resets and at exit, so no worker outlives what it posts to.
class Workers {
 public:
  static Workers& Instance() {
    static Workers workers;
    return workers;
  }

  // `deliver` holds the request; it is handed to the main thread when the
  // transfer has ended, so the request is never released on the worker.
  void Start(const std::shared_ptr<WebRequest::Transfer>& transfer, std::function<void()> deliver) {
    std::lock_guard lock(mutex_);
    Reap();
    auto exited = std::make_shared<std::atomic<bool>>(false);
    // Held until the result is queued for the main thread (scripted runs wait for it).
    MainThread::WorkToken work = MainThread::BeginBackgroundWork();
    std::thread thread([transfer, deliver = std::move(deliver), exited, work = std::move(work)]() mutable {
      Run(*transfer);
      {
        // Posted under the lock: whoever sees `finished` knows the hand-off
        // is queued, and the hand-off always finds `finished` set.
        std::lock_guard l(transfer->mutex);
        transfer->finished = true;
        MainThread::Post(std::move(deliver));
      }
      work.reset();
      transfer->ended.notify_all();
      exited->store(true);
    });
    entries_.push_back({transfer, exited, std::move(thread)});
  }

  void AbortAll() {
    std::list<Entry> all;
    {
      std::lock_guard lock(mutex_);
      all.swap(entries_);
    }
    for (auto& e : all) e.transfer->abort = true;
    for (auto& e : all)
      if (e.thread.joinable()) e.thread.join();
  }

  ~Workers() {
    AbortAll();
    curl_global_cleanup();
  }

 private:
  struct Entry {
    std::shared_ptr<WebRequest::Transfer> transfer;
    std::shared_ptr<std::atomic<bool>> exited;
    std::thread thread;
  };

  Workers() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    World::hooks().reset.Add([this] { AbortAll(); });
  }

  // Joins threads that have finished their work (each is at its very end).
  void Reap() {
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->exited->load()) {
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

bool ValidHeader(const std::string& name, const std::string& value) {
  if (name.empty() || name.find_first_of(":\r\n\0 \t", 0, 6) != std::string::npos) return false;
  return value.find_first_of("\r\n\0", 0, 3) == std::string::npos;
}


// As browsers escape names in multipart headers.
std::string EscapeFormName(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '"') out += "%22";
    else if (c == '\r') out += "%0D";
    else if (c == '\n') out += "%0A";
    else if (c == '\0') out += "%00";
    else out += c;
  }
  return out;
}

// Header values are the caller's; a line break would start a header of its own.
std::string OneLine(const std::string& value) {
  std::string out;
  for (char c : value)
    if (c != '\r' && c != '\n' && c != '\0') out += c;
  return out;
}

}  // namespace

void MultipartForm::AddField(const std::string& name, const std::string& value) {
  parts_.push_back(Part{name, "", "", value, false});
}

void MultipartForm::AddBinaryData(const std::string& fieldName, std::string bytes, const std::string& fileName,
                                  const std::string& mimeType) {
  parts_.push_back(Part{fieldName, fileName, mimeType.empty() ? "application/octet-stream" : mimeType,
                        std::move(bytes), true});
}

MultipartForm::Encoded MultipartForm::Encode() const {
  // A boundary that occurs in no part, so no part can end the body early.
  static std::atomic<std::uint64_t> counter{0x5eed};
  std::string boundary;
  for (;;) {
    std::uint64_t n = counter.fetch_add(0x9e3779b97f4a7c15ull) * 0xbf58476d1ce4e5b9ull;
    boundary = fmt::format("tamselFormBoundary{:016x}", n);
    bool clash = std::any_of(parts_.begin(), parts_.end(), [&](const Part& p) {
      return p.bytes.find(boundary) != std::string::npos;
    });
    if (!clash) break;
  }
  Encoded out;
  for (const Part& p : parts_) {
    out.body += "--" + boundary + "\r\n";
    out.body += "Content-Disposition: form-data; name=\"" + EscapeFormName(p.name) + "\"";
    if (p.isFile) {
      out.body += "; filename=\"" + EscapeFormName(p.fileName) + "\"\r\n";
      out.body += "Content-Type: " + OneLine(p.mimeType) + "\r\n";
    } else {
      out.body += "\r\nContent-Type: text/plain; charset=utf-8\r\n";
    }
    out.body += "\r\n" + p.bytes + "\r\n";
  }
  out.body += "--" + boundary + "--\r\n";
  out.contentType = "multipart/form-data; boundary=" + boundary;
  return out;
}


std::shared_ptr<WebRequest> WebRequest::Get(const std::string& url) {
  return std::make_shared<WebRequest>(Token{}, "GET", url);
}

std::shared_ptr<WebRequest> WebRequest::GetTexture(const std::string& url) {
  auto request = Get(url);
  request->decodeTexture_ = true;
  return request;
}

std::shared_ptr<WebRequest> WebRequest::Post(const std::string& url, const MultipartForm& form) {
  auto encoded = form.Encode();
  return Post(url, std::move(encoded.body), std::move(encoded.contentType));
}

std::string WebRequest::EscapeURL(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::shared_ptr<WebRequest> WebRequest::Post(const std::string& url, std::string body, std::string contentType) {
  auto request = std::make_shared<WebRequest>(Token{}, "POST", url);
  request->body_ = std::move(body);
  if (!contentType.empty()) request->SetRequestHeader("Content-Type", contentType);
  return request;
}

WebRequest::WebRequest(Token, std::string method, std::string url) : method_(std::move(method)), url_(std::move(url)) {}

WebRequest::~WebRequest() = default;

void WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
  if (sent_) {
    Log::Warningf("WebRequest.SetRequestHeader: {} was already sent; header {} ignored", url_, name);
    return;
  }
  if (!ValidHeader(name, value)) {
    Log::Warningf("WebRequest.SetRequestHeader: invalid header name or value for \"{}\" ignored", name);
    return;
  }
  for (auto& h : headers_) {
    if (SameName(h.first, name)) {
      h.second = value;
      return;
    }
  }
  headers_.emplace_back(name, value);
}

void WebRequest::set_timeout(int seconds) {
  if (sent_) {
    Log::Warningf("WebRequest.set_timeout: {} was already sent", url_);
    return;
  }
  timeout_ = std::max(0, seconds);
}

void WebRequest::set_redirectLimit(int limit) {
  if (sent_) {
    Log::Warningf("WebRequest.set_redirectLimit: {} was already sent", url_);
    return;
  }
  redirectLimit_ = std::clamp(limit, 0, kMaxRedirects);
}

void WebRequest::Send() {
  if (sent_) {
    Log::Warningf("WebRequest.Send: {} was already sent", url_);
    return;
  }
  sent_ = true;
  transfer_ = std::make_shared<Transfer>();
  transfer_->method = method_;
  // Spaces are not allowed in addresses; paths pasted into file:// URLs have them.
  for (char c : url_) transfer_->url += c == ' ' ? std::string("%20") : std::string(1, c);
  transfer_->body = body_;
  transfer_->headers = headers_;
  transfer_->timeout = timeout_;
  transfer_->maxRedirects = redirectLimit_;
  transfer_->decodeImage = decodeTexture_;
  try {
    Workers::Instance().Start(transfer_, [self = shared_from_this()] { self->Deliver(); });
  } catch (const std::exception& e) {
    // No thread: the request still completes, as a failure, at the next drain.
    std::lock_guard lock(transfer_->mutex);
    Fail(*transfer_, std::string("could not start the transfer: ") + e.what());
    transfer_->finished = true;
    MainThread::Post([self = shared_from_this()] { self->Deliver(); });
  }
}

void WebRequest::Abort() {
  if (transfer_) transfer_->abort = true;
}

bool WebRequest::WaitBlocking(double timeoutSeconds) {
  if (isDone()) return true;
  if (!transfer_) {
    Log::Warningf("WebRequest.WaitBlocking: {} was not sent", url_);
    return false;
  }
  if (!(timeoutSeconds > 0)) timeoutSeconds = 0;
  timeoutSeconds = std::min(timeoutSeconds, 1e7);
  {
    std::unique_lock lock(transfer_->mutex);
    if (!transfer_->ended.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                                   [this] { return transfer_->finished; }))
      return false;
  }
  if (MainThread::IsCurrent()) Deliver();
  return true;
}

void WebRequest::Deliver() {
  if (delivered_ || !transfer_) return;
  {
    std::lock_guard lock(transfer_->mutex);
    if (!transfer_->finished) return;
    responseCode_ = transfer_->code;
    error_ = std::move(transfer_->error);
    networkError_ = transfer_->networkError;
    data_ = std::move(transfer_->data);
    responseHeaders_ = std::move(transfer_->responseHeaders);
    dataError_ = transfer_->dataError;
    if (transfer_->image) {
      texture_ = std::make_shared<Texture2D>(*transfer_->image);
      transfer_->image.reset();
    }
  }
  delivered_ = true;
  textReady_ = false;
  Complete();
}

const std::string& WebRequest::text() const {
  if (!textReady_) {
    text_.assign(data_.begin(), data_.end());
    textReady_ = true;
  }
  return text_;
}

std::string WebRequest::GetResponseHeader(const std::string& name) const {
  auto it = responseHeaders_.find(Lower(name));
  return it == responseHeaders_.end() ? std::string() : it->second;
}

float WebRequest::uploadProgress() const {
  if (isDone()) return 1.f;
  if (!transfer_ || body_.empty()) return 0.f;
  return std::min(1.f, static_cast<float>(transfer_->uploaded.load()) / static_cast<float>(body_.size()));
}

float WebRequest::downloadProgress() const {
  if (isDone()) return 1.f;
  if (!transfer_) return 0.f;
  std::uint64_t total = transfer_->expected.load();
  if (total == 0) return 0.f;
  return std::min(1.f, static_cast<float>(transfer_->received.load()) / static_cast<float>(total));
}

}  // namespace engine
