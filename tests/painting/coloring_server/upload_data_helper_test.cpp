// The coloring uploader against the local server: the install report once per
// run, drawing messages (JSON texts checked first, values serialised), PNG
// drawings in a multipart form, the server time and its local fallback,
// failures only logged, the addresses, the JSON check and the resend queue;
// then the same driven from Lua.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/SettingReader.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/lua/Lua.h"
#include "engine/native/Bridge.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/LoopbackServer.h"
#include "engine/testing/WorldTest.h"
#include "painting/coloring_server/JsonSplit.h"
#include "painting/coloring_server/UploadDataHelper.h"
#include "painting/coloring_server/lua/UploadBindings.h"
#include "shell/ShellTypes.h"
#include "shell/ZNChannelUtils.h"
#include "shell/ZNNativeCalls.h"
#include "tools/localserver/LocalServer.h"

namespace {

using engine::LogType;
using engine::testing::LogCapture;
using engine::testing::LoopbackServer;
using Game::ColoringDraw::Data::InstallData;
using Game::ColoringDraw::Data::JsonSplit;
using Game::ColoringDraw::Data::UploadDataHelper;
using Game::ColoringDraw::Data::UploadType;
using localserver::Fault;
using localserver::LocalServer;

// SetUp gives this id to the native bridge. It must reach the server whole, while log lines show
// just its first four characters, as "ad-i****".
const std::string kDeviceId = "ad-id-123456";
const std::string kInstallPath = "/glimmer205/client/log/install";
const std::string kDrawPath = "/glimmer205/client/log/color";
const std::string kImagePath = "/glimmer205/client/img/upload";
const std::string kTimePath = "/glimmer205/client/server/time";

// "yyyy-MM-dd HH:mm:ss"
bool IsLocalTimeText(const std::string& t) {
  // A 'd' in the shape stands for a digit and any other character for itself. The form is all that
  // is compared, since a test cannot know which second the local clock gave.
  const std::string shape = "dddd-dd-dd dd:dd:dd";
  // Equal lengths keep shape[i] inside the string in the loop below.
  if (t.size() != shape.size()) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    // The cast is needed because isdigit is undefined for negative values, which a plain char can
    // hold.
    if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(t[i])) : t[i] != shape[i]) return false;
  }
  return true;
}

// The text after `key` up to `end` in a part's headers; empty when absent.
std::string HeaderValue(const std::string& headers, const std::string& key, char end) {
  // The first match counts, so the key must carry enough of its surroundings to be unambiguous.
  const std::size_t at = headers.find(key);
  if (at == std::string::npos) return "";
  const std::size_t from = at + key.size();
  // If the end character is missing, the length becomes huge and substr cuts it at the end of the
  // headers, so the rest is returned.
  return headers.substr(from, headers.find(end, from) - from);
}

// One part of a multipart/form-data body.
struct FormPart {
  std::string name;
  // Empty for a plain text field, which is how the drawing test tells fields from the file.
  std::string fileName;
  std::string contentType;
  std::string content;
};

// Walks from delimiter to delimiter and collects the parts between. A missing boundary gives no
// parts, and a broken body gives the parts read before the break, so callers check the number of
// parts before they index them.
std::vector<FormPart> ParseForm(const std::string& body, const std::string& contentType) {
  std::vector<FormPart> parts;
  const auto b = contentType.find("boundary=");
  if (b == std::string::npos) return parts;
  // Skips the nine characters of "boundary=" and takes everything after them, so the boundary has
  // to be the last parameter of the content type.
  std::string boundary = contentType.substr(b + 9);
  // A quoted boundary loses its two quotes, because the body's delimiters are written without
  // them.
  if (!boundary.empty() && boundary.front() == '"') boundary = boundary.substr(1, boundary.size() - 2);
  const std::string delimiter = "--" + boundary;
  std::size_t at = body.find(delimiter);
  while (at != std::string::npos) {
    at += delimiter.size();
    // Two dashes after a delimiter mark the end of the form. The position is at most the body's
    // length, which compare accepts.
    if (body.compare(at, 2, "--") == 0) break;
    at += 2;  // CRLF
    const std::size_t headersEnd = body.find("\r\n\r\n", at);
    if (headersEnd == std::string::npos) break;
    const std::string headers = body.substr(at, headersEnd - at);
    const std::size_t start = headersEnd + 4;
    // The line break before a delimiter belongs to the delimiter. Searching for both together
    // keeps it out of the content, and binary data that itself ends in a line break stays whole.
    const std::size_t next = body.find("\r\n" + delimiter, start);
    if (next == std::string::npos) break;
    FormPart part;
    // The leading "; " keeps this from matching inside filename="...", which also ends in name=".
    part.name = HeaderValue(headers, "; name=\"", '"');
    part.fileName = HeaderValue(headers, "; filename=\"", '"');
    // The headers were cut before their last line break, so the added '\r' gives a final
    // Content-Type line the same ending as the others.
    part.contentType = HeaderValue(headers + "\r", "Content-Type: ", '\r');
    part.content = body.substr(start, next - start);
    parts.push_back(std::move(part));
    // Steps over the line break onto the delimiter itself, where the loop expects to start.
    at = next + 2;
  }
  return parts;
}

// A record with its own fields, for the serialised form of UploadMessage.
struct DrawMessage {
  std::string pattern;
  int seconds = 0;
  // The order of the fields here is the order of the members in the JSON text, which a test
  // compares as a string.
  static void Describe(engine::Fields<DrawMessage>& f) {
    f.Field("pattern", &DrawMessage::pattern).Field("seconds", &DrawMessage::seconds);
  }
};

