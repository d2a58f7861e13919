/*
 * Each Connect makes a new ProtoSocket with a new session id and routes its four callbacks through
 * this object to the receiver. The id comes back with each result, and a result whose id differs
 * from mSessionId is dropped. The receiver is held weakly unless it came through InitializeOwned.
 * Set it before Connect, or early results may find nobody to go to.
 */
#include "toolkit/net/Connector.h"

#include "engine/core/Log.h"
#include "engine/core/MainThread.h"

namespace TAMSEL {
namespace {

// Closes a socket at once but frees it on the next drain: a receiver may
// reconnect or disconnect from inside one of that socket's own callbacks.
void Retire(std::unique_ptr<ProtoSocket> client) {
  if (!client) return;
  client->Disconnect();
  // The posted task does nothing but own the socket. A shared_ptr lets the lambda be copied, which
  // a captured unique_ptr would not.
  std::shared_ptr<ProtoSocket> later(std::move(client));
  engine::MainThread::Post([later] {});
}

}  // namespace

Connector::~Connector() {
  mConnected = false;
  mClient.reset();
}

void Connector::Initialize(std::weak_ptr<IMsgReciever> reciever) {
  ownedReciever_.reset();
  _interfaceMsgReciever = std::move(reciever);
}

void Connector::InitializeOwned(std::shared_ptr<IMsgReciever> reciever) {
  // Copied here and moved on the next line; the other way round, the weak pointer would be set
  // from an empty one.
  _interfaceMsgReciever = reciever;
  ownedReciever_ = std::move(reciever);
}

void Connector::Connect(const std::string& ip, int port) {
  mConnected = false;
  // With session 1 open this gives 2, and a late result carrying 1 is ignored.
  ++mSessionId;
  // The old socket closes first; whatever it still had queued is dropped.
  Retire(std::move(mClient));
  mClient = std::make_unique<ProtoSocket>(mSessionId);
  mClient->OnConnectResult = [this](int id, bool ok) { OnConnectResult(id, ok); };
  mClient->OnBrokenResult = [this](int id, const std::string& e) { OnBrokenResult(id, e); };
  mClient->OnReadResult = [this](int id, const std::vector<std::uint8_t>& b) { OnReadResult(id, b); };
  mClient->OnSendResult = [this](int id, int n) { OnSendResult(id, n); };
  mClient->Connect(ip, port);
}

void Connector::Send(const std::vector<std::uint8_t>& data) {
  if (!mConnected || data.empty() || !mClient) {
    engine::Log::Error("[Socket] 无法发送数据，原因：未成功连接服务器 或 数据包为空！");
    return;
  }
  mClient->Send(data, static_cast<int>(data.size()));
}

void Connector::Disconnect() {
  mConnected = false;
  Retire(std::move(mClient));
}

std::shared_ptr<IMsgReciever> Connector::Reciever(int session) const {
  if (session != mSessionId) return nullptr;  // a result of an earlier connection
  // The returned shared_ptr keeps the receiver alive until its callback ends, even if its owner
  // lets go of it meanwhile.
  return _interfaceMsgReciever.lock();
}

void Connector::OnConnectResult(int session, bool ok) {
  if (session != mSessionId) return;
  // Set before the receiver is told, so that it can call Send from inside OnConnected.
  mConnected = ok;
  if (auto r = Reciever(session)) r->OnConnected(*this, ok);
}

void Connector::OnBrokenResult(int session, const std::string& error) {
  if (session != mSessionId) return;
  engine::Log::Error(error);
  mConnected = false;
  if (auto r = Reciever(session)) r->OnBroken(*this, error);
}

void Connector::OnReadResult(int session, const std::vector<std::uint8_t>& bytes) {
  if (auto r = Reciever(session)) r->OnMsgReaded(*this, bytes);
}

void Connector::OnSendResult(int session, int bytes) {
  if (auto r = Reciever(session)) r->OnSended(*this, bytes);
}

}  // namespace TAMSEL
