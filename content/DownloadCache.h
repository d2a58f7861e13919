#pragma once
// "DownloadCache.cfg": the bundles of a pack's new version that an interrupted
// update had already fetched whole, with their content hashes, so that the
// next update need not fetch them again. It lives in the pack's update staging
// folder (Common::GetCacheFileFullName("DownloadCache.cfg", pack)).
#include <string>

#include "engine/assets/OrderedMap.h"
#include "engine/assets/Serialization.h"

class DownloadCacheData {
 public:
  struct AssetBundle {
    std::string AssetBundleName;
    std::string Hash;  // the bundle's 128-bit content hash as 32 hex digits

    static void Describe(engine::Fields<AssetBundle>& f);
  };

  engine::OrderedMap<std::string, AssetBundle> AssetBundles;

  static void Describe(engine::Fields<DownloadCacheData>& f);
};

class DownloadCache {
 public:
  DownloadCacheData Data;

  // False when the file is missing or is not such a record; Data then stays
  // as it was. A damaged file is moved aside (".corrupt") so that the next
  // Save cannot silently replace it.
  bool Load(const std::string& file);
  bool Save(const std::string& file) const;
  bool HasData() const;
  bool IsExist(const std::string& bundleName) const;
  // Empty when the bundle is not recorded.
  std::string GetHash(const std::string& bundleName) const;
};
