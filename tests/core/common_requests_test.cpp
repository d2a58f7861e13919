// The web-request routines and the queued picture downloader against a real
// loopback HTTP server: replies reaching callbacks, the signature header,
// the blocking form, picture widths, and every failure ending in its log line.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/CommonRequests.h"
#include "engine/core/Application.h"
#include "engine/core/Component.h"
#include "engine/core/Files.h"
#include "engine/core/GameObject.h"
#include "engine/render/ImageCodec.h"
#include "engine/testing/LoopbackServer.h"
#include "engine/testing/WorldTest.h"

namespace {

using engine::LogType;
using engine::testing::ClosedPort;
using engine::testing::Gate;
using engine::testing::LogCapture;
using engine::testing::LoopbackServer;
using TAMSEL::CommonRequests;
using TAMSEL::ImageDownloader;

// The reply type the requests are parsed into. Describe ties JSON names to members; a name it does
// not list, such as "x" in the /info reply, is ignored.
struct Reply {
  std::string name;
  int count = 0;
  static void Describe(engine::Fields<Reply>& f) { f.Field("name", &Reply::name).Field("count", &Reply::count); }
};

// An empty component, needed only because routines are started on a component.
class Host : public engine::Component {};

// Encodes a picture of one colour. The tests vary only the width, which decides whether
// RequestImage delivers it.
std::string Png(int width, int height) {
  std::vector<engine::Color32> pixels(static_cast<std::size_t>(width * height), engine::Color32{9, 8, 7, 255});
  auto bytes = engine::image::EncodePng(pixels.data(), width, height, true);
  return {bytes.begin(), bytes.end()};
}

class CommonRequestsTest : public engine::testing::WorldTest {
 protected:
  // The world is set up first because the host object is created in it.
  void SetUp() override {
    WorldTest::SetUp();
    host = engine::GameObject::Create("host")->AddComponent<Host>();
    server.On("/info", [](const auto&) { return LoopbackServer::Response{200, R"({"name": "ann", "count": 3, "x": 1})", {}}; });
    server.On("/empty", [](const auto&) { return LoopbackServer::Response{200, "", {}}; });
    server.On("/broken", [](const auto&) { return LoopbackServer::Response{200, "{\"name\": ", {}}; });
    server.On("/fail", [](const auto&) { return LoopbackServer::Response{500, "server trouble", {}}; });
    // Answers with what the server received: the method as the name and the body's length in bytes
    // as the count. The tests can then check the sent request through the parsed reply.
    server.On("/echo", [](const LoopbackServer::Request& r) {
      return LoopbackServer::Response{200, R"({"name": ")" + r.method + R"(", "count": )" + std::to_string(r.body.size()) + "}", {}};
    });
    // Builds a chain of redirects: /r/2 leads to /r/1, which leads to /echo. Starting at /r/1
    // takes one hop and starting at /r/2 takes two.
    for (int n = 1; n <= 2; ++n) {
      server.On("/r/" + std::to_string(n), [this, n](const auto&) {
        return LoopbackServer::Response{302, "", {{"Location", server.Url(n == 1 ? "/echo" : "/r/1")}}};
      });
    }
    server.On("/pic64.png", [](const auto&) { return LoopbackServer::Response{200, Png(64, 2), {}}; });
    server.On("/pic65.png", [](const auto&) { return LoopbackServer::Response{200, Png(65, 2), {}}; });
    // The handler waits at the gate, so these requests stay in flight until a test opens it.
    server.On("/held.png", [this](const auto&) {
      gate.Pass();
      return LoopbackServer::Response{200, Png(2, 2), {}};
    });
  }
  void TearDown() override {
    // A test that stops early can leave handlers waiting at the gate, so it is opened before
    // anything is torn down.
    gate.Open();
    WorldTest::TearDown();
  }

