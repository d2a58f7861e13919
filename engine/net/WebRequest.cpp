/*
 * Builds a request on the caller's side, copies it into a shared Transfer at Send, and lets a
 * worker thread read a local file or run the web transport on that copy. The worker fills in the
 * result and decodes a picture if asked, then sets `finished` and posts Deliver under the
 * Transfer's mutex. Deliver moves the result into the request on the main thread, where the
 * accessors read it. Setters act only before Send, because the worker reads the copy without a
 * lock. The progress counters are atomics, so they can be polled while the transfer still runs.
 */
#include "engine/net/WebRequest.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <utility>

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/MainThread.h"
#include "engine/net/HttpTransport.h"
#include "engine/render/ImageCodec.h"
#include "engine/render/Texture2D.h"
#include "engine/core/Text.h"

namespace engine {

namespace {
constexpr int kGroup = 2;  // the main-thread requests' transfers
}  // namespace

// What the worker thread reads (fixed at Send) and writes (before `finished`).
struct WebRequest::Transfer {
  std::string method;
  std::string url;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  int timeout = 0;
  int stallTimeout = WebRequest::kDefaultStallTimeout;
  int maxRedirects = WebRequest::kMaxRedirects;
  bool decodeImage = false;
  bool allowLocalFiles = false;

  std::shared_ptr<net::TransferControl> control = std::make_shared<net::TransferControl>();
  // Byte counts polled by the progress methods during the transfer, hence atomics outside the
  // mutex. `expected` stays 0 while the size is unknown.
  std::atomic<std::uint64_t> received{0};
  std::atomic<std::uint64_t> expected{0};
  std::atomic<std::uint64_t> uploaded{0};

  std::mutex mutex;
  std::condition_variable ended;
  bool finished = false;  // guarded by mutex; the result below is complete once set

  // The worker fills these without the lock. Setting `finished` under the mutex publishes them, so
  // nobody else may touch them before seeing it set.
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

// Drops whatever had already arrived, so a body that broke off after a 200 does not look like a
// usable answer: the code returns to 0 and partial data and headers are gone.
void Fail(WebRequest::Transfer& t, std::string error) {
  t.networkError = true;
  t.error = std::move(error);
  t.code = 0;
  t.data.clear();
  t.responseHeaders.clear();
}

// Returns -1 for a character that is no hex digit, which LocalPath uses to tell an escape from a
// plain percent sign.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path of a file:// address ("file:///a%20b" or "file://localhost/a b");
// empty when it names another host.
std::string LocalPath(const std::string& url) {
  std::string rest = url.substr(std::string_view("file://").size());
  // Erases nine characters, not ten, so the slash stays as the root of the path: "localhost/a"
  // becomes "/a".
  if (Lower(rest.substr(0, 10)) == "localhost/") rest.erase(0, 9);
  if (rest.empty() || rest.front() != '/') return {};
  // The query and fragment are cut before decoding, so an escaped %3F or %23 survives as part of
  // the file name.
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // Needs two hex digits after the percent sign: "%20" gives 2 * 16 + 0 = 32, a space. A cut-off
    // or malformed escape such as "%2" or "%zz" is kept literally.
    if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 && HexValue(rest[i + 2]) >= 0) {
      path += static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
      i += 2;
    } else {
      path += rest[i];
    }
  }
  return path;
}

// A local file read, never through the web transport.
void ReadLocal(WebRequest::Transfer& t) {
  if (!t.allowLocalFiles) {
    Fail(t, "not an http or https address: " + t.url);
    return;
  }
  if (t.method != "GET") {
    Fail(t, "Only GET reads a local file: " + t.url);
    return;
  }
  const std::string path = LocalPath(t.url);
  std::error_code ec;
  // The error_code overload returns false instead of throwing, so a path that cannot be examined
  // ends in the same failure as a missing one. Directories are refused here too.
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
    Fail(t, "Couldn't open file " + (path.empty() ? t.url : path));
    return;
  }
  std::optional<std::vector<std::uint8_t>> bytes = ReadFileBytes(path);
  if (!bytes) {
    Fail(t, "Couldn't read file " + path);
    return;
  }
  // A file read imitates a web answer, so callers and the picture decoding below treat both alike.
  t.code = 200;
  t.responseHeaders["content-length"] = std::to_string(bytes->size());
  t.received = bytes->size();
  t.expected = bytes->size();
  t.data = std::move(*bytes);
}

