// A pack update that changes one bundle of a 100-bundle game, fetched from
// the loopback server and installed, as the player runs it at 60 frames a
// second: the frames and seconds from the request to the end of the run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "bench/frame_loop.h"
#include "content/Common.h"
#include "content/GameDownloader.h"
#include "content/GameDownloaderManager.h"
#include "engine/core/Log.h"
#include "engine/core/MainThread.h"
#include "engine/core/Paths.h"
#include "engine/core/Prefs.h"
#include "engine/assets/Resources.h"
#include "engine/core/World.h"
#include "engine/net/HttpClient.h"
#include "tools/localserver/LocalServer.h"
#include "tools/packtool/PackTool.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kBundles = 100;
const std::string kGame = "colorbook";

// Writes one text file per bundle under a source folder of its own, describes them as JSON and
// builds the pack from both. A bad description or a failed build throws, so a returned pack is
// complete.
packtool::BuiltPack BuildVersion(const fs::path& root, std::uint32_t version) {
  const fs::path source = root / ("source" + std::to_string(version));
  std::string list;
  for (int b = 0; b < kBundles; ++b) {
    const std::string asset = "Assets/Game/colorbook/B/S" + std::to_string(b) + ".txt";
    // Only bundle 0 names the version, so versions 1 and 2 differ in that bundle alone. The text
    // is then doubled until it has 2000 bytes or more: the 9 bytes of bundle 7 grow to 2304.
    std::string text = "bundle " + std::to_string(b) + (b == 0 ? " of version " + std::to_string(version) : "") + "\n";
    while (text.size() < 2000) text += text;
    fs::create_directories((source / asset).parent_path());
    std::ofstream(source / asset, std::ios::binary) << text;
    list += std::string(b ? "," : "") + R"({"name": "colorbook/b)" + std::to_string(b) + R"(.bundle", "assets": [")" +
            asset + "\"]}";
  }
  packtool::PackDescription description;
  std::string error;
  if (!packtool::ParseDescription(R"({"pack": "colorbook", "version": )" + std::to_string(version) +
                                      R"(, "bundles": [)" + list + "]}",
                                  description, error))
    throw std::runtime_error(error);
  packtool::BuiltPack pack;
  if (!packtool::BuildPack(source, description, pack, error)) throw std::runtime_error(error);
  return pack;
}

// Both packs are built and version 2 put on the server once; each iteration then installs version
// 1 afresh and times the update to version 2.
void BM_OneBundleUpdateAt60Fps(benchmark::State& state) {
  engine::Log::SetMainThread();
  // The process id keeps two runs at the same time out of each other's folders.
  const fs::path root = fs::temp_directory_path() / ("tamsel-update-bench-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const packtool::BuiltPack v1 = BuildVersion(root, 1), v2 = BuildVersion(root, 2);
  std::string error;
  if (!packtool::WritePack(v2, root / "server", packtool::Layout::Server, error)) throw std::runtime_error(error);
  fs::create_directories(root / "resources");
  std::ofstream(root / "resources" / "SettingAsset.asset") << R"({"type": "SettingAsset", "IsNeedHotFix": true})";
  localserver::LocalServer server(root / "server");
  if (!server.Start()) throw std::runtime_error("the local server did not start");

  long frames = 0;
  double seconds = 0;
  for (auto _ : state) {
    // Engine state outlives an iteration, so it is reset here; a downloader or a stored preference
    // from the last run would otherwise change the next one.
    engine::World::Reset();
    engine::MainThread::Reset();
    engine::Resources::Reset();
    engine::Prefs::Reset();
    engine::Paths::SetResourcesPath((root / "resources").string());
    engine::Paths::SetStreamingAssetsPath((root / "streaming").string());
    engine::Paths::SetPersistentDataPath((root / "persistent").string());
    engine::Paths::SetTemporaryCachePath((root / "cache").string());
    // The last iteration left version 2 here; without the removal there would be nothing to
    // update.
    fs::remove_all(root / "persistent");
    if (!packtool::WritePack(v1, root / "persistent" / "AssetBundle", packtool::Layout::Packaged, error))
      throw std::runtime_error(error);
    Common::GetAssetBundleDownloadURLBySubGameFunc = [](const std::string& url, const std::string& game) {
      return url + "/" + packtool::ServerFolder(game, 2) + "/";
    };
    // Started after the setup, so the resets and the installing of version 1 are not timed.
    const auto start = Clock::now();
    GameDownloaderManager* m = GameDownloaderManager::Instance();
    m->StartDownload(server.url(), kGame);
    GameDownloader* d = m->GetDownloader(kGame);
    frames = bench::FramesAt60Fps(start, [d] { return d->IsDone(); });
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // IsDone only ends the wait; the state tells whether the update succeeded, so a failed run is
    // never reported as a time.
    if (d->CurrentState() != GameDownloaderState::Completed) throw std::runtime_error("the update failed");
    state.SetIterationTime(seconds);
  }
  // Requests are cut before the server stops, and the folder goes last because the server was
  // started on it.
  engine::net::HttpClient::AbortAll();
  engine::World::Reset();
  server.Stop();
  fs::remove_all(root);
  // Both counters hold the last iteration's values, not a mean, as the loop overwrites them.
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["update_s"] = seconds;
  state.SetLabel("one of 100 bundles changed: both manifests and one bundle fetched, the version swapped in");
}
// Manual time makes the benchmark use the value given to SetIterationTime instead of timing the
// whole loop body.
BENCHMARK(BM_OneBundleUpdateAt60Fps)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
