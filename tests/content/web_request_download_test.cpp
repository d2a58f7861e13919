// The resumable downloader against the loopback server (and, for what a plain
// static server can show, against nginx): every kind of answer, partial files
// and their trailer, callback order, cancel and abort, resuming after a drop at
// any byte, the time-outs and the connection limit.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "child_test.h"
#include "content/WebRequestDownload.h"
#include "content/WebRequestDownloadFile.h"
#include "content/WebRequestDownloadPlan.h"
#include "engine/core/Component.h"
#include "engine/core/Files.h"
#include "engine/core/GameObject.h"
#include "engine/net/HttpClient.h"
#include "engine/testing/WorldTest.h"
#include "tools/localserver/LocalServer.h"

namespace fs = std::filesystem;
using localserver::Fault;
using localserver::LocalServer;
using Code = WebRequestDownload::ErrorCodeEnum;
using namespace std::chrono_literals;

namespace {

// Shared modification time of the served test file. The code below relies on it agreeing with
// kT0Date and with Ticks(kT0), because the same instant shows up as a header date and as trailer
// digits.
constexpr std::time_t kT0 = 1700000000;
const std::string kT0Date = "Tue, 14 Nov 2023 22:13:20 GMT";
// Chosen against the 1024-byte block limit: 20000 is 19 full blocks (19456 bytes) plus 544, so a
// transfer ends on a short block.
constexpr std::int64_t kSize = 20000;

// Seconds become units of 100 ns (10,000,000 per second) on top of the value that stands for Unix
// time 0. For kT0 that is 621355968000000000 + 17000000000000000 = 638355968000000000.
std::int64_t Ticks(std::time_t t) { return 621355968000000000LL + static_cast<std::int64_t>(t) * 10000000LL; }

// Builds the expected trailer independently of PartialDownloadFile, so a shared formatting mistake
// cannot hide. Ticks(kT0) has 18 digits and gets 14 leading zeros. A 64-bit number prints to at
// most 20 characters, so the subtraction from 32 cannot wrap.
std::string Trailer(std::int64_t ticks) {
  std::string d = std::to_string(ticks);
  return std::string(32 - d.size(), '0') + d;
}

// What the callbacks saw.
struct Events {
  // Guards the recorded data, since callbacks arrive on transfer threads while the test thread
  // polls. It is not recursive.
  std::mutex mutex;
  std::vector<std::string> order;  // "block" (runs collapsed), "final", "error:<code>"
  std::vector<std::int64_t> blocks;
  std::vector<float> progress;
  std::vector<float> speeds;
  std::vector<std::chrono::steady_clock::time_point> blockTimes;
  std::set<std::thread::id> threads;
  // Runs with the mutex held, so a hook must not call Bytes() or do anything that raises one of
  // these callbacks on the same thread: that would lock the mutex twice.
  std::function<void(WebRequestDownload&)> onBlock;  // runs inside the update callback

  // The returned callback captures this object by pointer, so the Events must live until the
  // downloader can no longer call back.
  WebRequestDownload::UpdateCallback Update() {
    return [this](WebRequestDownload& d, std::int64_t n, float speed, float progress) {
      std::lock_guard lock(mutex);
      threads.insert(std::this_thread::get_id());
      // A size of 0 is the end-of-download signal, not a block. It carries speed 0 and progress 1
      // and is left out of the block lists, so their indexes keep matching each other.
      if (n == 0) {
        order.push_back("final");
        EXPECT_EQ(speed, 0.f);
        EXPECT_EQ(progress, 1.f);
        return;
      }
      // Collapsing runs makes the order independent of how the network splits the body: 20 blocks
      // and 25 blocks both read as one "block".
      if (order.empty() || order.back() != "block") order.push_back("block");
      blocks.push_back(n);
      // The parameter hides the member of the same name, hence the explicit this.
      this->progress.push_back(progress);
      speeds.push_back(speed);
      blockTimes.push_back(std::chrono::steady_clock::now());
      if (onBlock) onBlock(d);
    };
  }
  WebRequestDownload::ErrorCallback Error() {
    return [this](WebRequestDownload& d) {
      std::lock_guard lock(mutex);
      threads.insert(std::this_thread::get_id());
      // Reads the code from inside the callback, so the expected "error:<code>" entries also check
      // that the downloader has set its code before it reports the error.
      order.push_back("error:" + ToString(d.errorCode()));
    };
  }
  // Takes the lock, so a test may poll it during a transfer. The end signal adds nothing to the
  // sum.
  std::int64_t Bytes() {
    std::lock_guard lock(mutex);
    std::int64_t sum = 0;
    for (auto n : blocks) sum += n;
    return sum;
  }
};

// An empty component, needed because a routine is started on a component of a game object.
class RoutineHost : public engine::Component {};

class WebRequestDownloadTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    serverRoot = temp / "server";
    root = (temp / "dl").string();
    // A fixed seed gives the same bytes on each run. The values look irregular, so a piece written
    // at the wrong offset, or written twice, shows up when the file is compared with the source.
    std::uint32_t x = 12345;
    for (std::int64_t i = 0; i < kSize; ++i) {
      // Unsigned arithmetic wraps by definition. The top byte is taken because the low bits of
      // such a generator repeat after very short periods.
      x = x * 1103515245u + 12345u;
      source += static_cast<char>(x >> 24);
    }
    PutOnServer("pack/a.bin", source);
    server = std::make_unique<LocalServer>(serverRoot);
    ASSERT_TRUE(server->Start());
    // Short limits keep the stall cases quick, as those end only when a time-out fires. Tests that
    // need other limits call set_timeout on their own downloader.
    WebRequestDownload::SetDefaultTimeout(500ms, 500ms);
  }
  void TearDown() override {
    // Transfers that a failed test left running are ended first, while the server they talk to and
    // the temporary folder they write to still exist.
    engine::net::HttpClient::AbortAll();
    if (server) server->Stop();
    server.reset();
    WorldTest::TearDown();
  }

  void PutOnServer(const std::string& name, const std::string& bytes, std::time_t mtime = kT0) {
    fs::path p = serverRoot / name;
    fs::create_directories(p.parent_path());
    // The stream is a temporary, closed at the end of this statement. The time must be set after
    // that, because a later flush would replace it with the current time.
    std::ofstream(p, std::ios::binary) << bytes;
    // Access and modification time, in that order. The second is what the server reports as
    // Last-Modified, and so what ends up in trailers.
    struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ::utimensat(AT_FDCWD, p.c_str(), times, 0);
  }

  fs::path Target(const std::string& name = "pack/a.bin") const { return fs::path(root) / name; }
  fs::path Partial(const std::string& name = "pack/a.bin") const { return fs::path(root) / (name + ".download"); }
  // The placeholder text makes a comparison against expected contents fail readably when the file
  // does not exist.
  std::string Read(const fs::path& p) const { return engine::ReadFileText(p).value_or("<missing>"); }
  // Plants the leftovers of an earlier run. Callers pass body and trailer together, or
  // deliberately malformed bytes.
  void WritePartial(const std::string& bytes, const std::string& name = "pack/a.bin") {
    fs::create_directories(Partial(name).parent_path());
    std::ofstream(Partial(name), std::ios::binary) << bytes;
  }

  // Until done and every transfer thread has ended (a guard, not a timing check).
  static void WaitDone(const WebRequestDownload& d) {
    // Done alone is not enough: after Abort a downloader is done at once while its thread may
    // still be finishing the partial file. The transfer count is global, so a second downloader
    // still running also holds up this wait.
    auto until = std::chrono::steady_clock::now() + 20s;
    while ((!d.isDone() || engine::net::HttpClient::ActiveTransfers() > 0) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(2ms);
    // A fatal assertion in a helper returns from the helper only. The calling test goes on, with
    // the failure recorded.
    ASSERT_TRUE(d.isDone());
  }

  void Run(WebRequestDownload& d, Events& ev, const std::string& name = "pack/a.bin", std::int64_t speedLimit = 0) {
    // The Events and the downloader belong to the caller, which lets a test run the same
    // downloader twice with separate recordings.
    d.Start(root, name, 0, ev.Update(), ev.Error(), speedLimit);
    WaitDone(d);
  }

  // Each request as "plain", "IMS <date>" or "Range <value>".
  std::vector<std::string> Asked(const std::string& path = "/pack/a.bin") const {
    // Keeps the order in which the server lists its requests. Range is looked at first, so a
    // request carrying both headers would be listed by its range alone.
    std::vector<std::string> out;
    for (auto& r : server->RequestsFor(path)) {
      if (r.HasHeader("Range")) out.push_back("Range " + r.Header("Range"));
      else if (r.HasHeader("If-Modified-Since")) out.push_back("IMS " + r.Header("If-Modified-Since"));
      else out.push_back("plain");
    }
    return out;
  }

  // The trailing slash matters because file names such as "pack/a.bin" are relative and are joined
  // onto this address.
  std::string url() const { return server->url() + "/"; }

  fs::path serverRoot;
  std::string root;
  std::string source;
  std::unique_ptr<LocalServer> server;
};