// Points the uploader at one of two local servers and checks what arrives there, what is logged
// and what callbacks receive. The first server can answer with faults or stall; the raw one keeps
// multipart bodies as sent and can drop connections. Requests move on while frames are stepped, so
// tests start a call and then step until its closing log line appears. Most begin with Started,
// which gets the install report out of the way, and then clear the log.
class UploadDataHelperTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    InstallNativeFacts();
    ASSERT_TRUE(server.Start());
    for (const std::string& path : {kInstallPath, kDrawPath, kImagePath}) {
      server.AddRoute("POST", path, [](const localserver::Request&, localserver::Response& r) { r.body = "ok"; });
    }
    server.AddRoute("GET", kTimePath, [this](const localserver::Request&, localserver::Response& r) {
      std::lock_guard lock(replyMutex);
      r.body = timeReply;
    });
    server.AddRoute("GET", "/plain", [](const localserver::Request&, localserver::Response& r) { r.body = "plain reply"; });
    // The raw server keeps multipart bodies as sent and can drop connections.
    for (const std::string& path : {kInstallPath, kDrawPath, kImagePath, kTimePath}) {
      raw.On(path, [this, path](const LoopbackServer::Request&) {
        LoopbackServer::Response r{200, "ok", {}};
        if (path == kTimePath) {
          std::lock_guard lock(replyMutex);
          r.body = timeReply;
        }
        // Read for each request, so a test can start dropping connections after earlier requests
        // were answered normally.
        r.drop = dropAll.load();
        return r;
      });
    }
    // The arguments are the production address, the development address and whether this is a
    // debug build. With false, "/dev" is not used.
    UploadDataHelper::SetServers({server.url(), server.url() + "/dev", false});
    WriteResource("SettingAsset.asset", R"({"type": "SettingAsset"})");
    // The values set from here on come back in the install report, so changing one means changing
    // the expected list in the first test as well.
    engine::Application::set_productName("ColorBook");
    engine::Application::set_version("1.10.2");
    engine::Application::set_platform(engine::RuntimePlatform::Android);
    engine::Application::set_internetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    engine::native::Bridge::SetAnswer(ZNNativeCalls::kJavaClass, 105, kDeviceId);
    engine::native::Bridge::SetAnswer(ZNNativeCalls::kJavaClass, 106, "Android 13");
    engine::native::Bridge::SetAnswer(ZNNativeCalls::kJavaClass, 126, "google");
    engine::native::Bridge::SetAnswer(ZNChannelUtils::kJavaClass, 1402, "chinese");
  }
  void TearDown() override {
    WorldTest::TearDown();
    server.Stop();
  }

  // Tests the condition before the first frame, so one that already holds costs no step. The limit
  // is ten seconds of real time, not of game time. The short sleep leaves the servers time to
  // answer between frames. A false result means the limit passed, so callers wrap the call in
  // ASSERT_TRUE.
  bool StepUntil(const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Step();
    }
    return true;
  }
  // Steps until the log holds the line (the end of a request).
  bool StepUntilLogged(const LogCapture& log, const std::string& text, int count = 1) {
    // Waits for at least this many matches in the whole capture. If the same line was logged
    // earlier, clear the log first or ask for a higher count.
    return StepUntil([&] { return log.Count(text) >= count; });
  }
  // Init, then the first frame's install report answered.
  void Started(LogCapture& log) {
    // The capture must exist before this call, or the report's closing line could be missed. The
    // address is the current server's, so UseRaw has to come before Started if the report should
    // go to the raw server.
    UploadDataHelper::Init();
    ASSERT_TRUE(StepUntilLogged(log, "Post successed! " + UploadDataHelper::GetUrl(UploadType::InstallMessage)));
  }
  // From now on the uploader talks to the raw server.
  void UseRaw() { UploadDataHelper::SetServers({raw.Url(""), raw.Url("/dev"), false}); }
  std::vector<LoopbackServer::Request> RawRequestsFor(const std::string& path) const {
    std::vector<LoopbackServer::Request> out;
    for (auto& r : raw.Requests())
      if (r.path == path) out.push_back(r);
    return out;
  }
  // Takes the same lock as the route handlers, which may be reading the reply for a request at
  // that moment.
  void SetTimeReply(std::string text) {
    std::lock_guard lock(replyMutex);
    timeReply = std::move(text);
  }

  LocalServer server;
  LoopbackServer raw;
  // Atomic because the raw server's handler reads it while the test sets it.
  std::atomic<bool> dropAll{false};
  std::mutex replyMutex;
  // The form of a good answer: code 200 as a number and the time as text in "data".
  std::string timeReply = R"({"code": 200, "message": "ok", "data": "2024-05-06 07:08:09"})";
};

// ------------------------------------------------------------------ the helper and the install report

