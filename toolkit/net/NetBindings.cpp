/*
 * Exposes the HTTP queue and the socket connector to Lua. Script functions arrive as optional
 * values, are wrapped in std::function adapters that hide the C++ package types, and are then
 * stored in the responder, the session or the connector's receiver. RegisterToolkitNetBindings is
 * the entry point and may be called repeatedly. Component registration is separate, so it can also
 * be done without Lua.
 */
#include "toolkit/net/NetBindings.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/ComponentFactory.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "toolkit/net/Connector.h"
#include "toolkit/net/HttpManager.h"

namespace lua = engine::lua;
using namespace TAMSEL;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Scripts see packages and sessions as shared objects and the manager mostly through static
// members. A typical order is UseScriptConvertor, HTTP_HOST_IP, then POST, since a request that
// runs without a converter is dropped.
void BindHttp() {
  lua::Enum<SessionState>("TAMSEL.SessionState")
      .Value("Wait", SessionState::Wait)
      .Value("Processing", SessionState::Processing)
      .Value("Completed", SessionState::Completed);
  lua::Enum<HttpResponseResult>("TAMSEL.HttpResponseResult")
      .Value("BREAK", HttpResponseResult::BREAK)
      .Value("CONTINUE", HttpResponseResult::CONTINUE);
  lua::Bind<ScriptSendPackage>("TAMSEL.ScriptSendPackage")
      .StaticMethod("New",
                    [](const std::string& api, std::optional<std::string> body) {
                      // A nil body becomes an empty one.
                      return std::make_shared<ScriptSendPackage>(api, body.value_or(""));
                    })
      .Property("MessageAPI", &ScriptSendPackage::MessageAPI)
      .Field("api", &ScriptSendPackage::api)
      .Field("body", &ScriptSendPackage::body);
  lua::Bind<ScriptRevPackage>("TAMSEL.ScriptRevPackage")
      .Property("MessageAPI", &ScriptRevPackage::MessageAPI)
      .Field("text", &ScriptRevPackage::text)
      // The reply as JSON text ("null" when it was not JSON).
      .Property("json", [](const ScriptRevPackage& p) { return p.json.dump(); });
  // This is what POST returns to the script, which can watch State on it. A finished request shows
  // Completed and also IsKilled, so IsKilled alone does not tell a cancelled request from an
  // answered one.
  lua::Bind<HttpSession>("TAMSEL.HttpSession")
      .Field("IsKilled", &HttpSession::IsKilled)
      .Field("State", &HttpSession::State)
      .Property("MessageAPI",
                [](const HttpSession& s) { return s.SendPackage ? s.SendPackage->MessageAPI() : std::string(); });
  // The HTTPHeader getter returns the map by value and the setter replaces the whole map. To
  // change one header a script reads the table, edits it and assigns it back. SessionCount
  // includes the request in flight and finished sessions that the next Update has yet to remove.
  lua::Bind<HttpManager>("TAMSEL.HttpManager")
      .Base<engine::Component>()
      .StaticProperty("HTTP_HOST_IP", [] { return HttpManager::HTTP_HOST_IP; },
                      [](const std::string& v) { HttpManager::HTTP_HOST_IP = v; })
      .StaticProperty("HTTPHeader", [] { return HttpManager::HTTPHeader; },
                      [](const HttpHeaderMap& v) { HttpManager::HTTPHeader = v; })
      .StaticProperty("RequestTimeout", [] { return HttpManager::RequestTimeout; },
                      [](int v) { HttpManager::RequestTimeout = v; })
      .StaticProperty("HttpManagerInstance", [] { return HttpManager::HttpManagerInstance.get(); })
      .StaticProperty("SessionCount", [] { return static_cast<int>(HttpManager::HttpSessions.size()); })
      // Script packages: the body is sent as it is; the reply lands in a ScriptRevPackage.
      .StaticMethod("UseScriptConvertor", [] { HttpManager::DataConvertor = std::make_shared<ScriptHttpDataConvertor>(); })
      // A responder of three optional functions: (api) before posting, (rev) on success,
      // (error, api) on failure; each answers BREAK or CONTINUE (nil: CONTINUE).
      .StaticMethod("SetResponser",
                    [](std::optional<std::function<std::optional<HttpResponseResult>(std::string)>> before,
                       std::optional<std::function<std::optional<HttpResponseResult>(std::string)>> succeeded,
                       std::optional<std::function<std::optional<HttpResponseResult>(std::string, std::string)>>
                           failed) {
                      // A fresh responder is built on each call, so functions from an earlier
                      // SetResponser do not carry over. Passing nil for one of the three clears
                      // that one.
                      auto r = std::make_shared<FunctionHttpResponser>();
                      // Lets a script function return nothing: nil turns into CONTINUE, and only
                      // an explicit BREAK stops the request or its callback.
                      auto orContinue = [](std::optional<HttpResponseResult> v) {
                        return v.value_or(HttpResponseResult::CONTINUE);
                      };
                      // Two tests are needed: the optional is empty for nil, and the function
                      // inside it may itself be empty. If either fails the slot stays unset, and
                      // FunctionHttpResponser answers CONTINUE by itself. The lambda keeps its own
                      // copy of the function because the parameter is gone by the time a request
                      // runs.
                      if (before && *before)
                        r->beforePost = [f = *before, orContinue](std::shared_ptr<HttpSendPackage> p) {
                          return orContinue(f(p->MessageAPI()));
                        };
                      if (succeeded && *succeeded)
                        r->succeeded = [f = *succeeded, orContinue](std::shared_ptr<HttpSession> s) {
                          // The script receives the path of the request and not the reply; the
                          // reply goes to the success function given to POST.
                          return orContinue(f(s->SendPackage ? s->SendPackage->MessageAPI() : std::string()));
                        };
                      if (failed && *failed)
                        r->failed = [f = *failed, orContinue](const std::string& e, std::shared_ptr<HttpSendPackage> p) {
                          return orContinue(f(e, p->MessageAPI()));
                        };
                      HttpManager::HttpResponser = r;
                    })
      .StaticMethod("ClearResponser", [] { HttpManager::HttpResponser.reset(); })
      .StaticMethod("POST",
                    [](std::shared_ptr<ScriptSendPackage> package,
                       std::optional<std::function<void(std::shared_ptr<ScriptRevPackage>)>> ok,
                       std::optional<std::function<void(std::string)>> failed) {
                      // Left empty when the script gave no function; Request tests for that before
                      // calling.
                      std::function<void(std::shared_ptr<HttpRevPackage>)> onOk;
                      if (ok && *ok)
                        onOk = [f = *ok](std::shared_ptr<HttpRevPackage> rev) {
                          // The queue works with the base response type, so the package is cast
                          // back for Lua. The function gets a null pointer if the converter
                          // returned a response of another type.
                          f(std::dynamic_pointer_cast<ScriptRevPackage>(rev));
                        };
                      std::function<void(const std::string&)> onFailed;
                      if (failed && *failed) onFailed = [f = *failed](const std::string& e) { f(e); };
                      // The result is null when the package was nil or the responder answered
                      // BREAK, so a script must check it before reading State.
                      return HttpManager::POST(std::move(package), onOk, onFailed);
                    })
      .StaticMethod("KillSession", &HttpManager::KillSession)
      .StaticMethod("KillAllSession", &HttpManager::KillAllSession);
}