// ---- the outcome of every kind of answer ----

enum class Before { Nothing, Resume, Stale, Whole };
// Says what must be left at the ".download" path. Kept goes with the kept byte count in the table;
// for Gone that count is not read.
enum class After { Gone, Kept };

// One row: the state on disk, what the server does wrong, and the expected result. A default fault
// means the server behaves normally. The asked list is not compared when noServer is set, since
// there is nobody to record requests.
struct Outcome {
  const char* name;
  Before before;
  Fault fault;
  Code code;
  After partial;
  std::int64_t kept;  // body bytes in a kept partial file
  bool targetIsSource;
  std::vector<std::string> order;
  std::vector<std::string> asked;
  bool noServer = false;
};

// Must stay above the table and below kT0Date: these are initialised at run time, in order of
// definition within the file.
const std::string kIms = "IMS " + kT0Date;

// The wrong-start offsets are relative to the requested byte: 7 makes the answer begin at 5007,
// and -5000 makes it begin at 0. After a drop on a resumed attempt the kept size is old plus new,
// 5000 + 3000 = 8000. The row without a length is the odd one: the target is written in full, yet
// the code is UnmatchedLength and both the error and the final callback come.
const Outcome kOutcomes[] = {
    {"200 fresh", Before::Nothing, {}, Code::None, After::Gone, 0, true, {"block", "final"}, {"plain"}},
    {"304 then 206", Before::Resume, {}, Code::None, After::Gone, 0, true, {"block", "final"},
     {kIms, "Range bytes=5000-"}},
    {"200 after a change", Before::Stale, {}, Code::None, After::Gone, 0, true, {"block", "final"},
     {"IMS Mon, 13 Nov 2023 22:13:20 GMT"}},
    {"206 from the wrong byte", Before::Resume, Fault::WrongRangeStart(7), Code::None, After::Gone, 0, true,
     {"block", "final"}, {kIms, "Range bytes=5000-", "plain"}},
    {"206 from byte 0", Before::Resume, Fault::WrongRangeStart(-5000), Code::None, After::Gone, 0, true,
     {"block", "final"}, {kIms, "Range bytes=5000-", "plain"}},
    {"200 to a range request", Before::Resume, Fault::IgnoreRange(), Code::None, After::Gone, 0, true,
     {"block", "final"}, {kIms, "Range bytes=5000-"}},
    {"304 to a range request", Before::Resume, Fault::Status(304), Code::Abort, After::Gone, 0, false,
     {"error:Abort"}, {kIms, "Range bytes=5000-"}},
    {"304 to a plain request", Before::Nothing, Fault::Status(304), Code::NoResponse, After::Gone, 0, false,
     {"error:NoResponse"}, {"plain"}},
    {"403", Before::Nothing, Fault::Status(403), Code::Forbidden, After::Gone, 0, false, {"error:Forbidden"}, {"plain"}},
    {"404", Before::Nothing, Fault::Status(404), Code::NotFound, After::Gone, 0, false, {"error:NotFound"}, {"plain"}},
    {"404 on a resumed attempt", Before::Resume, Fault::Status(404), Code::NotFound, After::Gone, 0, false,
     {"error:NotFound"}, {kIms}},
    {"500", Before::Nothing, Fault::Status(500), Code::NoResponse, After::Gone, 0, false, {"error:NoResponse"},
     {"plain"}},
    {"416 for a whole file", Before::Whole, {}, Code::None, After::Gone, 0, true, {"final"},
     {kIms, "Range bytes=20000-"}},
    {"416 to a plain request", Before::Nothing, Fault::Status(416), Code::NoResponse, After::Gone, 0, false,
     {"error:NoResponse"}, {"plain"}},
    {"no answer", Before::Nothing, {}, Code::DownloadError, After::Gone, 0, false, {"error:DownloadError"}, {}, true},
    {"no answer on a resumed attempt", Before::Resume, {}, Code::DownloadError, After::Gone, 0, false,
     {"error:DownloadError"}, {}, true},
    {"drop mid-body", Before::Nothing, Fault::CutAfter(7000), Code::DownloadError, After::Kept, 7000, false,
     {"block", "error:DownloadError"}, {"plain"}},
    {"drop mid-body on a resumed attempt", Before::Resume, Fault::CutAfter(3000), Code::DownloadError, After::Kept,
     8000, false, {"block", "error:DownloadError"}, {kIms, "Range bytes=5000-"}},
    {"stall before headers", Before::Nothing, Fault::StallBeforeHeaders(), Code::TimeOut, After::Gone, 0, false,
     {"error:TimeOut"}, {"plain"}},
    {"stall before headers on a resumed attempt", Before::Resume, Fault::StallBeforeHeaders(), Code::TimeOut,
     After::Gone, 0, false, {"error:TimeOut"}, {kIms}},
    {"stalled body", Before::Nothing, Fault::StallBody(3000), Code::TimeOut, After::Kept, 3000, false,
     {"block", "error:TimeOut"}, {"plain"}},
    {"body without a length", Before::Nothing, Fault::NoLength(), Code::UnmatchedLength, After::Gone, 0, true,
     {"block", "error:UnmatchedLength", "final"}, {"plain"}},
};

class WebRequestDownloadOutcome : public WebRequestDownloadTest, public ::testing::WithParamInterface<Outcome> {};

