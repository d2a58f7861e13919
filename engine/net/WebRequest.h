#pragma once
// One HTTP(S) request, or a local file read, finished on the main thread.
//
//   auto req = engine::WebRequest::Get(url);
//   req->Send();
//   co_await engine::WaitForAsync(req);
//   if (!req->isNetworkError() && req->responseCode() == 200) Use(req->text());
//
// The transfer runs on its own worker thread; the result reaches the main
// thread through MainThread::Post, so isDone() flips and completion callbacks
// run on the main thread when the next frame drains its posted work. A sent
// request keeps itself alive until it has completed: callers may drop their
// reference at any time.
//
// Web addresses go through the host's one transport (HttpTransport.h): only
// http and https, certificates always verified, redirects up to 5 times
// (fewer when asked) and never from https to http. Every request has a
// time-out: besides the optional whole-request limit, it ends once no byte
// has moved either way for kDefaultStallTimeout seconds (set_stallTimeout).
//
// A file:// address is read from the disk, without the transport, only when
// the request allows local files (set_allowLocalFiles): addresses that come
// from servers or scripts never read the disk by default. A successful read
// answers 200; a missing file is a network error. Spaces in the address are
// sent as %20; query values are the caller's to escape (EscapeURL).
//
// Pictures: GetTexture decodes a successful answer on the worker thread (PNG
// or JPEG, at most 8192 x 8192) and texture() gives it on the main thread; an
// answer that is no picture is a data error with the reason in error().
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Routine.h"

namespace engine {

class Texture2D;

// A multipart/form-data body: text fields and files, in the order added.
// Field and file names are escaped as browsers do ('"' as %22, CR as %0D, LF
// as %0A), so a name can never end its header line or its quoted value.
class MultipartForm {
 public:
  void AddField(const std::string& name, const std::string& value);
  void AddBinaryData(const std::string& fieldName, std::string bytes, const std::string& fileName = "file.dat",
                     const std::string& mimeType = "application/octet-stream");

  // The encoded body and its "multipart/form-data; boundary=..." type. The
  // boundary occurs in no part.
  struct Encoded {
    std::string body;
    std::string contentType;
  };
  Encoded Encode() const;

  bool empty() const { return parts_.empty(); }

 private:
  struct Part {
    std::string name;
    std::string fileName;  // empty for a text field
    std::string mimeType;
    std::string bytes;
    bool isFile = false;
  };
  std::vector<Part> parts_;
};

class WebRequest : public AsyncOperation, public std::enable_shared_from_this<WebRequest> {
  struct Token {
    explicit Token() = default;
  };

 public:
  static constexpr int kMaxRedirects = 5;
  // Seconds without a byte moving either way after which a request ends.
  static constexpr int kDefaultStallTimeout = 30;

  static std::shared_ptr<WebRequest> Get(const std::string& url);
  // A raw body sent as it is, with its content type (none when empty).
  static std::shared_ptr<WebRequest> Post(const std::string& url, std::string body, std::string contentType);
  static std::shared_ptr<WebRequest> Post(const std::string& url, const MultipartForm& form);
  // A GET whose answer is decoded as a picture.
  static std::shared_ptr<WebRequest> GetTexture(const std::string& url);

  // Percent-encodes everything but the unreserved characters (A-Z a-z 0-9
  // - _ . ~), for query values and path segments taken from outside.
  static std::string EscapeURL(std::string_view text);

  WebRequest(Token, std::string method, std::string url);
  ~WebRequest() override;
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  // Setup, before Send.
  void SetRequestHeader(const std::string& name, const std::string& value);
  // Whole-request limit in seconds, redirects included; 0 means none.
  void set_timeout(int seconds);
  int timeout() const { return timeout_; }
  // Seconds without a byte moving either way (no answer, a stalled body or
  // upload) that end the request; 0 or less: kDefaultStallTimeout.
  void set_stallTimeout(int seconds);
  int stallTimeout() const { return stallTimeout_; }
  // Lets a file:// address read the local file (off by default).
  void set_allowLocalFiles(bool allow);
  bool allowLocalFiles() const { return allowLocalFiles_; }
  // How many redirects are followed, 0 to kMaxRedirects (clamped).
  void set_redirectLimit(int limit);
  int redirectLimit() const { return redirectLimit_; }

  // Starts the transfer; a second call does nothing.
  void Send();
  // Asks a running transfer to stop; it then completes as a network error.
  void Abort();
  // Blocks the calling thread until the transfer has ended or timeoutSeconds
  // have passed; true when it ended. On the main thread an ended request is
  // completed at once, so its result can be read right after.
  bool WaitBlocking(double timeoutSeconds);

  const std::string& url() const { return url_; }
  const std::string& method() const { return method_; }
  bool isSent() const { return sent_; }

  // The result, valid once isDone().
  long responseCode() const { return responseCode_; }
  // Empty on success; the transfer error, or the status line of an HTTP error.
  const std::string& error() const { return error_; }
  const std::string& text() const;
  const std::vector<std::uint8_t>& data() const { return data_; }
  // No HTTP answer: refused, unreachable, timed out, aborted, bad redirect.
  bool isNetworkError() const { return networkError_; }
  // An answer with status 400 or above.
  bool isHttpError() const { return !networkError_ && responseCode_ >= 400; }
  // A picture request whose successful answer did not decode.
  bool isDataError() const { return dataError_; }
  // The decoded picture of a GetTexture request; null on any failure.
  const std::shared_ptr<Texture2D>& texture() const { return texture_; }
  // Header of the final answer by name, any case; empty when absent.
  std::string GetResponseHeader(const std::string& name) const;
  const std::map<std::string, std::string>& responseHeaders() const { return responseHeaders_; }

  // 0..1 while the size is known, else 0; 1 once done.
  float downloadProgress() const;
  // The share of the body sent (1 once done).
  float uploadProgress() const;

  struct Transfer;  // shared with the worker thread

 private:
  // Main thread: moves the worker's result into this request and completes it.
  void Deliver();

  std::string method_;
  std::string url_;
  std::string body_;
  std::vector<std::pair<std::string, std::string>> headers_;
  int timeout_ = 0;
  int redirectLimit_ = kMaxRedirects;
  int stallTimeout_ = kDefaultStallTimeout;
  bool allowLocalFiles_ = false;
  bool decodeTexture_ = false;
  bool sent_ = false;
  bool delivered_ = false;
  std::shared_ptr<Transfer> transfer_;

  long responseCode_ = 0;
  std::string error_;
  bool networkError_ = false;
  bool dataError_ = false;
  std::shared_ptr<Texture2D> texture_;
  std::vector<std::uint8_t> data_;
  mutable std::string text_;
  mutable bool textReady_ = false;
  std::map<std::string, std::string> responseHeaders_;  // lower-case names
};

}  // namespace engine
