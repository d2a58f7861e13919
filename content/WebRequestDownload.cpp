#include "content/WebRequestDownload.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <thread>

#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/net/HttpClient.h"

namespace fs = std::filesystem;
using engine::Log;
using engine::LogType;
using engine::net::HttpClient;
using engine::net::HttpError;
using engine::net::HttpRequest;
using engine::net::HttpResponse;
using engine::net::HttpResult;
using engine::net::HttpTransfer;
using Code = WebRequestDownload::ErrorCodeEnum;
using State = WebRequestDownload::ContentStateEnum;

namespace {

constexpr int kTrailer = WebRequestDownload::ContentDownload::FILE_LAST_MODIFIED_SIZE;
constexpr int kBlock = WebRequestDownload::ContentDownload::BUFFER_SIZE;
// 100 ns ticks from 0001-01-01 to 1970-01-01, and the largest date-time.
constexpr std::int64_t kUnixEpochTicks = 621355968000000000LL;
constexpr std::int64_t kMaxTicks = 3155378975999999999LL;
constexpr std::int64_t kTicksPerSecond = 10000000LL;

std::mutex g_defaultsMutex;
std::chrono::milliseconds g_headerTimeout{WebRequestDownload::TIMEOUT_TIME};
std::chrono::milliseconds g_idleTimeout{WebRequestDownload::TIMEOUT_TIME};

std::string TrailerText(std::int64_t ticks) {
  std::string digits = std::to_string(ticks);
  return std::string(kTrailer - digits.size(), '0') + digits;
}

// The trailer's time; nullopt (and why) when the bytes are not one.
std::optional<std::int64_t> ParseTrailer(const char* bytes, std::string* why) {
  std::int64_t value = 0;
  for (int i = 0; i < kTrailer; ++i) {
    char c = bytes[i];
    if (c < '0' || c > '9') {
      *why = "the last 32 bytes are not a decimal time";
      return std::nullopt;
    }
    if (value > (kMaxTicks - (c - '0')) / 10) {
      *why = "the time in the last 32 bytes is out of range";
      return std::nullopt;
    }
    value = value * 10 + (c - '0');
  }
  return value;
}

std::int64_t TicksOfUnix(std::time_t seconds) { return kUnixEpochTicks + static_cast<std::int64_t>(seconds) * kTicksPerSecond; }

std::string HttpDate(std::int64_t ticks) {
  std::time_t t = static_cast<std::time_t>((ticks - kUnixEpochTicks) / kTicksPerSecond);
  std::tm tm{};
  gmtime_r(&t, &tm);
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[tm.tm_wday], tm.tm_mday,
                months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// Characters an address may not carry as they are (file names with spaces).
std::string EscapeForUrl(const std::string& name) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    if (c <= 0x20 || c >= 0x7f || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
        c == '{' || c == '|' || c == '}') {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// "bytes first-last/total": the first byte; nullopt when it does not parse.
std::optional<std::int64_t> ContentRangeStart(const std::string& header) {
  const std::string prefix = "bytes ";
  if (header.rfind(prefix, 0) != 0) return std::nullopt;
  std::int64_t v = 0;
  size_t i = prefix.size();
  if (i >= header.size() || !std::isdigit(static_cast<unsigned char>(header[i]))) return std::nullopt;
  for (; i < header.size() && std::isdigit(static_cast<unsigned char>(header[i])); ++i) {
    if (v > (INT64_MAX - 9) / 10) return std::nullopt;
    v = v * 10 + (header[i] - '0');
  }
  if (i >= header.size() || header[i] != '-') return std::nullopt;
  return v;
}

// The complete length of "bytes */total" (a 416 answer); nullopt otherwise.
std::optional<std::int64_t> UnsatisfiedRangeTotal(const std::string& header) {
  const std::string prefix = "bytes */";
  if (header.rfind(prefix, 0) != 0 || header.size() == prefix.size()) return std::nullopt;
  std::int64_t v = 0;
  for (size_t i = prefix.size(); i < header.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(header[i])) || v > (INT64_MAX - 9) / 10) return std::nullopt;
    v = v * 10 + (header[i] - '0');
  }
  return v;
}

bool WriteAll(int fd, const std::uint8_t* data, size_t n, off_t at, std::string* why) {
  while (n > 0) {
    ssize_t w = ::pwrite(fd, data, n, at);
    if (w < 0) {
      if (errno == EINTR) continue;
      *why = std::strerror(errno);
      return false;
    }
    data += w;
    n -= static_cast<size_t>(w);
    at += w;
  }
  return true;
}

void ResetHook() {
  static const bool hooked = [] {
    engine::World::hooks().reset.Add([] {
      std::lock_guard lock(g_defaultsMutex);
      g_headerTimeout = std::chrono::milliseconds(WebRequestDownload::TIMEOUT_TIME);
      g_idleTimeout = std::chrono::milliseconds(WebRequestDownload::TIMEOUT_TIME);
    });
    return true;
  }();
  (void)hooked;
}

}  // namespace

