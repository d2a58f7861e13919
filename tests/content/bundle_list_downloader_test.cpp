// The bundle list downloader against the loopback server: list order over one
// reused transfer, sizes, ".7z" bundles unpacked whole, names and files that
// fail, and cancelling in the middle of a list. Its callbacks run on the
// transfers' threads (the TSan build runs these too).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "content/AssetBundleDownloader.h"
#include "content/Compress.h"
#include "content/ResourcesManifest.h"
#include "content/WebRequestDownload.h"
#include "engine/assets/LzmaAlone.h"
#include "engine/core/Files.h"
#include "engine/net/HttpClient.h"
#include "engine/testing/WorldTest.h"
#include "tools/localserver/LocalServer.h"

namespace fs = std::filesystem;
using engine::testing::LogCapture;
using localserver::Fault;
using localserver::LocalServer;
using namespace std::chrono_literals;

namespace {

// Publishes generated bundles on a local HTTP server, downloads lists of them into a staging
// directory and compares the files, the result lists, the log and the server's requests with what
// is expected. Publish writes the served files and builds the matching manifest, so it has to come
// before Run, which starts a fresh downloader and steps the world until the list is done. The
// cancel test starts the downloader itself, because it must act while the list is still running. A
// last test exercises the Compress helpers on local files without a server.
std::string Bytes(std::size_t n, std::uint32_t seed) {
  std::string out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Unsigned arithmetic wraps, so the same seed gives the same bytes each time. Seed 1 becomes
    // 1103527590, whose top byte is 65; 65 % 7 is 2, so the first letter is 'c'.
    seed = seed * 1103515245u + 12345u;
    out += static_cast<char>('a' + (seed >> 24) % 7);  // compressible, not trivially
  }
  return out;
}

// One bundle to serve. The bytes are the unpacked content, which is also what must end up in
// staging, whether or not it travels compressed.
struct Bundle {
  std::string name;
  std::string bytes;
  bool compress = false;
};

class BundleListDownloaderTest : public engine::testing::WorldTest {
 public:
  void SetUp() override {
    WorldTest::SetUp();
    serverRoot = temp / "server";
    root = temp / "staging";
    server = std::make_unique<LocalServer>(serverRoot);
    ASSERT_TRUE(server->Start());
    // Both limits are shorter than the ten seconds that WaitDone allows.
    WebRequestDownload::SetDefaultTimeout(5s, 5s);
  }
  void TearDown() override {
    // The order matters: callbacks run on transfer threads, so the downloader goes first, then any
    // transfers left are aborted, and only then does the server they talk to stop.
    list.reset();
    engine::net::HttpClient::AbortAll();
    server->Stop();
    WorldTest::TearDown();
  }

  // Serves the bundles under /g/ (compressed ones as name + ".7z") and makes
  // the manifest that describes them.
  void Publish(const std::vector<Bundle>& bundles) {
    std::string json = R"({"Version": 1, "AssetBundles": {)";
    for (std::size_t i = 0; i < bundles.size(); ++i) {
      const Bundle& b = bundles[i];
      std::string served = b.bytes;
      if (b.compress) {
        // A fatal gtest assertion returns from the function it stands in and so needs a void one;
        // that is why the manifest is left in a member, not returned.
        ASSERT_TRUE(engine::LzmaAlone::Encode(b.bytes, served));
      }
      // The bundle names used here begin with "g/" themselves, so g/a.bundle lies in g/g/a.bundle
      // on the server and is requested as /g/g/a.bundle.
      ASSERT_TRUE(engine::WriteFileAtomic(serverRoot / "g" / (b.name + (b.compress ? ".7z" : "")), served));
      // Size is the unpacked length and CompressSize the length of the served file; for a plain
      // bundle the two are equal. The comma goes before each entry but the first.
      json += (i ? "," : "") + ("\"" + b.name + "\": {\"AssetBundleName\": \"" + b.name + "\", \"Size\": " +
                                std::to_string(b.bytes.size()) + ", \"CompressSize\": " +
                                std::to_string(served.size()) + ", \"IsCompress\": " + (b.compress ? "true" : "false") +
                                "}");
    }
    manifest = ResourcesManifest::LoadContent(json + "}, \"Scenes\": {}}");
    ASSERT_TRUE(manifest);
  }

