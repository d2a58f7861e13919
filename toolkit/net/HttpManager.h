#pragma once
// A queue of typed requests to a game's own server: one request at a time,
// first in first out, each started on the physics step after it reaches the
// head of the queue. Replies become response packages through the game's
// converter; an optional responder may stop a request before it is posted
// or after it answered.
//
//   HttpManager::HTTP_HOST_IP = "http://127.0.0.1:8080";
//   HttpManager::DataConvertor = std::make_shared<MyConvertor>();
//   HttpManager::POST(package, [](auto rev) { ... }, [](const std::string& error) { ... });
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "toolkit/net/NetPackages.h"

namespace TAMSEL {

using HttpHeaderMap = std::map<std::string, std::string>;

class IHttpDataConvertor {
 public:
  virtual ~IHttpDataConvertor() = default;
  virtual std::string ConvertSendNetDataToBytes(const std::shared_ptr<HttpSendPackage>& send,
                                                HttpHeaderMap& headers) = 0;
  virtual std::shared_ptr<HttpRevPackage> FillRevNetData(std::shared_ptr<HttpRevPackage> rev, const std::string& text,
                                                         const HttpHeaderMap& responseHeaders) = 0;
};

enum class HttpResponseResult { BREAK = 0, CONTINUE = 1 };
enum class SessionState { Wait = 0, Processing = 1, Completed = 2 };

class HttpSession {
 public:
  std::function<void(std::shared_ptr<HttpRevPackage>)> OnResponseSuccessed;
  std::function<void(const std::string&)> OnResponseFailed;
  std::shared_ptr<HttpSendPackage> SendPackage;
  bool IsKilled = false;
  SessionState State = SessionState::Wait;
};

class IHttpResponser {
 public:
  virtual ~IHttpResponser() = default;
  virtual HttpResponseResult OnNotifyBeforePost(const std::shared_ptr<HttpSendPackage>& send) = 0;
  virtual HttpResponseResult OnNotifyResponseSucceed(const std::shared_ptr<HttpSession>& session) = 0;
  virtual HttpResponseResult OnNotifyResponseFailed(const std::string& error,
                                                    const std::shared_ptr<HttpSendPackage>& send) = 0;
};

// Converter and responder made of plain callbacks (what scripts set).
class FunctionHttpDataConvertor : public IHttpDataConvertor {
 public:
  std::function<std::string(std::shared_ptr<HttpSendPackage>, HttpHeaderMap&)> convert;
  std::function<std::shared_ptr<HttpRevPackage>(std::shared_ptr<HttpRevPackage>, const std::string&,
                                                const HttpHeaderMap&)>
      fill;
  std::string ConvertSendNetDataToBytes(const std::shared_ptr<HttpSendPackage>& send, HttpHeaderMap& headers) override;
  std::shared_ptr<HttpRevPackage> FillRevNetData(std::shared_ptr<HttpRevPackage> rev, const std::string& text,
                                                 const HttpHeaderMap& responseHeaders) override;
};

// Sends a script package's body as it is and keeps the reply's text (and its
// JSON when it is JSON) in the script response package.
class ScriptHttpDataConvertor : public IHttpDataConvertor {
 public:
  std::string ConvertSendNetDataToBytes(const std::shared_ptr<HttpSendPackage>& send, HttpHeaderMap& headers) override;
  std::shared_ptr<HttpRevPackage> FillRevNetData(std::shared_ptr<HttpRevPackage> rev, const std::string& text,
                                                 const HttpHeaderMap& responseHeaders) override;
};

class FunctionHttpResponser : public IHttpResponser {
 public:
  std::function<HttpResponseResult(std::shared_ptr<HttpSendPackage>)> beforePost;
  std::function<HttpResponseResult(std::shared_ptr<HttpSession>)> succeeded;
  std::function<HttpResponseResult(const std::string&, std::shared_ptr<HttpSendPackage>)> failed;
  HttpResponseResult OnNotifyBeforePost(const std::shared_ptr<HttpSendPackage>& send) override;
  HttpResponseResult OnNotifyResponseSucceed(const std::shared_ptr<HttpSession>& session) override;
  HttpResponseResult OnNotifyResponseFailed(const std::string& error,
                                            const std::shared_ptr<HttpSendPackage>& send) override;
};

class HttpManager : public engine::Component {
 public:
  static inline HttpHeaderMap HTTPHeader;
  // Base address of every request; the package's MessageAPI is appended.
  static inline std::string HTTP_HOST_IP = "http://127.0.0.1";
  static inline std::shared_ptr<IHttpDataConvertor> DataConvertor;
  static inline std::shared_ptr<IHttpResponser> HttpResponser;
  static inline engine::Ref<HttpManager> HttpManagerInstance;
  static inline std::list<std::shared_ptr<HttpSession>> HttpSessions;
  // Whole-request limit in seconds (the host gives every request one).
  static inline int RequestTimeout = 30;

  // Queues a request (creating the manager's object on first use); none
  // when the responder answers BREAK before posting.
  static std::shared_ptr<HttpSession> POST(std::shared_ptr<HttpSendPackage> sendPackage,
                                           std::function<void(std::shared_ptr<HttpRevPackage>)> onResponseSuccessed,
                                           std::function<void(const std::string&)> onResponseFailed);
  static void KillSession(const std::string& netMsg);
  static void KillAllSession();

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  static void ResetStatics();

 private:
  engine::Routine Request(std::shared_ptr<HttpSession> session);
};

}  // namespace TAMSEL
