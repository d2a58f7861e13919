/*
 * Ties the Lua environment to the current game folder. Init settles the folder before the base
 * builds the state, because CustomLoader puts it into pack paths. RestartGame rebuilds only when
 * the folder has changed.
 */
#include "shell/lua/QualaManager.h"

#include "core/SettingReader.h"
#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "shell/lua/LuaScriptSource.h"
#include "shell/lua/QualaLoaders.h"

void QualaManager::Init() {
  if (LuaScriptSource::GameFolder().empty()) {
    if (SettingAsset* settings = SettingReader::ScriptableObject()) LuaScriptSource::SetGameFolderName(settings->GameName);
  }
  CurrentGameFolder = LuaScriptSource::GameFolder();
  QualaBaseManager::Init();
}

engine::Routine QualaManager::RestartGame() { return RestartRoutine(engine::Ref<QualaManager>(this)); }

engine::Routine QualaManager::RestartRoutine(engine::Ref<QualaManager> self) {
  if (!self) co_return;
  const std::string folder = LuaScriptSource::GameFolder();
  if (CurrentGameFolder != folder) {
    // Set before BuildState, whose require calls already search the new folder.
    CurrentGameFolder = folder;
    self->Dispose();
    while (!LuaScriptSource::SubGamePackLaunched()) {
      co_await engine::NextFrame{};
      // The manager may be destroyed during the wait, so self is checked after each frame.
      if (!self) co_return;
    }
    self->BuildState();
  }
  co_await engine::NextFrame{};
}

std::optional<std::string> QualaManager::CustomLoader(std::string& filepath) {
  const std::string m = quala_loaders::ModulePath(filepath);
  filepath = m + ".lua.txt";
  // With folder "g1", "ui.menu" is tried as "Assets/Game/g1/LuaScripts/ui/menu.lua.txt", then as
  // built-in "LuaScripts/ui/menu.lua", then as plain "ui/menu.lua.txt". The first hit wins, so a
  // pack overrides a built-in script.
  const std::string inPack = "Assets/Game/" + CurrentGameFolder + "/LuaScripts/" + filepath;
  if (auto packed = LuaScriptSource::Load(inPack, false)) return packed->text();
  // A game's pack brings its own entry module; the built-in one is the main app's.
  if (m == gameMainScriptName && !CurrentGameFolder.empty())
    engine::Log::Warning("QualaManager: the game \"" + CurrentGameFolder + "\" has no " + m + " in its pack (" + inPack +
                         "); the built-in " + m + " runs in its place");
  if (auto builtIn = engine::Resources::Load<engine::TextAsset>("LuaScripts/" + m + ".lua")) return builtIn->text();
  if (auto packed = LuaScriptSource::Load(filepath, false)) return packed->text();
  quala_loaders::ReportMissing(m);
  return std::nullopt;
}
