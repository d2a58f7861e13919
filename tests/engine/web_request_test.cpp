// WebRequest against a real HTTP server on the loopback address and against
// local files: answers, errors, redirects, the main-thread hand-off, blocking
// waits, aborts and dropped requests, multipart forms and pictures.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/net/WebRequest.h"
#include "engine/render/ImageCodec.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/LoopbackServer.h"
#include "engine/testing/WorldTest.h"

using namespace engine;
using engine::testing::LogCapture;

namespace {

using engine::testing::ClosedPort;
using engine::testing::Gate;
using engine::testing::LoopbackServer;

// Requests go to a real server whose handlers run on threads of their own, while completion is
// handed over in Step on the test's thread. The gate holds a handler back to keep a transfer
// running, and seen records what reached /echo.
class WebRequestTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    server.On("/hello", [](const auto&) {
      return LoopbackServer::Response{200, "hello world", {{"X-Reply", "yes"}}};
    });
    // Runs on a server thread, hence the lock. Answering with the method and body lets a test see
    // both, even after a redirect.
    server.On("/echo", [this](const LoopbackServer::Request& r) {
      std::lock_guard lock(seenMutex);
      seen.push_back(r);
      return LoopbackServer::Response{200, r.method + ":" + r.body, {}};
    });
    // Stays in the handler until the gate opens, so a test can time out, abort or drop a request
    // that is surely still running.
    server.On("/slow", [this](const auto&) {
      gate.Pass();
      return LoopbackServer::Response{200, "slow answer", {}};
    });
    // /r/N redirects N times before answering.
    for (int n = 0; n <= 8; ++n) {
      // The count is captured by value because the loop variable changes. /r/2 leads to /r/1 and
      // then /r/0, which answers "end". The chain goes up to 8 to have paths beyond the number of
      // redirects followed.
      server.On("/r/" + std::to_string(n), [this, n](const auto&) {
        if (n == 0) return LoopbackServer::Response{200, "end", {}};
        return LoopbackServer::Response{302, "", {{"Location", server.Url("/r/" + std::to_string(n - 1))}}};
      });
    }
    // Without a leading slash the target is resolved against the folder of /relative, which gives
    // /r/0.
    server.On("/relative", [](const auto&) { return LoopbackServer::Response{302, "", {{"Location", "r/0"}}}; });
    server.On("/to-file", [](const auto&) {
      return LoopbackServer::Response{302, "", {{"Location", "file:///etc/hostname"}}};
    });
    server.On("/see-other", [](const auto&) { return LoopbackServer::Response{303, "", {{"Location", "/echo"}}}; });
  }

  void TearDown() override {
    // Opened before anything is torn down: a handler still waiting at the gate would never finish,
    // and the server would wait for its thread for ever.
    gate.Open();
    WorldTest::TearDown();
  }

  // Steps frames until the condition holds, for at most ten seconds of real time.
  bool StepUntil(const std::function<bool()>& condition) {
    // A steady clock, so a change of the system time can neither shorten nor stretch the limit.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > until) return false;
      // Gives the transfer real time to proceed instead of spinning through frames. The condition
      // is tested before the first step, so a request that is already done costs no frame.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      Step();
    }
    return true;
  }

  // Takes a request that is set up but not sent, since headers and limits are ignored after Send.
  // A timeout is only an EXPECT failure, so the request is returned even if it never finished.
  std::shared_ptr<WebRequest> Fetch(std::shared_ptr<WebRequest> request) {
    request->Send();
    EXPECT_TRUE(StepUntil([&] { return request->isDone(); })) << request->url();
    return request;
  }

  // Before the server, which joins its handler threads when it goes.
  Gate gate;
  // Handlers use the mutex and the list until they are joined, so these too must stand before the
  // server: members are destroyed in reverse order.
  std::mutex seenMutex;
  std::vector<LoopbackServer::Request> seen;
  LoopbackServer server;
};

TEST_F(WebRequestTest, GetReadsBodyCodeAndHeaders) {
  auto req = Fetch(WebRequest::Get(server.Url("/hello")));
  EXPECT_EQ(req->responseCode(), 200);
  EXPECT_EQ(req->text(), "hello world");
  EXPECT_EQ(req->data().size(), 11u);
  // The server sent X-Reply, so header names are matched without regard to case.
  EXPECT_EQ(req->GetResponseHeader("x-reply"), "yes");
  EXPECT_FALSE(req->isNetworkError());
  EXPECT_FALSE(req->isHttpError());
  EXPECT_EQ(req->error(), "");
  EXPECT_EQ(req->progress(), 1.f);
}

