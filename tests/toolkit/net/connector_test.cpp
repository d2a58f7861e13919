// The TCP client against a loopback server started by the test: a closed
// port, replies in small pieces and in one burst, a send larger than the
// socket buffer, the server closing mid-stream, a reconnect while connected,
// and a script talking to the server. Every result arrives on the main thread.
#include "toolkit/net/Connector.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/MainThread.h"
#include "engine/lua/Lua.h"
#include "engine/testing/WorldTest.h"
#include "toolkit/net/NetBindings.h"

namespace connector_test {

using namespace TAMSEL;
using Bytes = std::vector<std::uint8_t>;

// Accepts connections on 127.0.0.1 and runs `serve(fd)` for each on its own thread.
class TcpServer {
 public:
  // The address is zeroed, so the port passed to bind is 0 and the system picks a free one.
  // Listening starts before the constructor returns, so a test can connect to port() at once, even
  // if the acceptor thread has not yet run.
  explicit TcpServer(std::function<void(int)> serve) : serve_(std::move(serve)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // Reads back the port the system chose. It comes in network byte order, hence ntohs.
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    ::listen(listen_, 8);
    acceptor_ = std::thread([this] {
      for (;;) {
        const int fd = ::accept(listen_, nullptr, nullptr);
        // accept fails once the destructor shuts the listening socket down, and that ends this
        // thread.
        if (fd < 0) return;
        ++accepted;
        {
          // The destructor walks fds_ under the same lock. clients_ needs none: only this thread
          // adds to it, and the destructor reads it after joining this thread.
          std::lock_guard<std::mutex> g(lock_);
          fds_.push_back(fd);
        }
        // The handler thread closes the socket as soon as serve returns, so a test ends a
        // connection from the server side by returning and keeps it open by blocking in serve.
        clients_.emplace_back([this, fd] {
          serve_(fd);
          ::close(fd);
        });
      }
    });
  }
  // The order matters. The acceptor is joined first so that no connection is added afterwards;
  // then the sockets are shut down so that a handler blocked in recv or send wakes up; only then
  // can the handler threads be joined without waiting forever on a silent client.
  ~TcpServer() {
    ::shutdown(listen_, SHUT_RDWR);
    ::close(listen_);
    acceptor_.join();
    {
      // Wakes connections still waiting on the client.
      std::lock_guard<std::mutex> g(lock_);
      for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : clients_) t.join();
  }
  int port() const { return port_; }
  std::atomic<int> accepted{0};

 private:
  std::function<void(int)> serve_;
  int listen_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::vector<std::thread> clients_;
  std::mutex lock_;
  std::vector<int> fds_;
};

// send may take only part of the data, so the loop goes on from the offset reached. MSG_NOSIGNAL
// turns a write to a closed peer into an error return instead of a SIGPIPE that would end the test
// process. On an error the rest is dropped silently.
void SendAll(int fd, const Bytes& b) {
  std::size_t off = 0;
  while (off < b.size()) {
    const ssize_t n = ::send(fd, b.data() + off, b.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return;
    off += static_cast<std::size_t>(n);
  }
}
// Reads until `count` bytes arrived or the peer closed.
Bytes ReadCount(int fd, std::size_t count) {
  // The result can be longer than asked, since each recv takes up to 64 KiB of whatever is
  // waiting, and shorter if the peer closes. With a count of 1 it serves as a wait for a client
  // that sends nothing.
  Bytes got;
  std::uint8_t buf[65536];
  while (got.size() < count) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.insert(got.end(), buf, buf + n);
  }
  return got;
}

// Gives a repeatable sequence in which neighbouring bytes differ, so lost or swapped pieces show
// up in a comparison. With seed 1 it starts 1, 32, 63; at index 9 the sum 280 wraps to 24.
// Different seeds keep two blocks apart.
Bytes Pattern(std::size_t n, int seed = 0) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 31 + seed) & 0xFF);
  return b;
}

// Records what reaches the receiver, checking it is the main thread each time.
class Recorder : public IMsgReciever {
 public:
  void OnConnected(Connector&, bool r) override {
    Check();
    connects.push_back(r);
  }
  void OnMsgReaded(Connector&, const Bytes& b) override {
    Check();
    received.insert(received.end(), b.begin(), b.end());
    ++blocks;
  }
  void OnSended(Connector&, int n) override {
    Check();
    sent.push_back(n);
  }
  void OnBroken(Connector&, const std::string& e) override {
    Check();
    errors.push_back(e);
  }
  void Check() {
    // Only sets a flag, which the fixture examines in TearDown, so one late callback on a wrong
    // thread fails the test wherever it happened.
    if (!engine::MainThread::IsCurrent()) offMainThread = true;
  }
  std::vector<bool> connects;
  Bytes received;
  // Counts the deliveries, while received joins their bytes. TCP keeps no message boundaries, so
  // the two are checked separately.
  int blocks = 0;
  std::vector<int> sent;
  std::vector<std::string> errors;
  bool offMainThread = false;
};

class ConnectorTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // Marks the test's own thread as the main one; Recorder::Check compares against it.
    engine::MainThread::SetCurrent();
    recorder = std::make_shared<Recorder>();
    connector.Initialize(recorder);
  }
  void TearDown() override {
    // Disconnects while the recorder and the world still exist, before the flag is read.
    connector.Disconnect();
    EXPECT_FALSE(recorder->offMainThread);
    WorldTest::TearDown();
  }
  // The limit is real time, not frames, because the sockets and server threads run in real time.
  // The condition is tested before the first frame, so one that already holds costs no step. The
  // short sleep gives the other threads time to work.
  template <typename F>
  bool StepUntil(F done, double seconds = 10) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  std::shared_ptr<Recorder> recorder;
  Connector connector;
};

TEST_F(ConnectorTest, ClosedPortReportsTheConnectError) {
  int port = 0;
  {
    // The server lives just long enough to get a port number and is destroyed at the end of the
    // block, which leaves a port that refuses connections.
    TcpServer closed([](int) {});
    port = closed.port();
  }  // nobody listens there now
  engine::testing::LogCapture log;
  connector.Connect("127.0.0.1", port);
  ASSERT_TRUE(StepUntil([&] { return !recorder->connects.empty(); }));
  EXPECT_EQ(recorder->connects, std::vector<bool>{false});
  ASSERT_EQ(recorder->errors.size(), 1u);
  // rfind with position 0 matches only at the start, so this is a prefix check. The first Connect
  // of a connector has session number 1.
  EXPECT_EQ(recorder->errors[0].rfind("[Socket]  [SessionID:1] ---- OnConnected Error : ", 0), 0u) << recorder->errors[0];
  EXPECT_TRUE(log.Contains("OnConnected Error"));
  EXPECT_FALSE(connector.connected());
  // Sending now is refused with the error line and nothing is sent.
  connector.Send(Bytes{1, 2, 3});
  EXPECT_TRUE(log.Contains("[Socket] 无法发送数据，原因：未成功连接服务器 或 数据包为空！"));
}

TEST_F(ConnectorTest, BadAddressIsReportedAsBroken) {
  connector.Connect("not-an-address", 80);
  ASSERT_TRUE(StepUntil([&] { return !recorder->errors.empty(); }));
  EXPECT_NE(recorder->errors[0].find("ConnectAsync Error : "), std::string::npos);
}

