// Crafted documents through the readers of served and stored JSON: how long a
// refusal (nesting past the limit) or a read (huge objects) takes.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "content/BackgroundResManager.h"
#include "content/LocalGameStateInfo.h"
#include "content/ResourcesManifest.h"
#include "content/SimpleJsonReader.h"
#include "content/SummaryModel.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Document.h"
#include "engine/core/Log.h"
#include "engine/testing/CraftedJson.h"

namespace {

// Registers one benchmark for each pairing of a reader with a crafted document and times that
// reader on the document's text. Each reader is wrapped as a function from text to bool, so
// parsers with different result types share one timing loop, and refusals and successes are timed
// alike. The registered lambdas run long after registration and refer to elements of two static
// vectors, which must therefore stay unchanged.
struct BenchReader {
  const char* name;
  std::function<bool(const std::string&)> read;
};

const std::vector<BenchReader>& BenchReaders() {
  static const std::vector<BenchReader> readers = {
      {"catalogue", [](const std::string& t) { return SummaryModel::Parse(t).has_value(); }},
      {"bundle_index", [](const std::string& t) { return engine::AssetBundleManifest::FromJson(t, "crafted") != nullptr; }},
      {"pack_manifest",
       [](const std::string& t) { return SimpleJsonReader::ReadFromString<ResourcesManifestRawData>(t) != nullptr; }},
      {"local_game_state", [](const std::string& t) { return LocalGameStateInfo::FromJson(t) != nullptr; }},
      {"task_list", [](const std::string& t) { return BGDTasks::FromJson(t).has_value(); }},
      {"scene", [](const std::string& t) { return engine::Document::Parse(t, "crafted") != nullptr; }},
  };
  return readers;
}

// The refusals log a line each; the benchmark keeps the log quiet.
struct QuietLog {
  // The destructor turns the echo on whatever it was before, so a nested QuietLog would end the
  // outer one's silence early.
  QuietLog() { engine::Log::SetEcho(false); }
  ~QuietLog() { engine::Log::SetEcho(true); }
};

int RegisterHostileBenchmarks() {
  // Static because the lambdas below keep references to its elements after this function has
  // returned.
  static const std::vector<engine::testing::CraftedJson> docs = engine::testing::CraftedJsonTable();
  for (const auto& doc : docs) {
    for (const auto& reader : BenchReaders()) {
      std::string name = std::string("BM_Crafted/") + reader.name + "/" + doc.name;
      // A document named "a, b" ends up as "a__b" in the benchmark name.
      for (char& c : name)
        if (c == ' ' || c == ',') c = '_';
      benchmark::RegisterBenchmark(name.c_str(), [&doc, &reader](benchmark::State& state) {
        QuietLog quiet;
        for (auto _ : state) benchmark::DoNotOptimize(reader.read(doc.text));
        // Counts the whole text per iteration, even when a reader gives up part of the way
        // through.
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                                static_cast<std::int64_t>(doc.text.size()));
      })->Unit(benchmark::kMillisecond);
    }
  }
  return 0;
}

// Initialising this constant runs the registration before main starts.
const int registered = RegisterHostileBenchmarks();

}  // namespace