TEST_F(WebRequestTest, HttpErrorKeepsItsCodeAndIsNoNetworkError) {
  auto req = Fetch(WebRequest::Get(server.Url("/missing")));
  EXPECT_EQ(req->responseCode(), 404);
  EXPECT_FALSE(req->isNetworkError());
  EXPECT_TRUE(req->isHttpError());
  EXPECT_NE(req->error().find("404"), std::string::npos) << req->error();
  // The body sent with an HTTP error is kept, unlike with a network error, where the text is
  // empty.
  EXPECT_EQ(req->text(), "no such page");
}

TEST_F(WebRequestTest, PostSendsBodyContentTypeAndHeaders) {
  auto req = WebRequest::Post(server.Url("/echo"), "a=1&b=2", "application/x-www-form-urlencoded");
  req->SetRequestHeader("X-Token", "first");
  req->SetRequestHeader("x-token", "second");  // same name, any case: replaced
  {
    LogCapture log;
    // The line break would turn one value into two header lines. The whole header is refused, so
    // below neither x-bad nor injected may have reached the server.
    req->SetRequestHeader("X-Bad", "one\r\nInjected: yes");
    EXPECT_TRUE(log.Contains("invalid header"));
  }
  Fetch(req);
  EXPECT_EQ(req->text(), "POST:a=1&b=2");
  // The list is written on a server thread, so the test takes the same lock to read it.
  std::lock_guard lock(seenMutex);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].headers["content-type"], "application/x-www-form-urlencoded");
  EXPECT_EQ(seen[0].headers["x-token"], "second");
  EXPECT_EQ(seen[0].headers.count("x-bad"), 0u);
  EXPECT_EQ(seen[0].headers.count("injected"), 0u);
}

TEST_F(WebRequestTest, Redirects) {
  struct Case {
    std::string path;
    bool post;
    bool networkError;
    std::string body;     // when no network error
    std::string message;  // part of the error otherwise
  };
  const std::vector<Case> cases = {
      {"/r/1", false, false, "end", ""},
      {"/r/5", false, false, "end", ""},  // the most that is followed
      {"/r/6", false, true, "", "Redirect limit"},
      {"/relative", false, false, "end", ""},
      {"/to-file", false, true, "", "refused"},  // never from the web to a local file
      {"/see-other", true, false, "GET:", ""},   // 303 goes on as GET without the body
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The POST has a body so that the /see-other row can show it is gone: /echo answers "GET:"
    // with nothing after the colon.
    auto req = c.post ? WebRequest::Post(server.Url(c.path), "payload", "text/plain") : WebRequest::Get(server.Url(c.path));
    Fetch(req);
    EXPECT_EQ(req->isNetworkError(), c.networkError) << req->error();
    if (c.networkError) {
      EXPECT_NE(req->error().find(c.message), std::string::npos) << req->error();
      // The server did answer with a 302, but a chain that ends in a refusal reports no response
      // code at all.
      EXPECT_EQ(req->responseCode(), 0);
    } else {
      EXPECT_EQ(req->responseCode(), 200);
      EXPECT_EQ(req->text(), c.body);
    }
  }
}

TEST_F(WebRequestTest, FailuresWithoutAnAnswerAreNetworkErrors) {
  const std::vector<std::string> urls = {
      "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/",  // connection refused
      "file://" + (temp / "missing.txt").string(),
      "ftp://127.0.0.1/file",  // not a supported scheme
      "",
  };
  for (const auto& url : urls) {
    SCOPED_TRACE(url);
    // Even a URL that can never be fetched is sent and completes like any other, so callers wait
    // for isDone and then look at the error.
    auto req = Fetch(WebRequest::Get(url));
    EXPECT_TRUE(req->isNetworkError());
    EXPECT_FALSE(req->error().empty());
    EXPECT_EQ(req->responseCode(), 0);
    EXPECT_TRUE(req->text().empty());
  }
}

TEST_F(WebRequestTest, FileUrlReadsTheFile) {
  auto path = temp / "local file.bin";
  // The explicit length of 7 keeps the zero byte, where a plain literal would end. The 0xff is not
  // valid UTF-8, so the bytes must come through without conversion.
  std::string bytes("line\n\0\xff", 7);
  std::ofstream(path, std::ios::binary) << bytes;
  auto local = WebRequest::Get("file://" + path.string());
  // Local files have to be allowed on the request before it is sent. Success is then reported with
  // code 200, as from a server.
  local->set_allowLocalFiles(true);
  auto req = Fetch(local);
  EXPECT_FALSE(req->isNetworkError()) << req->error();
  EXPECT_EQ(req->responseCode(), 200);
  EXPECT_EQ(req->text(), bytes);
}

