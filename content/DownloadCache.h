#pragma once
// "DownloadCache.cfg": the bundles of a pack's new version that an interrupted
// update had already fetched whole, with their content hashes, so that the
// next update need not fetch them again. It lives in the pack's update staging
// folder (Common::GetCacheFileFullName("DownloadCache.cfg", pack)).
#include <string>

#include "content/format/PackFiles.h"

// The record itself is content/format/PackFiles.h.
using DownloadCacheData = DownloadCacheFile;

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
