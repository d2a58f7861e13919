/*
 * Checks a GET request on the caller's thread, then runs it on a thread of its own through the
 * shared transport. Send refuses what cannot be sent, moves the request into a shared State and
 * starts the work; Run turns that request into a TransportRequest and blocks in Perform. The
 * handle and the thread share the State, so the handle can abort or ask for progress while the
 * thread reports through the callbacks.
 */
#include "engine/net/HttpClient.h"

#include "engine/net/Reachability.h"

namespace engine::net {

namespace {
constexpr int kGroup = 1;  // the streaming client's transfers, for AbortAll
}  // namespace

struct HttpTransfer::State {
  HttpRequest request;
  std::shared_ptr<TransferControl> control = std::make_shared<TransferControl>();
  std::atomic<bool> finished{false};
};

namespace {

HttpResult Run(HttpTransfer::State& st) {
  if (!Reachability::IsReachable()) {
    HttpResult result;
    result.error = HttpError::NotReachable;
    result.message = "the network is not reachable";
    return result;
  }
  HttpRequest& rq = st.request;
  TransportRequest t;
  t.url = rq.url;
  t.headers = rq.headers;
  t.headerTimeout = rq.headerTimeout;
  t.idleTimeout = rq.idleTimeout;
  t.keepAlive = rq.keepAlive;
  t.connectionLimited = true;
  // A callback that was not set counts as "go on". The lambdas refer to the request inside the
  // State, which the thread's work keeps alive until Perform returns.
  t.onHeaders = [&rq](const HttpResponse& r) { return !rq.onHeaders || rq.onHeaders(r); };
  t.onBody = [&rq](std::span<const std::uint8_t> bytes) { return !rq.onBody || rq.onBody(bytes); };
  return Perform(t, *st.control);
}

}  // namespace

void HttpTransfer::Abort() {
  if (state_) state_->control->Abort();
}

bool HttpTransfer::IsFinished() const { return !state_ || state_->finished.load(); }

const std::string& HttpTransfer::url() const {
  static const std::string none;
  return state_ ? state_->request.url : none;
}

std::shared_ptr<HttpTransfer> HttpClient::Send(HttpRequest request, std::string* error) {
  auto fail = [&](std::string why) -> std::shared_ptr<HttpTransfer> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  if (!IsWebAddress(request.url)) return fail("not an http or https address: " + request.url);
  for (auto& [name, value] : request.headers)
    if (!ValidHeader(name, value)) return fail("invalid request header \"" + name + "\"");
  if (ServerKey(request.url).empty()) return fail("the address does not parse: " + request.url);

  auto state = std::make_shared<HttpTransfer::State>();
  state->request = std::move(request);
  // Reachability is read here, on the sender's thread, so the main thread's
  // current value counts.
  (void)Reachability::Current();
  std::string why;
  // The work holds the State itself, so the transfer goes on after the handle is dropped. A
  // callback may in turn hold the handle; emptying the callbacks at the end breaks that ring.
  const bool started = Transport::Start(kGroup, state->control, [state] {
    HttpResult result = Run(*state);
    // Set before onComplete, so IsFinished is already true inside that callback.
    state->finished = true;
    if (state->request.onComplete) state->request.onComplete(result);
    // Callbacks hold what the caller gave them; drop them here, not on
    // whichever thread releases the last handle.
    state->request.onHeaders = nullptr;
    state->request.onBody = nullptr;
    state->request.onComplete = nullptr;
  }, &why);
  if (!started) return fail(why);
  return std::make_shared<HttpTransfer>(state);
}

void HttpClient::SetConnectionLimit(int perServer) { Transport::SetConnectionLimit(perServer); }
int HttpClient::ConnectionLimit() { return Transport::ConnectionLimit(); }
int HttpClient::ActiveTransfers() { return Transport::Active(kGroup); }
void HttpClient::AbortAll() { Transport::AbortAll(kGroup); }

}  // namespace engine::net
