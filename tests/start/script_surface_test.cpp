// What scripts reach besides the managers' usual members, called from Lua
// with real effects: the web-request routines and the queued picture
// downloader against a loopback server, a manager's DestroySelf and Startup,
// the transparency fix, the schedule marks and the uploader's resend queue.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/CommonRequests.h"
#include "engine/lua/Lua.h"
#include "engine/render/ImageCodec.h"
#include "engine/testing/LoopbackServer.h"
#include "painting/coloring_server/UploadDataHelper.h"
#include "shell/lua/LuaHostBindings.h"
#include "start/StartTypes.h"
#include "toolkit/ScheduleManager.h"
#include "tests/start/start_test_support.h"

namespace {

using engine::testing::LoopbackServer;

// Encodes a picture of one colour and returns the bytes as a string, the form a response body
// takes. Building it from two iterators keeps the full length even though PNG data contains zero
// bytes.
std::string Png(int width, int height, engine::Color32 colour) {
  std::vector<engine::Color32> pixels(static_cast<std::size_t>(width * height), colour);
  auto bytes = engine::image::EncodePng(pixels.data(), width, height, true);
  return {bytes.begin(), bytes.end()};
}

// The tests share one loopback server and one Lua state per test. Replies arrive over several
// frames, so a script only starts the work and StepUntil drives the frames until its results show
// up in Lua globals.
class ScriptSurface : public start_test::StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    RegisterAllLuaBindings();
    server.On("/info", [](const auto&) { return LoopbackServer::Response{200, R"({"name": "ann", "count": 3})", {}}; });
    // The request body is pasted in without quotes, so it must itself be JSON: posting {"a": 1}
    // gives {"method": "POST", "body": {"a": 1}}, which lets a script read reply.body.a.
    server.On("/echo", [](const LoopbackServer::Request& r) {
      return LoopbackServer::Response{200, R"({"method": ")" + r.method + R"(", "body": )" + r.body + "}", {}};
    });
    // 65 x 2 keeps width and height apart, so a callback that reads the wrong one is noticed.
    server.On("/pic.png", [](const auto&) { return LoopbackServer::Response{200, Png(65, 2, {1, 2, 3, 255}), {}}; });
    // Opened after the bindings are registered, so that its scripts find the host table filled.
    lua = std::make_unique<engine::lua::State>();
    lua->SetGlobal("server", server.Url("/"));
  }
  void TearDown() override {
    // The state goes first, while the objects its scripts refer to still exist.
    lua.reset();
    StartTest::TearDown();
  }
  void Run(const std::string& code) {
    auto r = lua->DoString(code, "surface.lua");
    ASSERT_TRUE(r.ok()) << r.error().message;
  }
  // Steps frames until the Lua condition holds, or gives up after ten seconds. The condition must
  // end in a real boolean: an "and" chain yields its last operand, so one ending in a string never
  // equals true. A condition that raises an error counts as not yet met. The short sleep leaves
  // the server time to answer between frames.
  bool StepUntil(const std::string& condition) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!lua->Eval<bool>("return (" + condition + ") == true", "until").value_or(false)) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Step();
    }
    return true;
  }

  LoopbackServer server;
  std::unique_ptr<engine::lua::State> lua;
};

// The request routines run as coroutines on the manager, while the downloader works through its
// own queue. GetAll is given two addresses but one callback, so the second picture shows only in
// the OnDone count.
TEST_F(ScriptSurface, RequestRoutinesAndThePictureDownloaderFromLua) {
  Run(R"(
    got = {}
    local C = host.TAMSEL.CommonRequests
    local run = host.CoroutineManager.Instance
    run:DoAction(C.RequestInfo(server .. "info", function(reply) got.get = reply.name .. reply.count end))
    run:DoAction(C.RequestInfo(server .. "echo", '{"a": 1}', "sign", "v", function(request, reply)
      got.post = reply.method .. reply.body.a .. (request.isDone and "done" or "")
    end))
    run:DoAction(C.SyncRequestInfo(server .. "echo", '{"b": 2}', function(reply) got.sync = reply.body.b end))
    run:DoAction(C.RequestImage(server .. "pic.png", function(texture, url) got.image = texture.width end))

    local d = host.TAMSEL.ImageDownloader.Instance
    d.OnDone = function(request, texture) got.done = (got.done or 0) + 1 end
    d:GetOne(server .. "pic.png", function(texture) got.one = texture.width end)
    d:GetAll({server .. "pic.png", server .. "pic.png"}, {function(t) got.all1 = t.height end})
    queued = d.queuedCount
  )");
  // One from GetOne and two from GetAll, read before any frame has run.
  EXPECT_EQ(lua->Get<int>("queued").value(), 3);
  ASSERT_TRUE(StepUntil("got.get and got.post and got.sync and got.image and got.one and got.all1 and got.done == 3"));
  EXPECT_EQ(lua->Get<std::string>("got.get").value(), "ann3");
  // Joins the method, the echoed a = 1 and the mark added when the request is already done as its
  // callback runs.
  EXPECT_EQ(lua->Get<std::string>("got.post").value(), "POST1done");
  EXPECT_EQ(lua->Get<int>("got.sync").value(), 2);
  EXPECT_EQ(lua->Get<int>("got.image").value(), 65);
  EXPECT_EQ(lua->Get<int>("got.one").value(), 65);
  EXPECT_EQ(lua->Get<int>("got.all1").value(), 2);
}

