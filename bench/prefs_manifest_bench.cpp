// Stores that grow with a game's life: the preferences file at 1,000, 10,000
// and 30,000 keys, and the pack manifest at 1,000, 5,000 and 50,000 bundles.
//
// BM_PrefsSetAndSave: one SetInt and Save on a store of n keys, timed in turn
// with writing the very bytes Save wrote with one write call, both the same
// durable way (temporary file, write, fsync, rename: WriteFileAtomic) and as a
// plain write into an open file (page cache only). save_vs_write is the first
// ratio, save_vs_plain_write the second; *_cpu counters are on this thread's
// CPU clock, the others wall time (the flush waits on the disk).
// BM_PrefsTextAsBefore: the same text built as Save built it before, a JSON
// tree of one object per key dumped with an indent of 2 (CPU only).
// BM_PrefsReload: reading the store of n keys back (Reload, then one GetInt).
// BM_ManifestParse: ResourcesManifest::LoadContent of a manifest of n bundles
// (two assets and one scene each), freed outside the timing; us_per_bundle
// should stay flat in n.
// BM_ManifestParseCurve: 1,000 and 50,000 bundles in turn, each freed inside
// the timing; per_bundle_50k_vs_1k is the curve in one number.
// BM_ManifestParseVsBefore: the same manifest read and freed as before (the
// record reader over a JSON tree, then an index of node-based hash maps) and
// as now, in turn; BM_ManifestParseCurveAsBefore is the curve as it was.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/ThreadClock.h"
#include "content/ResourcesManifest.h"
#include "content/SimpleJsonReader.h"
#include "engine/assets/Json.h"
#include "engine/core/Files.h"
#include "engine/core/Paths.h"
#include "engine/core/Prefs.h"

namespace fs = std::filesystem;

