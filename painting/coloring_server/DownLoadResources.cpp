/*
 * Picks the root folder of the downloaded content and loads single assets from the bundles below
 * it. The settings record decides between a folder named after the game and a fixed one. A load
 * checks the bundle name, opens the file under that root, takes the asset and unloads the bundle.
 * Failed steps and exceptions end alike, in one log format and a null result.
 */
#include "painting/coloring_server/DownLoadResources.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "content/Platform.h"
#include "core/SettingReader.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/Text.h"

namespace {

using engine::Lower;

void LogFailure(const std::string& asset, const std::string& message, const std::string& where) {
  engine::Log::Error("DownLoadResources.LoadAsset is fail!\n" + asset + "\n" + message + "\n" + where);
}

}  // namespace

std::string DownLoadResources::ResourceRootPathOfRunTime() {
  const SettingAsset* settings = SettingReader::ScriptableObject();
  // Without a settings record the name comes from a default-built SettingAsset, so the folder is
  // the same on each call.
  const std::string game = settings ? settings->GameName : SettingAsset().GameName;
  return Platform::PERSISTENT_DATA_PATH() + "/AssetBundle/" + Lower(game);
}

std::string DownLoadResources::ResourceRootPathOfEditor() {
  return Platform::PERSISTENT_DATA_PATH() + "/[UnpackedResources]/" + DownloadRootName;
}

std::string DownLoadResources::GetResourceRootPath() {
  const SettingAsset* settings = SettingReader::ScriptableObject();
  return settings && settings->isLoadFromAssetBundle ? ResourceRootPathOfRunTime() : ResourceRootPathOfEditor();
}

std::shared_ptr<engine::Asset> DownLoadResources::LoadAsset(const std::type_info& type, const std::string& bundle,
                                                            const std::string& asset) {
  const std::string where = "at DownLoadResources.LoadAsset(" + bundle + ", " + asset + ")";
  try {
    // Lower-casing comes before the check, so the name that is checked is the one that goes into
    // the file path. "Pictures/Cat.AB" is looked up as "pictures/cat.ab"; the asset name is passed
    // on unchanged.
    const std::string name = Lower(bundle);
    if (!engine::Resources::IsSafeRelativePath(name)) {
      LogFailure(asset, "the bundle name \"" + bundle + "\" is not a safe relative path", where);
      return nullptr;
    }
    const std::string file = GetResourceRootPath() + "/" + name;
    std::shared_ptr<engine::AssetBundle> loaded = engine::AssetBundle::LoadFromFile(file);
    if (!loaded) {
      LogFailure(asset, "the bundle " + file + " did not load", where);
      return nullptr;
    }
    std::shared_ptr<engine::Asset> result = loaded->LoadAsset(asset, type);
    // The asset outlives the bundle; keeping the bundle loaded would refuse
    // the next load of the same file.
    loaded->Unload(false);
    // Reported only after the unload, so the bundle is released as well when the asset is missing.
    if (!result) LogFailure(asset, "the bundle " + file + " holds no such asset of that type", where);
    return result;
  } catch (const std::exception& e) {
    // Turning the exception into a logged null leaves callers a single failure to test for.
    LogFailure(asset, e.what(), where);
    return nullptr;
  }
}
