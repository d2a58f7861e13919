#pragma once
// Where the coloring content download keeps its files, and loading one asset
// out of a downloaded bundle.
//
//   auto tex = DownLoadResources::LoadAsset<engine::Texture2D>("pictures/animals.ab", "assets/pictures/cat.png");
//
// The bundle is opened, the asset taken and the bundle unloaded again at once
// (the asset stays usable), so nothing of the download stays loaded.
#include <memory>
#include <string>
#include <typeinfo>

#include "engine/assets/Asset.h"

class DownLoadResources {
 public:
  DownLoadResources() = delete;

  static constexpr const char* DownloadRootName = "DownloadAsset";

  // Persistent data folder + "/AssetBundle/" + lower-case SettingAsset.GameName.
  static std::string ResourceRootPathOfRunTime();
  // The app's data folder (the persistent data folder here) +
  // "/[UnpackedResources]/DownloadAsset".
  static std::string ResourceRootPathOfEditor();
  // The run-time folder when SettingAsset.isLoadFromAssetBundle is set, else
  // the editor one (also when there is no settings record).
  static std::string GetResourceRootPath();

  // Loads root + "/" + lower-case bundle and the named asset of the type.
  // Null, with "DownLoadResources.LoadAsset is fail!" and the reason logged,
  // when the bundle name is not a safe relative path, the bundle does not
  // load or holds no such asset.
  static std::shared_ptr<engine::Asset> LoadAsset(const std::type_info& type, const std::string& bundle,
                                                  const std::string& asset);
  template <typename T>
  static std::shared_ptr<T> LoadAsset(const std::string& bundle, const std::string& asset) {
    return std::dynamic_pointer_cast<T>(LoadAsset(typeid(T), bundle, asset));
  }
};