TEST_F(UploadDataHelperTest, InitMakesOneKeptHelperThatReportsTheInstallOnce) {
  // Created before Init, so the messages of both Init calls are counted.
  LogCapture log;
  UploadDataHelper::Init();
  UploadDataHelper* helper = UploadDataHelper::_instance();
  ASSERT_NE(helper, nullptr);
  EXPECT_EQ(helper->gameObject()->name(), "__Upload__Data__Helper__");
  EXPECT_EQ(engine::GameObject::Find("__Upload__Data__Helper__"), helper->gameObject());
  // The second call logs again but keeps the existing helper, hence two messages and one object.
  UploadDataHelper::Init();
  EXPECT_EQ(UploadDataHelper::GetInstance(), helper);
  EXPECT_EQ(log.Count("UploadDataHelper Init!"), 2);

  ASSERT_TRUE(StepUntilLogged(log, "Post successed! " + server.url() + kInstallPath));
  auto requests = server.RequestsFor(kInstallPath);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
  const engine::Json body = engine::Json::parse(requests[0].body);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"bundleId", "com.tamsel.colorbook"}, {"deviceCode", kDeviceId}, {"channel", "google"},
      {"language", "chinese"},              {"platform", "Android"},   {"os", "Android 13"},
      {"deviceType", "Handheld"},           {"appVersion", "1.10.2"}, {"configVersion", "11020"}};
  ASSERT_EQ(body.size(), expected.size());
  // Members are compared by position, so the report's order is fixed along with its content. The
  // size check above rules out extra members and keeps the index inside the list.
  std::size_t i = 0;
  for (auto it = body.begin(); it != body.end(); ++it, ++i) {
    EXPECT_EQ(it.key(), expected[i].first);
    EXPECT_EQ(it.value(), expected[i].second);
  }
  EXPECT_TRUE(log.Contains("ok"));  // the reply text
  // The log names the message but not the whole advertising id.
  EXPECT_EQ(log.Count("upload data = "), 1);
  EXPECT_TRUE(log.Contains(R"("deviceCode":"ad-i****")"));
  EXPECT_FALSE(log.Contains(kDeviceId));

  // A helper made again in the same run does not report again.
  engine::Ref<UploadDataHelper> first(helper);
  // Destroys the helper at once, so the next Init has to build a new one.
  engine::DestroyImmediate(helper->gameObject());
  EXPECT_EQ(UploadDataHelper::_instance(), nullptr);
  UploadDataHelper::Init();
  ASSERT_NE(UploadDataHelper::_instance(), nullptr);
  // The old reference must have turned empty. Comparing addresses would prove nothing, as the new
  // helper may be given the same memory.
  EXPECT_FALSE(first);
  // Three frames give a second report the chance to start. The count staying at one shows that the
  // note of having reported outlives the helper object.
  Step(3);
  EXPECT_EQ(log.Count("upload data = "), 1);
}

TEST_F(UploadDataHelperTest, BundleIdAndConfigurationVersion) {
  EXPECT_EQ(UploadDataHelper::GetBundleId(), "com.tamsel.colorbook");
  struct Case {
    std::string version;
    std::string config;
  };
  // The dots are dropped and a 0 is appended: 1.10.2 gives 1102 and then 11020, 3 gives 30, and an
  // empty version leaves the 0 alone.
  for (const Case& c : std::vector<Case>{{"1.10.2", "11020"}, {"2.3.1", "2310"}, {"3", "30"}, {"", "0"}}) {
    engine::Application::set_version(c.version);
    EXPECT_EQ(UploadDataHelper::GetConfVersion(), c.config) << c.version;
  }
}

TEST_F(UploadDataHelperTest, AddressesByBuildAndType) {
  struct Case {
    bool debugBuild;
    bool productionInDebug;
    int type;
    std::string address;  // after the server's address
  };
  // The development address is used only for a debug build that is not set to production. It comes
  // with the base "/glimmer" in place of "/glimmer205". An unknown type such as 5 or -1 gives the
  // bare base and is not an error.
  const std::vector<Case> cases = {
      {false, false, 0, "/glimmer205/client/img/upload"},
      {false, false, 1, "/glimmer205/client/log/color"},
      {false, false, 2, "/glimmer205/client/log/install"},
      {false, false, 3, "/glimmer205/client/server/time"},
      {false, false, 5, "/glimmer205"},
      {false, false, -1, "/glimmer205"},
      {false, true, 1, "/glimmer205/client/log/color"},
      {true, false, 1, "/dev/glimmer/client/log/color"},
      {true, false, 5, "/dev/glimmer"},
      {true, true, 1, "/glimmer205/client/log/color"},
  };
  SettingAsset* settings = SettingReader::ScriptableObject();
  ASSERT_NE(settings, nullptr);
  for (const Case& c : cases) {
    // The servers are given with a closing slash while the expected addresses have no double one,
    // so the slash has to be trimmed when they are joined.
    UploadDataHelper::SetServers({server.url() + "/", server.url() + "/dev/", c.debugBuild});
    settings->isUseProductionServerInDebug = c.productionInDebug;
    EXPECT_EQ(UploadDataHelper::GetUrl(c.type), server.url() + c.address)
        << c.debugBuild << c.productionInDebug << " " << c.type;
  }
  // The enum form must agree with type 3. The last row left a debug build set to production, which
  // is why no "/dev" appears.
  EXPECT_EQ(UploadDataHelper::GetUrl(UploadType::Time), server.url() + "/glimmer205/client/server/time");
}

// ------------------------------------------------------------------ drawing messages