// Everything a transfer touches; its callbacks keep it alive after the
// downloader is gone and then do nothing.
struct WebRequestDownload::Core {
  std::recursive_mutex lock_obj_;
  WebRequestDownload* owner = nullptr;  // null once the downloader is destroyed
  std::string url;

  // Read without the lock by pollers.
  std::atomic<bool> isDone{false};
  std::atomic<Code> errorCode{Code::None};
  std::atomic<std::int64_t> length{0};
  std::atomic<std::int64_t> totalSize{0};
  std::atomic<std::int64_t> completedSize{0};
  std::atomic<std::int64_t> keptSize{0};

  // Under the lock.
  std::string localName;
  std::string rootPath;
  std::int64_t speedLimit = 0;
  // Shared, so a callback that starts the next file (replacing them) keeps
  // its own alive while it runs.
  std::shared_ptr<const UpdateCallback> onDownloadUpdate;
  std::shared_ptr<const ErrorCallback> onDownloadError;
  std::chrono::steady_clock::time_point beginTime;
  std::chrono::milliseconds headerTimeout{TIMEOUT_TIME};
  std::chrono::milliseconds idleTimeout{TIMEOUT_TIME};
  std::uint64_t generation = 0;  // one per Start: callbacks of an older run stop

  struct Content {
    std::string fileFullName;
    int fd = -1;
    std::optional<std::int64_t> lastModified;  // from the trailer
    std::int64_t lastTimeCompletedLength = 0;
    std::int64_t position = 0;  // where the next body byte goes
    State state = State::Downloading;
    bool replyTaken = false;  // an answer with a body is being read
    std::int64_t replyLastModified = 0;
    std::string tempFileFullName() const { return fileFullName + ContentDownload::TEMP_EXTENSION_NAME; }
  };
  std::unique_ptr<Content> contentFile;

  std::shared_ptr<HttpTransfer> httpWebRequest;
  std::uint64_t requestId = 0;  // the request whose callbacks count
  bool requestHasRange = false;
  bool requestHasIms = false;
  bool restartedFromZero = false;

  std::string FullName() const {
    if (rootPath.empty() || localName.empty()) return {};
    return (fs::path(rootPath) / localName).string();
  }

  void LogFailure(const std::string& message, const char* where) {
    std::string text = "WebRequestDownload - \"" + localName + "\" download failed!\nMessage:" + message;
    if (where) Log::Write(LogType::Log, text + "\n", where);
    else Log::Info(text);
  }

  // --- the partial file ---

