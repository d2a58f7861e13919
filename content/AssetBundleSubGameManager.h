#pragma once
// The pack of the sub-game that is currently started. It launches only when
// told to; each launch releases the previous game's bundles.
#include <string>

#include "content/AssetBundleBaseGameManager.h"

class AssetBundleSubGameManager : public AssetBundleBaseGameManager<AssetBundleSubGameManager> {
 public:
  using AssetBundleBaseGameManager<AssetBundleSubGameManager>::LoadAssetBundle;

  void Launch(const std::string& game);
  // Launches unless the manager is ready with exactly this name (or has failed).
  bool Relaunch(const std::string& game);

  // Null while no game is set.
  BundlePtr LoadAssetBundle(const std::string& bundleName) override;
};