  // True means only that the list came to its end in time, possibly with failed names, so tests
  // check ErrorCode as well. False means that Start refused or the wait ran out.
  bool Run(const std::vector<std::string>& names) {
    list = std::make_unique<AssetBundleDownloader>(server->url() + "/g/", 1);
    if (!list->Start(root.string(), names, manifest)) return false;
    return WaitDone();
  }
  bool WaitDone() {
    auto until = std::chrono::steady_clock::now() + 10s;
    while (!list->IsDone()) {
      // A list that never finishes becomes a failed assertion instead of a hanging test run.
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(1ms);
      Step();
    }
    Step();  // lets the log lines of the transfer threads through
    return true;
  }
  std::vector<std::string> RequestedPaths() const {
    std::vector<std::string> out;
    for (const auto& r : server->Requests()) out.push_back(r.path);
    return out;
  }

  // These are public because the spoil functions below reach the server and its directory through
  // a plain reference to the fixture, which C++ does not allow a derived test class for protected
  // members.
  fs::path serverRoot, root;
  std::unique_ptr<LocalServer> server;
  std::shared_ptr<ResourcesManifest> manifest;
  std::unique_ptr<AssetBundleDownloader> list;
};

TEST_F(BundleListDownloaderTest, FetchesTheListInOrderOverOneTransfer) {
  const std::vector<Bundle> bundles = {{"g/a.bundle", Bytes(3000, 1)}, {"g/b.bundle", Bytes(5000, 2)},
                                       {"g/sub/c.bundle", Bytes(700, 3)}};
  Publish(bundles);
  LogCapture log;
  ASSERT_TRUE(Run({"g/a.bundle", "g/b.bundle", "g/sub/c.bundle"}));

  EXPECT_EQ(list->ErrorCode(), emErrorCode::None);
  EXPECT_EQ(list->TransferCount(), 1u);
  EXPECT_EQ(engine::net::HttpClient::ConnectionLimit(), 1);
  EXPECT_EQ(RequestedPaths(), (std::vector<std::string>{"/g/g/a.bundle", "/g/g/b.bundle", "/g/g/sub/c.bundle"}));
  // 3000 + 5000 + 700 bytes; nothing is compressed here, so the served and the unpacked sizes
  // agree.
  EXPECT_EQ(list->TotalSize(), 8700);
  EXPECT_EQ(list->CompletedSize(), 8700);
  EXPECT_EQ(list->CompleteDownloads(), (std::vector<std::string>{"g/a.bundle", "g/b.bundle", "g/sub/c.bundle"}));
  EXPECT_TRUE(list->FailedDownloads().empty());
  EXPECT_TRUE(list->ImcompleteDownloads().empty());
  for (const Bundle& b : bundles) EXPECT_EQ(engine::ReadFileText(root / b.name), b.bytes) << b.name;
  EXPECT_TRUE(log.Contains("Download AssetBundle Size:8700"));
  EXPECT_TRUE(log.Contains("AssetBundleDownloader: Download Succeed ->g/b.bundle  has 1"));
  EXPECT_TRUE(log.Contains("<color=green>FILE</color>:\n" + server->url() + "/g/g/a.bundle \n=>\n" + root.string() +
                           "/g/a.bundle"));
}

TEST_F(BundleListDownloaderTest, CompressedBundlesArriveUnpackedUnderTheirOwnName) {
  const std::string bytes = Bytes(40000, 9);
  Publish({{"g/packed.bundle", bytes, true}, {"g/plain.bundle", Bytes(100, 4)}});
  // An older, longer file of that name is replaced by exactly the new bytes.
  ASSERT_TRUE(engine::WriteFileAtomic(root / "g/packed.bundle", Bytes(90000, 5)));
  ASSERT_TRUE(Run({"g/packed.bundle", "g/plain.bundle"}));

  EXPECT_EQ(list->ErrorCode(), emErrorCode::None);
  EXPECT_EQ(engine::ReadFileText(root / "g/packed.bundle"), bytes);
  EXPECT_FALSE(fs::exists(root / "g/packed.bundle.7z"));
  EXPECT_EQ(list->CompleteDownloads(), (std::vector<std::string>{"g/packed.bundle", "g/plain.bundle"}));
  // Only the request carries the ".7z" ending; the names passed in and the completed list keep the
  // bundle's own name.
  EXPECT_EQ(RequestedPaths()[0], "/g/g/packed.bundle.7z");
  // Sizes count what travels: the compressed form.
  EXPECT_EQ(list->TotalSize(), manifest->GetAssetBundleCompressSize("g/packed.bundle") + 100);
  EXPECT_EQ(list->CompletedSize(), list->TotalSize());
}

