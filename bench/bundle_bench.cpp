// Loading a pack through the bundle API: 200 bundle files holding 1,000 assets.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/core/Files.h"

namespace fs = std::filesystem;

namespace {

// The benchmark's label spells out 200 and 1000 (200 * 5), so a change here needs one there.
constexpr int kBundles = 200;
constexpr int kAssetsPerBundle = 5;

// A pack on disk: script-like text assets, deflated; every bundle but the
// first depends on the one before it.
struct PackOnDisk {
  fs::path root;
  PackOnDisk() {
    root = fs::temp_directory_path() / ("tamsel-bundle-bench-" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left.
    fs::remove_all(root);
    std::vector<engine::AssetBundleManifest::Entry> entries;
    for (int b = 0; b < kBundles; ++b) {
      engine::AssetBundleContent content;
      content.name = "bench/b" + std::to_string(b) + ".bundle";
      for (int a = 0; a < kAssetsPerBundle; ++a) {
        std::string text;
        // Forty similar lines an asset; with b = 3 and a = 2 the first coordinate runs from 6 to
        // 45.
        for (int line = 0; line < 40; ++line)
          text += "local v" + std::to_string(line) + " = host.engine.Vector3(" + std::to_string(b * a + line) +
                  ", 0, 0) -- bundle " + std::to_string(b) + "\n";
        content.assets.push_back({"assets/bench/b" + std::to_string(b) + "/s" + std::to_string(a) + ".lua.txt", ".txt",
                                  "text", text});
      }
      engine::WriteFileAtomic(root / content.name, engine::EncodeAssetBundle(content));
      engine::Hash128 hash;
      // Tells the hashes apart: b ends at 199 and fits in one byte.
      hash.bytes[0] = static_cast<std::uint8_t>(b);
      hash.bytes[1] = 1;
      entries.push_back({content.name, b ? std::vector<std::string>{"bench/b" + std::to_string(b - 1) + ".bundle"}
                                         : std::vector<std::string>{},
                         hash});
    }
    // The manifest travels as the only asset of a bundle of its own, written last under a file
    // name without the bench/ part; BM_LoadPack opens it first to learn the other names.
    engine::AssetBundleContent manifest;
    manifest.name = "bench/AssetBundle";
    manifest.assets.push_back({"assetbundlemanifest", engine::AssetBundleManifest::kExtension,
                               engine::AssetBundleManifest::kTypeWord,
                               engine::AssetBundleManifest(std::move(entries)).ToJson()});
    engine::WriteFileAtomic(root / "AssetBundle", engine::EncodeAssetBundle(manifest));
  }
  ~PackOnDisk() {
    // With an error code a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// Manifest, then every bundle from its file and every asset of it, then unload.
void BM_LoadPack(benchmark::State& state) {
  // Built before the loop, so writing the files is not timed.
  PackOnDisk pack;
  std::size_t assets = 0;
  for (auto _ : state) {
    auto manifestBundle = engine::AssetBundle::LoadFromFile((pack.root / "AssetBundle").string());
    auto manifest = manifestBundle->LoadAsset<engine::AssetBundleManifest>(engine::AssetBundleManifest::kAssetName);
    // Passing false closes the bundle but leaves the manifest loaded from it in use below.
    manifestBundle->Unload(false);
    for (const std::string& name : manifest->GetAllAssetBundles()) {
      auto bundle = engine::AssetBundle::LoadFromFile((pack.root / name).string());
      for (const std::string& path : bundle->GetAllAssetNames()) {
        auto text = bundle->LoadAsset<engine::TextAsset>(path);
        benchmark::DoNotOptimize(text);
        ++assets;
      }
    }
    // Inside the timed loop, so unloading counts in the result and the next iteration loads the
    // files anew.
    engine::AssetBundle::UnloadAllAssetBundles(true);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(assets));
  // Rate and invert together give seconds per asset: 1000 assets in 0.02 s come out as 20
  // microseconds.
  state.counters["per asset"] =
      benchmark::Counter(static_cast<double>(assets), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetLabel("200 bundles, 1000 assets per iteration");
}
BENCHMARK(BM_LoadPack)->Unit(benchmark::kMillisecond);

}  // namespace
