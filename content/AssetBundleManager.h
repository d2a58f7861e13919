#pragma once
// The main app's pack ("mainapp"). Created by the first read of Instance(),
// it launches at once; the start-up sequence waits for it.
#include "content/AssetBundleBaseGameManager.h"

class AssetBundleManager : public AssetBundleBaseGameManager<AssetBundleManager> {
 public:
  void Awake() override;

  // Installs what needs installing, then loads the pack's descriptions.
  // Bundles already loaded stay loaded and mapped.
  void Launch();
  // False while a launch is running.
  bool Relaunch();

 private:
  // Once per app version, when the settings ask for it: removes every
  // installed pack and every game's cached picture folder.
  void ClearErrorCache();
};