// Each case: what goes wrong with the second of three names; the other two
// still arrive and the list ends done with DownloadFailed.
TEST_F(BundleListDownloaderTest, AFailedNameIsListedAndTheRestStillArrive) {
  struct Case {
    std::string label;
    std::string second;                       // the name asked for
    // Applied after publishing; null where the name asked for is itself the problem.
    std::function<void(BundleListDownloaderTest&)> spoil;
    std::string log;                          // a line that must appear
  };
  const std::vector<Case> cases = {
      {"no manifest entry", "g/unknown.bundle", nullptr,
       "AssetBundleDownloader.Download - AssetBundleName is invalid. ->g/unknown.bundle"},
      {"unsafe name", "g/../../escape.bundle", nullptr,
       "AssetBundleDownloader.Download - AssetBundleName is invalid. ->g/../../escape.bundle"},
      {"missing on the server", "g/b.bundle", [](auto& t) { fs::remove(t.serverRoot / "g/g/b.bundle.7z"); },
       "<----NotFound"},
      {"connection dropped", "g/b.bundle", [](auto& t) { t.server->SetFault("/g/g/b.bundle.7z", Fault::CutAfter(10)); },
       "<----DownloadError"},
      {"body without a length (UnmatchedLength)", "g/b.bundle",
       [](auto& t) { t.server->SetFault("/g/g/b.bundle.7z", Fault::NoLength()); }, "<----UnmatchedLength"},
      {"does not unpack", "g/b.bundle",
       [](auto& t) {
         // Twenty bytes leave 7 after the 13-byte LZMA header. The manifest was built before the
         // cut and still gives the full compressed size.
         std::string bad = *engine::ReadFileText(t.serverRoot / "g/g/b.bundle.7z");
         bad.resize(20);  // header and a stub of the stream
         ASSERT_TRUE(engine::WriteFileAtomic(t.serverRoot / "g/g/b.bundle.7z", bad));
       },
       "AssetBundleDownloader: g/b.bundle.7z did not unpack; g/b.bundle counts as failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Staging, served files and faults are all reset, so the damage done for one case cannot reach
    // the next.
    fs::remove_all(root);
    fs::remove_all(serverRoot);
    server->ClearFaults();
    // The second bundle is the compressed one, so the faults and the spoiled files carry the ".7z"
    // name.
    Publish({{"g/a.bundle", Bytes(2000, 1)}, {"g/b.bundle", Bytes(3000, 2), true}, {"g/c.bundle", Bytes(1000, 3)}});
    // A file of the failing bundle's name from before is never touched.
    ASSERT_TRUE(engine::WriteFileAtomic(root / "g/b.bundle", "old bytes"));
    // This has to follow Publish, which would write a removed or shortened file anew.
    if (c.spoil) c.spoil(*this);
    LogCapture log;
    ASSERT_TRUE(Run({"g/a.bundle", c.second, "g/c.bundle"}));

    EXPECT_EQ(list->ErrorCode(), emErrorCode::DownloadFailed);
    EXPECT_EQ(list->FailedDownloads(), std::vector<std::string>{c.second});
    // The third name completes after the second has failed, so one failure does not end the list.
    EXPECT_EQ(list->CompleteDownloads(), (std::vector<std::string>{"g/a.bundle", "g/c.bundle"}));
    EXPECT_EQ(engine::ReadFileText(root / "g/b.bundle"), "old bytes");
    EXPECT_FALSE(fs::exists(root / "g/b.bundle.7z"));
    // From staging, "g/../../escape.bundle" climbs out of g and then out of staging, which would
    // land right here in the temp directory.
    EXPECT_FALSE(fs::exists(temp / "escape.bundle"));
    EXPECT_TRUE(log.Contains(c.log));
    EXPECT_TRUE(log.Contains("FAILED ==>" + c.second + "  <= 0"));
  }
}

TEST_F(BundleListDownloaderTest, StartWithoutAManifestIsAParameterError) {
  list = std::make_unique<AssetBundleDownloader>(server->url() + "/g/", 1);
  LogCapture log;
  EXPECT_FALSE(list->Start(root.string(), std::vector<std::string>{"g/a.bundle"}, nullptr));
  // A refused start counts as done at once, so code that polls IsDone does not wait forever.
  EXPECT_TRUE(list->IsDone());
  EXPECT_EQ(list->ErrorCode(), emErrorCode::ParameterError);
  EXPECT_TRUE(log.Contains("AssetBundleDownloader: Start -> resources_manifest is null"));
  EXPECT_TRUE(server->Requests().empty());
}

TEST_F(BundleListDownloaderTest, CancelStopsTheRunningFileAndStartsNoOther) {
  std::vector<Bundle> bundles;
  std::vector<std::string> names;
  for (int i = 1; i <= 5; ++i) {
    bundles.push_back({"g/" + std::to_string(i) + ".bundle", Bytes(20000, i)});
    names.push_back(bundles.back().name);
  }
  Publish(bundles);
  // Only the second file gets the fault, so the first completes normally and the cancel finds the
  // second one still unfinished.
  server->SetFault("/g/g/2.bundle", Fault::Trickle(4000));
  list = std::make_unique<AssetBundleDownloader>(server->url() + "/g/", 1);
  // Run would wait for the end of the list, so the downloader is started directly.
  ASSERT_TRUE(list->Start(root.string(), names, manifest));
  // Until the second file is on its way.
  auto until = std::chrono::steady_clock::now() + 10s;
  while (list->CompletedSize() <= 20000 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  // The first file is exactly 20000 bytes long, so any count above that includes bytes of the
  // second.
  ASSERT_GT(list->CompletedSize(), 20000);

  LogCapture log;
  list->Cancel();
  until = std::chrono::steady_clock::now() + 10s;
  while (list->FailedDownloads().empty() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  // Lets the log lines written on the transfer's thread through before they are checked.
  Step();

  EXPECT_EQ(list->FailedDownloads(), std::vector<std::string>{"g/2.bundle"});
  EXPECT_EQ(list->CompleteDownloads(), std::vector<std::string>{"g/1.bundle"});
  // The five names are split without overlap: one complete, one failed by the cancel, and three
  // that were never requested.
  EXPECT_EQ(list->ImcompleteDownloads(), (std::vector<std::string>{"g/3.bundle", "g/4.bundle", "g/5.bundle"}));
  // A cancelled list does not become done here, so waiting for it with WaitDone would only run
  // into the deadline.
  EXPECT_FALSE(list->IsDone());
  EXPECT_TRUE(log.Contains("<----Cancel"));
  EXPECT_EQ(RequestedPaths(), (std::vector<std::string>{"/g/g/1.bundle", "/g/g/2.bundle"}));
}

TEST(CompressNames, NamesAndTheTwoFormsOfAFile) {
  EXPECT_TRUE(Compress::IsCompressFile("g/a.bundle.7z"));
  EXPECT_FALSE(Compress::IsCompressFile("g/a.bundle"));
  EXPECT_EQ(Compress::GetCompressFileName("g/a.bundle"), "g/a.bundle.7z");
  // Each ".7z" in the name is dropped, not just the one at the end.
  EXPECT_EQ(Compress::GetDefaultFileName("g/a.7z.bundle.7z"), "g/a.bundle");
  EXPECT_FALSE(Compress::CompressDirectory("a", "b"));

  // Without the fixture there is no temp directory to use; the process id keeps test programs
  // running at the same time apart.
  fs::path dir = fs::temp_directory_path() / ("compress-test-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string bytes = Bytes(10000, 7);
  ASSERT_TRUE(engine::WriteFileAtomic(dir / "x.bundle", bytes));
  ASSERT_TRUE(Compress::CompressFile((dir / "x.bundle").string()));
  // With the original gone, the bytes read back below can only come from unpacking.
  fs::remove(dir / "x.bundle");
  ASSERT_TRUE(Compress::DecompressFile((dir / "x.bundle.7z").string()));
  EXPECT_EQ(engine::ReadFileText(dir / "x.bundle"), bytes);
  EXPECT_FALSE(Compress::DecompressFile((dir / "missing.7z").string()));
  fs::remove_all(dir);
}

}  // namespace
