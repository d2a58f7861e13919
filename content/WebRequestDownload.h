#pragma once
// One file fetched over HTTP(S) into a folder, resumable across attempts.
//
// The bytes received so far live in "<target>.download". When a transfer fails
// after the server answered with a body, the answer's Last-Modified time is
// appended to that file as a 32-digit trailer (100 ns ticks since 0001-01-01);
// the next attempt sends it back as If-Modified-Since and, on a 304, asks only
// for the missing tail with a Range request. On success the partial file
// replaces the target.
//
// The transfer runs on the HTTP client's worker threads. Both callbacks run
// there with the download's lock held (or on the calling thread when Start or
// Abort ends the transfer or the request cannot be sent), so they must not
// wait for the main thread. Main-thread callers poll isDone()/errorCode() or
// run StartYield as a routine. The speed limit pauses between blocks without
// the lock, so Cancel, Abort and the destructor never wait for it.
//
// The pieces: the partial file and its trailer (WebRequestDownloadFile.h),
// what to ask and what each answer means (WebRequestDownloadPlan.h), and the
// transfer glue here.
//
//   WebRequestDownload d(server + "/packs/");
//   d.Start(root, "mainapp/lua.bundle", 0, onUpdate, onError, 0);
//
// Beyond the plain protocol: a 206 whose Content-Range does not start where
// the file stands (also one answering a request without a Range), or a 200
// to a Range request, starts the file over from its first byte; a 416 to a
// Range request for a file that is already whole counts as done; a transfer
// that receives no body bytes for the idle time-out fails with TimeOut; a
// body that ends short of its announced length never replaces the target;
// names that are not safe relative paths are refused. The outcome is always
// set before isDone, so a poller that sees done sees the outcome.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "content/WebRequestDownloadFile.h"
#include "engine/core/Routine.h"

class WebRequestDownload {
 public:
  static constexpr int TIMEOUT_TIME = 30000;  // milliseconds

  enum class ContentStateEnum { Downloading = 0, Canceling = 1, Completed = 2, Failed = 3 };

  enum class ErrorCodeEnum {
    None = 0,
    Cancel = 1,
    NoResponse = 2,
    DownloadError = 3,
    TimeOut = 4,
    Abort = 5,
    NotFound = 6,
    Forbidden = 7,
    SpaceNotEnough = 8,
    UnmatchedLength = 9,
  };

  // (download, bytes of the block, average KB/s since the request, fraction done)
  using UpdateCallback = std::function<void(WebRequestDownload&, std::int64_t, float, float)>;
  using ErrorCallback = std::function<void(WebRequestDownload&)>;

  // The partial file of one transfer: the body so far, then the trailer
  // (PartialDownloadFile); blocks are reported BUFFER_SIZE bytes at a time.
  struct ContentDownload {
    static constexpr int FILE_LAST_MODIFIED_SIZE = PartialDownloadFile::kTrailerSize;
    static constexpr int BUFFER_SIZE = 1024;
    static inline const std::string TEMP_EXTENSION_NAME = PartialDownloadFile::kExtension;
  };

  // Keeps a routine waiting while the download is not done.
  struct WaitForWebRequestDownload : engine::WaitUntil {
    explicit WaitForWebRequestDownload(const WebRequestDownload* request)
        : engine::WaitUntil([request] { return request->isDone(); }), _request(request) {}
    const WebRequestDownload* _request;
  };

  explicit WebRequestDownload(std::string url);
  // Ends a running transfer as Abort would, without raising callbacks.
  ~WebRequestDownload();
  WebRequestDownload(const WebRequestDownload&) = delete;
  WebRequestDownload& operator=(const WebRequestDownload&) = delete;

  // Fetches url + localFileName into root/localFileName. fullLength is not
  // used (the size comes from the answer); notify and error may be empty;
  // speedLimit in KB/s, below 1 for none. Returns at once.
  void Start(const std::string& root, const std::string& localFileName, std::int64_t fullLength,
             UpdateCallback notify, ErrorCallback error, std::int64_t speedLimit);
  // Start (with fullLength 0), then wait until done.
  engine::Routine StartYield(std::string root, std::string localFileName, std::int64_t fullLength,
                             UpdateCallback notify, ErrorCallback error, std::int64_t speedLimit);
  // Stops a running transfer at its next read (it ends with Cancel); with no
  // transfer only sets isDone.
  void Cancel();
  // Ends a running transfer at once with Abort.
  void Abort();

  // Readable from any thread without waiting for a running transfer.
  bool isDone() const;
  ErrorCodeEnum errorCode() const;
  std::int64_t length() const;
  std::int64_t totalSize() const;
  std::int64_t completedSize() const;
  // (bytes kept from earlier attempts + bytes of this run) / totalSize; 0
  // while the size is unknown.
  float progress() const;

  const std::string& url() const { return url_; }
  std::string localName() const;
  std::string rootPath() const;
  // rootPath and localName joined; empty when either is empty.
  std::string fullName() const;

  // Time-outs of this downloader's next requests: the wait for the answer's
  // headers (counted from when the transfer gets its connection) and the
  // longest stretch without body bytes. Default: DefaultTimeout().
  void set_timeout(std::chrono::milliseconds headers, std::chrono::milliseconds idle);
  // The default for new downloaders (TIMEOUT_TIME unless a test changes it;
  // a world reset restores it).
  static void SetDefaultTimeout(std::chrono::milliseconds headers, std::chrono::milliseconds idle);
  static std::chrono::milliseconds DefaultTimeout();

  struct Core;  // shared with the transfer's callbacks

 private:
  const std::string url_;
  std::shared_ptr<Core> core_;
};

// The value's name ("UnmatchedLength").
std::string ToString(WebRequestDownload::ErrorCodeEnum code);
std::string ToString(WebRequestDownload::ContentStateEnum state);
