/*
 * Passes file work to the JSON reader and writer and looks packages up by exact name in Data; a
 * successful Load replaces Data as a whole, so pointers from Find must not be kept across it.
 */
#include "content/ResourcesPackages.h"

#include "content/SimpleJsonReader.h"
#include "content/SimpleJsonWriter.h"

bool ResourcesPackages::Load(const std::string& file) { return SimpleJsonReader::ReadStateFile(Data, file); }

bool ResourcesPackages::Save(const std::string& file) const { return SimpleJsonWriter::WriteToFile(Data, file); }

ResourcesPackagesData::Package* ResourcesPackages::Find(const std::string& packageName) {
  auto it = Data.Packages.find(packageName);
  return it == Data.Packages.end() ? nullptr : &it->second;
}

const ResourcesPackagesData::Package* ResourcesPackages::Find(const std::string& packageName) const {
  auto it = Data.Packages.find(packageName);
  return it == Data.Packages.end() ? nullptr : &it->second;
}