namespace {

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A persistent folder of its own holding a store of n keys of mixed types.
struct PrefsFolder {
  explicit PrefsFolder(int n) {
    root = fs::temp_directory_path() / ("tamsel-prefs-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    engine::Paths::SetPersistentDataPath(root.string());
    engine::Prefs::Reset();
    for (int k = 0; k < n; ++k) {
      const std::string key = "level_" + std::to_string(k) + "_progress";
      switch (k % 3) {
        case 0: engine::Prefs::SetInt(key, k * 7); break;
        case 1: engine::Prefs::SetFloat(key, static_cast<float>(k) * 0.37f); break;
        default: engine::Prefs::SetString(key, "painted " + std::to_string(k)); break;
      }
    }
    engine::Prefs::Save();
  }
  ~PrefsFolder() {
    engine::Prefs::Reset();
    engine::Paths::Reset();
    fs::remove_all(root);
  }
  fs::path file() const { return root / "prefs.json"; }
  fs::path root;
};

void BM_PrefsSetAndSave(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  PrefsFolder folder(n);
  const fs::path copy = folder.root / "copy.json";
  const int plain = ::open((folder.root / "plain.json").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  double save = 0, saveCpu = 0, write = 0, writeCpu = 0, plainWrite = 0;
  std::size_t bytes = 0;
  int value = 0;
  for (auto _ : state) {
    double w0 = WallSeconds(), c0 = bench::ThreadSeconds();
    engine::Prefs::SetInt("level_0_progress", ++value);
    if (!engine::Prefs::Save()) state.SkipWithError("Save failed");
    save += WallSeconds() - w0;
    saveCpu += bench::ThreadSeconds() - c0;

    state.PauseTiming();
    const std::string text = engine::ReadFileText(folder.file()).value_or("");
    bytes = text.size();
    state.ResumeTiming();

    w0 = WallSeconds(), c0 = bench::ThreadSeconds();
    if (!engine::WriteFileAtomic(copy, text)) state.SkipWithError("write failed");
    write += WallSeconds() - w0;
    writeCpu += bench::ThreadSeconds() - c0;

    w0 = WallSeconds();
    if (::pwrite(plain, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
      state.SkipWithError("plain write failed");
    plainWrite += WallSeconds() - w0;
  }
  ::close(plain);
  const double it = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["save_ms"] = save * 1e3 / it;
  state.counters["write_ms"] = write * 1e3 / it;
  state.counters["plain_write_ms"] = plainWrite * 1e3 / it;
  state.counters["save_vs_write"] = save / std::max(write, 1e-12);
  state.counters["save_vs_plain_write"] = save / std::max(plainWrite, 1e-12);
  state.counters["save_cpu_ms"] = saveCpu * 1e3 / it;
  state.counters["write_cpu_ms"] = writeCpu * 1e3 / it;
  state.counters["us_per_key"] = save * 1e6 / it / n;
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.SetLabel(std::to_string(n) + " keys, SetInt + Save");
}

void BM_PrefsTextAsBefore(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  PrefsFolder folder(n);
  const engine::Json stored = engine::Json::parse(engine::ReadFileText(folder.file()).value_or("{}"));
  double cpu = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const double c0 = bench::ThreadSeconds();
    engine::Json values = engine::Json::object();
    for (const auto& [key, entry] : stored["values"].items()) {
      engine::Json e = engine::Json::object();
      e["type"] = entry["type"].get<std::string>();
      e["value"] = entry["value"];
      values[key] = std::move(e);
    }
    engine::Json doc = engine::Json::object();
    doc["version"] = 1;
    doc["values"] = std::move(values);
    const std::string text = doc.dump(2) + "\n";
    bytes = text.size();
    cpu += bench::ThreadSeconds() - c0;
  }
  const double it = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["text_cpu_ms"] = cpu * 1e3 / it;
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.SetLabel(std::to_string(n) + " keys, JSON tree then dump");
}

void BM_PrefsReload(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  PrefsFolder folder(n);
  double cpu = 0;
  for (auto _ : state) {
    const double c0 = bench::ThreadSeconds();
    engine::Prefs::Reload();
    benchmark::DoNotOptimize(engine::Prefs::GetInt("level_0_progress"));
    cpu += bench::ThreadSeconds() - c0;
  }
  const double it = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["reload_cpu_ms"] = cpu * 1e3 / it;
  state.counters["us_per_key"] = cpu * 1e6 / it / n;
  state.SetLabel(std::to_string(n) + " keys, Reload");
}

// A manifest of n bundles as packtool lays one out.
std::string ManifestText(int n) {
  std::string text = "{\n  \"Version\": 7,\n  \"AssetBundles\": {";
  for (int b = 0; b < n; ++b) {
    const std::string name = "mainapp/b" + std::to_string(b) + ".bundle";
    text += (b ? ",\n    \"" : "\n    \"") + name + "\": {\n      \"AssetBundleName\": \"" + name +
            "\",\n      \"Assets\": [\n        \"assets/mainapp/b" + std::to_string(b) +
            "/a.png\",\n        \"assets/mainapp/b" + std::to_string(b) + "/b.lua.txt\"\n      ],\n" +
            "      \"Scenes\": [\n        \"Assets/MainApp/Scenes/S" + std::to_string(b) + ".scene\"\n      ],\n" +
            "      \"Size\": " + std::to_string(1000 + b) + ",\n      \"LoadOrder\": " + std::to_string(b % 4) +
            ",\n      \"IsGeneral\": " + (b % 10 ? "false" : "true") + ",\n      \"CompressSize\": " +
            std::to_string(800 + b) + ",\n      \"IsCompress\": true,\n      \"Crc\": " + std::to_string(b * 2654435761u) +
            "\n    }";
  }
  text += "\n  },\n  \"Scenes\": {";
  for (int b = 0; b < n; ++b) {
    const std::string level = "MainApp_S" + std::to_string(b);
    text += (b ? ",\n    \"" : "\n    \"") + level + "\": {\n      \"SceneLevelName\": \"" + level +
            "\",\n      \"ScenePath\": \"Assets/MainApp/Scenes/S" + std::to_string(b) +
            ".scene\",\n      \"SceneConfigPath\": \"\"\n    }";
  }
  return text + "\n  }\n}\n";
}

void BM_ManifestParse(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string text = ManifestText(n);
  double cpu = 0;
  for (auto _ : state) {
    const double c0 = bench::ThreadSeconds();
    auto manifest = ResourcesManifest::LoadContent(text);
    if (!manifest || manifest->RawData->AssetBundles.size() != static_cast<std::size_t>(n))
      state.SkipWithError("manifest did not parse");
    benchmark::DoNotOptimize(manifest.get());
    cpu += bench::ThreadSeconds() - c0;
  }
  const double it = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["us_per_bundle"] = cpu * 1e6 / it / n;
  state.counters["ms_per_parse"] = cpu * 1e3 / it;
  state.SetLabel(std::to_string(n) + " bundles");
}

// The curve in one number: a parse of 1,000 bundles and one of 50,000, timed
// in turn on this thread's CPU clock, so the load of the machine falls on
// both alike. per_bundle_50k_vs_1k at 1 is a straight line.
template <typename Load>
void TimeCurve(benchmark::State& state, Load&& load, const std::string& label) {
  const std::string small = ManifestText(1000), large = ManifestText(50000);
  double smallCpu = 0, largeCpu = 0;
  for (auto _ : state) {
    for (int k = 0; k < 10; ++k) {
      const double c0 = bench::ThreadSeconds();
      benchmark::DoNotOptimize(load(small).get());
      smallCpu += bench::ThreadSeconds() - c0;
    }
    const double c0 = bench::ThreadSeconds();
    benchmark::DoNotOptimize(load(large).get());
    largeCpu += bench::ThreadSeconds() - c0;
  }
  const double it = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  const double perSmall = smallCpu / (it * 10 * 1000), perLarge = largeCpu / (it * 50000);
  state.counters["us_per_bundle_1k"] = perSmall * 1e6;
  state.counters["us_per_bundle_50k"] = perLarge * 1e6;
  state.counters["per_bundle_50k_vs_1k"] = perLarge / std::max(perSmall, 1e-12);
  state.SetLabel(label);
}

void BM_ManifestParseCurve(benchmark::State& state) {
  TimeCurve(state, ResourcesManifest::LoadContent, "1,000 and 50,000 bundles in turn");
}

// The manifest and its index as they were read before.
struct ManifestAsBefore {
  std::shared_ptr<ResourcesManifestRawData> record;
  std::unordered_map<std::string, std::vector<std::string>> assets;
  std::unordered_map<std::string, std::string> scenes;
};

std::unique_ptr<ManifestAsBefore> LoadAsBefore(const std::string& text) {
  auto out = std::make_unique<ManifestAsBefore>();
  out->record = SimpleJsonReader::ReadFromString<ResourcesManifestRawData>(text);
  if (!out->record) return nullptr;
  std::size_t assets = 0, scenes = 0;
  for (const auto& [key, bundle] : out->record->AssetBundles) {
    assets += bundle.Assets.size();
    scenes += bundle.Scenes.size();
  }
  out->assets.reserve(assets);
  out->scenes.reserve(scenes);
  for (const auto& [key, bundle] : out->record->AssetBundles) {
    for (const std::string& asset : bundle.Assets) out->assets[asset].push_back(bundle.AssetBundleName);
    for (const std::string& scene : bundle.Scenes) out->scenes.try_emplace(scene, bundle.AssetBundleName);
  }
  return out;
}

void BM_ManifestParseVsBefore(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string text = ManifestText(n);
  double before = 0, now = 0;
  for (auto _ : state) {
    double c0 = bench::ThreadSeconds();
    if (!LoadAsBefore(text)) state.SkipWithError("manifest did not parse as before");
    before += bench::ThreadSeconds() - c0;
    c0 = bench::ThreadSeconds();
    if (!ResourcesManifest::LoadContent(text)) state.SkipWithError("manifest did not parse");
    now += bench::ThreadSeconds() - c0;
  }
  const double it = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["us_per_bundle_before"] = before * 1e6 / it / n;
  state.counters["us_per_bundle_now"] = now * 1e6 / it / n;
  state.counters["before_vs_now"] = before / std::max(now, 1e-12);
  state.SetLabel(std::to_string(n) + " bundles, read and freed, as before and now in turn");
}

void BM_ManifestParseCurveAsBefore(benchmark::State& state) {
  TimeCurve(state, LoadAsBefore, "as before: 1,000 and 50,000 bundles in turn");
}

BENCHMARK(BM_PrefsSetAndSave)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrefsTextAsBefore)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrefsReload)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManifestParse)->Arg(1000)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManifestParseCurve)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManifestParseVsBefore)->Arg(1000)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManifestParseVsBefore)->Arg(50000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManifestParseCurveAsBefore)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