TEST_F(UploadDataHelperTest, MessageTextsArePostedOnlyWhenTheyAreJson) {
  LogCapture log;
  Started(log);
  const std::string url = UploadDataHelper::GetUrl(UploadType::DrawMessage);
  struct Case {
    std::string text;
    bool posted;
  };
  // The second text mixes double and single quotes and still counts as JSON here. The third has
  // blanks and line breaks around it, which are accepted and also sent. The refused ones are
  // unclosed, closed with the wrong bracket, or not enclosed at all.
  const std::vector<Case> cases = {
      {R"({"pattern": "p1", "theme": "t2", "seconds": 40})", true},
      {R"([{"pattern": "p1"}, {'pattern': 'p2'}])", true},
      {"\r\n  {\"a\": [1, 2]}  \n", true},
      {"hello", false},
      {R"({"a": 1)", false},
      {R"([1, 2})", false},
      {R"({"a": {"b": 1})", false},
      {"", false},
  };
  int expectedPosts = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    log.Clear();
    UploadDataHelper::UploadMessage(url, c.text);
    EXPECT_EQ(log.Count("upload data = "), c.posted ? 1 : 0);
    // Checked before any frame is stepped, so the answer's messages cannot be in the log yet.
    EXPECT_EQ(log.lines().size(), c.posted ? 1u : 0u);  // a refused text logs nothing at all
    if (!c.posted) continue;
    ++expectedPosts;
    EXPECT_TRUE(log.Contains("upload data = " + c.text));
    // Waiting for each answer before the next post makes the requests arrive in the order of the
    // rows, which the loop below needs to match bodies by index.
    ASSERT_TRUE(StepUntilLogged(log, "Post successed! " + url));
  }
  const auto requests = server.RequestsFor(kDrawPath);
  // Three rows are posted. A refused text that was sent after all would raise this number.
  ASSERT_EQ(static_cast<int>(requests.size()), expectedPosts);
  int n = 0;
  for (const Case& c : cases) {
    if (!c.posted) continue;
    EXPECT_EQ(requests[n].method, "POST");
    EXPECT_EQ(requests[n].Header("Content-Type"), "application/json");
    EXPECT_EQ(requests[n].body, c.text);  // sent unchanged
    ++n;
  }
}

TEST_F(UploadDataHelperTest, ValuesAreSerialisedToJson) {
  LogCapture log;
  Started(log);
  const std::string url = UploadDataHelper::GetUrl(UploadType::DrawMessage);
  UploadDataHelper::UploadMessage(url, DrawMessage{"p7", 35});
  UploadDataHelper::UploadMessage(url, engine::Json{{"pattern", "p8"}, {"colours", {1, 2}}});
  // The same address ends both requests, so two matching lines are needed before the server's list
  // is complete.
  ASSERT_TRUE(StepUntilLogged(log, "Post successed! " + url, 2));
  auto requests = server.RequestsFor(kDrawPath);
  ASSERT_EQ(requests.size(), 2u);
  std::vector<std::string> bodies = {requests[0].body, requests[1].body};
  std::sort(bodies.begin(), bodies.end());  // two requests in flight may arrive in either order
  EXPECT_EQ(bodies[0], R"({"pattern":"p7","seconds":35})");
  EXPECT_EQ(bodies[1], R"({"pattern":"p8","colours":[1,2]})");

  // A value that cannot be written logs why and sends nothing.
  log.Clear();
  // The byte 0xff is not valid UTF-8, so the value cannot be turned into JSON text. The failure
  // belongs to the call itself, and the error is there without stepping a frame.
  UploadDataHelper::UploadMessage(url, engine::Json{{"pattern", std::string("bad \xff")}});
  EXPECT_EQ(log.Count(LogType::Error), 1);
  EXPECT_EQ(log.Count("upload data = "), 0);
}

TEST_F(UploadDataHelperTest, CallsBeforeInitOnlyLogThatItIsNotInit) {
  LogCapture log;
  bool called = false;
  // One call for each way into the uploader: a text, a value, a drawing and the time. No Init has
  // run, so none of them may reach an address.
  const std::vector<std::function<void()>> calls = {
      [] { UploadDataHelper::UploadMessage("http://127.0.0.1:1/x", R"({"a": 1})"); },
      [] { UploadDataHelper::UploadMessage("http://127.0.0.1:1/x", engine::Json{{"a", 1}}); },
      [] { UploadDataHelper::UploadTexture("p", "t", "e", std::make_shared<engine::Texture2D>(2, 2)); },
      [&called] { UploadDataHelper::GetDateTime([&called](const std::string&) { called = true; }); },
  };
  for (const auto& call : calls) {
    log.Clear();
    call();
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].message, "Update Data Helper Is Not Init!");
    EXPECT_EQ(log.lines()[0].type, LogType::Error);
  }
  // Gives a request or callback that was started by mistake the frames it needs to show itself.
  Step(3);
  // The time callback stays silent here, without even the local time it would get after a failed
  // request.
  EXPECT_FALSE(called);
  EXPECT_TRUE(server.Requests().empty());
}

// ------------------------------------------------------------------ drawings