// The callbacks capture locals by reference, which holds because Perform runs them on this thread
// and returns only when the request has ended.
void Fetch(WebRequest::Transfer& t) {
  net::TransportRequest rq;
  rq.method = t.method;
  rq.url = t.url;
  rq.body = t.body;
  rq.headers = t.headers;
  rq.maxRedirects = t.maxRedirects;
  // The default timeout of 0 seconds means no whole-request limit to the transport; the stall
  // limit still applies.
  rq.totalTimeout = std::chrono::seconds(t.timeout);
  rq.stallTimeout = std::chrono::seconds(t.stallTimeout);
  rq.acceptCompressed = true;
  std::string statusLine;
  rq.onHeaders = [&](const net::HttpResponse& r) {
    t.code = r.status;
    statusLine = r.statusLine;
    t.responseHeaders.clear();
    for (auto& [name, value] : r.headers) {
      // Keys are lower case to match GetResponseHeader. A repeated header finds its key taken and
      // is appended: two values "a" and "b" become "a, b".
      auto [it, added] = t.responseHeaders.emplace(Lower(name), value);
      if (!added) it->second += ", " + value;
    }
    t.received = 0;
    // An unannounced length arrives as -1 and is stored as 0, which downloadProgress reads as
    // unknown.
    t.expected = r.contentLength > 0 ? static_cast<std::uint64_t>(r.contentLength) : 0;
    return true;
  };
  rq.onBody = [&](std::span<const std::uint8_t> bytes) {
    t.data.insert(t.data.end(), bytes.begin(), bytes.end());
    t.received += bytes.size();
    return true;
  };
  rq.onUpload = [&](std::int64_t sent) { t.uploaded = static_cast<std::uint64_t>(sent); };

  const net::HttpResult result = net::Perform(rq, *t.control);
  if (result.error == net::HttpError::Aborted) {
    Fail(t, "Request aborted");
  } else if (result.error != net::HttpError::None) {
    // Fail also resets the code, so a transfer that broke off is never taken for an HTTP error,
    // even when its headers had come.
    Fail(t, result.message);
  } else if (t.code >= 400) {
    // An HTTP error is still a complete answer: code, headers and body are kept and networkError
    // stays false. The numeric text stands in when there is no status line.
    t.error = statusLine.empty() ? "HTTP error " + std::to_string(t.code) : statusLine;
  }
}

// Runs the whole request on the calling (worker) thread.
void Run(WebRequest::Transfer& t) {
  if (net::UrlScheme(t.url) == "file") ReadLocal(t);
  else Fetch(t);
  // Only a 2xx answer is decoded, so an error page keeps its status line as the error. Decoding
  // here spares the main thread the work; the raw bytes stay in `data` either way.
  if (t.decodeImage && !t.networkError && t.code >= 200 && t.code < 300) {
    std::string why;
    t.image = image::Decode(std::span<const std::uint8_t>(t.data), &why);
    if (!t.image) {
      t.dataError = true;
      t.error = "Cannot decode the picture: " + why;
    }
  }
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

// The two empty strings are file name and type; Encode writes neither for a text field.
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
    // The step is odd, so the 64-bit counter runs through all its values before one repeats, and
    // the odd multiplier maps different values to different boundaries. Overflow simply wraps, as
    // it does for unsigned numbers. The atomic lets several threads encode at once.
    std::uint64_t n = counter.fetch_add(0x9e3779b97f4a7c15ull) * 0xbf58476d1ce4e5b9ull;
    boundary = fmt::format("tamselFormBoundary{:016x}", n);
    // A clash with any part's content just draws the next number.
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
    // The empty line ends the part's headers. The line break after the bytes belongs to the next
    // delimiter, so a receiver gets the content back unchanged.
    out.body += "\r\n" + p.bytes + "\r\n";
  }
  // The two trailing dashes mark the last delimiter; a form without parts consists of this line
  // alone.
  out.body += "--" + boundary + "--\r\n";
  out.contentType = "multipart/form-data; boundary=" + boundary;
  return out;
}