TEST_F(WebRequestTest, CompletesOnTheMainThreadAtTheNextFrame) {
  auto req = WebRequest::Get(server.Url("/hello"));
  int calls = 0;
  std::thread::id calledOn;
  req->OnCompleted([&](AsyncOperation&) {
    ++calls;
    calledOn = std::this_thread::get_id();
  });
  req->Send();
  // Waiting on another thread sees the transfer end but leaves completion to the frame.
  auto ended = std::async(std::launch::async, [req] { return req->WaitBlocking(10); });
  ASSERT_TRUE(ended.get());
  EXPECT_FALSE(req->isDone());
  EXPECT_EQ(calls, 0);
  Step();
  EXPECT_TRUE(req->isDone());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(calledOn, std::this_thread::get_id());
  EXPECT_EQ(req->text(), "hello world");
  // One more frame shows that the callback is not raised a second time.
  Step();
  EXPECT_EQ(calls, 1);
}

TEST_F(WebRequestTest, WaitBlockingTimesOutThenCompletesAtOnce) {
  auto req = WebRequest::Get(server.Url("/slow"));
  req->Send();
  // Makes sure the handler is holding the request, so the short wait below must run out.
  ASSERT_TRUE(gate.WaitEntered());
  // Running out of time only ends the wait. The request goes on, and the second wait can still get
  // its answer.
  EXPECT_FALSE(req->WaitBlocking(0.1));
  EXPECT_FALSE(req->isDone());
  gate.Open();
  ASSERT_TRUE(req->WaitBlocking(10));
  // On the main thread the result is there without a frame.
  EXPECT_TRUE(req->isDone());
  EXPECT_EQ(req->text(), "slow answer");
  Step();  // the queued hand-off finds the request already complete
  EXPECT_EQ(req->text(), "slow answer");
}

TEST_F(WebRequestTest, WaitBlockingBeforeSendReturnsAtOnce) {
  LogCapture log;
  auto req = WebRequest::Get(server.Url("/hello"));
  // Nothing is running that could end, so it returns false with a message instead of using up the
  // ten seconds.
  EXPECT_FALSE(req->WaitBlocking(10));
  EXPECT_TRUE(log.Contains("was not sent"));
}

TEST_F(WebRequestTest, TimeoutEndsTheRequestAsNetworkError) {
  auto req = WebRequest::Get(server.Url("/slow"));
  // In seconds. The gate stays shut until TearDown, so the timeout is what ends this request.
  req->set_timeout(1);
  Fetch(req);
  EXPECT_TRUE(req->isNetworkError());
  // Leaves out the first letter so that either case of it matches.
  EXPECT_NE(req->error().find("imed out"), std::string::npos) << req->error();
}

TEST_F(WebRequestTest, AbortAndWorldResetEndRunningTransfers) {
  auto aborted = WebRequest::Get(server.Url("/slow"));
  aborted->Send();
  // Waits until the transfer has reached the server, so that Abort meets a running one and not one
  // still to start.
  ASSERT_TRUE(gate.WaitEntered());
  aborted->Abort();
  // True means that the transfer has ended, not that it succeeded. The gate is still shut, so the
  // end cannot come from an answer.
  ASSERT_TRUE(aborted->WaitBlocking(10));
  EXPECT_TRUE(aborted->isNetworkError());
  EXPECT_EQ(aborted->error(), "Request aborted");

  // The world's reset stops what still runs, so no transfer outlives it.
  auto running = WebRequest::Get(server.Url("/slow"));
  running->Send();
  // No answer can arrive behind the shut gate, so only the reset can end the transfer. The next
  // step then delivers the completion.
  World::Reset();
  Step();
  EXPECT_TRUE(running->isDone());
  EXPECT_TRUE(running->isNetworkError());
}

TEST_F(WebRequestTest, DroppedRequestStillCompletes) {
  // Shared with the callback, so the flag stays valid however long the request lives.
  auto completed = std::make_shared<bool>(false);
  {
    // The block drops the test's only reference while the answer is still held at the gate. The
    // request has to be kept alive elsewhere until its callback has run.
    auto req = WebRequest::Get(server.Url("/slow"));
    req->OnCompleted([completed](AsyncOperation& op) {
      *completed = static_cast<WebRequest&>(op).text() == "slow answer";
    });
    req->Send();
  }
  ASSERT_TRUE(gate.WaitEntered());
  gate.Open();
  EXPECT_TRUE(StepUntil([&] { return *completed; }));
}