  // Steps frames until the condition holds, or gives up after 10 seconds of real time. The short
  // sleep lets the network make progress between frames. The condition is tested first, so one
  // that already holds costs no frame.
  bool StepUntil(const std::function<bool()>& condition) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Step();
    }
    return true;
  }

  // Starts the routine and steps until it has ended.
  void Run(engine::Routine routine) {
    auto handle = host->StartRoutine(std::move(routine));
    // A failed ASSERT returns from Run only; the calling test goes on to its own checks.
    ASSERT_TRUE(StepUntil([&] { return handle.IsDone(); }));
  }

  // Members are destroyed in reverse order, so the server goes before the gate that its handlers
  // use.
  Gate gate;
  LoopbackServer server;
  Host* host = nullptr;
};

TEST_F(CommonRequestsTest, GetParsesTheReplyByFieldName) {
  std::vector<Reply> got;
  Run(CommonRequests::RequestInfo<Reply>(server.Url("/info"), [&](Reply r) { got.push_back(r); }));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].name, "ann");
  EXPECT_EQ(got[0].count, 3);
  auto r = server.Requests();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].method, "GET");
}

TEST_F(CommonRequestsTest, FailuresGiveNoCallbackAndTheirLogLine) {
  // Nothing listens on this port, so the request fails without a status and is logged with code 0.
  const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/info";
  struct Case {
    std::string name;
    std::string url;
    LogType type;
    std::string line;  // part of the logged line
  };
  // The kind of log entry depends on the failure: a bad status or no answer is a warning, an empty
  // reply is an error, and unreadable JSON is an exception. Exactly one entry of that kind is
  // expected.
  const std::vector<Case> cases = {
      {"error status", server.Url("/fail"), LogType::Warning,
       server.Url("/fail") + "  \n< 500  <- MOREGAME: HTTP/1.1 500 Internal Server Error server trouble"},
      {"no answer", refused, LogType::Warning, refused + "  \n< 0  <- MOREGAME: "},
      {"empty reply", server.Url("/empty"), LogType::Error, server.Url("/empty") + "  <- MOREGAME: response->"},
      {"not JSON", server.Url("/broken"), LogType::Exception, "the reply is not valid JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    int calls = 0;
    Run(CommonRequests::RequestInfo<Reply>(c.url, [&](Reply) { ++calls; }));
    EXPECT_EQ(calls, 0);
    ASSERT_EQ(log.Count(c.type), 1);
    EXPECT_TRUE(log.Contains(c.line)) << log.lines().back().message;
  }
}

TEST_F(CommonRequestsTest, SignedPostSendsJsonAndTheHeaderOnlyWithAValue) {
  // The second pass uses an empty value, for which the header must be left out altogether and not
  // sent empty.
  for (const std::string value : {"abc123", ""}) {
    SCOPED_TRACE(value);
    std::shared_ptr<engine::WebRequest> finished;
    Reply reply;
    Run(CommonRequests::RequestInfo<Reply>(server.Url("/echo"), R"({"k": "中"})", "sign", value,
                                           [&](std::shared_ptr<engine::WebRequest> request, Reply r) {
                                             // This form also hands over the request. Keeping the
                                             // shared pointer lets the test read the status after
                                             // the routine has ended.
                                             finished = request;
                                             reply = r;
                                           }));
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->responseCode(), 200);
    EXPECT_EQ(reply.name, "POST");
    const auto seen = server.Requests().back();
    EXPECT_EQ(seen.body, R"({"k": "中"})");
    // The body has 10 characters, but the Chinese one takes 3 bytes in UTF-8, so the count is 12.
    EXPECT_EQ(reply.count, static_cast<int>(seen.body.size()));  // UTF-8 bytes
    EXPECT_EQ(seen.headers.at("content-type"), "application/json;charset=utf-8");
    EXPECT_EQ(seen.headers.count("sign"), value.empty() ? 0u : 1u);
    if (!value.empty()) {
      EXPECT_EQ(seen.headers.at("sign"), value);
    }
  }
}

