#pragma once
// Path questions about installed bundles, answered from the persistent data
// folder alone (no pack manager involved). Scene questions have no pack to
// ask here: they answer false or nothing.
#include <string>
#include <vector>

class GameResourceManager {
 public:
  GameResourceManager() = delete;

  // The persistent data folder + "/AssetBundle/".
  static std::string RES_ROOT();
  // RES_ROOT() + app + "/" + bundle.
  static std::string GetAssetBundlePath(const std::string& bundle, const std::string& app);
  // Whether GetAssetBundlePath(bundle, "") is a file: directly below
  // RES_ROOT(), not inside a pack folder.
  static bool CheckAssetBundleIsReady(const std::string& bundle);
  static bool LoadScene(const std::string& name);
  static bool CheckIsSceneReady(const std::string& name);
  static std::vector<std::string> GetSceneAssetBundles(const std::string& name);
};