TEST_F(UploadDataHelperTest, DrawingGoesAsPngInAMultipartForm) {
  // Comes before Started, so the install report goes to the raw server too and its closing line
  // names the address that Started waits for.
  UseRaw();
  LogCapture log;
  Started(log);
  // Width and height differ, so swapping them would be noticed when the picture is decoded.
  auto texture = std::make_shared<engine::Texture2D>(3, 2);
  texture->SetPixel(1, 1, engine::Color(1.f, 0.f, 0.f, 1.f));
  texture->Apply();
  // The uploaded file takes its name from the texture, with ".png" added.
  texture->set_name("page_07");
  UploadDataHelper::UploadTexture("p7", "t2", "2024-05-06 07:08:09", texture);
  // The expected text stops at the opening bracket, so whatever follows the file name is left
  // open.
  EXPECT_TRUE(log.Contains("upload data = {bundleId=com.tamsel.colorbook, deviceCode=ad-i****, themeCode=t2, "
                           "patternCode=p7, endTime=2024-05-06 07:08:09, file=page_07.png ("));
  EXPECT_FALSE(log.Contains(kDeviceId));
  ASSERT_TRUE(StepUntilLogged(log, "Post successed! " + raw.Url(kImagePath)));

  auto requests = RawRequestsFor(kImagePath);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  // Header names are stored in lower case. For an absent header the index gives an empty text,
  // which fails the next check.
  const std::string type = requests[0].headers["content-type"];
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(type.rfind("multipart/form-data", 0), 0u) << type;
  auto parts = ParseForm(requests[0].body, type);
  // Five text fields and then the file. The checks below go by position, so the order of the form
  // is part of what is tested.
  ASSERT_EQ(parts.size(), 6u);
  const std::vector<std::pair<std::string, std::string>> fields = {{"bundleId", "com.tamsel.colorbook"},
                                                                   {"deviceCode", kDeviceId},
                                                                   {"themeCode", "t2"},
                                                                   {"patternCode", "p7"},
                                                                   {"endTime", "2024-05-06 07:08:09"}};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    EXPECT_EQ(parts[i].name, fields[i].first);
    EXPECT_EQ(parts[i].fileName, "");
    EXPECT_EQ(parts[i].content, fields[i].second);
  }
  EXPECT_EQ(parts[5].name, "file");
  EXPECT_EQ(parts[5].fileName, "page_07.png");
  EXPECT_EQ(parts[5].contentType, "image/png");
  const auto png = texture->EncodeToPNG();
  EXPECT_EQ(parts[5].content, std::string(png.begin(), png.end()));
  // Starts as 1 by 1, so the size of 3 by 2 afterwards can come only from the uploaded picture.
  engine::Texture2D decoded(1, 1);
  ASSERT_TRUE(decoded.LoadImage(parts[5].content));
  EXPECT_EQ(decoded.width(), 3);
  EXPECT_EQ(decoded.height(), 2);
}

TEST_F(UploadDataHelperTest, NoTextureIsLoggedAndNothingSent) {
  LogCapture log;
  Started(log);
  log.Clear();
  UploadDataHelper::UploadTexture("p", "t", "e", nullptr);
  EXPECT_EQ(log.Count(LogType::Error), 1);
  EXPECT_EQ(log.Count("upload data = "), 0);
  // The refusal is complete when the call returns; the extra frames would bring out a request that
  // was queued all the same.
  Step(3);
  EXPECT_TRUE(server.RequestsFor(kImagePath).empty());
}

// ------------------------------------------------------------------ failures

TEST_F(UploadDataHelperTest, ServerErrorsAndDroppedConnectionsAreOnlyLogged) {
  struct Case {
    std::string name;
    std::optional<Fault> fault;  // nullopt: the raw server drops the connection
  };
  // The dropped connection has to stay last, because UseRaw and dropAll are not undone and would
  // affect any row after it.
  const std::vector<Case> cases = {
      {"server error", Fault::Status(500)},
      {"not found", Fault::Status(404)},
      {"dropped connection", std::nullopt},
  };
  LogCapture log;
  Started(log);
  auto texture = std::make_shared<engine::Texture2D>(2, 2);
  texture->set_name("page");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fault) {
      server.SetFault(kDrawPath, *c.fault);
      server.SetFault(kImagePath, *c.fault);
    } else {
      UseRaw();
      dropAll = true;
    }
    log.Clear();
    // Fetched inside the loop, since the last row has moved the uploader to the raw server by now.
    const std::string drawUrl = UploadDataHelper::GetUrl(UploadType::DrawMessage);
    UploadDataHelper::UploadMessage(drawUrl, R"({"a": 1})");
    UploadDataHelper::UploadTexture("p", "t", "e", texture);
    ASSERT_TRUE(StepUntilLogged(log, "Post fail! " + drawUrl));
    ASSERT_TRUE(StepUntilLogged(log, "Post fail! " + UploadDataHelper::GetUrl(UploadType::Image)));
    EXPECT_EQ(log.Count("Post successed!"), 0);
    // A failed request is logged as an ordinary message. An error entry here would mean that a
    // network failure is treated as a program fault.
    EXPECT_EQ(log.Count(LogType::Error), 0);
  }
  // Nothing was retried: one request per call.
  EXPECT_EQ(server.RequestsFor(kDrawPath).size(), 2u);
  // Both status rows reached the first server, which makes two requests per path. The dropped row
  // reached the raw server, which makes one.
  EXPECT_EQ(server.RequestsFor(kImagePath).size(), 2u);
  EXPECT_EQ(RawRequestsFor(kDrawPath).size(), 1u);
  EXPECT_EQ(RawRequestsFor(kImagePath).size(), 1u);
}

TEST_F(UploadDataHelperTest, InstallReportFailureIsOnlyLogged) {
  UseRaw();
  // Must be set before Init, as the report goes out in the first frame.
  dropAll = true;
  LogCapture log;
  // Started cannot be used here, because it waits for the report to succeed.
  UploadDataHelper::Init();
  ASSERT_TRUE(StepUntilLogged(log, "Post fail! " + raw.Url(kInstallPath)));
  EXPECT_EQ(log.Count(LogType::Error), 0);
  EXPECT_EQ(RawRequestsFor(kInstallPath).size(), 1u);
}

// ------------------------------------------------------------------ server time

