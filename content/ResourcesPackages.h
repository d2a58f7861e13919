#pragma once
// "ResourcesPackage.cfg": a pack's assets grouped into named packages.
#include <string>
#include <vector>

#include "content/format/PackFiles.h"

// The record itself is content/format/PackFiles.h.
using ResourcesPackagesData = ResourcesPackagesFile;

class ResourcesPackages {
 public:
  ResourcesPackagesData Data;

  // False when the file is missing or is not such a record (a damaged one is
  // moved aside); Data then stays as it was.
  bool Load(const std::string& file);
  bool Save(const std::string& file) const;
  // Null when there is no such package.
  ResourcesPackagesData::Package* Find(const std::string& packageName);
  const ResourcesPackagesData::Package* Find(const std::string& packageName) const;
};