  void OpenFile(bool fresh, bool retry) {
    auto content = std::make_unique<Content>();
    content->fileFullName = FullName();
    const std::string partial = content->tempFileFullName();
    std::string failure;
    try {
      std::error_code ec;
      fs::create_directories(fs::path(content->fileFullName).parent_path(), ec);
      if (ec) throw std::runtime_error("cannot create the folder: " + ec.message());
      if (fresh || !fs::exists(partial)) {
        Log::Info("WebRequestDownload - OpenFile - create new file\n" + partial);
        content->fd = ::open(partial.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (content->fd < 0) throw std::runtime_error(std::strerror(errno));
      } else {
        Log::Info("WebRequestDownload - OpenFile - read old file\n" + partial);
        content->fd = ::open(partial.c_str(), O_RDWR | O_CLOEXEC);
        if (content->fd < 0) throw std::runtime_error(std::strerror(errno));
        struct stat st {};
        if (::fstat(content->fd, &st) != 0) throw std::runtime_error(std::strerror(errno));
        const std::int64_t size = st.st_size;
        if (size > kTrailer) {
          char trailer[kTrailer];
          std::string why;
          std::optional<std::int64_t> ticks;
          if (::pread(content->fd, trailer, kTrailer, size - kTrailer) == kTrailer) ticks = ParseTrailer(trailer, &why);
          else why = "cannot read the last 32 bytes";
          if (ticks) {
            content->position = size - kTrailer;
            content->lastTimeCompletedLength = size - kTrailer;
            content->lastModified = ticks;
          } else {
            Log::Write(LogType::Log, "WebRequestDownload - ReadLastModified: " + why + "\n",
                       "WebRequestDownload::OpenFile");
          }
        }
      }
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (!failure.empty()) {
      Log::Write(LogType::Log, "WebRequestDownload - OpenFile:" + failure + "\n" + partial + "\n",
                 "WebRequestDownload::OpenFile");
      if (content->fd >= 0) ::close(content->fd);
      content->fd = -1;
      std::error_code ec;
      fs::remove(partial, ec);
      if (retry) {
        OpenFile(true, false);
        return;
      }
    }
    keptSize = content->lastTimeCompletedLength;
    contentFile = std::move(content);
  }

  // Starts the partial file over from its first byte.
  void Restart(Content& c) {
    if (c.fd >= 0 && ::ftruncate(c.fd, 0) != 0)
      Log::Warningf("WebRequestDownload - cannot empty {}: {}", c.tempFileFullName(), std::strerror(errno));
    c.position = 0;
    c.lastTimeCompletedLength = 0;
    c.lastModified.reset();
    keptSize = 0;
  }

  void CloseContent(Content& c) {
    const bool hasTime = c.replyTaken;
    if (c.fd >= 0) {
      // Bytes past the position (an old trailer, a block not counted) go.
      if (::ftruncate(c.fd, c.position) != 0)
        Log::Warningf("WebRequestDownload - cannot cut {}: {}", c.tempFileFullName(), std::strerror(errno));
      if (c.state == State::Failed && hasTime) {
        std::string trailer = TrailerText(c.replyLastModified);
        std::string why;
        if (!WriteAll(c.fd, reinterpret_cast<const std::uint8_t*>(trailer.data()), trailer.size(), c.position, &why))
          Log::Warningf("WebRequestDownload - cannot write the trailer of {}: {}", c.tempFileFullName(), why);
      }
      ::close(c.fd);
      c.fd = -1;
    }
    const std::string partial = c.tempFileFullName();
    std::error_code ec;
    if (!fs::exists(partial, ec)) return;
    if (c.state == State::Completed) {
      // rename replaces an older file in one step: there is never a moment without one.
      fs::rename(partial, c.fileFullName, ec);
      if (ec) Log::Errorf("WebRequestDownload - cannot move {} to its place: {}", partial, ec.message());
    } else if (!hasTime) {
      fs::remove(partial, ec);
    }
  }

  // --- ends ---

  void DropRequest() {
    if (httpWebRequest) httpWebRequest->Abort();
    httpWebRequest.reset();
    ++requestId;  // whatever that request still reports is stale
  }

  void RaiseError() {
    if (owner && onDownloadError) {
      auto cb = onDownloadError;
      (*cb)(*owner);
    }
  }

  void RaiseUpdate(std::int64_t bytes, float speed, float progress) {
    if (owner && onDownloadUpdate) {
      auto cb = onDownloadUpdate;
      (*cb)(*owner, bytes, speed, progress);
    }
  }

  void Fail(Code code, bool raise = true) {
    Log::Info("OnFailed: " + ToString(code));
    if (contentFile) {
      contentFile->state = State::Failed;
      CloseContent(*contentFile);
      contentFile.reset();
    }
    DropRequest();
    errorCode = code;
    isDone = true;
    Log::Info(url + localName + "\n==>ERROR_CODE:" + ToString(code));
    if (raise) RaiseError();
  }

  void Finish() {
    Content& c = *contentFile;
    const std::int64_t expected = totalSize.load();
    const bool shortOfAnnounced = expected >= 0 && c.position != expected;
    // A body short of its announced length must not replace a good target:
    // it stays a partial file with its trailer for the next attempt.
    c.state = shortOfAnnounced ? State::Failed : State::Completed;
    const std::string target = c.fileFullName;
    CloseContent(c);
    contentFile.reset();
    DropRequest();
    std::error_code ec;
    const auto size = fs::file_size(target, ec);
    const bool unmatched = shortOfAnnounced || ec || static_cast<std::int64_t>(size) != expected;
    // The outcome before done: a poller that sees done must see its code.
    if (unmatched) errorCode = Code::UnmatchedLength;
    isDone = true;
    if (unmatched) {
      Log::Info(url + localName + "\n==>ERROR_CODE:" + ToString(Code::UnmatchedLength));
      RaiseError();
    }
  }

  // --- requests ---

  void SendRequest(std::int64_t range, const std::shared_ptr<Core>& self) {
    DropRequest();
    beginTime = std::chrono::steady_clock::now();
    HttpRequest rq;
    rq.url = url + EscapeForUrl(localName);
    rq.headerTimeout = headerTimeout;
    rq.idleTimeout = idleTimeout;
    rq.keepAlive = false;
    rq.headers.emplace_back("Accept-Encoding", "identity");
    requestHasRange = range > 0;
    requestHasIms = !requestHasRange && contentFile && contentFile->lastModified.has_value();
    if (requestHasRange) rq.headers.emplace_back("Range", "bytes=" + std::to_string(range) + "-");
    else if (requestHasIms) rq.headers.emplace_back("If-Modified-Since", HttpDate(*contentFile->lastModified));
    const std::uint64_t id = requestId;
    rq.onHeaders = [self, id](const HttpResponse& r) { return self->OnResponse(id, r, self); };
    rq.onBody = [self, id](std::span<const std::uint8_t> bytes) { return self->OnRead(id, bytes); };
    rq.onComplete = [self, id](const HttpResult& r) { self->OnEnd(id, r); };
    std::string why;
    httpWebRequest = HttpClient::Send(std::move(rq), &why);
    if (!httpWebRequest) {
      LogFailure(why, "WebRequestDownload::SendRequest");
      Fail(Code::NoResponse);
    }
  }

  bool Current(std::uint64_t id) const { return owner && id == requestId && contentFile; }

  bool OnResponse(std::uint64_t id, const HttpResponse& r, const std::shared_ptr<Core>& self) {
    std::lock_guard lock(lock_obj_);
    if (!Current(id)) return false;
    Content& c = *contentFile;
    switch (r.status) {
      case 200:
        // The whole file (also when a range was asked): start over.
        Restart(c);
        BeginRead(r, r.contentLength);
        return true;
      case 206: {
        // Only bytes that continue the file where it stands can be appended
        // (a 206 to a request without a Range, too, must start there).
        auto start = ContentRangeStart(r.Header("Content-Range"));
        if (!start || *start != c.position) {
          Log::Warningf("WebRequestDownload - \"{}\" answered bytes from {} where the file stands at {}; starting over",
                        localName, start ? std::to_string(*start) : std::string("?"), c.position);
          if (restartedFromZero) {
            LogFailure("the server keeps answering the wrong range", nullptr);
            Fail(Code::DownloadError);
            return false;
          }
          restartedFromZero = true;
          Restart(c);
          SendRequest(0, self);
          return false;
        }
        BeginRead(r, r.contentLength < 0 ? -1 : c.position + r.contentLength);
        return true;
      }
      case 304:
        // Unchanged since the kept part was fetched: ask for the rest. A 304
        // to a request that asked no such question cannot be resumed (and
        // asking again would only loop).
        if (requestHasRange) Fail(Code::Abort);
        else if (requestHasIms) SendRequest(c.lastTimeCompletedLength, self);
        else Fail(Code::NoResponse);
        return false;
      case 404:
        Fail(Code::NotFound);
        return false;
      case 403:
        Fail(Code::Forbidden);
        return false;
      case 416:
        // Asked for the bytes after the kept part of a file that has no more:
        // the kept part is the whole file.
        if (requestHasRange) {
          auto total = UnsatisfiedRangeTotal(r.Header("Content-Range"));
          if (total && *total == c.lastTimeCompletedLength) {
            length = totalSize = *total;
            const std::uint64_t gen = generation;
            Finish();
            if (gen == generation) RaiseUpdate(0, 0.f, 1.f);
            return false;
          }
        }
        Fail(Code::NoResponse);
        return false;
      default:
        Fail(Code::NoResponse);
        return false;
    }
  }

  void BeginRead(const HttpResponse& r, std::int64_t expected) {
    Content& c = *contentFile;
    length = expected;
    totalSize = expected;
    c.replyTaken = true;
    std::time_t lm = -1;
    if (std::string h = r.Header("Last-Modified"); !h.empty()) lm = curl_getdate(h.c_str(), nullptr);
    if (lm == -1) lm = std::time(nullptr);  // no usable time: now, sent back unchanged next time
    c.replyLastModified = std::clamp<std::int64_t>(TicksOfUnix(lm), 0, kMaxTicks);
  }

  bool OnRead(std::uint64_t id, std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(lock_obj_);
    if (!Current(id)) return false;
    if (contentFile->state == State::Canceling) {
      Fail(Code::Cancel);
      return false;
    }
    Content& c = *contentFile;
    if (c.fd < 0) {
      Log::Info("WebRequestDownload - rs.FS==null  " + localName);
      LogFailure("the partial file is not open", "WebRequestDownload::OnRead");
      Fail(Code::DownloadError);
      return false;
    }
    // The piece goes to the file in one write; blocks are then counted and
    // reported one by one, each already on disk.
    std::string why;
    if (!WriteAll(c.fd, bytes.data(), bytes.size(), c.position, &why)) {
      LogFailure(why, "WebRequestDownload::OnRead");
      Fail(Code::DownloadError);
      return false;
    }
    const std::uint64_t gen = generation;
    for (size_t at = 0; at < bytes.size(); at += kBlock) {
      if (!Current(id) || gen != generation) return false;  // a callback ended or restarted it
      Content& cc = *contentFile;
      if (cc.state == State::Canceling) {
        Fail(Code::Cancel);
        return false;
      }
      const std::int64_t n = static_cast<std::int64_t>(std::min<size_t>(kBlock, bytes.size() - at));
      cc.position += n;
      const std::int64_t done = completedSize += n;
      double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - beginTime).count();
      float speed = static_cast<float>(static_cast<double>(done) / 1024.0 / std::max(seconds, 1e-6));
      if (speedLimit >= 1 && speed > static_cast<float>(speedLimit))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const std::int64_t total = totalSize.load();
      float progress = total > 0 ? static_cast<float>(static_cast<double>(cc.lastTimeCompletedLength + done) /
                                                      static_cast<double>(total))
                                 : 0.f;
      RaiseUpdate(n, speed, progress);
    }
    if (!Current(id) || gen != generation) return false;
    if (contentFile->state == State::Canceling) {
      Fail(Code::Cancel);
      return false;
    }
    return true;
  }

  void OnEnd(std::uint64_t id, const HttpResult& r) {
    std::lock_guard lock(lock_obj_);
    if (!Current(id)) return;
    switch (r.error) {
      case HttpError::None: {
        if (!contentFile->replyTaken) {
          LogFailure("no answer", nullptr);
          Fail(Code::DownloadError);
          return;
        }
        if (contentFile->state == State::Canceling) {
          Fail(Code::Cancel);
          return;
        }
        const std::uint64_t gen = generation;
        Finish();
        if (gen == generation) RaiseUpdate(0, 0.f, 1.f);
        return;
      }
      case HttpError::HeaderTimeout:
      case HttpError::IdleTimeout:
        Fail(Code::TimeOut);
        return;
      case HttpError::Transfer:
        LogFailure(r.message, "WebRequestDownload::OnRead");
        Fail(Code::DownloadError);
        return;
      default:
        LogFailure(r.message, nullptr);
        Fail(Code::DownloadError);
        return;
    }
  }
};

WebRequestDownload::WebRequestDownload(std::string url) : url_(std::move(url)), core_(std::make_shared<Core>()) {
  ResetHook();
  core_->owner = this;
  core_->url = url_;
  {
    std::lock_guard lock(g_defaultsMutex);
    core_->headerTimeout = g_headerTimeout;
    core_->idleTimeout = g_idleTimeout;
  }
}

WebRequestDownload::~WebRequestDownload() {
  std::lock_guard lock(core_->lock_obj_);
  core_->onDownloadUpdate.reset();
  core_->onDownloadError.reset();
  if (core_->contentFile) core_->Fail(Code::Abort, false);
  core_->DropRequest();
  core_->owner = nullptr;
}

void WebRequestDownload::Start(const std::string& root, const std::string& localFileName, std::int64_t,
                               UpdateCallback notify, ErrorCallback error, std::int64_t speedLimit) {
  Core& c = *core_;
  std::lock_guard lock(c.lock_obj_);
  // A transfer still running (also one asked to cancel) ends first.
  if (c.contentFile) c.Fail(Code::Abort);
  ++c.generation;
  c.localName = localFileName;
  c.rootPath = root;
  c.speedLimit = speedLimit;
  c.isDone = false;
  c.errorCode = Code::None;
  c.onDownloadUpdate = notify ? std::make_shared<const UpdateCallback>(std::move(notify)) : nullptr;
  c.onDownloadError = error ? std::make_shared<const ErrorCallback>(std::move(error)) : nullptr;
  c.completedSize = 0;
  c.totalSize = 0;
  c.length = 0;
  c.keptSize = 0;
  c.restartedFromZero = false;
  // Names come from servers and manifests: nothing outside the folder.
  if (root.empty() || !engine::Resources::IsSafeRelativePath(localFileName)) {
    Log::Errorf("WebRequestDownload - refused the file name \"{}\" (root \"{}\")", localFileName, root);
    c.Fail(Code::NoResponse);
    return;
  }
  c.OpenFile(false, true);
  c.SendRequest(0, core_);
}

engine::Routine WebRequestDownload::StartYield(std::string root, std::string localFileName, std::int64_t,
                                               UpdateCallback notify, ErrorCallback error, std::int64_t speedLimit) {
  Start(root, localFileName, 0, std::move(notify), std::move(error), speedLimit);
  co_await WaitForWebRequestDownload(this);
}

void WebRequestDownload::Cancel() {
  Core& c = *core_;
  std::lock_guard lock(c.lock_obj_);
  if (!c.contentFile) {
    c.isDone = true;
    return;
  }
  if (c.contentFile->state == State::Downloading) c.contentFile->state = State::Canceling;
}

void WebRequestDownload::Abort() {
  Core& c = *core_;
  std::lock_guard lock(c.lock_obj_);
  if (c.contentFile && (c.contentFile->state == State::Downloading || c.contentFile->state == State::Canceling))
    c.Fail(Code::Abort);
}

bool WebRequestDownload::isDone() const { return core_->isDone.load(); }
WebRequestDownload::ErrorCodeEnum WebRequestDownload::errorCode() const { return core_->errorCode.load(); }
std::int64_t WebRequestDownload::length() const { return core_->length.load(); }
std::int64_t WebRequestDownload::totalSize() const { return core_->totalSize.load(); }
std::int64_t WebRequestDownload::completedSize() const { return core_->completedSize.load(); }

float WebRequestDownload::progress() const {
  const std::int64_t total = core_->totalSize.load();
  if (total <= 0) return 0.f;
  return static_cast<float>(static_cast<double>(core_->keptSize.load() + core_->completedSize.load()) /
                            static_cast<double>(total));
}

std::string WebRequestDownload::localName() const {
  std::lock_guard lock(core_->lock_obj_);
  return core_->localName;
}

std::string WebRequestDownload::rootPath() const {
  std::lock_guard lock(core_->lock_obj_);
  return core_->rootPath;
}

std::string WebRequestDownload::fullName() const {
  std::lock_guard lock(core_->lock_obj_);
  return core_->FullName();
}

void WebRequestDownload::set_timeout(std::chrono::milliseconds headers, std::chrono::milliseconds idle) {
  std::lock_guard lock(core_->lock_obj_);
  core_->headerTimeout = headers;
  core_->idleTimeout = idle;
}

void WebRequestDownload::SetDefaultTimeout(std::chrono::milliseconds headers, std::chrono::milliseconds idle) {
  ResetHook();
  std::lock_guard lock(g_defaultsMutex);
  g_headerTimeout = headers;
  g_idleTimeout = idle;
}

std::chrono::milliseconds WebRequestDownload::DefaultTimeout() {
  std::lock_guard lock(g_defaultsMutex);
  return g_headerTimeout;
}

std::string ToString(WebRequestDownload::ErrorCodeEnum code) {
  switch (code) {
    case Code::None: return "None";
    case Code::Cancel: return "Cancel";
    case Code::NoResponse: return "NoResponse";
    case Code::DownloadError: return "DownloadError";
    case Code::TimeOut: return "TimeOut";
    case Code::Abort: return "Abort";
    case Code::NotFound: return "NotFound";
    case Code::Forbidden: return "Forbidden";
    case Code::SpaceNotEnough: return "SpaceNotEnough";
    case Code::UnmatchedLength: return "UnmatchedLength";
  }
  return std::to_string(static_cast<int>(code));
}

std::string ToString(WebRequestDownload::ContentStateEnum state) {
  switch (state) {
    case State::Downloading: return "Downloading";
    case State::Canceling: return "Canceling";
    case State::Completed: return "Completed";
    case State::Failed: return "Failed";
  }
  return std::to_string(static_cast<int>(state));
}
