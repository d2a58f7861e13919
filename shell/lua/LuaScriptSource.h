#pragma once
// The asset front door and the sub-game pack manager as the Lua host sees
// them. They live in content, which links the shell, so content installs
// these functions once at start-up (with its type registration); tests
// install their own. An empty function means "no packs": loads find
// nothing, the game folder is empty, the sub-game pack counts as launched.
#include <functional>
#include <memory>
#include <string>

#include "engine/assets/Asset.h"

struct LuaScriptSource {
  // ResourcesManager::Load<TextAsset>(path, isMainApp): a project path
  // ("Assets/Game/<game>/LuaScripts/a/b.lua.txt") from the main pack or the
  // current sub-game's pack, with that door's fallbacks.
  static inline std::function<std::shared_ptr<engine::TextAsset>(const std::string& path, bool isMainApp)> load;
  // ResourcesManager::LoadByRelativePath / LoadMainAppResource as text assets.
  static inline std::function<std::shared_ptr<engine::TextAsset>(const std::string& name)> loadByRelativePath;
  static inline std::function<std::shared_ptr<engine::TextAsset>(const std::string& name)> loadMainAppResource;
  // ResourcesManager::GAME_FOLDER and SetGameFolderName.
  static inline std::function<std::string()> gameFolder;
  static inline std::function<void(const std::string& name)> setGameFolderName;
  // AssetBundleSubGameManager: IsReady(), and WaitForLaunch() (ready or failed).
  static inline std::function<bool()> subGamePackReady;
  static inline std::function<bool()> subGamePackLaunched;
  // The front door's resources load pattern is the packs-only kind.
  static inline std::function<bool()> packsOnly;

  // Callers use these: each one answers "nothing" when its function is not installed.
  static std::shared_ptr<engine::TextAsset> Load(const std::string& path, bool isMainApp) {
    return load ? load(path, isMainApp) : nullptr;
  }
  static std::shared_ptr<engine::TextAsset> LoadByRelativePath(const std::string& name) {
    return loadByRelativePath ? loadByRelativePath(name) : nullptr;
  }
  static std::shared_ptr<engine::TextAsset> LoadMainAppResource(const std::string& name) {
    return loadMainAppResource ? loadMainAppResource(name) : nullptr;
  }
  static std::string GameFolder() { return gameFolder ? gameFolder() : std::string(); }
  static void SetGameFolderName(const std::string& name) {
    if (setGameFolderName) setGameFolderName(name);
  }
  static bool SubGamePackReady() { return subGamePackReady ? subGamePackReady() : false; }
  static bool SubGamePackLaunched() { return subGamePackLaunched ? subGamePackLaunched() : true; }
  static bool PacksOnly() { return packsOnly ? packsOnly() : false; }

  // Forgets every installed function (tests).
  static void Clear() {
    load = nullptr;
    loadByRelativePath = nullptr;
    loadMainAppResource = nullptr;
    gameFolder = nullptr;
    setGameFolderName = nullptr;
    subGamePackReady = nullptr;
    subGamePackLaunched = nullptr;
    packsOnly = nullptr;
  }
};
