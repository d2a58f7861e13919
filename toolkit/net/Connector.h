#pragma once
// A TCP connection for a game script or component: connects through a
// ProtoSocket and hands its results to a receiver, on the main thread.
// Results of an earlier connection (before the last Connect) never reach
// the receiver, and a receiver that is gone is not called.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/net/ProtoSocket.h"

namespace TAMSEL {

class Connector;

class IMsgReciever {
 public:
  virtual ~IMsgReciever() = default;
  virtual void OnConnected(Connector& connector, bool result) = 0;
  virtual void OnMsgReaded(Connector& connector, const std::vector<std::uint8_t>& bytes) = 0;
  virtual void OnSended(Connector& connector, int bytesSent) = 0;
  virtual void OnBroken(Connector& connector, const std::string& error) = 0;
};

// A receiver made of callbacks (what scripts give).
class FunctionMsgReciever : public IMsgReciever {
 public:
  std::function<void(Connector&, bool)> onConnected;
  std::function<void(Connector&, const std::vector<std::uint8_t>&)> onMsgReaded;
  std::function<void(Connector&, int)> onSended;
  std::function<void(Connector&, const std::string&)> onBroken;
  void OnConnected(Connector& c, bool r) override {
    if (onConnected) onConnected(c, r);
  }
  void OnMsgReaded(Connector& c, const std::vector<std::uint8_t>& b) override {
    if (onMsgReaded) onMsgReaded(c, b);
  }
  void OnSended(Connector& c, int n) override {
    if (onSended) onSended(c, n);
  }
  void OnBroken(Connector& c, const std::string& e) override {
    if (onBroken) onBroken(c, e);
  }
};

class Connector {
 public:
  Connector() = default;
  ~Connector();
  Connector(const Connector&) = delete;
  Connector& operator=(const Connector&) = delete;

  void Initialize(std::weak_ptr<IMsgReciever> reciever);
  // The same, for a receiver the connector keeps (one made for a script).
  void InitializeOwned(std::shared_ptr<IMsgReciever> reciever);
  void Connect(const std::string& ip, int port);
  void Send(const std::vector<std::uint8_t>& data);
  void Disconnect();

  bool connected() const { return mConnected; }
  int sessionId() const { return mSessionId; }

 private:
  void OnConnectResult(int session, bool ok);
  void OnBrokenResult(int session, const std::string& error);
  void OnReadResult(int session, const std::vector<std::uint8_t>& bytes);
  void OnSendResult(int session, int bytes);
  std::shared_ptr<IMsgReciever> Reciever(int session) const;

  std::weak_ptr<IMsgReciever> _interfaceMsgReciever;
  std::shared_ptr<IMsgReciever> ownedReciever_;
  int mSessionId = 0;
  bool mConnected = false;
  std::unique_ptr<ProtoSocket> mClient;
};

}  // namespace TAMSEL
