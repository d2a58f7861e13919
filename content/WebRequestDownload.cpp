#include "content/WebRequestDownload.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <thread>

#include "content/WebRequestDownloadFile.h"
#include "content/WebRequestDownloadPlan.h"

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
using Kind = ResumeAction::Kind;

namespace {

constexpr int kBlock = WebRequestDownload::ContentDownload::BUFFER_SIZE;
// The pause after a block that leaves the average above the speed limit.
constexpr auto kThrottlePause = std::chrono::milliseconds(100);

std::mutex g_defaultsMutex;
std::chrono::milliseconds g_headerTimeout{WebRequestDownload::TIMEOUT_TIME};
std::chrono::milliseconds g_idleTimeout{WebRequestDownload::TIMEOUT_TIME};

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

// The answer's Last-Modified as trailer ticks; without a usable one, now
// (sent back unchanged next time all the same).
std::int64_t ReplyTime(const HttpResponse& r) {
  std::time_t lm = -1;
  if (std::string h = r.Header("Last-Modified"); !h.empty()) lm = curl_getdate(h.c_str(), nullptr);
  if (lm == -1) lm = std::time(nullptr);
  return std::clamp<std::int64_t>(PartialDownloadFile::TicksOfUnix(lm), 0, PartialDownloadFile::kMaxTicks);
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
// downloader is gone and then do nothing. The lock is recursive because the
// callbacks run under it and may start, cancel or abort this same
// downloader (a list downloader starts its next file from them). Nothing
// sleeps while holding it.
struct WebRequestDownload::Core {
  std::recursive_mutex lock_obj_;
  WebRequestDownload* owner = nullptr;  // null once the downloader is destroyed
  std::string url;

  // Read without the lock by pollers; the outcome is always set before isDone.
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

  // The transfer under way.
  struct Content {
    std::unique_ptr<PartialDownloadFile> file;
    State state = State::Downloading;
    std::optional<std::int64_t> replyTime;  // set once an answer with a body is being read
  };
  std::unique_ptr<Content> contentFile;

  std::shared_ptr<HttpTransfer> httpWebRequest;
  std::uint64_t requestId = 0;  // the request whose callbacks count
  ResumeRequest asked;          // what that request asked
  bool startedOver = false;     // this transfer already started over once

  std::string FullName() const {
    if (rootPath.empty() || localName.empty()) return {};
    return (fs::path(rootPath) / localName).string();
  }

  void LogFailure(const std::string& message, const char* where) {
    std::string text = "WebRequestDownload - \"" + localName + "\" download failed!\nMessage:" + message;
    if (where) Log::Write(LogType::Log, text + "\n", where);
    else Log::Info(text);
  }

  void OpenFile() {
    contentFile = std::make_unique<Content>();
    contentFile->file = PartialDownloadFile::Open(FullName());
    keptSize = contentFile->file->kept();
  }

  void Restart() {
    contentFile->file->Restart();
    keptSize = 0;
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
      contentFile->file->Keep(contentFile->replyTime);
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
    const bool shortOfAnnounced = expected >= 0 && c.file->position() != expected;
    // A body short of its announced length must not replace a good target:
    // it stays a partial file with its trailer for the next attempt.
    c.state = shortOfAnnounced ? State::Failed : State::Completed;
    const std::string target = c.file->target();
    if (shortOfAnnounced) c.file->Keep(c.replyTime);
    else c.file->Complete();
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

  // Finish, then the final report unless a callback started another run.
  void FinishAndReport() {
    const std::uint64_t gen = generation;
    Finish();
    if (gen == generation) RaiseUpdate(0, 0.f, 1.f);
  }

  // --- requests ---

  void SendRequest(const ResumeRequest& request, const std::shared_ptr<Core>& self) {
    DropRequest();
    beginTime = std::chrono::steady_clock::now();
    HttpRequest rq;
    rq.url = url + EscapeForUrl(localName);
    rq.headerTimeout = headerTimeout;
    rq.idleTimeout = idleTimeout;
    rq.keepAlive = false;
    rq.headers.emplace_back("Accept-Encoding", "identity");
    for (auto& header : request.Headers()) rq.headers.push_back(std::move(header));
    asked = request;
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
    const ResumeAction action =
        PlanReply(asked, {r.status, r.Header("Content-Range"), r.contentLength}, c.file->position(), startedOver);
    switch (action.kind) {
      case Kind::ReadWhole:
        Restart();
        BeginRead(r, action.expected);
        return true;
      case Kind::Append:
        BeginRead(r, action.expected);
        return true;
      case Kind::AskRest:
        SendRequest(ResumeRequest::Rest(c.file->kept()), self);
        return false;
      case Kind::StartOver:
        Log::Warning("WebRequestDownload - \"" + localName + "\" " + action.why);
        startedOver = true;
        Restart();
        SendRequest(ResumeRequest::First(0, std::nullopt), self);
        return false;
      case Kind::Done:
        length = totalSize = action.expected;
        FinishAndReport();
        return false;
      case Kind::Fail:
        if (!action.why.empty()) LogFailure(action.why, nullptr);
        Fail(action.code);
        return false;
    }
    return false;
  }

  void BeginRead(const HttpResponse& r, std::int64_t expected) {
    length = expected;
    totalSize = expected;
    contentFile->replyTime = ReplyTime(r);
  }

  // Writes the piece, then counts and reports it block by block, each
  // already on disk. The speed limit pauses between blocks with the lock
  // released, so Cancel, Abort and the destructor never wait for it.
  bool OnRead(std::uint64_t id, std::span<const std::uint8_t> bytes) {
    std::unique_lock lock(lock_obj_);
    if (!Current(id)) return false;
    if (contentFile->state == State::Canceling) {
      Fail(Code::Cancel);
      return false;
    }
    PartialDownloadFile& file = *contentFile->file;
    std::string why;
    // The piece and a trailer after it: a process killed now resumes here.
    if (!file.WriteAhead(bytes, contentFile->replyTime.value_or(0), &why)) {
      if (!file.isOpen()) Log::Info("WebRequestDownload - rs.FS==null  " + localName);
      if (file.OutOfSpace()) {
        // The disk is full: what this file took goes back (the next save of
        // a drawing must not fail), and the caller hears why.
        Log::Error("WebRequestDownload - \"" + localName + "\" " + ToString(Code::SpaceNotEnough) + ": " + why);
        contentFile->replyTime.reset();
        Fail(Code::SpaceNotEnough);
        return false;
      }
      LogFailure(why, "WebRequestDownload::OnRead");
      Fail(Code::DownloadError);
      return false;
    }
    const std::uint64_t gen = generation;
    for (size_t at = 0; at < bytes.size(); at += kBlock) {
      if (!Current(id) || gen != generation) return false;  // a callback ended or restarted it
      if (contentFile->state == State::Canceling) {
        Fail(Code::Cancel);
        return false;
      }
      const std::int64_t n = static_cast<std::int64_t>(std::min<size_t>(kBlock, bytes.size() - at));
      contentFile->file->Advance(n);
      const std::int64_t done = completedSize += n;
      double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - beginTime).count();
      float speed = static_cast<float>(static_cast<double>(done) / 1024.0 / std::max(seconds, 1e-6));
      const std::int64_t total = totalSize.load();
      float progress = total > 0 ? static_cast<float>(static_cast<double>(contentFile->file->kept() + done) /
                                                      static_cast<double>(total))
                                 : 0.f;
      RaiseUpdate(n, speed, progress);
      if (speedLimit >= 1 && speed > static_cast<float>(speedLimit)) {
        lock.unlock();
        std::this_thread::sleep_for(kThrottlePause);
        lock.lock();
      }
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
      case HttpError::None:
        if (!contentFile->replyTime) {
          LogFailure("no answer", nullptr);
          Fail(Code::DownloadError);
          return;
        }
        if (contentFile->state == State::Canceling) {
          Fail(Code::Cancel);
          return;
        }
        FinishAndReport();
        return;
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
  c.startedOver = false;
  // Names come from servers and manifests: nothing outside the folder.
  if (root.empty() || !engine::Resources::IsSafeRelativePath(localFileName)) {
    Log::Errorf("WebRequestDownload - refused the file name \"{}\" (root \"{}\")", localFileName, root);
    c.Fail(Code::NoResponse);
    return;
  }
  c.OpenFile();
  c.SendRequest(ResumeRequest::First(c.contentFile->file->kept(), c.contentFile->file->lastModified()), core_);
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
