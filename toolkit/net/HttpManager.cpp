/*
 * Sends queued HTTP requests one after another. POST appends a session to a static list, Update
 * starts the Request routine for the head once that is in state Wait, and the routine converts,
 * sends, waits and calls back. A session whose routine has ended is Completed with IsKilled set,
 * which lets the next Update drop it and reach the one behind it. The converter must be set before
 * a request runs, while the responder is optional. Queue and settings are static, so they outlast
 * a single manager object.
 */
#include "toolkit/net/HttpManager.h"

#include <exception>

#include "engine/assets/Json.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "engine/core/World.h"
#include "engine/net/WebRequest.h"

namespace TAMSEL {

std::string FunctionHttpDataConvertor::ConvertSendNetDataToBytes(const std::shared_ptr<HttpSendPackage>& send,
                                                                HttpHeaderMap& headers) {
  // Without a callback the body is empty and the headers stay as they came in.
  return convert ? convert(send, headers) : std::string();
}
std::shared_ptr<HttpRevPackage> FunctionHttpDataConvertor::FillRevNetData(std::shared_ptr<HttpRevPackage> rev,
                                                                          const std::string& text,
                                                                          const HttpHeaderMap& headers) {
  return fill ? fill(std::move(rev), text, headers) : rev;
}

std::string ScriptHttpDataConvertor::ConvertSendNetDataToBytes(const std::shared_ptr<HttpSendPackage>& send,
                                                              HttpHeaderMap&) {
  // A package of another type is not refused: it goes out with an empty body.
  auto* script = dynamic_cast<ScriptSendPackage*>(send.get());
  return script ? script->body : std::string();
}
std::shared_ptr<HttpRevPackage> ScriptHttpDataConvertor::FillRevNetData(std::shared_ptr<HttpRevPackage> rev,
                                                                        const std::string& text,
                                                                        const HttpHeaderMap&) {
  if (auto* script = dynamic_cast<ScriptRevPackage*>(rev.get())) {
    script->text = text;
    // The depth is measured before parsing, and the parser is told not to throw. Text that is too
    // deep or not JSON therefore ends as a null json, while the raw text above is still kept.
    NetJson j = engine::JsonNestingDepth(text) > engine::kMaxJsonDepth ? NetJson() : NetJson::parse(text, nullptr, false);
    script->json = j.is_discarded() ? NetJson() : j;
  }
  return rev;
}

HttpResponseResult FunctionHttpResponser::OnNotifyBeforePost(const std::shared_ptr<HttpSendPackage>& send) {
  return beforePost ? beforePost(send) : HttpResponseResult::CONTINUE;
}
HttpResponseResult FunctionHttpResponser::OnNotifyResponseSucceed(const std::shared_ptr<HttpSession>& session) {
  return succeeded ? succeeded(session) : HttpResponseResult::CONTINUE;
}
HttpResponseResult FunctionHttpResponser::OnNotifyResponseFailed(const std::string& error,
                                                                 const std::shared_ptr<HttpSendPackage>& send) {
  return failed ? failed(error, send) : HttpResponseResult::CONTINUE;
}

void HttpManager::ResetStatics() {
  HTTPHeader.clear();
  HTTP_HOST_IP = "http://127.0.0.1";
  DataConvertor.reset();
  HttpResponser.reset();
  HttpManagerInstance = {};
  HttpSessions.clear();
  RequestTimeout = 30;
}

std::shared_ptr<HttpSession> HttpManager::POST(std::shared_ptr<HttpSendPackage> sendPackage,
                                               std::function<void(std::shared_ptr<HttpRevPackage>)> onSucceeded,
                                               std::function<void(const std::string&)> onFailed) {
  // The static initialiser runs once, on the first POST, so the reset hook is added a single time
  // however many requests follow.
  static bool hooked = [] {
    engine::World::hooks().reset.Add([] { ResetStatics(); });
    return true;
  }();
  (void)hooked;
  if (!sendPackage) {
    engine::Log::Error("HttpManager.POST: no package to send");
    return nullptr;
  }
  if (!HttpManagerInstance) {
    auto* go = engine::GameObject::Create("_tamsel_http_request");
    engine::DontDestroyOnLoad(go);
    HttpManagerInstance = go->AddComponent<HttpManager>();
  }
  // The responder is asked before a session exists, so BREAK leaves the queue untouched and
  // neither callback will run.
  if (HttpResponser && HttpResponser->OnNotifyBeforePost(sendPackage) == HttpResponseResult::BREAK) return nullptr;
  auto session = std::make_shared<HttpSession>();
  session->SendPackage = std::move(sendPackage);
  session->OnResponseSuccessed = std::move(onSucceeded);
  session->OnResponseFailed = std::move(onFailed);
  HttpSessions.push_back(session);
  return session;
}

void HttpManager::KillSession(const std::string& netMsg) {
  // Killing only sets a flag. A waiting session is dropped by the next Update; one in flight runs
  // to its end, but its reply is discarded.
  for (auto& s : HttpSessions)
    if (s->SendPackage && s->SendPackage->MessageAPI() == netMsg) s->IsKilled = true;
}

void HttpManager::KillAllSession() {
  for (auto& s : HttpSessions) s->IsKilled = true;
}

void HttpManager::Awake() {
  gameObject()->set_name("_tamsel_http_request");
  gameObject()->SendMessage("OnNotifyInitialize");
}

void HttpManager::OnDestroy() {
  // Only the registered instance clears the reference, so destroying another manager object does
  // not unregister the current one.
  if (HttpManagerInstance.get() == this) HttpManagerInstance = {};
  // Its routine ends with it: a request in flight would hold the queue's head
  // for ever, so it ends without a callback, as a killed one does.
  for (auto& s : HttpSessions)
    if (s->State == SessionState::Processing) {
      s->IsKilled = true;
      s->State = SessionState::Completed;
    }
}

void HttpManager::Update() {
  // A killed session still in Processing must stay: it keeps the head occupied until its routine
  // completes, so two requests never overlap.
  HttpSessions.remove_if([](const auto& s) { return s->IsKilled && s->State != SessionState::Processing; });
  if (HttpSessions.empty()) return;
  auto head = HttpSessions.front();
  if (head->State != SessionState::Wait) return;
  // Set before the routine starts, because the routine first waits for a physics step and later
  // Updates would otherwise start the same session again.
  head->State = SessionState::Processing;
  StartRoutine(Request(head));
}

engine::Routine HttpManager::Request(std::shared_ptr<HttpSession> session) {
  co_await engine::WaitForFixedUpdate();
  // With no converter the session is dropped without a callback, and the queue moves on to the
  // next one.
  if (!DataConvertor) {
    engine::Log::Error("请在HttpManager中配置一个数据转化器");
    session->IsKilled = true;
    session->State = SessionState::Completed;
    co_return;
  }
  // Catches a kill that arrived between Update and this physics step, before anything is sent.
  if (session->IsKilled) {
    session->State = SessionState::Completed;
    co_return;
  }
  const std::shared_ptr<HttpSendPackage> send = session->SendPackage;
  // A copy, so headers the converter adds for this request do not leak into the shared set.
  HttpHeaderMap headers = HTTPHeader;
  std::string body;
  // Empty means no error so far. A build error, a transport or HTTP error and a read error all end
  // up here, so one branch below reports them.
  std::string failure;
  try {
    body = DataConvertor->ConvertSendNetDataToBytes(send, headers);
  } catch (const std::exception& e) {
    failure = std::string("the request could not be built: ") + e.what();
  }
  std::shared_ptr<engine::WebRequest> request;
  if (failure.empty()) {
    request = engine::WebRequest::Post(HTTP_HOST_IP + send->MessageAPI(), std::move(body), "");
    for (auto& [name, value] : headers) request->SetRequestHeader(name, value);
    request->set_timeout(RequestTimeout);
    request->Send();
    co_await engine::WaitForAsync(request);
    if (request->isNetworkError() || request->isHttpError()) failure = request->error();
  }
  // A session killed while in flight reaches neither the responder nor its callbacks.
  if (!session->IsKilled) {
    std::shared_ptr<HttpRevPackage> filled;
    if (failure.empty()) {
      // A converter that cannot read the reply fails this request, never the queue.
      try {
        HttpHeaderMap replyHeaders(request->responseHeaders().begin(), request->responseHeaders().end());
        filled = DataConvertor->FillRevNetData(send->RelevantRevPackage(), request->text(), replyHeaders);
      } catch (const std::exception& e) {
        failure = std::string("the reply could not be read: ") + e.what();
      }
    }
    if (!failure.empty()) {
      // The responder hears of the outcome first, and BREAK keeps it from the session's own
      // callback.
      if (!HttpResponser || HttpResponser->OnNotifyResponseFailed(failure, send) != HttpResponseResult::BREAK)
        if (session->OnResponseFailed) session->OnResponseFailed(failure);
    } else if (!HttpResponser || HttpResponser->OnNotifyResponseSucceed(session) != HttpResponseResult::BREAK) {
      if (session->OnResponseSuccessed) session->OnResponseSuccessed(filled);
    }
    session->IsKilled = true;
  }
  session->State = SessionState::Completed;
}

}  // namespace TAMSEL
