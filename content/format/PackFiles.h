#pragma once
// The records of a content pack's configuration files, each described once by
// its field list: the member names and their order are the file formats.
// Content reads and writes them, packtool writes them, so a new member goes
// here and nowhere else.
//
//   ResourcesManifestFile  "ResourcesManifest.cfg": which bundle holds which
//                          asset and scene, with sizes, checksum and version
//   ResourcesPackagesFile  "ResourcesPackage.cfg": assets grouped into packages
//   DownloadCacheFile      "DownloadCache.cfg": bundles an interrupted update
//                          already fetched whole, with their content hashes
#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets/OrderedMap.h"
#include "engine/assets/Serialization.h"

struct ResourcesManifestFile {
  struct AssetBundle {
    std::string AssetBundleName;      // file path relative to the pack folder
    std::vector<std::string> Assets;  // lower-case project paths
    std::vector<std::string> Scenes;  // scene paths
    std::int64_t Size = 0;
    std::int32_t LoadOrder = 0;
    bool IsGeneral = false;
    std::int64_t CompressSize = 0;  // of the server's compressed copy
    bool IsCompress = false;
    std::uint32_t Crc = 0;

    static void Describe(engine::Fields<AssetBundle>& f);
  };

  struct Scene {
    std::string SceneLevelName;
    std::string ScenePath;
    std::string SceneConfigPath;

    static void Describe(engine::Fields<Scene>& f);
  };

  std::uint32_t Version = 0;
  engine::OrderedMap<std::string, AssetBundle> AssetBundles;  // in file order
  engine::OrderedMap<std::string, Scene> Scenes;               // by scene level name

  // The field list, for this record and for classes built on it.
  template <typename T>
  static void DescribeInto(engine::Fields<T>& f) {
    f.Field("Version", &ResourcesManifestFile::Version)
        .Field("AssetBundles", &ResourcesManifestFile::AssetBundles)
        .Field("Scenes", &ResourcesManifestFile::Scenes);
  }
  static void Describe(engine::Fields<ResourcesManifestFile>& f) { DescribeInto(f); }
};

struct ResourcesPackagesFile {
  struct Package {
    std::string Name;
    std::vector<std::string> AssetList;  // asset paths

    static void Describe(engine::Fields<Package>& f);
  };

  engine::OrderedMap<std::string, Package> Packages;

  static void Describe(engine::Fields<ResourcesPackagesFile>& f);
};

struct DownloadCacheFile {
  struct AssetBundle {
    std::string AssetBundleName;
    std::string Hash;  // the bundle's 128-bit content hash as 32 hex digits

    static void Describe(engine::Fields<AssetBundle>& f);
  };

  engine::OrderedMap<std::string, AssetBundle> AssetBundles;

  static void Describe(engine::Fields<DownloadCacheFile>& f);
};

// The text of a record as the pack files hold it: two-space indented, members
// in field-list order, ending with a line break. Throws on text that is not UTF-8.
template <typename T>
std::string PackFileText(const T& record) {
  return engine::WriteRecord(record).dump(2) + "\n";
}