TEST_F(UploadDataHelperTest, ServerTimeReachesTheCallback) {
  struct Case {
    std::string name;
    std::string reply;
    std::optional<Fault> fault;
    std::string time;          // empty: the local time
    std::string endLine;       // how the request ended
    bool readerError = false;  // the reader's message logged as an error
    bool drop = false;         // the raw server drops the connection
  };
  const std::string url = server.url() + kTimePath;
  // How the request ended and whether the time was usable are separate matters. An HTTP success
  // whose body says code 500, or cannot be read, still logs "Post successed!" but gives the local
  // time. The success line has no space before the address and the failure line has one, and both
  // are compared as written. The dropped connection comes last because it switches servers for
  // good.
  const std::vector<Case> cases = {
      {"success", R"({"code": 200, "message": "ok", "data": "2024-05-06 07:08:09"})", std::nullopt,
       "2024-05-06 07:08:09", "Post successed!" + url},
      {"code 500", R"({"code": 500, "message": "busy", "data": "2024-05-06 07:08:09"})", std::nullopt, "",
       "Post successed!" + url},
      {"not JSON", "<html>", std::nullopt, "", "Post successed!" + url, true},
      {"wrong member type", R"({"code": "200", "data": "x"})", std::nullopt, "", "Post successed!" + url, true},
      {"empty reply", "", std::nullopt, "", "Post successed!" + url, true},
      {"server error", "", Fault::Status(500), "", "Post fail! " + url},
      {"dropped connection", "", std::nullopt, "", "Post fail! " + raw.Url(kTimePath), false, true},
  };
  LogCapture log;
  Started(log);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetTimeReply(c.reply);
    if (c.fault) {
      server.SetFault(kTimePath, *c.fault);
    } else {
      // Removes the fault of an earlier row, so a reply set for this row is really delivered.
      server.ClearFault(kTimePath);
    }
    if (c.drop) {
      UseRaw();
      dropAll = true;
    }
    log.Clear();
    // A list, so that a second call of the callback would be seen. The lambda refers to it, which
    // works because the loop waits for the callback before the list goes out of scope.
    std::vector<std::string> got;
    UploadDataHelper::GetDateTime([&got](const std::string& now) { got.push_back(now); });
    ASSERT_TRUE(StepUntil([&] { return !got.empty(); }));
    // One more frame, in case the callback is called again.
    Step();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(log.Contains(c.endLine));
    // An error is logged only when the reply cannot be read. A code other than 200 and a failed
    // request are ordinary messages.
    EXPECT_EQ(log.Count(LogType::Error) > 0, c.readerError);
    if (!c.time.empty()) {
      EXPECT_EQ(got[0], c.time);
      EXPECT_TRUE(log.Contains("Get time successed:" + c.time));
    } else {
      EXPECT_TRUE(IsLocalTimeText(got[0])) << got[0];
      // The message must contain the very text the callback got, so the clock may be read just
      // once for both.
      EXPECT_TRUE(log.Contains("Get time fail:" + got[0]));
    }
  }
  for (const auto& r : server.RequestsFor(kTimePath)) EXPECT_EQ(r.method, "GET");
}

TEST_F(UploadDataHelperTest, AStalledServerEndsEveryRequestInTime) {
  LogCapture log;
  Started(log);
  // Set after Started, so the install report keeps the normal time-out. One second also keeps the
  // waits below well inside the ten seconds of StepUntil.
  UploadDataHelper::RequestTimeoutSeconds = 1;
  // The install path is left out, as its report has been answered by now.
  for (const std::string& path : {kDrawPath, kImagePath, kTimePath, std::string("/plain")})
    server.SetFault(path, Fault::StallBeforeHeaders());
  log.Clear();
  auto texture = std::make_shared<engine::Texture2D>(2, 2);
  texture->set_name("page");
  const std::string drawUrl = UploadDataHelper::GetUrl(UploadType::DrawMessage);
  // The four requests wait at the same time, so their time-outs overlap and do not add up.
  UploadDataHelper::UploadMessage(drawUrl, R"({"a": 1})");
  UploadDataHelper::UploadTexture("p", "t", "e", texture);
  std::vector<std::string> got;
  UploadDataHelper::GetDateTime([&got](const std::string& now) { got.push_back(now); });
  UploadDataHelper* helper = UploadDataHelper::GetInstance();
  // Get returns a routine that does nothing visible by itself; StartRoutine runs it, and the
  // handle tells when it has ended.
  auto plain = helper->StartRoutine(helper->Get(server.url() + "/plain"));

  ASSERT_TRUE(StepUntilLogged(log, "Post fail! " + drawUrl));
  ASSERT_TRUE(StepUntilLogged(log, "Post fail! " + UploadDataHelper::GetUrl(UploadType::Image)));
  ASSERT_TRUE(StepUntil([&] { return !got.empty() && plain.IsDone(); }));
  // The time falls back to the local clock.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(IsLocalTimeText(got[0])) << got[0];
  EXPECT_TRUE(log.Contains("Get time fail:" + got[0]));
  EXPECT_TRUE(log.Contains("Post fail!"));
  EXPECT_EQ(log.Count("Post successed!"), 0);
  // Lets the held requests go before the fixture shuts the server down.
  server.ReleaseStalls();
}

// ------------------------------------------------------------------ the rest

TEST_F(UploadDataHelperTest, GetLogsHowItEnded) {
  LogCapture log;
  Started(log);
  UploadDataHelper* helper = UploadDataHelper::GetInstance();
  log.Clear();
  auto run = helper->StartRoutine(helper->Get(server.url() + "/plain"));
  ASSERT_TRUE(StepUntil([&] { return run.IsDone(); }));
  // A success logs exactly two messages, the ending and then the reply text. Neither names the
  // address, unlike the messages of the posts.
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[0].message, "Post successed!");
  EXPECT_EQ(log.lines()[1].message, "plain reply");
  log.Clear();
  // No route or file exists under this name, so the request fails. Only the first message is
  // compared; what may follow it is left open.
  run = helper->StartRoutine(helper->Get(server.url() + "/missing"));
  ASSERT_TRUE(StepUntil([&] { return run.IsDone(); }));
  ASSERT_FALSE(log.lines().empty());
  EXPECT_EQ(log.lines()[0].message, "Post fail!");
}