TEST_F(ScriptSurface, DestroySelfEndsAManagerAndStartupDoesNothing) {
  Run(R"(
    d = host.TAMSEL.ImageDownloader.Instance
    d:Startup()
    before = d:IsNull()
    d:DestroySelf()
  )");
  // Destruction takes effect with the frame, so the step has to come before IsNull is asked again
  // on the handle the script still holds.
  Step();
  Run("after = d:IsNull(); again = host.TAMSEL.ImageDownloader.Instance");
  EXPECT_FALSE(lua->Get<bool>("before").value());
  EXPECT_TRUE(lua->Get<bool>("after").value());
  EXPECT_EQ(TAMSEL::ImageDownloader::Instance(), nullptr);  // the quitting rule holds from Lua too
}

TEST_F(ScriptSurface, TransparencyFixFromLua) {
  const std::string path = (temp / "half.png").string();
  // One opaque red pixel followed by three that are zero in every channel, so any red found in the
  // second pixel must have come from its neighbour.
  std::vector<engine::Color32> pixels = {{200, 0, 0, 255}, {}, {}, {}};
  auto bytes = engine::image::EncodePng(pixels.data(), 4, 1, true);
  ASSERT_TRUE(engine::WriteFileAtomic(path, std::string(bytes.begin(), bytes.end())));
  lua->SetGlobal("path", path);
  Run(R"(
    local IO = host.Texture2DIO
    local fixed = IO.FixTransparency(IO.LoadTexture2DByIO(path))
    local p = fixed:GetPixel(1, 0)
    second = {p.r, p.a}
  )");
  const auto second = lua->Get<std::vector<double>>("second").value();
  ASSERT_EQ(second.size(), 2u);
  EXPECT_NEAR(second[0], 200.0 / 255.0, 1e-6);  // the colour bleeds into the transparent pixel
  EXPECT_EQ(second[1], 0.0);                    // which stays transparent
}

TEST_F(ScriptSurface, ScheduleMarksAndTheResendQueueAreTheHostsOwn) {
  // The function is kept in a global because it is itself the key: the lookup in schedules and the
  // later UnSchedule must be given the same function, and an equal one written anew would not
  // match.
  Run(R"(
    local S = host.ScheduleManager
    tick = function() end
    S.Schedule(tick, 0, true, 1)
  )");
  Step(2);
  // Reads queued before changing the entry, so it keeps the first text. Assigning to
  // q:Peek().jsonStr must reach the host's own entry and not a copy, and Enqueue turns a plain
  // table into a queue entry.
  Run(R"(
    local marks = host.ScheduleManager.inst.schedules
    alive = marks[tick]
    count = marks.Count
    host.ScheduleManager.UnSchedule(tick)
    unmarked = marks[tick]

    local U = host.Game.ColoringDraw.Data.UploadDataHelper
    local helper = U.GetInstance()
    helper:AddJsonToQueue(server .. "log", '{"a": 1}')
    local q = helper.qJson
    queued = {q.Count, q:Peek().jsonStr}
    q:Peek().jsonStr = '{"a": 2}'
    q:Enqueue({url = server .. "log2", jsonStr = "{}"})
  )");
  EXPECT_TRUE(lua->Get<bool>("alive").value());
  EXPECT_EQ(lua->Get<int>("count").value(), 1);
  EXPECT_FALSE(lua->Get<bool>("unmarked").value());
  EXPECT_EQ(lua->Eval<std::string>("return queued[2]", "q").value_or(""), R"({"a": 1})");
  auto* helper = Game::ColoringDraw::Data::UploadDataHelper::_instance();
  ASSERT_NE(helper, nullptr);
  // One entry from AddJsonToQueue and one from Enqueue; no frame is stepped after the script, so
  // the counts are those the script left.
  ASSERT_EQ(helper->qJson.size(), 2u);
  EXPECT_EQ(helper->qJson.front().jsonStr, R"({"a": 2})");
}

}  // namespace