TEST_F(CommonRequestsTest, SignedPostFailures) {
  struct Case {
    std::string name, path;
    int errors;
    std::string line;
  };
  // The signed form logs differently from the plain GET: a bad status is an error instead of a
  // warning, an empty reply leaves no error line, and a parse failure is logged as an error
  // together with the reply's text. For /r/2 the hop to /r/1 is followed and the hop to /echo is
  // refused.
  const std::vector<Case> cases = {
      {"error status", "/fail", 1, server.Url("/fail") + "  \n< 500  <- MOREGAME: "},
      {"empty reply ends silently", "/empty", 0, ""},
      {"not JSON", "/broken", 1, server.Url("/broken") + "\n-> the reply is not valid JSON\n\n\n{\"name\": "},
      {"second redirect not followed", "/r/2", 1, "Redirect limit exceeded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    int calls = 0;
    Run(CommonRequests::RequestInfo<Reply>(server.Url(c.path), "{}", "sign", "v",
                                           [&](std::shared_ptr<engine::WebRequest>, Reply) { ++calls; }));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(log.Count(LogType::Error), c.errors);
    if (!c.line.empty()) {
      EXPECT_TRUE(log.Contains(c.line));
    }
  }
  // One redirect is followed.
  int calls = 0;
  Run(CommonRequests::RequestInfo<Reply>(server.Url("/r/1"), "{}", "sign", "",
                                         [&](std::shared_ptr<engine::WebRequest>, Reply) { ++calls; }));
  EXPECT_EQ(calls, 1);
}

TEST_F(CommonRequestsTest, JsonObjectFormGivesTheParsedTree) {
  engine::Json got;
  // Asking for Json skips the mapping to fields, so "x", which Reply would drop, is still there.
  Run(CommonRequests::RequestInfo<engine::Json>(server.Url("/info"), "{}", "sign", "",
                                                [&](std::shared_ptr<engine::WebRequest>, engine::Json j) { got = j; }));
  EXPECT_EQ(got["name"], "ann");
  EXPECT_EQ(got["x"], 1);
}

TEST_F(CommonRequestsTest, SyncRequestBlocksUntilTheReplyAndLogsIt) {
  LogCapture log;
  std::vector<Reply> got;
  // No frame is stepped: the whole request happens inside StartRoutine.
  auto handle = host->StartRoutine(
      CommonRequests::SyncRequestInfo<Reply>(server.Url("/echo"), "[1]", [&](Reply r) { got.push_back(r); }));
  EXPECT_TRUE(handle.IsDone());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].name, "POST");
  // The log line holds the address, the body sent and the reply. The body "[1]" is 3 bytes long,
  // hence the count of 3.
  EXPECT_TRUE(log.Contains(server.Url("/echo") + "  \n[1]\n->\n" + R"({"name": "POST", "count": 3})"));
  EXPECT_EQ(server.Requests().back().headers.count("sign"), 0u);

  LogCapture failed;
  Run(CommonRequests::SyncRequestInfo<Reply>(server.Url("/empty"), "[1]", [&](Reply r) { got.push_back(r); }));
  // The empty reply adds nothing, so the one entry is still the reply from /echo.
  EXPECT_EQ(got.size(), 1u);
  EXPECT_TRUE(failed.Contains(server.Url("/empty") + "  <- MOREGAME: response->"));
}

