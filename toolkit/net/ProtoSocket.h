#pragma once
// An asynchronous TCP client over IPv4: connect, receive into a 64 KiB
// buffer, send whole blocks (partial sends completed). The socket works on
// a thread of its own; every result reaches the main thread through the
// engine's queue, and none arrives after Disconnect (or destruction).
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace TAMSEL {

class ProtoSocket {
 public:
  static constexpr std::size_t kReceiveBufferSize = 65536;

  explicit ProtoSocket(int sessionId);
  ~ProtoSocket();  // disconnects
  ProtoSocket(const ProtoSocket&) = delete;
  ProtoSocket& operator=(const ProtoSocket&) = delete;

  // Set before Connect; called on the main thread.
  std::function<void(int sessionId, bool ok)> OnConnectResult;
  std::function<void(int sessionId, const std::string& error)> OnBrokenResult;
  std::function<void(int sessionId, const std::vector<std::uint8_t>& bytes)> OnReadResult;
  std::function<void(int sessionId, int bytesSent)> OnSendResult;

  void Connect(const std::string& ip, int port);
  // Sends the first `size` bytes of `pack` (all of them when size is larger).
  void Send(const std::vector<std::uint8_t>& pack, int size);
  void Disconnect();

  int sessionId() const { return sessionId_; }

 private:
  struct Shared;
  void Run(std::string ip, int port);

  int sessionId_;
  std::shared_ptr<Shared> shared_;
  std::thread worker_;
};

}  // namespace TAMSEL
