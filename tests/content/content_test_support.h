#pragma once
// Shared set-up for the content-pack tests: a world per test, a packaged
// folder of the test's own, settings written as built-in resources, and a
// host component to run routines on.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "engine/core/Component.h"
#include "engine/core/Files.h"
#include "engine/core/GameObject.h"
#include "engine/core/Paths.h"
#include "engine/core/Routine.h"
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

class ContentTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // The device facts come from the native part's stand-in, as on a device.
    InstallNativeFacts();
    packaged = temp / "packaged";
    engine::Paths::SetStreamingAssetsPath(packaged.string());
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
