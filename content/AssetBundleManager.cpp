/*
 * Launches the main pack when the singleton wakes, and again on request once the previous launch
 * has ended. Each launch resets the state, clears old files if that is due and hands over to the
 * base class's Preprocess routine.
 */
#include "content/AssetBundleManager.h"

#include <filesystem>
#include <system_error>

#include "content/Common.h"
#include "content/LocalGameStateInfo.h"
#include "core/SettingReader.h"
#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/Prefs.h"

namespace fs = std::filesystem;
using engine::Log;

void AssetBundleManager::Awake() {
  AssetBundleBaseGameManager<AssetBundleManager>::Awake();
  if (!IsDuplicate()) Launch();
}

void AssetBundleManager::Launch() {
  GamePackName = Common::MAINAPP;
  ResetLaunchState();
  // Must come before Preprocess, which installs into the folder that the clearing removes.
  ClearErrorCache();
  StartRoutine(Preprocess());
}

bool AssetBundleManager::Relaunch() {
  // Neither ready nor failed means a launch is still running.
  if (!IsReady() && !IsFailed()) return false;
  Launch();
  return true;
}

void AssetBundleManager::ClearErrorCache() {
  const SettingAsset* settings = SettingReader::ScriptableObject();
  if (!settings || !settings->IsClearCache) return;
  const std::string key = IsCacheClearedKey();
  if (engine::Prefs::GetInt(key, 0) != 0) return;

  std::error_code ec;
  const bool exists = fs::exists(Common::PATH(), ec);
  Log::Info(std::string("Delete cached assetbundle: ") + (exists ? "True" : "False"));
  fs::remove_all(Common::PATH(), ec);
  if (ec) Log::Error("Delete cached assetbundle failed: " + ec.message());
  const std::string cache = engine::Paths::temporaryCachePath();
  for (const std::string& game : LocalGameStateInfo::Instance()->GetGameList()) {
    // Names from a stored state file: only folders below the cache folder are removed.
    if (!engine::Resources::IsSafeRelativePath(game)) {
      Log::Error("AssetBundleManager: refused game name \"" + game + "\"");
      continue;
    }
    fs::remove_all(cache + "/" + game, ec);
  }
  // Set last, so a clearing cut off halfway is repeated at the next start; a removal that failed
  // still counts as done for this app version.
  engine::Prefs::SetInt(key, 1);
  engine::Prefs::Save();
}