// Sets up the row's partial file and fault, runs one download to its end, then checks code,
// callback order, requests and files together, so a right code with a wrong leftover still fails.
TEST_P(WebRequestDownloadOutcome, GivesItsCodeFilesAndCallbacks) {
  const Outcome& k = GetParam();
  switch (k.before) {
    case Before::Nothing: break;
    case Before::Resume: WritePartial(source.substr(0, 5000) + Trailer(Ticks(kT0))); break;
    case Before::Stale: WritePartial(source.substr(0, 5000) + Trailer(Ticks(kT0 - 86400))); break;
    case Before::Whole: WritePartial(source + Trailer(Ticks(kT0))); break;
  }
  if (k.fault.kind != Fault::Kind::None) server->SetFault("/pack/a.bin", k.fault);
  // The address is taken before the server may be stopped, so the no-answer rows aim at a port
  // where nothing listens any more.
  std::string base = url();
  if (k.noServer) server->Stop();

  Events ev;
  WebRequestDownload d(base);
  Run(d, ev);
  // Comes after the run: the client's own time-out has to end a stalled transfer, not the server
  // giving in.
  server->ReleaseStalls();

  EXPECT_TRUE(d.isDone());
  EXPECT_EQ(d.errorCode(), k.code) << ToString(d.errorCode());
  {
    std::lock_guard lock(ev.mutex);
    EXPECT_EQ(ev.order, k.order);
    // Contrasts with refused names, whose error is raised on the calling thread.
    EXPECT_EQ(ev.threads.count(std::this_thread::get_id()), 0u);  // all on transfer threads
  }
  if (!k.noServer) {
    EXPECT_EQ(Asked(), k.asked);
  }

  if (k.partial == After::Gone) {
    EXPECT_FALSE(fs::exists(Partial()));
  } else {
    // The body so far, then the answer's Last-Modified as 32 digits.
    EXPECT_EQ(Read(Partial()), source.substr(0, static_cast<size_t>(k.kept)) + Trailer(Ticks(kT0)));
  }
  // Separate from the code on purpose, because the row without a length has both an error and a
  // whole target.
  if (k.targetIsSource) {
    EXPECT_EQ(Read(Target()), source);
  } else {
    EXPECT_FALSE(fs::exists(Target()));
  }
  if (k.code == Code::None) {
    // Holds for resumed rows too, where the last answer carried just 15000 bytes, and for the 416
    // row, where no body was transferred: both values describe the whole file.
    EXPECT_EQ(d.length(), kSize);
    EXPECT_EQ(d.totalSize(), kSize);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryAnswer, WebRequestDownloadOutcome, ::testing::ValuesIn(kOutcomes),
                         [](const ::testing::TestParamInfo<Outcome>& info) {
                           // GoogleTest accepts only letters, digits and underscores in parameter
                           // names, so "304 then 206" becomes 304_then_206. Row names must still
                           // differ after this replacement.
                           std::string n = info.param.name;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

// ---- the resume plan: every answer to every kind of request ----

TEST(WebRequestDownloadPlan, TheRequestAsksAboutTheKeptPartThenForTheRest) {
  const std::int64_t t0 = Ticks(kT0);
  // Nothing kept means an unconditional request, with an empty header list.
  EXPECT_EQ(ResumeRequest::First(0, std::nullopt).Headers(), engine::net::HttpHeaderList{});
  EXPECT_EQ(ResumeRequest::First(0, t0).Headers(), engine::net::HttpHeaderList{});  // nothing kept: nothing to ask
  EXPECT_EQ(ResumeRequest::First(5000, t0).Headers(),
            (engine::net::HttpHeaderList{{"If-Modified-Since", kT0Date}}));
  // The range starts at the number of kept bytes, because offsets count from 0: with 5000 bytes
  // held, byte 5000 is the first one missing.
  EXPECT_EQ(ResumeRequest::Rest(5000).Headers(), (engine::net::HttpHeaderList{{"Range", "bytes=5000-"}}));
}

TEST(WebRequestDownloadPlan, EveryAnswerToEveryRequest) {
  using K = ResumeAction::Kind;
  // The three kinds of request a run can make. The same status means different things after each:
  // a 304 leads to asking for the rest, to Abort or to NoResponse.
  const ResumeRequest plain = ResumeRequest::First(0, std::nullopt);
  const ResumeRequest question = ResumeRequest::First(5000, Ticks(kT0));
  const ResumeRequest rest = ResumeRequest::Rest(5000);
  struct Row {
    const char* name;
    ResumeRequest asked;
    ResumeReply reply;
    // Body bytes already in the partial file. A 206 is appended only if its Content-Range starts
    // exactly here.
    std::int64_t held;
    // Whether this run has already thrown its kept part away once. A 206 that does not fit then
    // fails with DownloadError, which keeps a misbehaving server from causing an endless loop.
    bool startedOver;
    K kind;
    // Size the finished file should have, or -1 if unknown. For an append it is held plus the
    // answer's length, 5000 + 15000 = 20000. Without a length it stays -1, even though the
    // Content-Range names a total.
    std::int64_t expected;
    Code code;
  };
  const Row rows[] = {
      {"200 to a plain request", plain, {200, "", 20000}, 0, false, K::ReadWhole, 20000, Code::None},
      {"200 without a length", plain, {200, "", -1}, 0, false, K::ReadWhole, -1, Code::None},
      {"200 to the question: changed", question, {200, "", 20000}, 5000, false, K::ReadWhole, 20000, Code::None},
      {"200 to a range request", rest, {200, "", 20000}, 5000, false, K::ReadWhole, 20000, Code::None},
      {"206 from where the file stands", rest, {206, "bytes 5000-19999/20000", 15000}, 5000, false, K::Append, 20000,
       Code::None},
      {"206 from there without a length", rest, {206, "bytes 5000-19999/20000", -1}, 5000, false, K::Append, -1,
       Code::None},
      {"206 from the wrong byte", rest, {206, "bytes 5007-19999/20000", 14993}, 5000, false, K::StartOver, -1,
       Code::None},
      {"206 from byte 0 to a range request", rest, {206, "bytes 0-19999/20000", 20000}, 5000, false, K::StartOver, -1,
       Code::None},
      {"206 from byte 0 to the question", question, {206, "bytes 0-19999/20000", 20000}, 5000, false, K::StartOver,
       -1, Code::None},
      {"206 from byte 0 to a plain request", plain, {206, "bytes 0-19999/20000", 20000}, 0, false, K::Append, 20000,
       Code::None},
      {"206 without a Content-Range", rest, {206, "", 15000}, 5000, false, K::StartOver, -1, Code::None},
      {"206 that does not parse", rest, {206, "bytes x-y/z", 15000}, 5000, false, K::StartOver, -1, Code::None},
      {"206 from the wrong byte after starting over", plain, {206, "bytes 7-19999/20000", 19993}, 0, true, K::Fail, -1,
       Code::DownloadError},
      {"304 to the question", question, {304, "", 0}, 5000, false, K::AskRest, -1, Code::None},
      {"304 to a range request", rest, {304, "", 0}, 5000, false, K::Fail, -1, Code::Abort},
      {"304 to a plain request", plain, {304, "", 0}, 0, false, K::Fail, -1, Code::NoResponse},
      {"403", question, {403, "", 9}, 5000, false, K::Fail, -1, Code::Forbidden},
      {"404", plain, {404, "", 9}, 0, false, K::Fail, -1, Code::NotFound},
      {"416 for a whole file", rest, {416, "bytes */5000", 0}, 5000, false, K::Done, 5000, Code::None},
      {"416 for a shorter file", rest, {416, "bytes */4000", 0}, 5000, false, K::Fail, -1, Code::NoResponse},
      {"416 without a length", rest, {416, "", 0}, 5000, false, K::Fail, -1, Code::NoResponse},
      {"416 to a plain request", plain, {416, "bytes */0", 0}, 0, false, K::Fail, -1, Code::NoResponse},
      {"500", plain, {500, "", 9}, 0, false, K::Fail, -1, Code::NoResponse},
      {"301 that was not followed", plain, {301, "", 0}, 0, false, K::Fail, -1, Code::NoResponse},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Takes the decision from values alone, so each combination can be tested without a server or
    // a file.
    const ResumeAction a = PlanReply(r.asked, r.reply, r.held, r.startedOver);
    EXPECT_EQ(a.kind, r.kind);
    EXPECT_EQ(a.expected, r.expected);
    EXPECT_EQ(a.code, r.code) << ToString(a.code);
    // A start over and a wrong range say why in the log.
    EXPECT_EQ(!a.why.empty(), r.kind == K::StartOver || r.code == Code::DownloadError) << a.why;
  }
}

TEST(WebRequestDownloadPlan, TrailerTimesRoundTrip) {
  std::string why;
  // Covers both ends of the accepted range. Zero is a valid time, distinct from having no time.
  for (std::int64_t ticks : {std::int64_t{0}, Ticks(kT0), PartialDownloadFile::kMaxTicks}) {
    const std::string text = PartialDownloadFile::TrailerText(ticks);
    ASSERT_EQ(text.size(), 32u);
    // The parser gives an optional, and comparing it with a plain value is false when it is empty,
    // so this also checks that parsing succeeded. The text goes in as a bare pointer, so the
    // caller has to supply the full 32 characters.
    EXPECT_EQ(PartialDownloadFile::ParseTrailer(text.data(), &why), ticks);
  }
  EXPECT_EQ(PartialDownloadFile::TrailerText(Ticks(kT0)), Trailer(Ticks(kT0)));
  EXPECT_EQ(HttpDateOfTicks(Ticks(kT0)), kT0Date);
  // Thirty-two nines are all digits but exceed the largest time, and would not fit in 64 bits
  // either. The parser has to refuse them, not wrap around.
  EXPECT_FALSE(PartialDownloadFile::ParseTrailer(std::string(32, '9').data(), &why));
  EXPECT_FALSE(PartialDownloadFile::ParseTrailer((std::string(31, '0') + "x").data(), &why));
}

// ---- the partial file ----

TEST_F(WebRequestDownloadTest, ThePartialFileKeepsItsBodyAndTrailer) {
  // Neither the download root nor "p" exists yet, so the successful open below also shows that
  // missing folders are created.
  const std::string target = (fs::path(root) / "p/file.bin").string();
  // The span points into the string it is given. A temporary from substr lives until the end of
  // the full statement, so use the result inside the call and do not store it.
  auto bytes = [](const std::string& s) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  std::string why;
  {
    auto f = PartialDownloadFile::Open(target);
    ASSERT_TRUE(f->isOpen());
    EXPECT_EQ(f->kept(), 0);
    EXPECT_FALSE(f->lastModified());
    // Written but only partly counted: the rest is cut when the file is kept.
    ASSERT_TRUE(f->Write(bytes(source.substr(0, 3000)), &why)) << why;
    // Write puts bytes in the file and Advance decides how many of them count. Of the 3000
    // written, 2048 count, so the kept file is 2048 + 32 = 2080 bytes long.
    f->Advance(2048);
    f->Keep(Ticks(kT0));
  }
  EXPECT_EQ(Read(target + ".download"), source.substr(0, 2048) + Trailer(Ticks(kT0)));
  {
    // Resumed: the next bytes go over the trailer; a trailer written in
    // between (as after every block) leaves a file that resumes where it stood.
    auto f = PartialDownloadFile::Open(target);
    EXPECT_EQ(f->kept(), 2048);
    EXPECT_EQ(f->position(), 2048);
    EXPECT_EQ(f->lastModified(), Ticks(kT0));
    // Starts at byte 2048, where the old trailer begins, so no stale digits remain between the two
    // parts of the body.
    ASSERT_TRUE(f->Write(bytes(source.substr(2048, 1000)), &why));
    f->Advance(1000);
    // A different time from the first trailer, so the next open proves that it reads the newest
    // one.
    ASSERT_TRUE(f->WriteTrailer(Ticks(kT0 + 60), &why));
  }  // dropped without closing as a run would: as if the process died here
  EXPECT_EQ(Read(target + ".download"), source.substr(0, 3048) + Trailer(Ticks(kT0 + 60)));
  {
    auto f = PartialDownloadFile::Open(target);
    EXPECT_EQ(f->kept(), 3048);
    EXPECT_EQ(f->lastModified(), Ticks(kT0 + 60));
    ASSERT_TRUE(f->Write(bytes(source.substr(3048)), &why));
    // The remaining 16952 bytes bring the count to 20000 before the file is completed.
    f->Advance(kSize - 3048);
    // Turns the partial file into the target: afterwards the target holds the body without a
    // trailer and the ".download" file is gone.
    f->Complete();
  }
  EXPECT_EQ(Read(target), source);
  EXPECT_FALSE(fs::exists(target + ".download"));
  {
    // A failure before any answer leaves nothing behind; a fresh open forgets the kept part.
    auto f = PartialDownloadFile::Open(target);
    // No modification time is known, which is the state after a failure before any answer, so
    // there is nothing worth resuming.
    f->Keep(std::nullopt);
    EXPECT_FALSE(fs::exists(target + ".download"));
    WritePartial(source.substr(0, 100) + Trailer(Ticks(kT0)), "p/file.bin");
    // The second argument asks for a fresh start: the valid 132-byte partial file is emptied,
    // where a plain open would have kept 100 bytes of it.
    auto fresh = PartialDownloadFile::Open(target, true);
    EXPECT_EQ(fresh->kept(), 0);
    EXPECT_EQ(fs::file_size(target + ".download"), 0u);
  }
  EXPECT_EQ(Read(target), source);  // the target is never touched by a partial file that is not whole
}

// ---- resuming ----

TEST_F(WebRequestDownloadTest, ADropAtAnyByteThenARestartGivesTheSameFile) {
  // The cuts sit on both sides of the sizes where off-by-one mistakes would show: the 32-byte
  // trailer and the 1024-byte block. The last one leaves a single byte to fetch.
  for (std::int64_t cut : std::vector<std::int64_t>{0, 1, 31, 32, 33, 1023, 1024, 1025, 10000, kSize - 1}) {
    SCOPED_TRACE("cut after " + std::to_string(cut));
    // Removes the target and any partial file of the previous round, so that each cut begins with
    // a plain request.
    fs::remove_all(root);
    server->ClearRequests();
    // Limited to one use, so it hits the first run's request and the second run gets normal
    // answers.
    server->SetFault("/pack/a.bin", Fault::CutAfter(cut).Times(1));
    WebRequestDownload d(url());
    Events first;
    Run(d, first);
    EXPECT_EQ(d.errorCode(), Code::DownloadError);
    // With a cut at 0 the file is a bare trailer. It is still kept, because headers with a
    // modification time had arrived.
    EXPECT_EQ(Read(Partial()), source.substr(0, static_cast<size_t>(cut)) + Trailer(Ticks(kT0)));

    Events second;
    Run(d, second);  // the same downloader, started again
    EXPECT_EQ(d.errorCode(), Code::None);
    EXPECT_EQ(Read(Target()), source);
    EXPECT_FALSE(fs::exists(Partial()));
    // Counts the bytes fetched by this run, not the size of the file: after a cut at 10000 it is
    // 10000.
    EXPECT_EQ(d.completedSize(), kSize - cut);
    EXPECT_EQ(second.Bytes(), kSize - cut);
    auto asked = Asked();
    // Drops the first run's plain request, leaving what the restart asked.
    asked.erase(asked.begin());
    if (cut == 0) {
      // 32 bytes hold no body: nothing to keep, fetched from the start.
      EXPECT_EQ(asked, std::vector<std::string>{"plain"});
    } else {
      EXPECT_EQ(asked, (std::vector<std::string>{kIms, "Range bytes=" + std::to_string(cut) + "-"}));
      ASSERT_FALSE(second.progress.empty());
      // Progress covers the whole file, so a resumed run starts above the kept share: after a cut
      // at 10000 the first report is above 0.5. The small margin allows for float rounding.
      EXPECT_GT(second.progress.front(), static_cast<float>(cut) / kSize - 1e-6f);
    }
  }
}

// Runs in a child process started by the test below: fetches the parent's
// file into the parent's folder and kills itself once the file holds the
// given number of bytes, as a phone's system ends an app mid-transfer.
TEST_F(WebRequestDownloadTest, DISABLED_KilledChild) {
  // Without these three variables the test skips itself, so running disabled tests by hand does no
  // harm.
  const char* at = std::getenv("TAMSEL_DL_KILL_AT");
  const char* into = std::getenv("TAMSEL_DL_ROOT");
  const char* from = std::getenv("TAMSEL_DL_URL");
  if (!at || !into || !from) GTEST_SKIP() << "run by AKilledTransferResumesFromWhatIsOnDisk";
  // Killed, this process never removes its own folders: the parent does.
  ASSERT_TRUE(engine::WriteFileAtomic(fs::path(into).parent_path() / "child-temp", temp.string()));
  const double killAt = std::atof(at);
  Events ev;
  ev.onBlock = [&](WebRequestDownload& d) {
    // SIGKILL cannot be caught: no destructor runs and no closing trailer is written. The partial
    // file must therefore already be resumable at the moment a block is reported.
    if (d.progress() * static_cast<float>(kSize) >= killAt) ::kill(::getpid(), SIGKILL);
  };
  WebRequestDownload d(from);
  d.Start(into, "pack/a.bin", 0, ev.Update(), ev.Error(), 0);
  WaitDone(d);
  // Reached only if the transfer ended without the kill, which means the threshold was never hit.
  FAIL() << "the transfer ended before " << at << " bytes: " << ToString(d.errorCode());
}

// Each kill loses at most the piece in flight: the next run asks whether the
// file changed and then for the bytes after what is on disk, so five kills
// make five steps of progress and the server sends the file about once.
TEST_F(WebRequestDownloadTest, AKilledTransferResumesFromWhatIsOnDisk) {
  server->SetFault("/pack/a.bin", Fault::Trickle(20000));  // 2000 bytes per 100 ms
  // Body bytes found on disk after the previous kill; the next child must ask for exactly the
  // bytes from there.
  std::int64_t kept = 0;
  for (std::int64_t at : {1500, 4000, 9000, 12000, 15000}) {
    SCOPED_TRACE("killed at " + std::to_string(at));
    server->ClearRequests();
    // The result is a wait status, not an exit code, so it is taken apart with the WIF macros
    // below.
    const int status = content_test::RunChildTest(
        "WebRequestDownloadTest.DISABLED_KilledChild",
        {"TAMSEL_DL_KILL_AT=" + std::to_string(at), "TAMSEL_DL_ROOT=" + root, "TAMSEL_DL_URL=" + url()});
    if (auto childTemp = engine::ReadFileText(fs::path(root).parent_path() / "child-temp")) fs::remove_all(*childTemp);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed";
    // Built from the count of the previous round, before this round's file is measured.
    const std::vector<std::string> resumed = {kIms, "Range bytes=" + std::to_string(kept) + "-"};
    EXPECT_EQ(Asked(), kept == 0 ? std::vector<std::string>{"plain"} : resumed);
    const std::string partial = Read(Partial());
    ASSERT_GT(partial.size(), 32u);
    // The trailer follows the body, so the body is the file size minus 32.
    const std::int64_t now = static_cast<std::int64_t>(partial.size()) - 32;
    // The child dies inside the report of the block that reached the threshold, so that block has
    // to be on disk before its callback runs.
    EXPECT_GE(now, at);
    EXPECT_LT(now, kSize);
    // Compared as a condition, not with EXPECT_EQ, so that a failure does not print thousands of
    // binary bytes.
    EXPECT_TRUE(partial.compare(0, static_cast<size_t>(now), source, 0, static_cast<size_t>(now)) == 0)
        << "the kept bytes are not the file's";
    EXPECT_EQ(partial.substr(static_cast<size_t>(now)), Trailer(Ticks(kT0)));
    EXPECT_FALSE(fs::exists(Target()));
    kept = now;
  }
  // The slow sending was needed to kill the child in mid-transfer; the last run should finish at
  // full speed.
  server->ClearFaults();
  server->ClearRequests();
  Events ev;
  WebRequestDownload d(url());
  Run(d, ev);
  EXPECT_EQ(d.errorCode(), Code::None);
  EXPECT_EQ(Read(Target()), source);
  EXPECT_FALSE(fs::exists(Partial()));
  EXPECT_EQ(Asked(), (std::vector<std::string>{kIms, "Range bytes=" + std::to_string(kept) + "-"}));
  // The final run fetches just what the last kill left missing.
  EXPECT_EQ(d.completedSize(), kSize - kept);
}

// A server that answers every request with a 206 of the whole file, also one
// that asked only whether the file changed.
TEST_F(WebRequestDownloadTest, A206ThatDoesNotContinueTheFileStartsItOver) {
  // The route ignores the request headers, so even the plain If-Modified-Since question is
  // answered with a 206 from byte 0.
  server->AddRoute("GET", "/pack/a.bin", [this](const localserver::Request&, localserver::Response& r) {
    r.status = 206;
    r.contentType = "application/octet-stream";
    r.headers.emplace_back("Content-Range", "bytes 0-" + std::to_string(kSize - 1) + "/" + std::to_string(kSize));
    r.headers.emplace_back("Last-Modified", kT0Date);
    r.body = source;
  });
  WritePartial(source.substr(0, 5000) + Trailer(Ticks(kT0)));
  Events ev;
  WebRequestDownload d(url());
  Run(d, ev);
  EXPECT_EQ(d.errorCode(), Code::None) << ToString(d.errorCode());
  EXPECT_EQ(Read(Target()), source);  // not the kept part followed by the whole file
  EXPECT_FALSE(fs::exists(Partial()));
  EXPECT_EQ(d.totalSize(), kSize);
  // The first 206 starts at 0 while 5000 bytes are held, so the kept part is dropped. The second
  // request is plain with nothing held, and there the same answer fits and is accepted.
  EXPECT_EQ(Asked(), (std::vector<std::string>{kIms, "plain"}));
}

// The outcome is published before done: a poller that sees done never sees
// the code of a run still under way.
TEST_F(WebRequestDownloadTest, APollerThatSeesDoneSeesTheOutcome) {
  // A failing outcome is needed here: an idle downloader already reports None, so a successful run
  // would look the same if the code were read too early.
  server->SetFault("/pack/a.bin", Fault::NoLength());
  // The window between setting the two values is tiny, so the race is tried many times.
  for (int i = 0; i < 30; ++i) {
    SCOPED_TRACE(i);
    fs::remove_all(root);
    WebRequestDownload d(url());
    d.Start(root, "pack/a.bin", 0, nullptr, nullptr, 0);
    // Spins without sleeping so that the code is read as soon as possible after done turns true.
    while (!d.isDone()) {
    }
    EXPECT_EQ(d.errorCode(), Code::UnmatchedLength);
    // Done can be seen before the transfer thread has ended, and the next round deletes the folder
    // it works in.
    WaitDone(d);
  }
}

TEST_F(WebRequestDownloadTest, PartialFilesWithoutAValidTrailerStartOver) {
  struct Case {
    const char* name;
    std::string partial;
    // True where there is a body and its last 32 bytes are not a valid time. Files of 32 bytes or
    // less hold no body, so the trailer error is not logged for them.
    bool logsTrailer;
  };
  const Case cases[] = {
      {"only a trailer", Trailer(Ticks(kT0)), false},
      {"shorter than a trailer", "12345", false},
      {"letters in the trailer", source.substr(0, 100) + std::string(32, 'x'), true},
      {"a time past the last date", source.substr(0, 100) + std::string(32, '9'), true},
      {"no trailer", source.substr(0, 5000), true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    fs::remove_all(root);
    server->ClearRequests();
    WritePartial(k.partial);
    engine::testing::LogCapture log;
    Events ev;
    WebRequestDownload d(url());
    Run(d, ev);
    Step();  // delivers the log lines
    EXPECT_EQ(d.errorCode(), Code::None);
    EXPECT_EQ(Read(Target()), source);
    // Without a valid time there is nothing to ask about, so the request carries neither
    // If-Modified-Since nor Range.
    EXPECT_EQ(Asked(), std::vector<std::string>{"plain"});
    EXPECT_TRUE(log.Contains("WebRequestDownload - OpenFile - read old file\n" + Partial().string()));
    EXPECT_EQ(log.Contains("WebRequestDownload - ReadLastModified: "), k.logsTrailer);
  }
}

TEST_F(WebRequestDownloadTest, ABodyThatBreaksOffNeverReplacesTheTarget) {
  // An older finished file sits at the target path, as when an installed file is being updated.
  fs::create_directories(Target().parent_path());
  std::ofstream(Target(), std::ios::binary) << "the good old file";
  for (Fault f : {Fault::CutAfter(9000), Fault::StallBody(9000)}) {
    server->SetFault("/pack/a.bin", f);
    // Clears what the previous fault left behind, so both rounds start from the beginning.
    fs::remove(Partial());
    Events ev;
    WebRequestDownload d(url());
    Run(d, ev);
    server->ReleaseStalls();
    EXPECT_NE(d.errorCode(), Code::None);
    EXPECT_EQ(Read(Target()), "the good old file");
  }
}

// ---- callbacks ----

TEST_F(WebRequestDownloadTest, ReportsEveryBlockThenTheEnd) {
  Events ev;
  WebRequestDownload d(url());
  Run(d, ev);
  ASSERT_EQ(d.errorCode(), Code::None);
  {
    // The callbacks take this lock inside the download's, never the other way round.
    std::lock_guard lock(ev.mutex);
    EXPECT_EQ(ev.order, (std::vector<std::string>{"block", "final"}));
    std::int64_t sum = 0;
    for (size_t i = 0; i < ev.blocks.size(); ++i) {
      EXPECT_GE(ev.blocks[i], 1);
      // Blocks are at most 1024 bytes, but a network read may deliver fewer, so no exact count is
      // expected.
      EXPECT_LE(ev.blocks[i], 1024);
      sum += ev.blocks[i];
      EXPECT_GT(ev.speeds[i], 0.f);
      if (i > 0) {
        EXPECT_GT(ev.progress[i], ev.progress[i - 1]);
      }
    }
    EXPECT_EQ(sum, kSize);
    // Integer division gives 19, a lower bound for the number of blocks.
    EXPECT_GE(ev.blocks.size(), static_cast<size_t>(kSize / 1024));
    EXPECT_FLOAT_EQ(ev.progress.back(), 1.f);
  }
  EXPECT_EQ(d.completedSize(), kSize);
  EXPECT_EQ(d.fullName(), (fs::path(root) / "pack/a.bin").string());
  EXPECT_EQ(d.localName(), "pack/a.bin");
  EXPECT_EQ(d.rootPath(), root);

  auto seen = server->RequestsFor("/pack/a.bin");
  ASSERT_EQ(seen.size(), 1u);
  // A compressed body would make lengths and range offsets refer to encoded bytes and not to the
  // file's own.
  EXPECT_EQ(seen[0].Header("Accept-Encoding"), "identity");
  EXPECT_EQ(seen[0].Header("Connection"), "close");
}

TEST_F(WebRequestDownloadTest, RefusedNamesFailAtOnceOnTheCallingThread) {
  // Covers climbing out of the root, an absolute path, a backslash, an empty name, an empty
  // segment, and climbing out from a subfolder.
  for (const char* name : {"../evil.bin", "/abs.bin", "a\\b.bin", "", "a//b.bin", "pack/../../x"}) {
    SCOPED_TRACE(name);
    Events ev;
    WebRequestDownload d(url());
    d.Start(root, name, 0, ev.Update(), ev.Error(), 0);
    // Checked without waiting: a refused name is finished, error callback included, before Start
    // returns.
    EXPECT_TRUE(d.isDone());
    EXPECT_EQ(d.errorCode(), Code::NoResponse);
    std::lock_guard lock(ev.mutex);
    EXPECT_EQ(ev.order, std::vector<std::string>{"error:NoResponse"});
    EXPECT_EQ(ev.threads.count(std::this_thread::get_id()), 1u);
  }
  EXPECT_TRUE(server->Requests().empty());
  // The root is the "dl" folder inside temp, so "../evil.bin" would have landed here, and its
  // partial file beside it.
  EXPECT_FALSE(fs::exists(temp / "evil.bin"));
  EXPECT_FALSE(fs::exists(fs::path(root).parent_path() / "evil.bin.download"));
}

TEST_F(WebRequestDownloadTest, FileNamesWithSpacesAreEscapedInTheAddress) {
  PutOnServer("pack/my file.bin", "spaced");
  Events ev;
  WebRequestDownload d(url());
  Run(d, ev, "pack/my file.bin");
  EXPECT_EQ(d.errorCode(), Code::None);
  // Escaping applies to the address alone; the local file keeps its real space.
  EXPECT_EQ(Read(Target("pack/my file.bin")), "spaced");
}

// ---- cancel, abort, restart ----

TEST_F(WebRequestDownloadTest, CancelStopsAtTheNextBlockAndKeepsThePartialFile) {
  server->SetFault("/pack/a.bin", Fault::Trickle(20000));  // 2000 bytes per 100 ms
  Events ev;
  // The hook runs while the Events mutex is held, so this works because Cancel only asks for a
  // stop. The error callback, which needs the same mutex, comes after the block's report has
  // returned.
  ev.onBlock = [](WebRequestDownload& d) { d.Cancel(); };  // during the first block's report
  WebRequestDownload d(url());
  Run(d, ev);
  EXPECT_EQ(d.errorCode(), Code::Cancel);
  EXPECT_EQ(ev.order, (std::vector<std::string>{"block", "error:Cancel"}));
  // One full block and no more: data that arrived behind it is neither reported nor kept.
  EXPECT_EQ(ev.blocks, std::vector<std::int64_t>{1024});
  EXPECT_EQ(Read(Partial()), source.substr(0, 1024) + Trailer(Ticks(kT0)));
  EXPECT_FALSE(fs::exists(Target()));

  // Idle: only isDone.
  WebRequestDownload idle(url());
  idle.Cancel();
  EXPECT_TRUE(idle.isDone());
  EXPECT_EQ(idle.errorCode(), Code::None);
}

TEST_F(WebRequestDownloadTest, AbortEndsAtOnceAndANewStartAbortsTheRunningOne) {
  server->SetFault("/pack/a.bin", Fault::Trickle(20000));
  Events first;
  WebRequestDownload d(url());
  d.Start(root, "pack/a.bin", 0, first.Update(), first.Error(), 0);
  while (first.Bytes() == 0) std::this_thread::sleep_for(2ms);
  d.Abort();
  // Checked before waiting, since Abort itself has to publish done and the code while the transfer
  // thread may still be running.
  EXPECT_TRUE(d.isDone());
  EXPECT_EQ(d.errorCode(), Code::Abort);
  // The partial file can be compared only once the transfer thread has finished with it.
  WaitDone(d);
  const std::int64_t got = d.completedSize();
  EXPECT_EQ(Read(Partial()), source.substr(0, static_cast<size_t>(got)) + Trailer(Ticks(kT0)));
  d.Abort();  // nothing runs: nothing happens
  EXPECT_EQ(first.order.back(), "error:Abort");

  // Starting while a transfer runs aborts it (its error callback hears it).
  Events second;
  d.Start(root, "pack/a.bin", 0, second.Update(), second.Error(), 0);
  while (second.Bytes() == 0) std::this_thread::sleep_for(2ms);
  server->ClearFaults();
  Events third;
  PutOnServer("pack/b.bin", "bee");
  // The second download is still running here. Its abort must not leak into the new run, so below
  // the shared code reads None while the second recording ends in Abort.
  d.Start(root, "pack/b.bin", 0, third.Update(), third.Error(), 0);
  WaitDone(d);
  EXPECT_EQ(second.order.back(), "error:Abort");
  EXPECT_EQ(d.errorCode(), Code::None);
  EXPECT_EQ(Read(Target("pack/b.bin")), "bee");
  EXPECT_EQ(third.order, (std::vector<std::string>{"block", "final"}));
}

TEST_F(WebRequestDownloadTest, DestroyingARunningDownloaderRaisesNothingMore) {
  server->SetFault("/pack/a.bin", Fault::Trickle(20000));
  Events ev;
  auto d = std::make_unique<WebRequestDownload>(url());
  d->Start(root, "pack/a.bin", 0, ev.Update(), ev.Error(), 0);
  while (ev.Bytes() == 0) std::this_thread::sleep_for(2ms);
  // Destroys the downloader in mid-transfer. Unlike Abort, this raises no error callback, and the
  // recording must stay as it is from here on.
  d.reset();
  std::vector<std::string> seen;
  {
    // Copied right after destruction and compared again once the transfer threads are gone, so a
    // late callback would show as a difference.
    std::lock_guard lock(ev.mutex);
    seen = ev.order;
  }
  while (engine::net::HttpClient::ActiveTransfers() > 0) std::this_thread::sleep_for(2ms);
  std::lock_guard lock(ev.mutex);
  EXPECT_EQ(ev.order, seen);
  EXPECT_EQ(ev.order, std::vector<std::string>{"block"});
  EXPECT_TRUE(fs::exists(Partial()));  // kept for the next attempt
}

// ---- time-outs, the connection limit, the speed limit ----

TEST_F(WebRequestDownloadTest, TheHeaderTimeOutStartsWhenTheConnectionIsFree) {
  engine::net::HttpClient::SetConnectionLimit(1);
  PutOnServer("pack/slow.bin", "slow");
  server->SetFault("/pack/slow.bin", Fault::StallBeforeHeaders());
  Events slowEv, ev;
  WebRequestDownload slow(url());
  // Long enough that this download does not time out during the test and keeps occupying the
  // single connection.
  slow.set_timeout(20s, 20s);
  slow.Start(root, "pack/slow.bin", 0, slowEv.Update(), slowEv.Error(), 0);
  while (server->RequestsFor("/pack/slow.bin").empty()) std::this_thread::sleep_for(2ms);

  WebRequestDownload d(url());
  d.set_timeout(200ms, 200ms);
  d.Start(root, "pack/a.bin", 0, ev.Update(), ev.Error(), 0);
  std::this_thread::sleep_for(500ms);  // well past its header time-out, still waiting for the connection
  EXPECT_FALSE(d.isDone());
  // Frees the connection. The waiting download starts its 200 ms header limit now, not 500 ms ago,
  // and so succeeds.
  slow.Abort();
  WaitDone(d);
  EXPECT_EQ(d.errorCode(), Code::None);
  EXPECT_EQ(Read(Target()), source);
  EXPECT_EQ(slow.errorCode(), Code::Abort);
}

TEST_F(WebRequestDownloadTest, ASpeedLimitPausesBetweenBlocks) {
  PutOnServer("pack/small.bin", source.substr(0, 3000));
  Events ev;
  WebRequestDownload d(url());
  Run(d, ev, "pack/small.bin", 1);  // 1 KB/s: every block leaves the average above it
  ASSERT_EQ(d.errorCode(), Code::None);
  // 3000 bytes make blocks of 1024, 1024 and 952, so two pauses lie between the first report and
  // the last.
  ASSERT_EQ(ev.blockTimes.size(), 3u);
  // Each pause is at least 100 ms (a lower bound only).
  EXPECT_GE(ev.blockTimes[2] - ev.blockTimes[0], 200ms);
  EXPECT_EQ(Read(Target("pack/small.bin")), source.substr(0, 3000));
}

TEST_F(WebRequestDownloadTest, TheRoutineFormWaitsUntilDone) {
  auto* go = engine::GameObject::Create("host");
  auto* host = go->AddComponent<RoutineHost>();
  WebRequestDownload d(url());
  auto routine = host->StartRoutine(d.StartYield(root, "pack/a.bin", 12345, nullptr, nullptr, 0));
  EXPECT_TRUE(routine.IsRunning());
  // An upper bound on the loop, so a routine that does not end fails the test and does not hang
  // it.
  for (int i = 0; i < 2000 && routine.IsRunning(); ++i) {
    // Routines advance with the world's steps, so sleeping alone would not let this one notice
    // that the download is done.
    Step();
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_FALSE(routine.IsRunning());
  EXPECT_TRUE(d.isDone());
  EXPECT_EQ(d.errorCode(), Code::None);
  EXPECT_EQ(Read(Target()), source);
}

// ---- the same against nginx ----

// nginx in the foreground with its own prefix, config and logs in a temporary
// folder, on a free loopback port; stopped when the test ends.
class Nginx {
 public:
  static constexpr const char* kBinary = "/usr/sbin/nginx";

  // Writes the configuration, starts the process and waits until it accepts connections. If no
  // attempt succeeds, pid_ stays 0 and running() is false.
  Nginx(const fs::path& prefix, const fs::path& docRoot) : prefix_(prefix) {
    fs::create_directories(prefix / "logs");
    fs::create_directories(prefix / "tmp");
    // Retried because another process can take the port between FreePort closing it and nginx
    // binding it.
    for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
      port_ = FreePort();
      // Rewritten on each attempt with the new port. The stream is a temporary, so the file is
      // complete on disk before nginx is started. Running in the foreground without a master keeps
      // the server in the spawned process itself; otherwise pid_ would not name the process to
      // wait for and stop.
      std::ofstream(prefix / "nginx.conf")
          << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
          << "pid " << (prefix / "nginx.pid").string() << ";\n"
          << "error_log " << (prefix / "logs/error.log").string() << " info;\n"
          << "events { worker_connections 64; }\n"
          << "http {\n  access_log " << (prefix / "logs/access.log").string() << ";\n"
          << "  client_body_temp_path " << (prefix / "tmp/body").string() << ";\n"
          << "  proxy_temp_path " << (prefix / "tmp/proxy").string() << ";\n"
          << "  fastcgi_temp_path " << (prefix / "tmp/fastcgi").string() << ";\n"
          << "  uwsgi_temp_path " << (prefix / "tmp/uwsgi").string() << ";\n"
          << "  scgi_temp_path " << (prefix / "tmp/scgi").string() << ";\n"
          << "  server {\n    listen 127.0.0.1:" << port_ << ";\n    root " << docRoot.string() << ";\n  }\n}\n";
      const std::string conf = (prefix / "nginx.conf").string();
      const std::string pfx = prefix.string() + "/";
      const std::string err = (prefix / "logs/error.log").string();
      // The error log is also given on the command line so that messages from before the
      // configuration is read go there too.
      std::vector<std::string> args = {kBinary, "-p", pfx, "-c", conf, "-e", err};
      std::vector<char*> argv;
      // The pointers refer to the strings in args, which must not change until the spawn. The list
      // has to end with a null pointer.
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      pid_t pid = 0;
      if (posix_spawn(&pid, kBinary, nullptr, nullptr, argv.data(), environ) != 0) continue;
      pid_ = pid;
      // Kill also resets pid_ to 0, which lets the loop try again.
      if (!WaitListening()) Kill();
    }
  }
  ~Nginx() { Kill(); }
  bool running() const { return pid_ > 0; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  std::string errorLog() const { return engine::ReadFileText(prefix_ / "logs/error.log").value_or(""); }

 private:
  // Binds with port 0, so the system picks a free one, reads the number back and closes the
  // socket. The port is free at that moment but not reserved.
  static int FreePort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
  }
  bool WaitListening() {
    for (int i = 0; i < 500; ++i) {
      int status = 0;
      // Does not block: it gives 0 while the process runs. Without this check a server that failed
      // at once would cost the full wait of about five seconds.
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        // The process has been reaped, so its number may be reused; clearing it keeps Kill from
        // signalling a stranger.
        pid_ = 0;  // it exited (port taken, bad config)
        return false;
      }
      int s = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<std::uint16_t>(port_));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      // A successful connect is the proof of readiness; the connection itself is closed again
      // unused.
      bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      ::close(s);
      if (ok) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  void Kill() {
    // More than a shortcut: kill with 0 would signal the test's own process group, and with -1
    // every process it may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Waiting after the signal reaps the child, so no zombie remains and nginx has stopped before
    // the folder is removed.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
  }

  fs::path prefix_;
  int port_ = 0;
  pid_t pid_ = 0;
};

TEST_F(WebRequestDownloadTest, AgainstNginx) {
  if (!fs::exists(Nginx::kBinary)) GTEST_SKIP() << Nginx::kBinary << " is not installed; the nginx cases are skipped";
  Nginx nginx(temp / "nginx", serverRoot);
  ASSERT_TRUE(nginx.running()) << nginx.errorLog();

  struct Case {
    const char* name;
    // An empty string means no partial file is written at all, which differs from an empty partial
    // file.
    std::string partial;  // before the start
    std::string file;
    Code code;
    bool targetIsSource;
  };
  const Case cases[] = {
      {"200", "", "pack/a.bin", Code::None, true},
      {"304 then 206", source.substr(0, 5000) + Trailer(Ticks(kT0)), "pack/a.bin", Code::None, true},
      {"200 after a change", source.substr(0, 5000) + Trailer(Ticks(kT0 - 60)), "pack/a.bin", Code::None, true},
      {"416 for a whole file", source + Trailer(Ticks(kT0)), "pack/a.bin", Code::None, true},
      {"404", "", "pack/none.bin", Code::NotFound, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    fs::remove_all(root);
    // Planted under the case's own file name, so the downloader finds it beside its target.
    if (!k.partial.empty()) WritePartial(k.partial, k.file);
    Events ev;
    WebRequestDownload d(nginx.url());
    Run(d, ev, k.file);
    EXPECT_EQ(d.errorCode(), k.code) << ToString(d.errorCode());
    EXPECT_FALSE(fs::exists(Partial(k.file)));
    if (k.targetIsSource) {
      EXPECT_EQ(Read(Target(k.file)), source);
    } else {
      EXPECT_FALSE(fs::exists(Target(k.file)));
    }
  }
  // nginx saw the conditional and the range requests.
  const std::string access = engine::ReadFileText(temp / "nginx/logs/access.log").value_or("");
  EXPECT_NE(access.find("\" 304 "), std::string::npos) << access;
  EXPECT_NE(access.find("\" 206 "), std::string::npos) << access;
  EXPECT_NE(access.find("\" 416 "), std::string::npos) << access;
}

}  // namespace