TEST_F(WebRequestTest, SetupAfterSendIsIgnored) {
  auto req = WebRequest::Get(server.Url("/echo"));
  req->Send();
  // Starts after the first Send, so the three messages counted belong to the three late calls: the
  // second Send, the header and the timeout.
  LogCapture log;
  req->Send();
  req->SetRequestHeader("X-Late", "1");
  req->set_timeout(5);
  EXPECT_EQ(log.Count("already sent"), 3);
  EXPECT_EQ(req->timeout(), 0);
  ASSERT_TRUE(req->WaitBlocking(10));
  std::lock_guard lock(seenMutex);
  // A single entry shows that the second Send started no second transfer. The wait before it makes
  // sure that the request has been recorded.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].headers.count("x-late"), 0u);
}

TEST_F(WebRequestTest, RoutineWaitsForTheRequest) {
  struct Host : Component {};
  auto* host = GameObject::Create("host")->AddComponent<Host>();
  std::string got;
  // Has no captures on purpose: those would live in the lambda object, while parameters are copied
  // into the coroutine's frame. The URL is passed by value so that it lasts across the suspension,
  // and the string behind the pointer must outlive the routine.
  auto fetch = [](std::string url, std::string* out) -> Routine {
    auto req = WebRequest::Get(url);
    req->Send();
    co_await WaitForAsync(req);
    *out = req->text();
  };
  host->StartRoutine(fetch(server.Url("/hello"), &got));
  EXPECT_TRUE(StepUntil([&] { return !got.empty(); }));
  EXPECT_EQ(got, "hello world");
}

TEST_F(WebRequestTest, RedirectLimitCanBeLowered) {
  struct Case {
    int limit;
    std::string path;
    bool followed;
  };
  // Following /r/2 takes two redirects, so a limit of 1 fails; 0 refuses even the first. A limit
  // of 9 is cut down to kMaxRedirects, which the next check compares.
  for (const Case& c : std::vector<Case>{{1, "/r/1", true}, {1, "/r/2", false}, {0, "/r/1", false}, {9, "/r/5", true}}) {
    SCOPED_TRACE(c.path + " limit " + std::to_string(c.limit));
    auto req = WebRequest::Get(server.Url(c.path));
    req->set_redirectLimit(c.limit);
    EXPECT_EQ(req->redirectLimit(), std::min(c.limit, WebRequest::kMaxRedirects));
    Fetch(req);
    EXPECT_EQ(!req->isNetworkError(), c.followed) << req->error();
    if (c.followed) EXPECT_EQ(req->text(), "end");
    else EXPECT_NE(req->error().find("Redirect limit"), std::string::npos) << req->error();
  }
}