// The connector is created by New and then given its functions through Initialize. Each adapter
// drops the Connector argument, so a script handling several connectors has to tell them apart by
// its own closures.
void BindSocket() {
  lua::Bind<Connector>("TAMSEL.Connector")
      .StaticMethod("New", [] { return std::make_shared<Connector>(); })
      // Four optional functions: (ok), (bytes), (count sent), (error).
      .Method("Initialize",
              [](Connector& c, std::optional<std::function<void(bool)>> connected,
                 std::optional<std::function<void(Bytes)>> read, std::optional<std::function<void(int)>> sended,
                 std::optional<std::function<void(std::string)>> broken) {
                // As with the HTTP responder, functions that are nil leave their slot in the
                // receiver unset.
                auto r = std::make_shared<FunctionMsgReciever>();
                if (connected && *connected) r->onConnected = [f = *connected](Connector&, bool ok) { f(ok); };
                if (read && *read) r->onMsgReaded = [f = *read](Connector&, const Bytes& b) { f(b); };
                if (sended && *sended) r->onSended = [f = *sended](Connector&, int n) { f(n); };
                if (broken && *broken) r->onBroken = [f = *broken](Connector&, const std::string& e) { f(e); };
                c.InitializeOwned(r);
              })
      .Method("Connect", &Connector::Connect)
      .Method("Send", &Connector::Send)
      .Method("Disconnect", &Connector::Disconnect)
      .Property("connected", &Connector::connected)
      .Property("sessionId", &Connector::sessionId);
}

}  // namespace

void RegisterToolkitNetTypes() {
  // The static initialiser makes the registration happen once, even when both this function and
  // the bindings function are called.
  static const bool done = [] {
    engine::ComponentFactory::Register<HttpManager>("HttpManager");
    return true;
  }();
  (void)done;
}

void RegisterToolkitNetBindings() {
  // A registered HttpManager class stands for the whole set, so a second call returns before
  // anything is bound twice. The test asks the registry rather than a local flag, so it follows
  // the registry's actual content.
  if (lua::detail::Registry::Get().FindClass(typeid(HttpManager))) return;
  lua::RegisterEngineBindings();
  RegisterToolkitNetTypes();
  BindHttp();
  BindSocket();
}
