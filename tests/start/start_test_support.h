/*
 * Supplies the fixture and test data for starting the application and switching between games.
 * SetUp writes the built-in prefab, scripts and settings; a test then adds packs with MainPack or
 * Game before it steps the world. The scripts report through the engine log, each with its own
 * wording, so a test can tell from the log which one ran.
 */
#pragma once
// Packs and built-in scripts for the start-up and sub-game switching tests:
// a main pack with a launch object, and two sub-game packs with their own
// GameMain, built with packtool into the test's packaged folder.
#include <string>
#include <utility>
#include <vector>

#include "engine/testing/WorldTest.h"
#include "start/StartTypes.h"
#include "tests/content/content_test_support.h"

namespace start_test {

inline const char* kStarter = R"({"objects": [{"name": "LuaEnvStarter", "components": [{"type": "QualaEnvStarter"}]}]})";

// Minimal class helper that Launch.lua.txt relies on. Setting __index to the class itself lets an
// object made by New find the methods defined on the class later.
inline const char* kClass = R"(
function Class()
  local cls = {}
  cls.__index = cls
  function cls.New() return setmetatable({}, cls) end
  function cls:Delete() end
  return cls
end
)";

inline const char* kContainerGameMain = R"(
GameMain = {}
function GameMain.Start() host.engine.Log.Info("container GameMain.Start") end
function GameMain.OnLevelWasLoaded(name) host.engine.Log.Info("container OnLevelWasLoaded " .. name) end
return GameMain
)";

// The prefab bundle depends on the script bundle because GameLaunch.prefab refers to
// Launch.lua.txt.
inline const char* kMainPack = R"({"pack": "mainapp", "version": 3, "bundles": [
  {"name": "mainapp/scripts.bundle", "assets": ["Assets/MainApp/LuaScripts/"], "isGeneral": true},
  {"name": "mainapp/prefabs.bundle", "assets": ["Assets/MainApp/Prefabs/"], "dependencies": ["mainapp/scripts.bundle"],
   "loadOrder": 1}]})";

// The injected "word" reaches the script as self.word, so a working launch logs "launch script
// Start hello".
inline const std::vector<std::pair<std::string, std::string>> kMainSources = {
    {"Assets/MainApp/Prefabs/GameLaunch.prefab",
     R"({"objects": [{"name": "Launch", "components": [{"type": "LuaBehaviourMain",
        "luaScript": {"$asset": "Assets/MainApp/LuaScripts/Launch.lua.txt"},
        "injections": [{"name": "word", "valueType": 2, "strValue": "hello"}]}]}]})"},
    {"Assets/MainApp/LuaScripts/Launch.lua.txt", R"(
local Launch = Class()
function Launch:Start() host.engine.Log.Info("launch script Start " .. self.word.strValue) end
return Launch
)"},
};

// A sub-game pack whose GameMain logs its start and listens to game starts.
inline std::string GamePack(const std::string& game) {
  // The raw string is cut open wherever the name goes in: "paint" gives the bundle
  // paint/scripts.bundle, holding Assets/Game/paint/LuaScripts/.
  return R"({"pack": ")" + game + R"(", "version": 1, "bundles": [
    {"name": ")" + game + R"(/scripts.bundle", "assets": ["Assets/Game/)" + game + R"(/LuaScripts/"]}]})";
}
inline std::vector<std::pair<std::string, std::string>> GameSources(const std::string& game) {
  return {{"Assets/Game/" + game + "/LuaScripts/GameMain.lua.txt", R"(
GameMain = {}
function GameMain.Start()
  host.engine.Log.Info(")" + game + R"( GameMain.Start")
  host.GameManager.Instance.onStartGameCallback:Add(function() host.engine.Log.Info(")" + game + R"( heard a start") end)
end
return GameMain
)"}};
}

class StartTest : public content_test::ContentTest {
 protected:
  void SetUp() override {
    ContentTest::SetUp();
    RegisterStartTypes();
    WriteResource("LuaEnvStarter.prefab", kStarter);
    WriteResource("LuaScripts/CommonMain.lua.txt", kClass);
    WriteResource("LuaScripts/GameMain.lua.txt", kContainerGameMain);
    SettingsRecord(R"("IsLogEnabled": true)");
  }

  // Takes the inside of a JSON object without braces. The comma is added only when there are
  // fields, so an empty string still gives valid JSON.
  void SettingsRecord(const std::string& fields) {
    WriteResource("SettingAsset.asset", R"({"type": "SettingAsset")" + std::string(fields.empty() ? "" : ", ") + fields + "}");
  }
  void MainPack() { BuildPack(kMainPack, kMainSources, packaged / "AssetBundle"); }
  void Game(const std::string& game) { BuildPack(GamePack(game), GameSources(game), packaged / "AssetBundle"); }
};

}  // namespace start_test
