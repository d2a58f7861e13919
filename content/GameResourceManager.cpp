/*
 * Paths are plain string joins below the persistent data folder, and a bundle counts as ready when
 * a regular file stands at its path.
 */
#include "content/GameResourceManager.h"

#include <filesystem>

#include "content/Platform.h"

std::string GameResourceManager::RES_ROOT() { return Platform::PERSISTENT_DATA_PATH() + "/AssetBundle/"; }

std::string GameResourceManager::GetAssetBundlePath(const std::string& bundle, const std::string& app) {
  return RES_ROOT() + app + "/" + bundle;
}

bool GameResourceManager::CheckAssetBundleIsReady(const std::string& bundle) {
  std::error_code ec;
  // With the error_code overload a failed lookup reads as not ready instead of throwing.
  return std::filesystem::is_regular_file(GetAssetBundlePath(bundle, ""), ec);
}

bool GameResourceManager::LoadScene(const std::string&) { return false; }

bool GameResourceManager::CheckIsSceneReady(const std::string&) { return false; }

std::vector<std::string> GameResourceManager::GetSceneAssetBundles(const std::string&) { return {}; }