TEST_F(WebRequestTest, EscapeURLKeepsOnlyUnreservedCharacters) {
  // Text is escaped byte by byte from its UTF-8 form, so each of the two Chinese characters gives
  // three groups. A space becomes %20 and not a plus, and the slash is escaped too, so the result
  // fits a single path segment or query value.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain-Text_1.2~", "plain-Text_1.2~"},
      {"a b&c=d?e#f/g", "a%20b%26c%3Dd%3Fe%23f%2Fg"},
      {"中文", "%E4%B8%AD%E6%96%87"},
      {std::string("\0\r\n+%", 5), "%00%0D%0A%2B%25"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(WebRequest::EscapeURL(in), out) << in;
}

TEST_F(WebRequestTest, MultipartFormSendsFieldsAndFilesWithEscapedNames) {
  MultipartForm form;
  form.AddField("user", "ann");
  // Left as it is, the quote would end the name and the line break would start a header of its
  // own. The expected body has them as %22 and %0D%0A, while the space and colon stay unchanged.
  form.AddField("evil\"\r\nX-Injected: 1", "v");
  // Ten bytes with a zero in the middle, given with their length so that the part is sent whole.
  form.AddBinaryData("pic", std::string("\x89PNG\0bytes", 10), "a\"b.png", "image/png");
  auto req = Fetch(WebRequest::Post(server.Url("/echo"), form));
  EXPECT_EQ(req->responseCode(), 200);
  EXPECT_EQ(req->uploadProgress(), 1.f);
  auto seenNow = server.Requests();
  ASSERT_EQ(seenNow.size(), 1u);
  const auto& r = seenNow[0];
  const std::string type = r.headers.at("content-type");
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  ASSERT_EQ(type.rfind("multipart/form-data; boundary=", 0), 0u) << type;
  // The boundary is taken from the request's own header, so the expected body does not depend on
  // how it was chosen. The body is compared whole, down to the closing dashes.
  const std::string boundary = type.substr(type.find('=') + 1);
  const std::string expected =
      "--" + boundary + "\r\nContent-Disposition: form-data; name=\"user\"\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nann\r\n" +
      "--" + boundary + "\r\nContent-Disposition: form-data; name=\"evil%22%0D%0AX-Injected: 1\"\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nv\r\n" +
      "--" + boundary + "\r\nContent-Disposition: form-data; name=\"pic\"; filename=\"a%22b.png\"\r\nContent-Type: image/png\r\n\r\n" +
      std::string("\x89PNG\0bytes", 10) + "\r\n--" + boundary + "--\r\n";
  EXPECT_EQ(r.body, expected);
}

TEST_F(WebRequestTest, TexturesAreDecodedWithTheSizeCap) {
  std::vector<Color32> pixels(3 * 2, Color32{10, 20, 30, 255});
  auto png = image::EncodePng(pixels.data(), 3, 2, true);
  // A real 1 x 1 picture whose header then claims 8193 pixels of width.
  Color32 one{1, 2, 3, 255};
  auto tooWide = image::EncodePng(&one, 1, 1, true);
  // The header chunk ends at byte 33: 8 of signature, 4 of length, 4 of type, 13 of data and 4 of
  // checksum. The writes below stay inside that.
  ASSERT_GT(tooWide.size(), 33u);
  const std::uint32_t width = 8193;
  // The width is stored at offset 16 with the highest byte first: 8193 becomes 0, 0, 32, 1.
  for (int i = 0; i < 4; ++i) tooWide[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
  // The checksum covers the chunk's type and data, 4 + 13 = 17 bytes from offset 12. Without a new
  // one the picture could be refused as damaged before its size is looked at.
  const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, tooWide.data() + 12, 17));
  for (int i = 0; i < 4; ++i) tooWide[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  // The pictures are captured by reference, so requests for them must end within this test; Fetch
  // waits for each.
  server.On("/pic.png", [&](const auto&) { return LoopbackServer::Response{200, {png.begin(), png.end()}, {}}; });
  server.On("/wide.png", [&](const auto&) { return LoopbackServer::Response{200, {tooWide.begin(), tooWide.end()}, {}}; });
  server.On("/text", [](const auto&) { return LoopbackServer::Response{200, "not a picture", {}}; });

  auto good = Fetch(WebRequest::GetTexture(server.Url("/pic.png")));
  ASSERT_TRUE(good->texture());
  EXPECT_EQ(good->texture()->width(), 3);
  EXPECT_EQ(good->texture()->height(), 2);
  EXPECT_EQ(good->texture()->GetPixels32()[0], (Color32{10, 20, 30, 255}));
  EXPECT_FALSE(good->isDataError());
  EXPECT_EQ(good->error(), "");

  struct Case {
    std::string path;
    bool dataError;
    std::string message;
  };
  // A data error means that the answer came but its picture could not be used. The missing page is
  // no picture either, but it is reported by its 404 and not as a data error.
  for (const Case& c : std::vector<Case>{{"/wide.png", true, "larger than 8192 x 8192"},
                                         {"/text", true, "Cannot decode the picture"},
                                         {"/missing", false, "404"}}) {
    SCOPED_TRACE(c.path);
    auto req = Fetch(WebRequest::GetTexture(server.Url(c.path)));
    EXPECT_FALSE(req->texture());
    EXPECT_EQ(req->isDataError(), c.dataError);
    EXPECT_NE(req->error().find(c.message), std::string::npos) << req->error();
  }
}

TEST_F(WebRequestTest, DroppedConnectionIsANetworkError) {
  server.On("/drop", [](const auto&) {
    LoopbackServer::Response r;
    // Makes the server close the connection instead of answering, so the failure comes after a
    // connection was made, unlike the closed port above.
    r.drop = true;
    return r;
  });
  auto req = Fetch(WebRequest::Get(server.Url("/drop")));
  EXPECT_TRUE(req->isNetworkError());
  EXPECT_FALSE(req->error().empty());
  EXPECT_TRUE(req->text().empty());
}

}  // namespace
