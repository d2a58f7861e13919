/*
 * Runs one TCP connection on a worker thread and reports its events on the main thread. Connect
 * starts Run, which connects without blocking and then polls the socket together with an eventfd.
 * Send queues a block and Disconnect clears the open flag; both write to the eventfd to wake the
 * worker. Callbacks travel through Shared::Deliver, which checks the open flag again just before
 * calling.
 */
#include "toolkit/net/ProtoSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/core/MainThread.h"

namespace TAMSEL {

// What the worker and the main thread share. `open` turns false on
// Disconnect: results posted before that are dropped when they arrive.
struct ProtoSocket::Shared {
  std::atomic<bool> open{true};
  int wake = -1;  // eventfd: new data to send, or stop
  // Guards outgoing and connected, which both threads read and write.
  std::mutex lock;
  std::deque<std::vector<std::uint8_t>> outgoing;
  bool connected = false;
  ProtoSocket* owner = nullptr;  // touched on the main thread only

  // Runs `fn(owner)` on the main thread while the socket is still open.
  void Deliver(std::function<void(ProtoSocket&)> fn) {
    // The posted closure holds a strong reference, so Shared outlives the socket while results are
    // still queued. The stored reference is weak, as a strong one would keep Shared alive for
    // ever.
    auto self = selfRef.lock();
    if (!self) return;
    engine::MainThread::Post([self, fn = std::move(fn)] {
      if (self->open.load() && self->owner) fn(*self->owner);
    });
  }
  std::weak_ptr<Shared> selfRef;
};

namespace {

std::string ErrorText(int error) { return std::strerror(error); }

}  // namespace

ProtoSocket::ProtoSocket(int sessionId) : sessionId_(sessionId), shared_(std::make_shared<Shared>()) {
  shared_->selfRef = shared_;
  shared_->owner = this;
  shared_->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

ProtoSocket::~ProtoSocket() {
  // The worker must be joined before the eventfd is closed, or it could poll a descriptor that no
  // longer exists.
  Disconnect();
  if (shared_->wake >= 0) ::close(shared_->wake);
}

void ProtoSocket::Connect(const std::string& ip, int port) {
  // A worker that ended by itself is still joinable, and assigning a new thread over a joinable
  // one terminates the program.
  if (worker_.joinable()) Disconnect();
  shared_->open = true;
  worker_ = std::thread([this, ip, port] { Run(ip, port); });
}

void ProtoSocket::Send(const std::vector<std::uint8_t>& pack, int size) {
  // The size is clamped to the data: 10 with a pack of 4 bytes sends 4, and a negative size counts
  // as 0.
  const std::size_t n = size < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(size), pack.size());
  {
    std::lock_guard<std::mutex> g(shared_->lock);
    if (!shared_->connected) {
      const int id = sessionId_;
      // The error arrives later through the main thread's queue, not from inside Send.
      shared_->Deliver([id](ProtoSocket& s) {
        if (s.OnBrokenResult)
          s.OnBrokenResult(id, "[Socket]  [SessionID:" + std::to_string(id) + "] ---- SendAsync Error : not connected");
      });
      return;
    }
    shared_->outgoing.emplace_back(pack.begin(), pack.begin() + static_cast<std::ptrdiff_t>(n));
  }
  // Written after the block is queued, so the woken worker finds it.
  const std::uint64_t one = 1;
  (void)!::write(shared_->wake, &one, sizeof one);
}

void ProtoSocket::Disconnect() {
  // The order matters: the flag first, then the wake-up, then the join. The worker polls without a
  // timeout and would otherwise never notice the flag. The lock is taken only after the join,
  // because the worker needs it to finish.
  shared_->open = false;
  if (shared_->wake >= 0) {
    const std::uint64_t one = 1;
    (void)!::write(shared_->wake, &one, sizeof one);
  }
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
  std::lock_guard<std::mutex> g(shared_->lock);
  shared_->connected = false;
  shared_->outgoing.clear();
}

void ProtoSocket::Run(std::string ip, int port) {
  const int id = sessionId_;
  std::shared_ptr<Shared> sh = shared_;
  auto broken = [&](const std::string& error) {
    sh->Deliver([id, error](ProtoSocket& s) {
      if (s.OnBrokenResult) s.OnBrokenResult(id, "[Socket]  [SessionID:" + std::to_string(id) + "] ---- " + error);
    });
  };
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  // inet_pton accepts only dotted IPv4 text, so a host name such as "localhost" is reported as an
  // error and not looked up.
  if (port <= 0 || port > 65535 || ::inet_pton(AF_INET, ip.c_str(), &addr.sin_addr) != 1) {
    broken("ConnectAsync Error : \"" + ip + ":" + std::to_string(port) + "\" is not an IPv4 address and port");
    return;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) {
    broken("ConnectAsync Error : " + ErrorText(errno));
    return;
  }
  // Closes the socket on every return path below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // Turns off Nagle's algorithm, so small packs are not held back to be merged.
  const int noDelay = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);

