#pragma once
// Where every content pack lives and how its files are found. A pack ("mainapp"
// or a sub-game's name, always lower case in paths) exists shipped (read-only,
// under INITIAL_PATH), installed (under PATH, where bundles load from) and in
// an update staging folder (under CACHE_PATH). The paths are built from
// Platform's folders on first use and do not change within a run.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/ResourcesManifest.h"
#include "content/ResourcesPackages.h"
#include "engine/assets/AssetBundle.h"
#include "engine/core/Routine.h"

namespace engine {
class Transform;
}

class Common {
 public:
  Common() = delete;

  static inline const std::string ROOT_FOLDER_NAME = "AssetBundle";
  // The pack file holding the engine's bundle manifest.
  static inline const std::string MAIN_MANIFEST_FILE_NAME = "AssetBundle";
  static inline const std::string RESOURCES_MANIFEST_FILE_NAME = "ResourcesManifest.cfg";
  static inline const std::string RESOURCES_PACKAGE_FILE_NAME = "ResourcesPackage.cfg";
  static inline const std::string MAINAPP = "mainapp";
  // A pack's configuration, always copied or downloaded first, in this order.
  static inline const std::vector<std::string> MAIN_CONFIG_NAME_ARRAY = {MAIN_MANIFEST_FILE_NAME,
                                                                         RESOURCES_MANIFEST_FILE_NAME};

  static const std::string& PATH();                     // installed packs
  static const std::string& INITIAL_PATH();             // shipped packs
  static const std::string& CACHE_PATH();               // update staging folders
  static const std::string& DOWNLOADCACHE_FILE_PATH();  // CACHE_PATH + "/DownloadCache.cfg"

  // (server base address, pack name) -> that pack's bundle folder on the
  // content server. Installed by the sub-game switcher; empty until then.
  static std::function<std::string(const std::string& url, const std::string& game)>
      GetAssetBundleDownloadURLBySubGameFunc;

  // Installed path of a pack file: under PATH when the settings ask for hot
  // fixes, else under INITIAL_PATH. The file name keeps its case.
  static std::string GetFileFullName(const std::string& file, const std::string& game);
  static std::string GetInitialFileFullName(const std::string& file, const std::string& game);
  static std::string GetCacheFileFullName(const std::string& file, const std::string& game);
  // Where a launch puts a shipped pack file to look at it: CACHE_PATH +
  // "/.launch/" + game, apart from the pack's update staging folder, whose
  // files of the same names belong to an update.
  static std::string GetLaunchFileFullName(const std::string& file, const std::string& game);

  // Routines that end when the copy has ended (FileHelper::CopyStreamingAssetsToFile).
  static engine::Routine StartCopyFile(std::string src, std::string dest);
  // Several (source, target) copies in order: on the copy thread, each file
  // whole and durable, in batches per frame (BatchFileCopy) when every source
  // is a plain path; else one by one as StartCopyFile. firstBatch as
  // BatchFileCopy::CopyAll.
  static engine::Routine StartCopyFiles(std::vector<std::pair<std::string, std::string>> files,
                                        std::size_t firstBatch = 1);
  // Shipped to installed. A file or pack name that is not a safe relative path
  // is refused with a log line and nothing is copied.
  static engine::Routine StartCopyInitialFile(std::string file, std::string game);

  // The engine's bundle manifest of a pack; null when missing or unreadable.
  static std::shared_ptr<engine::AssetBundleManifest> LoadMainManifest(const std::string& game);
  static std::shared_ptr<engine::AssetBundleManifest> LoadMainManifestByPath(const std::string& path);
  static std::shared_ptr<ResourcesManifest> LoadResourcesManifest(const std::string& game);
  static std::shared_ptr<ResourcesManifest> LoadResourcesManifestByPath(const std::string& path);
  // Never null: a missing or unreadable file lists no package.
  static std::shared_ptr<ResourcesPackages> LoadResourcesPackages(const std::string& game);
  static std::shared_ptr<ResourcesPackages> LoadResourcesPackagesByPath(const std::string& path);

  // url + "/" (unless it ends with one) + "AssetBundle/": the main app's bundle folder.
  static std::string CalcAssetBundleDownloadURL(const std::string& url);
  // Names from the top ancestor down to the node, joined by "/".
  static std::string CalcTransformHierarchyPath(const engine::Transform* node);
};