TEST_F(ConnectorTest, BytesArriveInOrderInPiecesAndInOneBurst) {
  // Declared before the server, as are the captured values in the tests below, because the handler
  // uses them by reference and must be joined before they are destroyed.
  const Bytes small = Pattern(3000, 1), burst = Pattern(1 << 20, 2);
  TcpServer server([&](int fd) {
    // Makes 429 pieces: 428 of 7 bytes and a last one of 4, where std::min stops at the end of the
    // data. The pauses fall at offsets 0, 700, 1400, 2100 and 2800, so some pieces arrive apart
    // and others together.
    for (std::size_t i = 0; i < small.size(); i += 7) {
      SendAll(fd, Bytes(small.begin() + i, small.begin() + std::min(small.size(), i + 7)));
      if (i % 700 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    SendAll(fd, burst);
    ReadCount(fd, 1);  // until the client goes
  });
  connector.Connect("127.0.0.1", server.port());
  ASSERT_TRUE(StepUntil([&] { return recorder->received.size() >= small.size() + burst.size(); }));
  Bytes expected = small;
  expected.insert(expected.end(), burst.begin(), burst.end());
  EXPECT_EQ(recorder->received, expected);
  EXPECT_EQ(recorder->connects, std::vector<bool>{true});
  // How the stream is cut into blocks depends on timing, so just more than one is required.
  EXPECT_GT(recorder->blocks, 1);
}

TEST_F(ConnectorTest, SendLargerThanTheSocketBufferIsCompleted) {
  const Bytes big = Pattern(8 << 20, 3);
  std::atomic<bool> serverHasAll{false};
  Bytes got;
  TcpServer server([&](int fd) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the client's buffer fill
    got = ReadCount(fd, big.size());
    // Set after got is filled. The atomic flag makes the finished vector visible to the test
    // thread, which reads it without a lock.
    serverHasAll = true;
  });
  connector.Connect("127.0.0.1", server.port());
  ASSERT_TRUE(StepUntil([&] { return connector.connected(); }));
  connector.Send(big);
  ASSERT_TRUE(StepUntil([&] { return !recorder->sent.empty() && serverHasAll.load(); }));
  // The 8388608 bytes are reported by a single OnSended with the full size, not once for each part
  // the socket accepted.
  EXPECT_EQ(recorder->sent, std::vector<int>{static_cast<int>(big.size())});
  EXPECT_TRUE(got == big);
}

TEST_F(ConnectorTest, ServerClosingMidStreamBreaksTheConnection) {
  TcpServer server([](int fd) { SendAll(fd, Pattern(1000)); });  // then closes
  connector.Connect("127.0.0.1", server.port());
  ASSERT_TRUE(StepUntil([&] { return !recorder->errors.empty(); }));
  // The error is what ended the wait, so this also shows that bytes sent before the close are
  // delivered ahead of the break.
  EXPECT_EQ(recorder->received.size(), 1000u);
  EXPECT_NE(recorder->errors[0].find("OnReceived Error : "), std::string::npos);
  EXPECT_FALSE(connector.connected());
}

TEST_F(ConnectorTest, ReconnectDropsTheOldConnectionsResults) {
  // The first server keeps talking; its bytes must never reach the receiver once we reconnect.
  std::atomic<bool> stop{false};
  TcpServer chatty([&](int fd) {
    while (!stop.load()) {
      SendAll(fd, Bytes(100, 0xAA));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  TcpServer quiet([](int fd) {
    SendAll(fd, Bytes(10, 0x55));
    ReadCount(fd, 1);
  });
  connector.Connect("127.0.0.1", chatty.port());
  // Takes at least three of the 100-byte sends, so the old connection is well under way when it is
  // replaced.
  ASSERT_TRUE(StepUntil([&] { return recorder->received.size() >= 300; }));
  connector.Connect("127.0.0.1", quiet.port());
  // No frame runs between Connect and these clears, so whatever is recorded from here on was
  // delivered after the reconnect.
  recorder->received.clear();
  recorder->connects.clear();
  ASSERT_TRUE(StepUntil([&] { return recorder->received.size() >= 10; }));
  // Further frames give late 0xAA bytes a chance to appear before the exact comparison.
  Step(20);
  // The chatty handler leaves its loop only on this flag, and the server's destructor waits for
  // that thread.
  stop = true;
  EXPECT_EQ(recorder->received, Bytes(10, 0x55));
  EXPECT_EQ(recorder->connects, std::vector<bool>{true});
  EXPECT_EQ(connector.sessionId(), 2);
}

TEST_F(ConnectorTest, ReceiverThatIsGoneIsNotCalled) {
  TcpServer server([](int fd) {
    for (int i = 0; i < 50; ++i) {
      SendAll(fd, Bytes(10, 1));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  connector.Connect("127.0.0.1", server.port());
  ASSERT_TRUE(StepUntil([&] { return !recorder->received.empty(); }));
  std::weak_ptr<Recorder> weak = recorder;
  recorder = std::make_shared<Recorder>();  // the old receiver is destroyed
  // Shows that the connector does not keep its receiver alive; the fixture held the last
  // reference.
  EXPECT_TRUE(weak.expired());
  Step(30);
  // TearDown disconnects once more, so this test also covers a second Disconnect.
  connector.Disconnect();
  Step(5);
}

TEST_F(ConnectorTest, ScriptTalksToAnEchoServer) {
  TcpServer echo([](int fd) {
    std::uint8_t buf[4096];
    for (;;) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return;
      // Sends back each piece as it was read, so the reply may reach the script in several blocks;
      // the script therefore appends to got.
      SendAll(fd, Bytes(buf, buf + n));
    }
  });
  RegisterToolkitNetBindings();
  engine::lua::State lua;
  lua.SetGlobal("port", echo.port());
  ASSERT_TRUE(lua.DoString(R"(
    got = ""
    c = host.TAMSEL.Connector.New()
    c:Initialize(function(ok) connected = ok; if ok then c:Send("hello, server") end end,
                 function(bytes) got = got .. bytes end,
                 function(n) sentCount = n end,
                 function(e) broken = e end)
    c:Connect("127.0.0.1", port)
  )", "tcp").ok());
  ASSERT_TRUE(StepUntil([&] { return lua.Get<std::string>("got").value() == "hello, server"; }));
  EXPECT_TRUE(lua.Get<bool>("connected").value());
  // "hello, server" is 13 bytes long.
  EXPECT_EQ(lua.Get<int>("sentCount").value(), 13);
  ASSERT_TRUE(lua.DoString("c:Disconnect()", "tcp").ok());
}

}  // namespace connector_test
