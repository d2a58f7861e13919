#pragma once
// Shared set-up for the content-pack tests: a world per test, a packaged
// folder of the test's own, settings written as built-in resources, and a
// host component to run routines on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "content/BatchFileCopy.h"
#include "engine/core/Component.h"
#include "engine/core/Files.h"
#include "engine/core/GameObject.h"
#include "engine/core/Paths.h"
#include "engine/core/Routine.h"
#include "engine/net/HttpClient.h"
#include "engine/testing/WorldTest.h"
#include "shell/ShellTypes.h"
#include "tools/packtool/PackTool.h"

namespace content_test {

namespace fs = std::filesystem;

class RoutineHost : public engine::Component {};

// At least n bytes of numbered lines of seed: files large enough to be cut off
// mid-transfer, different for each seed.
inline std::string Filler(const std::string& seed, std::size_t n) {
  std::string out;
  while (out.size() < n) out += seed + " " + std::to_string(out.size()) + "\n";
  return out;
}

// A small pack: two bundles sharing nothing, one with a scene, one package.
inline const char* kPackDescription = R"({"pack": "mainapp", "version": 7, "bundles": [
  {"name": "mainapp/lua.bundle", "assets": ["Assets/MainApp/Lua/"], "dependencies": ["mainapp/common.bundle"],
   "loadOrder": 1, "compress": true},
  {"name": "mainapp/common.bundle", "assets": ["Assets/MainApp/Common/Config.json"], "isGeneral": true},
  {"name": "mainapp/scenes.bundle", "scenes": ["Assets/MainApp/Scenes/MainApp_Menu.scene"],
   "dependencies": ["mainapp/lua.bundle"]}],
 "packages": {"Base": ["assets/mainapp/lua/gamemain.lua.txt", "assets/mainapp/common/config.json"]}})";

inline const std::vector<std::pair<std::string, std::string>> kPackSources = {
    {"Assets/MainApp/Lua/GameMain.lua.txt", "print('main')"},
    {"Assets/MainApp/Lua/UI/Panel.lua.txt", "return 'panel'"},
    {"Assets/MainApp/Common/Config.json", R"({"volume": 1})"},
    {"Assets/MainApp/Scenes/MainApp_Menu.scene", R"({"objects": [{"name": "MenuRoot"}]})"},
};

// What a listener added after a handler that stops a run hears: the events
// in order (repeats of one kept once), with "stop" where the handler acted.
struct StopTrace {
  std::vector<std::string> events;
  std::function<bool()> stopped;  // whether the handler has acted

  void Mark() {
    if (!Has("stop") && stopped && stopped()) events.push_back("stop");
  }
  void Hear(const std::string& event) {
    Mark();
    if (events.empty() || events.back() != event) events.push_back(event);
  }
  bool Has(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
  // What came after the stop.
  std::vector<std::string> After() const {
    auto at = std::find(events.begin(), events.end(), "stop");
    return at == events.end() ? std::vector<std::string>{} : std::vector<std::string>(at + 1, events.end());
  }
};

// What a handler does to the run that raised its event, and when.
enum class RunStop { Cancel, Abort, Again, Destroy };
// The first update of a state; in a bundle step also the first update that
// lists the bundles' size and the first with every byte in; or the run's end.
enum class RunMoment { Enter, Listed, Arrived, Done };

class ContentTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // The device facts come from the native part's stand-in, as on a device.
    InstallNativeFacts();
    packaged = temp / "packaged";
    engine::Paths::SetStreamingAssetsPath(packaged.string());
    // Each frame waits for its batch of file copies to end, so what a frame
    // sees does not depend on the disk's speed (as a scripted run of the
    // player waits for work on other threads).
    BatchFileCopy::SetFrameBudget(30.0);
  }

  void Settings(bool isNeedHotFix) {
    WriteResource("SettingAsset.asset", std::string(R"({"type": "SettingAsset", "IsNeedHotFix": )") +
                                            (isNeedHotFix ? "true" : "false") + "}");
  }

  static void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Read(const fs::path& path) { return engine::ReadFileText(path).value_or("<missing>"); }

  // Frames until the condition holds; web requests finish on their own thread,
  // so this also gives them real time (bounded, so a hang fails the test).
  bool StepUntil(const std::function<bool()>& condition) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Step();
    }
    return true;
  }

  // Steps until the handler has acted and the run has ended (`last` heard,
  // or for a destroyed run `gone`), then `frames` more and until every
  // transfer thread has ended: whatever comes later would still be heard.
  bool SettleAfterStop(StopTrace& trace, const std::string& last, const std::function<bool()>& gone, int frames) {
    const bool ended = StepUntil([&] {
      trace.Mark();
      return trace.Has("stop") && (gone ? gone() : trace.Has(last));
    });
    Step(frames);
    while (engine::net::HttpClient::ActiveTransfers() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Step();
    return ended;
  }

  // Starts the routine on a host component and steps until it has ended.
  bool Run(engine::Routine routine) {
    if (!host) host = engine::GameObject::Create("RoutineHost")->AddComponent<RoutineHost>();
    auto handle = host->StartRoutine(std::move(routine));
    return StepUntil([&] { return handle.IsDone(); });
  }

  // Builds a pack with packtool from source files into output/<pack>/.
  packtool::BuiltPack BuildPack(const std::string& description,
                                const std::vector<std::pair<std::string, std::string>>& sources,
                                const fs::path& output) {
    fs::path source = temp / "pack-src";
    for (const auto& [path, text] : sources) Write(source / path, text);
    fs::path file = temp / "pack.json";
    Write(file, description);
    packtool::BuiltPack built;
    std::string error;
    EXPECT_TRUE(packtool::Run(source, file, output, error, &built)) << error;
    return built;
  }

  fs::path packaged;
  RoutineHost* host = nullptr;
};

}  // namespace content_test
