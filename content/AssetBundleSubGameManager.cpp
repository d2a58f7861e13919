#include "content/AssetBundleSubGameManager.h"

void AssetBundleSubGameManager::Launch(const std::string& game) {
  GamePackName = LowerCase(game);
  UnloadAllMapped();
  ResetLaunchState();
  StartRoutine(Preprocess());
}

bool AssetBundleSubGameManager::Relaunch(const std::string& game) {
  // The stored name is lower case and the comparison exact: another letter case relaunches.
  if (IsReady() && (GamePackName == game || IsFailed())) return false;
  Launch(game);
  return true;
}

AssetBundleSubGameManager::BundlePtr AssetBundleSubGameManager::LoadAssetBundle(const std::string& bundleName) {
  if (GamePackName.empty()) return nullptr;
  return LoadAssetBundle(bundleName, LowerCase(GamePackName));
}
