// The request queue against the local server: one request at a time in
// order, killed sessions, the responder, replies that are not JSON, a 500,
// a stalled server, and a script driving it all.
#include "toolkit/net/HttpManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/lua/Lua.h"
#include "engine/testing/WorldTest.h"
#include "tools/localserver/LocalServer.h"
#include "toolkit/net/NetBindings.h"

namespace http_manager_test {

using namespace TAMSEL;

// A package of the game: its path and a number it sends; the reply's
// "value" lands in its response package.
class EchoRev : public HttpRevPackage {
 public:
  int value = -1;
  // at and get throw when "value" is absent or not a number, so value keeps -1 unless the reply
  // fits. The using line below keeps the base's other overloads visible, which this override would
  // otherwise hide.
  void SerializeFromJson(const NetJson& data) override { value = data.at("value").get<int>(); }
  using HttpRevPackage::SerializeFromJson;
};
class EchoSend : public HttpSendPackage {
 public:
  EchoSend(std::string api, int n) : api_(std::move(api)), n_(n) {}
  std::string MessageAPI() const override { return api_; }
  // Creates the response package on first use and then hands out the same one, so repeated calls
  // see the same data.
  std::shared_ptr<HttpRevPackage> RelevantRevPackage() override {
    if (!rev_) rev_ = std::make_shared<EchoRev>();
    return rev_;
  }
  int n() const { return n_; }

 private:
  std::string api_;
  int n_;
  std::shared_ptr<EchoRev> rev_;
};

class JsonConvertor : public IHttpDataConvertor {
 public:
  std::string ConvertSendNetDataToBytes(const std::shared_ptr<HttpSendPackage>& send, HttpHeaderMap& headers) override {
    headers["X-Game"] = "colorbook";
    // The cast is unchecked: a package sent while this convertor is set must be an EchoSend. For n
    // = 3 the body is {"n":3}.
    return "{\"n\":" + std::to_string(static_cast<EchoSend&>(*send).n()) + "}";
  }
  std::shared_ptr<HttpRevPackage> FillRevNetData(std::shared_ptr<HttpRevPackage> rev, const std::string& text,
                                                 const HttpHeaderMap&) override {
    rev->SerializeFromJson(text);  // throws on a reply that is not JSON
    return rev;
  }
};

class HttpManagerTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    ASSERT_TRUE(server.Start());
    // These settings are static and outlive a test, so they are set again for each one; one test
    // below removes the convertor.
    HttpManager::HTTP_HOST_IP = server.url();
    HttpManager::DataConvertor = std::make_shared<JsonConvertor>();
    // Answers {"value": n * 10} to {"n": n}, in the order received.
    server.AddRoute("POST", "/echo", [](const localserver::Request& r, localserver::Response& out) {
      NetJson in = NetJson::parse(r.body);
      out.body = "{\"value\":" + std::to_string(in.at("n").get<int>() * 10) + "}";
      out.contentType = "application/json";
    });
    server.AddRoute("POST", "/text", [](const localserver::Request&, localserver::Response& out) { out.body = "ok!"; });
  }
  // Steps frames until `done` or a few seconds of real time have passed.
  template <typename F>
  bool StepUntil(F done, double seconds = 5) {
    // Real time is the limit because the server answers in real time, however many frames have
    // run.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // The numbers the server received, in order (from its own request record).
  std::vector<int> Order() {
    std::vector<int> out;
    // Counts only what reached /echo, so it shows the order of sending independently of the order
    // of the callbacks.
    for (const auto& r : server.RequestsFor("/echo")) out.push_back(NetJson::parse(r.body).at("n").get<int>());
    return out;
  }
  localserver::LocalServer server;
};

