// The pack managers and the asset front door on a pack of 200 bundles holding
// 1,000 assets, built with packtool in a temporary folder: installing and
// launching the pack, then loading every asset through ResourcesManager.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "content/AssetBundleManager.h"
#include "content/ResourcesManager.h"
#include "engine/assets/Asset.h"
#include "engine/core/Log.h"
#include "engine/core/MainThread.h"
#include "engine/core/Paths.h"
#include "engine/core/Prefs.h"
#include "engine/assets/Resources.h"
#include "engine/core/World.h"
#include "tools/packtool/PackTool.h"

namespace fs = std::filesystem;

namespace {

constexpr int kBundles = 200;
constexpr int kAssetsPerBundle = 5;
constexpr int kBaseBundles = 10;  // every other bundle needs one of these

// "per <what>": the time one item took, as the bundle benchmark reports it.
void PerItem(benchmark::State& state, const char* what, std::int64_t itemsPerIteration, const std::string& label) {
  const auto items = static_cast<std::int64_t>(state.iterations()) * itemsPerIteration;
  state.SetItemsProcessed(items);
  state.counters[what] = benchmark::Counter(static_cast<double>(items), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetLabel(label);
}

std::string BundleName(int b) { return "mainapp/b" + std::to_string(b) + ".bundle"; }
std::string AssetPath(int b, int a) {
  return "Assets/MainApp/B" + std::to_string(b) + "/S" + std::to_string(a) + ".lua.txt";
}

// The shipped pack, the settings record and the data folders, made once.
struct PackOnDisk {
  fs::path root;
  std::vector<std::string> assets;

  PackOnDisk() {
    root = fs::temp_directory_path() / ("tamsel-pack-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path source = root / "source";
    std::string bundles;
    for (int b = 0; b < kBundles; ++b) {
      for (int a = 0; a < kAssetsPerBundle; ++a) {
        std::string text;
        for (int line = 0; line < 40; ++line)
          text += "local v" + std::to_string(line) + " = " + std::to_string(b * a + line) + " -- bundle " +
                  std::to_string(b) + "\n";
        fs::path file = source / AssetPath(b, a);
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        assets.push_back(AssetPath(b, a));
      }
      bundles += std::string(b ? "," : "") + R"({"name": ")" + BundleName(b) + R"(", "assets": ["Assets/MainApp/B)" +
                 std::to_string(b) + "/\"]";
      if (b >= kBaseBundles) bundles += R"(, "dependencies": [")" + BundleName(b % kBaseBundles) + "\"]";
      bundles += "}";
    }
    const fs::path description = root / "pack.json";
    std::ofstream(description) << R"({"pack": "mainapp", "version": 1, "bundles": [)" << bundles << "]}";
    std::string error;
    if (!packtool::Run(source, description, root / "streaming" / "AssetBundle", error))
      throw std::runtime_error("packtool: " + error);

    fs::create_directories(root / "resources");
    std::ofstream(root / "resources" / "SettingAsset.asset") << R"({"type": "SettingAsset", "IsNeedHotFix": true})";
    engine::Log::SetMainThread();
    engine::Paths::SetResourcesPath((root / "resources").string());
    engine::Paths::SetStreamingAssetsPath((root / "streaming").string());
    engine::Paths::SetPersistentDataPath((root / "persistent").string());
    engine::Paths::SetTemporaryCachePath((root / "cache").string());
  }
  ~PackOnDisk() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // A fresh start of the app; with `firstRun` nothing is installed yet.
  void Restart(bool firstRun) const {
    engine::World::Reset();
    engine::MainThread::Reset();
    engine::Resources::Reset();
    if (firstRun) {
      std::error_code ec;
      fs::remove_all(root / "persistent", ec);
    }
    engine::Prefs::Reset();
  }
};

PackOnDisk& Pack() {
  static PackOnDisk pack;
  return pack;
}

// Frames until the main pack has launched; copies finish on transfer threads.
AssetBundleManager* Launch() {
  AssetBundleManager* main = AssetBundleManager::Instance();
  while (!main->WaitForLaunch()) {
    std::this_thread::yield();
    engine::World::Step(1.f / 60.f);
  }
  if (!main->IsReady()) throw std::runtime_error("the bench pack did not launch");
  return main;
}

// First run: the shipped pack is installed (200 bundle copies), then launched.
void BM_InstallAndLaunchPack(benchmark::State& state) {
  PackOnDisk& pack = Pack();
  for (auto _ : state) {
    state.PauseTiming();
    pack.Restart(true);
    state.ResumeTiming();
    benchmark::DoNotOptimize(Launch());
  }
  PerItem(state, "per bundle", kBundles, "first run: 200 bundles installed and launched per iteration");
}
BENCHMARK(BM_InstallAndLaunchPack)->Unit(benchmark::kMillisecond);

// Later runs: the installed pack is checked against the shipped one and launched.
void BM_LaunchInstalledPack(benchmark::State& state) {
  PackOnDisk& pack = Pack();
  pack.Restart(true);
  Launch();
  for (auto _ : state) {
    state.PauseTiming();
    pack.Restart(false);
    state.ResumeTiming();
    benchmark::DoNotOptimize(Launch());
  }
  state.SetLabel("installed pack of 200 bundles checked and launched per iteration");
}
BENCHMARK(BM_LaunchInstalledPack)->Unit(benchmark::kMillisecond);

// Every asset once through the front door, on freshly launched managers: each
// bundle (and what it needs) is loaded on the way.
void BM_LoadEveryAssetCold(benchmark::State& state) {
  PackOnDisk& pack = Pack();
  pack.Restart(true);
  Launch();
  for (auto _ : state) {
    state.PauseTiming();
    pack.Restart(false);
    Launch();
    state.ResumeTiming();
    for (const std::string& path : pack.assets)
      benchmark::DoNotOptimize(ResourcesManager::Load<engine::TextAsset>(path, true));
  }
  PerItem(state, "per asset", static_cast<std::int64_t>(pack.assets.size()),
          "1000 assets from 200 bundles, bundles loaded on the way");
}
BENCHMARK(BM_LoadEveryAssetCold)->Unit(benchmark::kMillisecond);

// The same loads once the bundles are loaded and the assets decoded.
void BM_LoadEveryAssetWarm(benchmark::State& state) {
  PackOnDisk& pack = Pack();
  pack.Restart(true);
  Launch();
  std::vector<std::shared_ptr<engine::TextAsset>> kept;
  for (const std::string& path : pack.assets) kept.push_back(ResourcesManager::Load<engine::TextAsset>(path, true));
  for (auto _ : state)
    for (const std::string& path : pack.assets)
      benchmark::DoNotOptimize(ResourcesManager::Load<engine::TextAsset>(path, true));
  PerItem(state, "per asset", static_cast<std::int64_t>(pack.assets.size()), "1000 assets, bundles already loaded");
}
BENCHMARK(BM_LoadEveryAssetWarm)->Unit(benchmark::kMillisecond);

}  // namespace
