// A first install of the shipped main pack as the player runs it, at 60
// frames a second on the real clock: frames and seconds for 10, 100, 1,000
// and 5,000 bundles (about 2 KB each), beside the floor measured in the same
// run: the same files copied durably by a plain loop (temporary file, fsync,
// rename, one folder fsync at the end).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/frame_loop.h"
#include "content/AssetBundleManager.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/MainThread.h"
#include "engine/core/Paths.h"
#include "engine/core/Prefs.h"
#include "engine/assets/Resources.h"
#include "engine/core/World.h"
#include "tools/packtool/PackTool.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A shipped pack of n bundles, built once per size.
struct ShippedPack {
  fs::path root;
  std::vector<std::string> bundles;  // relative to the pack folder

  explicit ShippedPack(int n) {
    root = fs::temp_directory_path() / ("tamsel-install-bench-" + std::to_string(::getpid()) + "-" + std::to_string(n));
    fs::remove_all(root);
    const fs::path source = root / "source";
    std::string list;
    for (int b = 0; b < n; ++b) {
      const std::string asset = "Assets/MainApp/B" + std::to_string(b / 100) + "/S" + std::to_string(b) + ".lua.txt";
      std::string text;
      for (int line = 0; text.size() < 2000; ++line)
        text += "local v" + std::to_string(line) + " = " + std::to_string(b * 31 + line) + "\n";
      fs::create_directories((source / asset).parent_path());
      std::ofstream(source / asset, std::ios::binary) << text;
      const std::string name = "mainapp/b" + std::to_string(b / 100) + "/s" + std::to_string(b) + ".bundle";
      list += std::string(b ? "," : "") + R"({"name": ")" + name + R"(", "assets": [")" + asset + "\"]}";
      bundles.push_back(name);
    }
    std::ofstream(root / "pack.json") << R"({"pack": "mainapp", "version": 1, "bundles": [)" << list << "]}";
    std::string error;
    if (!packtool::Run(source, root / "pack.json", root / "streaming" / "AssetBundle", error))
      throw std::runtime_error("packtool: " + error);
    fs::create_directories(root / "resources");
    std::ofstream(root / "resources" / "SettingAsset.asset") << R"({"type": "SettingAsset", "IsNeedHotFix": true})";
  }
  ~ShippedPack() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path Shipped() const { return root / "streaming" / "AssetBundle" / "mainapp"; }
};

ShippedPack& Pack(int n) {
  static std::map<int, std::unique_ptr<ShippedPack>> packs;
  auto& p = packs[n];
  if (!p) p = std::make_unique<ShippedPack>(n);
  return *p;
}

// The floor: each bundle read, written to a temporary beside its target,
// fsynced and renamed; every target folder fsynced once at the end.
double DurableCopyFloor(const ShippedPack& pack) {
  const fs::path out = pack.root / "floor";
  fs::remove_all(out);
  const auto start = Clock::now();
  std::vector<fs::path> folders;
  for (const std::string& name : pack.bundles) {
    auto bytes = engine::ReadFileBytes(pack.Shipped() / name);
    if (!bytes) throw std::runtime_error("cannot read " + name);
    const fs::path target = out / name;
    if (folders.empty() || folders.back() != target.parent_path()) {
      fs::create_directories(target.parent_path());
      folders.push_back(target.parent_path());
    }
    const fs::path temp = target.string() + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes->data(), bytes->size()) != static_cast<ssize_t>(bytes->size()) || ::fsync(fd) != 0)
      throw std::runtime_error("cannot write " + temp.string());
    ::close(fd);
    fs::rename(temp, target);
  }
  for (const fs::path& folder : folders) engine::SyncFolder(folder);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  fs::remove_all(out);
  return seconds;
}

// The player's loop at 60 frames a second from a first start until the main
// pack is ready: frames and seconds.
std::pair<long, double> FirstInstall(const ShippedPack& pack) {
  engine::World::Reset();
  engine::MainThread::Reset();
  engine::Resources::Reset();
  std::error_code ec;
  fs::remove_all(pack.root / "persistent", ec);
  engine::Prefs::Reset();
  engine::Paths::SetResourcesPath((pack.root / "resources").string());
  engine::Paths::SetStreamingAssetsPath((pack.root / "streaming").string());
  engine::Paths::SetPersistentDataPath((pack.root / "persistent").string());
  engine::Paths::SetTemporaryCachePath((pack.root / "cache").string());
  const auto start = Clock::now();
  AssetBundleManager* main = AssetBundleManager::Instance();
  const long frames = bench::FramesAt60Fps(start, [main] { return main->WaitForLaunch(); });
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!main->IsReady()) throw std::runtime_error("the bench pack did not launch");
  return {frames, seconds};
}

void BM_FirstInstallAt60Fps(benchmark::State& state) {
  engine::Log::SetMainThread();
  const int n = static_cast<int>(state.range(0));
  ShippedPack& pack = Pack(n);
  double floor = 0, seconds = 0;
  long frames = 0;
  for (auto _ : state) {
    floor = DurableCopyFloor(pack);
    auto [f, s] = FirstInstall(pack);
    frames = f;
    seconds = s;
    state.SetIterationTime(s);
  }
  engine::World::Reset();
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["install_s"] = seconds;
  state.counters["floor_s"] = floor;
  state.counters["x_floor"] = floor > 0 ? seconds / floor : 0;
  // Frames beyond those the floor itself spans at 60 a second.
  state.counters["extra_frames"] = static_cast<double>(frames) - floor * 60.0;
  state.SetLabel(std::to_string(n) + " bundles installed on first start, durable-copy floor beside");
}
BENCHMARK(BM_FirstInstallAt60Fps)->Arg(10)->Arg(100)->Arg(1000)->Arg(5000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