TEST_F(CommonRequestsTest, NothingIsSentWhileTheInternetIsUnreachable) {
  // With this set, each of the four routines logs one line and ends by itself, without waiting for
  // the network to return. The server's count of 0 shows that the check comes before sending.
  engine::Application::set_internetReachability(engine::NetworkReachability::NotReachable);
  LogCapture log;
  int calls = 0;
  Run(CommonRequests::RequestInfo<Reply>(server.Url("/info"), [&](Reply) { ++calls; }));
  Run(CommonRequests::RequestInfo<Reply>(server.Url("/info"), "{}", "s", "v",
                                         [&](std::shared_ptr<engine::WebRequest>, Reply) { ++calls; }));
  Run(CommonRequests::SyncRequestInfo<Reply>(server.Url("/info"), "{}", [&](Reply) { ++calls; }));
  Run(CommonRequests::RequestImage(server.Url("/pic65.png"), [&](auto, std::string) { ++calls; }));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(log.Count("Internet not reachable!"), 4);
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(CommonRequestsTest, CallbackExceptionsAreCaughtAndLogged) {
  LogCapture log;
  // An exception from the callback must not escape into the frame loop. Run can return only
  // because the routine still comes to its end.
  Run(CommonRequests::RequestInfo<Reply>(server.Url("/info"), [](Reply) { throw std::runtime_error("callback broke"); }));
  EXPECT_EQ(log.Count(LogType::Exception), 1);
  EXPECT_TRUE(log.Contains("callback broke"));
}

TEST_F(CommonRequestsTest, PicturesWiderThan64PixelsAreDelivered) {
  struct Case {
    std::string path;
    bool delivered;
    std::string warning;
  };
  // The limit is strict: 65 pixels pass, while 64 are dropped without a warning. The /broken reply
  // arrives with status 200 but is no picture, and /missing.png has no handler, so it gives 404.
  const std::vector<Case> cases = {
      {"/pic65.png", true, ""},
      {"/pic64.png", false, ""},
      {"/broken", false, "  <- MOREGAME: Cannot decode the picture"},
      {"/missing.png", false, "  \n< 404  <- MOREGAME: "},
      {"", false, "You are request a null/empty url of image!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    LogCapture log;
    // Declared inside the loop, so a texture from an earlier case cannot pass for a delivery in
    // this one.
    std::shared_ptr<engine::Texture2D> texture;
    std::string url;
    // The empty case must pass a truly empty address; server.Url would put the host in front of
    // it.
    const std::string address = c.path.empty() ? "" : server.Url(c.path);
    Run(CommonRequests::RequestImage(address, [&](std::shared_ptr<engine::Texture2D> t, std::string u) {
      texture = t;
      url = u;
    }));
    EXPECT_EQ(texture != nullptr, c.delivered);
    if (c.delivered) {
      EXPECT_EQ(texture->width(), 65);
      EXPECT_EQ(url, address);
    }
    EXPECT_EQ(log.Count(LogType::Warning), c.warning.empty() ? 0 : 1);
    if (!c.warning.empty()) {
      EXPECT_TRUE(log.Contains(c.warning));
    }
  }
}

TEST_F(CommonRequestsTest, PictureRoutineEndsOneFrameAfterTheDownload) {
  bool delivered = false;
  auto handle = host->StartRoutine(
      CommonRequests::RequestImage(server.Url("/pic65.png"), [&](auto, std::string) { delivered = true; }));
  // The callback runs while the routine still has one wait ahead of it, so the picture is there a
  // frame before the handle reports the end.
  ASSERT_TRUE(StepUntil([&] { return delivered; }));
  EXPECT_FALSE(handle.IsDone());
  Step();
  EXPECT_TRUE(handle.IsDone());
}

TEST_F(CommonRequestsTest, ImageDownloaderStartsOnePerFrameAndAtMostTen) {
  ImageDownloader* downloader = ImageDownloader::Instance();
  int done = 0, callbacks = 0;
  downloader->OnDone = [&](const auto&, const auto& texture) { done += texture ? 1 : 0; };
  // All 15 use the held address, so no started request can finish and free a place while the
  // frames are counted.
  for (int i = 0; i < 15; ++i) downloader->GetOne(server.Url("/held.png"), [&](auto texture) { callbacks += texture ? 1 : 0; });
  LogCapture log;
  for (int frame = 1; frame <= 12; ++frame) {
    Step();
    // Frame 1 gives 1 and frame 10 gives 10; frames 11 and 12 stay at 10 because the limit is
    // reached. That leaves 15 - 10 = 5 in the queue.
    EXPECT_EQ(downloader->currentCount(), std::min(frame, ImageDownloader::MAX_REQUEST)) << "frame " << frame;
  }
  EXPECT_EQ(downloader->queuedCount(), 5u);
  EXPECT_EQ(log.Count("Start: " + server.Url("/held.png")), 10);
  // Waiting for ten handlers to enter shows that the ten requests are on the server at the same
  // time, not merely counted as started.
  ASSERT_TRUE(gate.WaitEntered(10));
  gate.Open();
  // The last five start only as earlier ones end, so reaching 15 also shows that finished
  // downloads free their places.
  ASSERT_TRUE(StepUntil([&] { return done == 15; }));
  EXPECT_EQ(callbacks, 15);
  EXPECT_EQ(downloader->currentCount(), 0);
  EXPECT_EQ(server.RequestCount(), 15u);
}

TEST_F(CommonRequestsTest, ImageDownloaderReportsFailuresAndSparesShortCallbackLists) {
  ImageDownloader* downloader = ImageDownloader::Instance();
  std::vector<std::string> errors;
  int done = 0, first = 0;
  downloader->OnError = [&](const auto&, const std::string& error) { errors.push_back(error); };
  downloader->OnDone = [&](const auto&, const auto&) { ++done; };
  // Callbacks are matched to addresses by position. The single one belongs to pic64.png; the other
  // two addresses have none and still report through OnDone or OnError.
  downloader->GetAll({server.Url("/pic64.png"), server.Url("/missing.png"), server.Url("/pic65.png")},
                     {[&](auto) { ++first; }});
  LogCapture log;
  // Both outcomes are counted, so the wait ends once all three have finished, in whatever order.
  ASSERT_TRUE(StepUntil([&] { return done + static_cast<int>(errors.size()) == 3; }));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(done, 2);  // any width is delivered here
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("404"), std::string::npos);
  EXPECT_TRUE(log.Contains(errors[0]));
  EXPECT_EQ(downloader->currentCount(), 0);
}

TEST_F(CommonRequestsTest, LocalFileAddressesAreNeverRead) {
  // Files a server-given address could point at: a JSON reply and a picture.
  const auto json = temp / "info.json";
  const auto png = temp / "pic.png";
  // The files exist and hold valid content, and the picture is 80 pixels wide, above the limit. A
  // routine that did read them would succeed and call back, so calls staying at 0 means the
  // address was refused.
  ASSERT_TRUE(engine::WriteFileAtomic(json, R"({"name": "local", "count": 1})"));
  ASSERT_TRUE(engine::WriteFileAtomic(png, Png(80, 2)));
  const std::string jsonUrl = "file://" + json.string();
  const std::string pngUrl = "file://" + png.string();
  int calls = 0;
  LogCapture log;
  Run(CommonRequests::RequestInfo<Reply>(jsonUrl, [&](Reply) { ++calls; }));
  Run(CommonRequests::RequestInfo<Reply>(jsonUrl, "{}", "sign", "v", [&](auto, Reply) { ++calls; }));
  Run(CommonRequests::SyncRequestInfo<Reply>(jsonUrl, "{}", [&](Reply) { ++calls; }));
  Run(CommonRequests::RequestImage(pngUrl, [&](auto, auto) { ++calls; }));
  ImageDownloader* downloader = ImageDownloader::Instance();
  int failed = 0;
  downloader->OnError = [&](const auto&, const std::string&) { ++failed; };
  downloader->GetOne(pngUrl, [&](auto) { ++calls; });
  // The downloader works through its queue over several frames, so its failure has to be waited
  // for.
  ASSERT_TRUE(StepUntil([&] { return failed == 1; }));
  EXPECT_EQ(calls, 0);
  // One line comes from each of the four routines and one from the downloader.
  EXPECT_EQ(log.Count("not an http or https address"), 5);
}

}  // namespace