TEST_F(HttpManagerTest, RequestsAreAnsweredOneAtATimeInOrder) {
  std::vector<int> values;
  std::vector<int> running;  // sessions in flight seen at each reply
  for (int n = 1; n <= 4; ++n)
    HttpManager::POST(std::make_shared<EchoSend>("/echo", n), [&](std::shared_ptr<HttpRevPackage> rev) {
      values.push_back(static_cast<EchoRev&>(*rev).value);
      int processing = 0;
      // Each comparison adds 0 or 1. The session being answered is still listed as Processing
      // while its callback runs, so one request at a time gives exactly 1; a second request in
      // flight would give 2.
      for (auto& s : HttpManager::HttpSessions) processing += s->State == SessionState::Processing;
      running.push_back(processing);
    }, [](const std::string& e) { ADD_FAILURE() << e; });
  ASSERT_TRUE(HttpManager::HttpManagerInstance);
  // The posts above created the manager and its game object; the test never makes one itself.
  EXPECT_EQ(HttpManager::HttpManagerInstance->gameObject()->name(), "_tamsel_http_request");
  ASSERT_TRUE(StepUntil([&] { return values.size() == 4; }));
  EXPECT_EQ(values, (std::vector<int>{10, 20, 30, 40}));
  EXPECT_EQ(Order(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(running, (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(server.RequestsFor("/echo").front().Header("X-Game"), "colorbook");
  // A session leaves the list after its callback, so the fourth reply does not yet mean an empty
  // queue.
  ASSERT_TRUE(StepUntil([] { return HttpManager::HttpSessions.empty(); }));
}

TEST_F(HttpManagerTest, SecondPostStartsOnlyAfterTheFirstWasRemoved) {
  int firstDoneFrame = -1, secondSeenFrame = -1, frame = 0;
  HttpManager::POST(std::make_shared<EchoSend>("/echo", 1), [&](auto) { firstDoneFrame = frame; }, nullptr);
  HttpManager::POST(std::make_shared<EchoSend>("/echo", 2), [&](auto) {}, nullptr);
  // The condition doubles as a frame counter: it runs before each step. If the first callback
  // comes in the step after frame becomes 5, the earliest the second can be seen is 6, a
  // difference of 1. The list starts with two sessions, so a size of 1 means the first has been
  // removed.
  ASSERT_TRUE(StepUntil([&] {
    ++frame;
    if (HttpManager::HttpSessions.size() == 1 && HttpManager::HttpSessions.front()->State == SessionState::Processing &&
        secondSeenFrame < 0)
      secondSeenFrame = frame;
    return secondSeenFrame >= 0;
  }));
  EXPECT_GE(secondSeenFrame - firstDoneFrame, 1);
}

TEST_F(HttpManagerTest, KilledSessionsNeverCallBack) {
  int calls = 0;
  // Slows the first reply so that the session is still in flight when it is killed.
  server.SetFault("/echo", localserver::Fault::Trickle(20).Times(1));  // the first reply is slow
  HttpManager::POST(std::make_shared<EchoSend>("/echo", 1), [&](auto) { ++calls; }, [&](auto) { ++calls; });
  HttpManager::POST(std::make_shared<EchoSend>("/slow", 2), [&](auto) { ++calls; }, [&](auto) { ++calls; });
  Step(3);  // the first is in flight
  ASSERT_EQ(HttpManager::HttpSessions.front()->State, SessionState::Processing);
  // Sessions are killed by their API path. This covers both cases: the first is already sent, the
  // second still waits in the queue.
  HttpManager::KillSession("/echo");
  HttpManager::KillSession("/slow");
  // Killed sessions must still leave the list, or the queue would stay blocked behind them.
  ASSERT_TRUE(StepUntil([] { return HttpManager::HttpSessions.empty(); }));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(server.RequestsFor("/slow").size(), 0u) << "a killed session in the queue is never sent";
}

TEST_F(HttpManagerTest, ResponderStopsRequestsBeforeAndAfter) {
  auto responder = std::make_shared<FunctionHttpResponser>();
  responder->beforePost = [](std::shared_ptr<HttpSendPackage> p) {
    // With BREAK here, POST returns null and adds no session.
    return p->MessageAPI() == "/blocked" ? HttpResponseResult::BREAK : HttpResponseResult::CONTINUE;
  };
  int succeededSeen = 0;
  // Runs when a reply has arrived. BREAK at this point silences the caller but the session is
  // still removed, which is why the wait below asks for both.
  responder->succeeded = [&](std::shared_ptr<HttpSession>) {
    ++succeededSeen;
    return HttpResponseResult::BREAK;
  };
  HttpManager::HttpResponser = responder;
  EXPECT_EQ(HttpManager::POST(std::make_shared<EchoSend>("/blocked", 1), nullptr, nullptr), nullptr);
  EXPECT_TRUE(HttpManager::HttpSessions.empty()) << "no session for a request stopped before posting";
  int calls = 0;
  HttpManager::POST(std::make_shared<EchoSend>("/echo", 2), [&](auto) { ++calls; }, [&](auto) { ++calls; });
  ASSERT_TRUE(StepUntil([&] { return succeededSeen == 1 && HttpManager::HttpSessions.empty(); }));
  EXPECT_EQ(calls, 0) << "the responder's BREAK keeps the caller's callback from running";
}

TEST_F(HttpManagerTest, FailuresReachTheCallerAndTheQueueGoesOn) {
  struct Row {
    const char* api;
    localserver::Fault fault;
    const char* expected;  // part of the error text
  };
  // Makes the stalled row time out well within the 8 seconds allowed for each row.
  HttpManager::RequestTimeout = 1;
  // An empty expected text is found in any string, so the stalled row requires that some error
  // arrives but not its wording. /echo appears twice with different faults.
  const Row rows[] = {
      {"/text", {}, "not JSON"},
      {"/echo", localserver::Fault::Status(500), "500"},
      {"/echo", localserver::Fault::StallBeforeHeaders(), ""},
      {"/missing", {}, "404"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.api);
    // Removes the fault of the row before, which would otherwise still apply when a row uses the
    // same path.
    server.ClearFaults();
    if (row.fault.kind != localserver::Fault::Kind::None) server.SetFault(row.api, row.fault);
    std::string error;
    bool ok = false;
    HttpManager::POST(std::make_shared<EchoSend>(row.api, 3), [&](auto) { ok = true; },
                      [&](const std::string& e) { error = e.empty() ? "(empty)" : e; });
    ASSERT_TRUE(StepUntil([&] { return ok || !error.empty(); }, 8));
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(row.expected), std::string::npos) << error;
    // Lets go of a reply the server is still holding before the next row starts.
    server.ReleaseStalls();
  }
  // The queue still serves the next request.
  server.ClearFaults();
  // The value 70 can only come from the new request with n = 7; the rows above sent 3.
  int value = 0;
  HttpManager::POST(std::make_shared<EchoSend>("/echo", 7), [&](auto rev) { value = static_cast<EchoRev&>(*rev).value; },
                    nullptr);
  ASSERT_TRUE(StepUntil([&] { return value == 70; }));
}

TEST_F(HttpManagerTest, NoConvertorIsLoggedAndTheSessionEnds) {
  // Without a convertor neither callback runs. The session is dropped with a log line, so the
  // empty queue is the thing to wait for.
  HttpManager::DataConvertor.reset();
  engine::testing::LogCapture log;
  bool called = false;
  HttpManager::POST(std::make_shared<EchoSend>("/echo", 1), [&](auto) { called = true; }, [&](auto) { called = true; });
  ASSERT_TRUE(StepUntil([] { return HttpManager::HttpSessions.empty(); }));
  EXPECT_TRUE(log.Contains("请在HttpManager中配置一个数据转化器"));
  EXPECT_FALSE(called);
}

TEST_F(HttpManagerTest, ScriptPostsAPackageAndReadsTheReply) {
  RegisterToolkitNetBindings();
  engine::lua::State lua;
  lua.SetGlobal("base", server.url());
  // The script's responder returns nothing for paths other than "/nope", and that lets the request
  // go ahead. A refused POST returns nil. The script convertor passes text both ways: the
  // package's body is sent as given, and rev.text is the reply unparsed, so 5 comes back as
  // {"value":50}.
  ASSERT_TRUE(lua.DoString(R"(
    local H = host.TAMSEL.HttpManager
    H.HTTP_HOST_IP = base
    H.UseScriptConvertor()
    H.SetResponser(function(api) if api == "/nope" then return host.TAMSEL.HttpResponseResult.BREAK end end)
    refused = H.POST(host.TAMSEL.ScriptSendPackage.New("/nope", "{}"), function() end) == nil
    H.POST(host.TAMSEL.ScriptSendPackage.New("/echo", '{"n": 5}'),
           function(rev) reply = rev.text; api = rev.MessageAPI end,
           function(e) failure = e end)
  )", "net").ok());
  // Either global ends the wait, so a failed request shows up in the checks below instead of
  // running into the time limit.
  ASSERT_TRUE(StepUntil([&] { return lua.Get<std::string>("reply").ok() || lua.Get<std::string>("failure").ok(); }));
  EXPECT_TRUE(lua.Get<bool>("refused").value());
  EXPECT_EQ(lua.Get<std::string>("reply").value(), "{\"value\":50}");
  EXPECT_EQ(lua.Get<std::string>("api").value(), "/echo");
}

}  // namespace http_manager_test
