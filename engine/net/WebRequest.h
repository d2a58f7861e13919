#pragma once
// One HTTP(S) or file:// request on libcurl.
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
// Redirects are followed up to 5 times, only to http or https, and never from
// https to http. Certificates are always verified. A successful file:// read
// answers 200; a missing file is a network error. Spaces in the address are
// sent as %20.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Routine.h"

namespace engine {

class WebRequest : public AsyncOperation, public std::enable_shared_from_this<WebRequest> {
  struct Token {
    explicit Token() = default;
  };

 public:
  static constexpr int kMaxRedirects = 5;

  static std::shared_ptr<WebRequest> Get(const std::string& url);
  static std::shared_ptr<WebRequest> Post(const std::string& url, std::string body, std::string contentType);

  WebRequest(Token, std::string method, std::string url);
  ~WebRequest() override;
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  // Setup, before Send.
  void SetRequestHeader(const std::string& name, const std::string& value);
  // Whole-request limit in seconds, redirects included; 0 means none.
  void set_timeout(int seconds);
  int timeout() const { return timeout_; }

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
  // Header of the final answer by name, any case; empty when absent.
  std::string GetResponseHeader(const std::string& name) const;
  const std::map<std::string, std::string>& responseHeaders() const { return responseHeaders_; }

  // Bytes received so far of the current answer.
  std::uint64_t downloadedBytes() const;
  // 0..1 while the size is known, else 0; 1 once done.
  float downloadProgress() const;

  struct Transfer;  // shared with the worker thread

 private:
  // Main thread: moves the worker's result into this request and completes it.
  void Deliver();

  std::string method_;
  std::string url_;
  std::string body_;
  std::vector<std::pair<std::string, std::string>> headers_;
  int timeout_ = 0;
  bool sent_ = false;
  bool delivered_ = false;
  std::shared_ptr<Transfer> transfer_;

  long responseCode_ = 0;
  std::string error_;
  bool networkError_ = false;
  std::vector<std::uint8_t> data_;
  mutable std::string text_;
  mutable bool textReady_ = false;
  std::map<std::string, std::string> responseHeaders_;  // lower-case names
};

}  // namespace engine
