// The web debug console: what it serves, which requests it refuses (another
// host, another web origin, too large, malformed), and commands run on the
// main thread with their answer sent back.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/MainThread.h"
#include "engine/net/DebugConsole.h"
#include "engine/testing/LoopbackServer.h"
#include "engine/testing/WorldTest.h"

namespace {

using engine::DebugConsole;

using engine::testing::ExchangeRaw;

// When the reply has no line break, find gives npos and substr returns the whole text, so an empty
// reply compares as an empty status instead of throwing.
std::string Status(const std::string& reply) { return reply.substr(0, reply.find("\r\n")); }
// The first blank line ends the headers, and the 4 skips its own "\r\n\r\n". A reply without one
// gives "", the same result as a reply whose body is empty.
std::string Body(const std::string& reply) {
  std::size_t at = reply.find("\r\n\r\n");
  return at == std::string::npos ? "" : reply.substr(at + 4);
}

class DebugConsoleTest : public engine::testing::WorldTest {
 protected:
  // The thread running the test is made the main thread, so a later Drain on it is what runs
  // queued commands. Port 0 lets the system pick a free port, which is why Port() can be read only
  // after Start has succeeded.
  void SetUp() override {
    WorldTest::SetUp();
    engine::MainThread::SetCurrent();
    ASSERT_TRUE(DebugConsole::Start(0, true));
    port = DebugConsole::Port();
    host = "127.0.0.1:" + std::to_string(port);
  }
  // The command table is static and the tests register lambdas that refer to their own locals, so
  // it has to be emptied before another test starts. Stop must also cope with a console that is
  // already down, as at the end of the last test.
  void TearDown() override {
    DebugConsole::Stop();
    DebugConsole::ClearCommands();
    WorldTest::TearDown();
  }
  // Blocks until the reply is in. A command posted this way from the main thread would keep that
  // thread from draining the queue its answer depends on, so such a POST goes out from another
  // thread.
  std::string Request(const std::string& method, const std::string& path, const std::string& headers = "",
                      const std::string& body = "") {
    return ExchangeRaw(port, method + " " + path + " HTTP/1.1\r\nHost: " + host + "\r\n" + headers +
                              "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  }
  // Sends from another thread while this one drains the main-thread queue.
  std::string RequestDraining(const std::string& path, const std::string& body) {
    // The lambda holds references to path and body. They stay valid because the function does not
    // return until the future is ready.
    auto reply = std::async(std::launch::async, [&] { return Request("POST", path, "", body); });
    while (reply.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) engine::MainThread::Drain();
    return reply.get();
  }
  int port = 0;
  std::string host;
};

TEST_F(DebugConsoleTest, ServesThePageTheLogAndCommandsRunOnTheMainThread) {
  engine::Log::Info("before the command");
  std::thread::id ranOn;
  // The command receives the text after its prefix: "LUA:print('hi')" arrives as "print('hi')" and
  // is answered with "ran print('hi')".
  DebugConsole::RegisterCommand("LUA:", "main", [&](const std::string& text) {
    ranOn = std::this_thread::get_id();
    return "ran " + text;
  });
  // An exception must not escape into the caller of Drain. The client gets the body "FAILED", and
  // the text of the exception goes to the log only.
  DebugConsole::RegisterCommand("LUA:", "game", [](const std::string&) -> std::string { throw std::runtime_error("broke"); });

  std::string reply = RequestDraining("/command/main", "LUA:print('hi')");
  EXPECT_EQ(Status(reply), "HTTP/1.1 200 OK");
  EXPECT_EQ(Body(reply), "ran print('hi')");
  // The request was sent from the async thread, so equal ids show that the command ran inside
  // Drain on this one.
  EXPECT_TRUE(ranOn == std::this_thread::get_id());

  engine::testing::LogCapture log;
  reply = RequestDraining("/command/game", "LUA:x");
  EXPECT_EQ(Body(reply), "FAILED");
  EXPECT_TRUE(log.Contains("DebugConsole: the command \"game\" failed: broke"));

  // These requests are sent from the main thread with nobody draining, so the console has to
  // answer them without its help.
  EXPECT_EQ(Status(Request("GET", "/")), "HTTP/1.1 200 OK");
  EXPECT_NE(Body(Request("GET", "/")).find("<title>Debug console</title>"), std::string::npos);
  // The names come back sorted, one to a line: "main" was registered first but is listed second.
  EXPECT_EQ(Body(Request("GET", "/commands")), "game\nmain\n");
  const std::string captured = Body(Request("GET", "/log"));
  EXPECT_NE(captured.find("[Log] before the command\n"), std::string::npos) << captured;
  EXPECT_NE(captured.find("[Error] DebugConsole: the command \"game\" failed: broke\n"), std::string::npos);
}

TEST_F(DebugConsoleTest, RefusesWhatItShouldNotServe) {
  bool ran = false;
  DebugConsole::RegisterCommand("LUA:", "main", [&](const std::string&) {
    ran = true;
    return std::string("DONE");
  });
  struct Row {
    const char* what;
    std::string request;
    const char* status;
  };
  // The length matches the five bytes of "LUA:x", so in the rows that use this tail only the part
  // in front of it can cause the refusal.
  const std::string ok = "Content-Length: 5\r\n\r\nLUA:x";
  // Each row spoils one thing in a request for which a registered command is waiting. The row
  // announcing 70000 bytes sends only four, so the 413 has to come from the header, without
  // waiting for the rest.
  const Row rows[] = {
      {"another host (a rebound name)", "POST /command/main HTTP/1.1\r\nHost: evil.example:" + std::to_string(port) + "\r\n" + ok,
       "HTTP/1.1 403 Forbidden"},
      {"no host", "POST /command/main HTTP/1.1\r\n" + ok, "HTTP/1.1 403 Forbidden"},
      {"a page of another origin", "POST /command/main HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://evil.example\r\n" + ok,
       "HTTP/1.1 403 Forbidden"},
      {"too large", "POST /command/main HTTP/1.1\r\nHost: " + host + "\r\nContent-Length: 70000\r\n\r\nLUA:",
       "HTTP/1.1 413 Payload Too Large"},
      {"chunked", "POST /command/main HTTP/1.1\r\nHost: " + host + "\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nLUA:x\r\n0\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"not HTTP", "HELLO\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"a bad length", "POST /command/main HTTP/1.1\r\nHost: " + host + "\r\nContent-Length: -1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"unknown command", "POST /command/other HTTP/1.1\r\nHost: " + host + "\r\n" + ok, "HTTP/1.1 404 Not Found"},
      {"without the prefix", "POST /command/main HTTP/1.1\r\nHost: " + host + "\r\nContent-Length: 5\r\n\r\nprint",
       "HTTP/1.1 400 Bad Request"},
      {"a command by GET", "GET /command/main HTTP/1.1\r\nHost: " + host + "\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(Status(ExchangeRaw(port, row.request)), row.status);
  }
  // A command queued in spite of its refusal would run only now, so the check of ran has to follow
  // a drain.
  engine::MainThread::Drain();
  EXPECT_FALSE(ran);
  // Its own origin and the other loopback name are served.
  std::string reply = ExchangeRaw(port, "GET /log HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                                         "\r\nOrigin: http://localhost:" + std::to_string(port) + "\r\n\r\n");
  EXPECT_EQ(Status(reply), "HTTP/1.1 200 OK");
}

TEST_F(DebugConsoleTest, StopEndsAWaitingCommandAndStartFailsOnATakenPort) {
  DebugConsole::RegisterCommand("LUA:", "main", [](const std::string&) { return std::string("DONE"); });
  // Nobody drains the main-thread queue: stopping answers the waiting request.
  auto reply = std::async(std::launch::async, [&] { return Request("POST", "/command/main", "", "LUA:x"); });
  // Gives the request time to arrive and start waiting. If Stop came first, there would be no
  // waiting command to answer.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  DebugConsole::Stop();
  EXPECT_EQ(Status(reply.get()), "HTTP/1.1 503 Service Unavailable");
  EXPECT_FALSE(DebugConsole::IsRunning());
  EXPECT_EQ(DebugConsole::Port(), 0);

  ASSERT_TRUE(DebugConsole::Start(0, false));
  // The console itself finds a free port number. It then has to stop and release the port before
  // the plain socket can bind to it.
  const int taken = DebugConsole::Port();
  int other = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(taken));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  DebugConsole::Stop();
  ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(other, 1), 0);
  engine::testing::LogCapture log;
  // With a listening socket on the port, Start reports the failure by returning false and by
  // logging the address it wanted.
  EXPECT_FALSE(DebugConsole::Start(taken, false));
  EXPECT_TRUE(log.Contains("DebugConsole: cannot listen on 127.0.0.1:" + std::to_string(taken)));
  ::close(other);
}

}  // namespace
