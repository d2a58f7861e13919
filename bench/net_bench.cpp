// TCP round trips on loopback: 64-byte messages to an echo server, through
// the Connector (a socket thread, results handed to the main thread's queue)
// and through a plain blocking socket client, for the ratio of the two.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "engine/core/MainThread.h"
#include "toolkit/net/Connector.h"

namespace {

// Times a 64-byte round trip on loopback in two ways, each against its own echo server. The server
// listens before its constructor returns, then a thread accepts one client at a time and sends
// back the bytes it receives. The Connector benchmark learns of replies through Counter's
// callbacks and must keep draining the main thread's queue to get them, while the raw benchmark
// blocks in recv on its own thread.
class EchoServer {
 public:
  EchoServer() {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // The port was left at zero, so the system picks a free one and getsockname reads back which.
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    ::listen(listen_, 4);
    thread_ = std::thread([this] {
      for (;;) {
        const int fd = ::accept(listen_, nullptr, nullptr);
        // Shutting down the listening socket makes accept fail, which ends the thread.
        if (fd < 0) return;
        // Without TCP_NODELAY a small reply could be held back until earlier data is acknowledged,
        // which would distort the round trip.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::uint8_t buf[4096];
        for (;;) {
          const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
          // Zero means the client closed and a negative value an error; either one, or a short
          // send, drops this client and goes back to accept.
          if (n <= 0 || ::send(fd, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) break;
        }
        ::close(fd);
      }
    });
  }
  ~EchoServer() {
    ::shutdown(listen_, SHUT_RDWR);
    ::close(listen_);
    // A connected client keeps the thread in recv, so clients have to disconnect before the server
    // is destroyed or this join waits on.
    thread_.join();
  }
  int port() const { return port_; }

 private:
  int listen_ = -1;
  int port_ = 0;
  std::thread thread_;
};

constexpr std::size_t kMessage = 64;

class Counter : public TAMSEL::IMsgReciever {
 public:
  void OnConnected(TAMSEL::Connector&, bool r) override { connected = r; }
  // Bytes are added up because TCP may split a message: 40 and then 24 still complete one of 64.
  void OnMsgReaded(TAMSEL::Connector&, const std::vector<std::uint8_t>& b) override { received += b.size(); }
  void OnSended(TAMSEL::Connector&, int) override {}
  void OnBroken(TAMSEL::Connector&, const std::string&) override { broken = true; }
  bool connected = false, broken = false;
  std::size_t received = 0;
};

void BM_TcpRoundTripConnector(benchmark::State& state) {
  engine::MainThread::SetCurrent();
  EchoServer server;
  auto counter = std::make_shared<Counter>();
  TAMSEL::Connector c;
  c.Initialize(counter);
  c.Connect("127.0.0.1", server.port());
  while (!counter->connected && !counter->broken) engine::MainThread::Drain();
  const std::vector<std::uint8_t> message(kMessage, 7);
  for (auto _ : state) {
    // The goal is set before sending: with 128 bytes received so far, the wait ends at 192. A
    // broken connection also ends it, so the loop cannot spin for ever.
    const std::size_t want = counter->received + kMessage;
    c.Send(message);
    // The main thread's frame loop, reduced to the queue it drains.
    while (counter->received < want && !counter->broken) engine::MainThread::Drain();
  }
  c.Disconnect();
  // Runs callbacks still queued while the counter and the Connector exist.
  engine::MainThread::Drain();
  state.SetItemsProcessed(state.iterations());
}
// Real time is used because the work is shared with other threads, whose time this thread's CPU
// clock would miss.
BENCHMARK(BM_TcpRoundTripConnector)->UseRealTime();

void BM_TcpRoundTripRawSocket(benchmark::State& state) {
  EchoServer server;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(server.port()));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    state.SkipWithError("connect failed");
    return;
  }
  std::uint8_t message[kMessage] = {7}, reply[kMessage];
  for (auto _ : state) {
    ::send(fd, message, kMessage, MSG_NOSIGNAL);
    std::size_t got = 0;
    // One recv may return only part of the reply, so reading continues behind the bytes already
    // held.
    while (got < kMessage) {
      const ssize_t n = ::recv(fd, reply + got, kMessage - got, 0);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TcpRoundTripRawSocket)->UseRealTime();

}  // namespace