TEST_F(UploadDataHelperTest, CreateGetDataJoinsEscapedPairs) {
  struct Case {
    std::string url;
    std::vector<std::pair<std::string, std::string>> values;
    std::string expected;
  };
  // The first pair follows "?", or "&" if the address already has a query, so "?z=1" goes on as
  // "&k=v". Without pairs the "?" is still added. Names and values are both escaped byte by byte:
  // a space becomes %20, and 画 becomes the three UTF-8 bytes %E7%94%BB.
  const std::vector<Case> cases = {
      {"http://h/a", {}, "http://h/a?"},
      {"http://h/a", {{"k", "v"}, {"n", "2"}}, "http://h/a?k=v&n=2"},
      {"http://h/a?z=1", {{"k", "v"}}, "http://h/a?z=1&k=v"},
      {"http://h/a", {{"name", "a b&c=d"}, {"画", "页"}}, "http://h/a?name=a%20b%26c%3Dd&%E7%94%BB=%E9%A1%B5"},
  };
  for (const Case& c : cases) EXPECT_EQ(UploadDataHelper::CreateGetData(c.url, c.values), c.expected) << c.url;
}

TEST_F(UploadDataHelperTest, QueuedMessagesAreResentOnePerIntervalWhileOnline) {
  LogCapture log;
  Started(log);
  UploadDataHelper* helper = UploadDataHelper::GetInstance();
  const std::string url = server.url() + kDrawPath;
  helper->AddJsonToQueue(url, R"({"n": 1})");
  helper->AddJsonToQueue(url, R"({"n": 2})");
  helper->AddFormToQueue(url, engine::MultipartForm{});
  // Shorter than the one-second frames used below, so a single frame is enough to pass an
  // interval.
  UploadDataHelper::ResentIntervals = 0.5f;
  engine::Application::set_internetReachability(engine::NetworkReachability::NotReachable);
  log.Clear();
  helper->StartRoutine(helper->DOResent());
  // While offline the routine keeps running but takes nothing from the queue; both messages must
  // still be there afterwards.
  Step(5, 1.f);
  EXPECT_EQ(log.Count("upload data = "), 0);
  EXPECT_EQ(helper->qJson.size(), 2u);

  engine::Application::set_internetReachability(engine::NetworkReachability::ReachableViaCarrierDataNetwork);
  // Stops at the first message, because the exact frame is not fixed and stepping on would send
  // the second one too. The limit of ten frames ends the loop if nothing is sent.
  for (int i = 0; i < 10 && log.Count("upload data = ") < 1; ++i) Step(1, 1.f);
  EXPECT_EQ(log.Count("upload data = "), 1);  // one message per interval, oldest first
  EXPECT_TRUE(log.Contains(R"(upload data = {"n": 1})"));
  // The message has left the queue as soon as it is sent, without waiting for the answer.
  EXPECT_EQ(helper->qJson.size(), 1u);
  for (int i = 0; i < 10 && log.Count("upload data = ") < 2; ++i) Step(1, 1.f);
  EXPECT_EQ(log.Count("upload data = "), 2);
  // Further frames with an empty message queue must not send anything, not even the waiting form.
  Step(5, 1.f);
  EXPECT_EQ(log.Count("upload data = "), 2);
  EXPECT_TRUE(helper->qJson.empty());
  EXPECT_EQ(helper->qForm.size(), 1u);  // forms are only kept
  // Both messages were really delivered. The wait is in real time, unlike the long frames above.
  ASSERT_TRUE(StepUntilLogged(log, "Post successed! " + url, 2));
}

// ------------------------------------------------------------------ the JSON check

TEST_F(UploadDataHelperTest, JsonCheck) {
  struct Case {
    std::string text;
    bool ok;
    // Also 0 for a valid text, so the index means something only when the check has failed.
    int errorIndex;
  };
  // Indexes count from the start of the text as given, including leading blanks: in "  [1,,2]" the
  // second comma is at 5. For a bad word or number the index is that of its first character, so
  // "[01]" gives 1. A text still open at its end gives its length, 4 for "[[1]". Spaces and line
  // breaks may come before the opening bracket, but a tab may not.
  const std::vector<Case> cases = {
      {R"({"a":1})", true, 0},
      {"{}", true, 0},
      {"[]", true, 0},
      {R"([1, 2.5, -3e2, 0, true, false, null, "x", 'y', {"k": []}])", true, 0},
      {R"({'a': 'b', "c": {"d": [1, {"e": null}]}})", true, 0},
      {"  \r\n{\"a\":\t\"b\"}\n ", true, 0},
      {R"({"a": "x\"}", "b": 'it\'s'})", true, 0},
      {R"({"a": "画画"})", true, 0},
      // Not enclosed, or too short: index 0.
      {"", false, 0},
      {"{", false, 0},
      {"hello", false, 0},
      {"\t{}", false, 0},
      {R"({"a":1)", false, 0},
      {R"({"a":1])", false, 0},
      {"[1,2}", false, 0},
      // The first character that breaks the structure.
      {R"({"a" 1})", false, 5},
      {R"({"a":1,})", false, 7},
      {"[1,,2]", false, 3},
      {R"({"a":tru})", false, 5},
      {R"({"a":1}{"b":2})", false, 7},
      {"{a:1}", false, 1},
      {"[01]", false, 1},
      {"[\"a\nb\"]", false, 3},
      {"  [1,,2]", false, 5},
      {R"({"a":1:2})", false, 6},
      // Still open at the end.
      {"[[1]", false, 4},
      {R"({"a":"b})", false, 8},
  };
  for (const Case& c : cases) {
    // Starts at -1, a value no row expects, so an index that was not written is noticed.
    int at = -1;
    EXPECT_EQ(JsonSplit::IsJson(c.text, at), c.ok) << c.text;
    EXPECT_EQ(at, c.errorIndex) << c.text;
    EXPECT_EQ(JsonSplit::IsJson(c.text), c.ok) << c.text;
  }
  // Deep nesting is scanned without recursion.
  EXPECT_TRUE(JsonSplit::IsJson(std::string(100000, '[') + std::string(100000, ']')));
}