  // A wake-up with the flag still open, such as one left over from an earlier Disconnect, is
  // drained and the wait goes on.
  auto waitFor = [&](short events) -> short {  // 0 when stopped
    for (;;) {
      pollfd p[2] = {{fd, events, 0}, {sh->wake, POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return POLLERR;
      }
      if (p[1].revents) {
        std::uint64_t drained;
        (void)!::read(sh->wake, &drained, sizeof drained);
        if (!sh->open.load()) return 0;
      }
      if (p[0].revents) return p[0].revents;
      if (events & POLLOUT) continue;
      return POLLHUP;  // woken for something to send; the caller loops
    }
  };

  // On a non-blocking socket EINPROGRESS is the normal answer. The socket turns writable when the
  // attempt ends, and SO_ERROR then tells whether it worked.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
    const std::string e = ErrorText(errno);
    broken("OnConnected Error : " + e);
    sh->Deliver([id](ProtoSocket& s) {
      if (s.OnConnectResult) s.OnConnectResult(id, false);
    });
    return;
  }
  if (waitFor(POLLOUT) == 0) return;
  int soError = 0;
  socklen_t len = sizeof soError;
  ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
  if (soError != 0) {
    broken("OnConnected Error : " + ErrorText(soError));
    sh->Deliver([id](ProtoSocket& s) {
      if (s.OnConnectResult) s.OnConnectResult(id, false);
    });
    return;
  }
  {
    // Set before the result is delivered, so a Send made inside OnConnectResult is accepted.
    std::lock_guard<std::mutex> g(sh->lock);
    sh->connected = true;
  }
  sh->Deliver([id](ProtoSocket& s) {
    if (s.OnConnectResult) s.OnConnectResult(id, true);
  });

  std::vector<std::uint8_t> buffer(kReceiveBufferSize);
  std::vector<std::uint8_t> sending;  // the block being sent
  std::size_t sent = 0;
  // Marks the link as down and drops unsent blocks before reporting, so a Send made from the
  // callback sees the closed state.
  auto fail = [&](const std::string& error) {
    {
      std::lock_guard<std::mutex> g(sh->lock);
      sh->connected = false;
      sh->outgoing.clear();
    }
    broken(error);
  };
  while (sh->open.load()) {
    // The next block is taken only when the last one is fully sent, which keeps blocks in order
    // and unmixed.
    if (sending.empty()) {
      std::lock_guard<std::mutex> g(sh->lock);
      if (!sh->outgoing.empty()) {
        sending = std::move(sh->outgoing.front());
        sh->outgoing.pop_front();
        sent = 0;
      }
    }
    // POLLOUT is requested only with data pending; an idle socket is nearly always writable, and
    // poll would return at once in a busy loop.
    pollfd p[2] = {{fd, static_cast<short>(POLLIN | (sending.empty() ? 0 : POLLOUT)), 0}, {sh->wake, POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      fail("OnReceived Error : " + ErrorText(errno));
      return;
    }
    if (p[1].revents) {
      std::uint64_t drained;
      (void)!::read(sh->wake, &drained, sizeof drained);
      if (!sh->open.load()) return;
    }
    // Hang-ups and errors also go to recv, which returns the remaining bytes, 0 for a close, or
    // the error code.
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
      if (n > 0) {
        // Copied because the next recv reuses the buffer. TCP keeps no message borders, so a chunk
        // may hold part of a pack or several.
        std::vector<std::uint8_t> bytes(buffer.begin(), buffer.begin() + n);
        sh->Deliver([id, bytes = std::move(bytes)](ProtoSocket& s) {
          if (s.OnReadResult) s.OnReadResult(id, bytes);
        });
      } else if (n == 0) {
        fail("OnReceived Error : the server closed the connection");
        return;
      } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        fail("OnReceived Error : " + ErrorText(errno));
        return;
      }
    }
    if (!sending.empty() && (p[0].revents & POLLOUT)) {
      // MSG_NOSIGNAL turns a broken pipe into an error code instead of a signal. The kernel may
      // take only part: of 1000 bytes with 600 accepted, sent becomes 600, the next round offers
      // the other 400, and OnSendResult reports 1000 once.
      const ssize_t n = ::send(fd, sending.data() + sent, sending.size() - sent, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
          fail((sent == 0 ? "OnSended Error : " : "OnSended-SendAsync Error : ") + ErrorText(errno));
          return;
        }
      } else {
        sent += static_cast<std::size_t>(n);
        if (sent == sending.size()) {
          const int total = static_cast<int>(sending.size());
          sending.clear();
          sh->Deliver([id, total](ProtoSocket& s) {
            if (s.OnSendResult) s.OnSendResult(id, total);
          });
        }
      }
    }
  }
}

}  // namespace TAMSEL