std::shared_ptr<WebRequest> WebRequest::Get(const std::string& url) {
  // Token is private to the class, so requests come from these factories and are owned by a
  // shared_ptr, which shared_from_this in Send depends on.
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
  // Works byte by byte, so a UTF-8 "é" (C3 A9) becomes "%C3%A9". The unsigned type matters: a
  // negative char would be invalid for isalnum and would give a negative index into kHex.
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
  if (!net::ValidHeader(name, value)) {
    Log::Warningf("WebRequest.SetRequestHeader: invalid header name or value for \"{}\" ignored", name);
    return;
  }
  // Names match in any case, so setting "content-type" after "Content-Type" replaces the value and
  // keeps the first spelling and position.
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

void WebRequest::set_stallTimeout(int seconds) {
  if (sent_) {
    Log::Warningf("WebRequest.set_stallTimeout: {} was already sent", url_);
    return;
  }
  // Unlike the whole-request timeout, this limit cannot be switched off: zero or less restores the
  // default.
  stallTimeout_ = seconds > 0 ? seconds : kDefaultStallTimeout;
}

void WebRequest::set_allowLocalFiles(bool allow) {
  if (sent_) {
    Log::Warningf("WebRequest.set_allowLocalFiles: {} was already sent", url_);
    return;
  }
  allowLocalFiles_ = allow;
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
  // The worker gets copies of the settings, so it never reads the request object itself.
  transfer_ = std::make_shared<Transfer>();
  transfer_->method = method_;
  // Spaces are not allowed in addresses; paths pasted into file:// URLs have them.
  for (char c : url_) transfer_->url += c == ' ' ? std::string("%20") : std::string(1, c);
  transfer_->body = body_;
  transfer_->headers = headers_;
  transfer_->timeout = timeout_;
  transfer_->maxRedirects = redirectLimit_;
  transfer_->decodeImage = decodeTexture_;
  transfer_->stallTimeout = stallTimeout_;
  transfer_->allowLocalFiles = allowLocalFiles_;
  // `deliver` holds the request; it is handed to the main thread when the
  // transfer has ended, so the request is never released on the worker.
  std::string why;
  const bool started = net::Transport::Start(
      kGroup, transfer_->control, [transfer = transfer_, deliver = std::function<void()>([self = shared_from_this()] {
                                    self->Deliver();
                                  })]() mutable {
        // Runs without the mutex, so a long transfer does not block a thread that takes it in
        // WaitBlocking or Deliver.
        Run(*transfer);
        {
          // Posted under the lock: whoever sees `finished` knows the hand-off
          // is queued, and the hand-off always finds `finished` set.
          std::lock_guard l(transfer->mutex);
          transfer->finished = true;
          MainThread::Post(std::move(deliver));
        }
        transfer->ended.notify_all();
      },
      &why);
  if (!started) {
    // No thread: the request still completes, as a failure, at the next drain.
    std::lock_guard lock(transfer_->mutex);
    Fail(*transfer_, "could not start the transfer: " + why);
    transfer_->finished = true;
    // Posted rather than called directly, so completion callbacks do not run inside Send, just as
    // with a transfer that started.
    MainThread::Post([self = shared_from_this()] { self->Deliver(); });
  }
}

void WebRequest::Abort() {
  // Does nothing before Send. The request does not complete here; the worker's result still comes
  // through Deliver.
  if (transfer_) transfer_->control->Abort();
}

bool WebRequest::WaitBlocking(double timeoutSeconds) {
  if (isDone()) return true;
  if (!transfer_) {
    Log::Warningf("WebRequest.WaitBlocking: {} was not sent", url_);
    return false;
  }
  // Written as a negation so that NaN also becomes 0, which turns the call into a plain check.
  if (!(timeoutSeconds > 0)) timeoutSeconds = 0;
  // The cap of 1e7 seconds, about 115 days, keeps a huge or infinite value from overflowing when
  // the wait converts it to clock ticks.
  timeoutSeconds = std::min(timeoutSeconds, 1e7);
  {
    std::unique_lock lock(transfer_->mutex);
    // The predicate covers a transfer that finished before the wait began as well as spurious
    // wake-ups.
    if (!transfer_->ended.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                                   [this] { return transfer_->finished; }))
      return false;
  }
  // On another thread true means only that the transfer ended; the result reaches the request when
  // the main thread runs the posted Deliver.
  if (MainThread::IsCurrent()) Deliver();
  return true;
}

void WebRequest::Deliver() {
  // Can run twice for one request, from WaitBlocking and from the posted hand-off; the second run
  // must not overwrite the result with moved-out fields.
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
      // The texture is made here, on the main thread, from the pixels the worker decoded; the
      // reset then frees that copy.
      texture_ = std::make_shared<Texture2D>(*transfer_->image);
      transfer_->image.reset();
    }
  }
  delivered_ = true;
  // Discards text cached by a text() call made before the result arrived, which would otherwise
  // stay empty.
  textReady_ = false;
  Complete();
}

// Converts on first use and caches the copy, so a binary answer costs no second buffer unless
// asked for. The cache has no lock.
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
  // An empty body reports 0 until done, which also avoids dividing by zero. With 512 of 2048 bytes
  // sent the result is 0.25.
  if (!transfer_ || body_.empty()) return 0.f;
  return std::min(1.f, static_cast<float>(transfer_->uploaded.load()) / static_cast<float>(body_.size()));
}

float WebRequest::downloadProgress() const {
  if (isDone()) return 1.f;
  if (!transfer_) return 0.f;
  std::uint64_t total = transfer_->expected.load();
  if (total == 0) return 0.f;
  // The received count is of decoded bytes, while the total is the announced length, so a
  // compressed answer can pass it: 3000 bytes out of an announced 1000 are capped at 1.
  return std::min(1.f, static_cast<float>(transfer_->received.load()) / static_cast<float>(total));
}

}  // namespace engine