// ------------------------------------------------------------------ from Lua

TEST_F(UploadDataHelperTest, ScriptsDriveTheUploader) {
  // Must precede the script, which starts the helper and fetches its addresses itself.
  UseRaw();
  RegisterColoringUploadBindings();
  LogCapture log;
  engine::lua::State lua;
  // The whole script runs before any frame is stepped, so its requests are answered later, in the
  // waits below. IsJson hands its index back as a second result. The time callback stores its
  // answer in a global, because the script has ended by the time it is called.
  auto ok = lua.DoString(R"(
    local D = host.Game.ColoringDraw.Data
    local U = D.UploadDataHelper
    U.Init()
    Same = U.GetInstance() == U.GetInstance()
    BundleId, ConfVersion = U.GetBundleId(), U.GetConfVersion()
    DrawUrl = U.GetUrl(D.UploadType.DrawMessage)
    Base = U.GetUrl(5)
    U.ResentIntervals = 3
    Intervals = U.ResentIntervals
    Query = U.CreateGetData("http://h/a", {k = "v w"})
    JsonOk, JsonAt = D.JsonSplit.IsJson('{"a": [1, 2}')
    U.UploadMessage(DrawUrl, '{"from": "text"}')
    U.UploadMessage(DrawUrl, "not json")
    U.UploadMessage(DrawUrl, {from = "table", n = 2})
    local t = host.engine.Texture2D.new(2, 2)
    t.name = "lua_page"
    U.UploadTexture("p1", "t1", "2024-01-02 03:04:05", t)
    U.GetDateTime(function(now) Now = now end)
  )");
  ASSERT_TRUE(ok.ok()) << ok.error().message;
  EXPECT_EQ(lua.Get<bool>("Same").value_or(false), true);
  EXPECT_EQ(lua.Get<std::string>("BundleId").value_or(""), "com.tamsel.colorbook");
  EXPECT_EQ(lua.Get<std::string>("ConfVersion").value_or(""), "11020");
  EXPECT_EQ(lua.Get<std::string>("DrawUrl").value_or(""), raw.Url(kDrawPath));
  EXPECT_EQ(lua.Get<std::string>("Base").value_or(""), raw.Url("/glimmer205"));
  EXPECT_EQ(lua.Get<double>("Intervals").value_or(0), 3.0);
  EXPECT_EQ(lua.Get<std::string>("Query").value_or(""), "http://h/a?k=v%20w");
  // The fallback is the opposite of the expected value, so a global the script failed to set does
  // not pass.
  EXPECT_EQ(lua.Get<bool>("JsonOk").value_or(true), false);
  // The text is enclosed in braces, so the scan gets past the first check and stops at the brace
  // that should close the array, at index 11. The index is zero-based in Lua as well.
  EXPECT_EQ(lua.Get<int>("JsonAt").value_or(-1), 11);

  // The global is nil until the callback runs, and reading it as a string fails until then. The
  // Lua state has to stay alive for as long as this wait.
  ASSERT_TRUE(StepUntil([&] { return lua.Get<std::string>("Now").ok(); }));
  EXPECT_EQ(lua.Get<std::string>("Now").value_or(""), "2024-05-06 07:08:09");
  // Two of the script's three messages are awaited, since the one that is not JSON is refused.
  ASSERT_TRUE(StepUntilLogged(log, "Post successed! " + raw.Url(kDrawPath), 2));
  ASSERT_TRUE(StepUntilLogged(log, "Post successed! " + raw.Url(kImagePath)));
  ASSERT_TRUE(StepUntilLogged(log, "Post successed! " + raw.Url(kInstallPath)));

  auto draws = RawRequestsFor(kDrawPath);
  ASSERT_EQ(draws.size(), 2u);
  // A Lua table has no member order: compare as unordered JSON.
  std::vector<nlohmann::json> bodies;
  // This JSON type compares objects without regard to the order of their members.
  for (const auto& r : draws) bodies.push_back(nlohmann::json::parse(r.body));
  const nlohmann::json text = nlohmann::json::parse(R"({"from": "text"})");
  const nlohmann::json table = nlohmann::json::parse(R"({"from": "table", "n": 2})");
  // Both posts were under way together, so either may have arrived first.
  EXPECT_TRUE((bodies[0] == text && bodies[1] == table) || (bodies[0] == table && bodies[1] == text))
      << draws[0].body << " " << draws[1].body;
  auto images = RawRequestsFor(kImagePath);
  ASSERT_EQ(images.size(), 1u);
  auto parts = ParseForm(images[0].body, images[0].headers["content-type"]);
  ASSERT_EQ(parts.size(), 6u);
  // UploadTexture takes the pattern before the theme, but the form holds the theme first, so the
  // pattern is part 3.
  EXPECT_EQ(parts[3].content, "p1");
  EXPECT_EQ(parts[5].fileName, "lua_page.png");
}

}  // namespace
