#pragma once
// "ResourcesManifest.cfg": which bundle of a pack holds which asset and which
// scene, with each bundle's sizes and checksum and the pack's version, and the
// index built from it. Member names and order are the file format.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "content/format/PackFiles.h"

class ResourcesManifestData;

// The manifest record (content/format/PackFiles.h) with its loading and index.
class ResourcesManifestRawData : public ResourcesManifestFile {
 public:
  // Null when the file is missing or is not a manifest; a damaged file is
  // moved aside (".corrupt").
  static std::shared_ptr<ResourcesManifestRawData> Load(const std::string& file);
  // From a text; white space around it is ignored.
  static std::shared_ptr<ResourcesManifestRawData> LoadContent(const std::string& text);
  bool Save(const std::string& file) const;
  std::shared_ptr<ResourcesManifestData> Build() const;

  static void Describe(engine::Fields<ResourcesManifestRawData>& f) { DescribeInto(f); }
};

class ResourcesManifestData {
 public:
  // Asset path -> every bundle that lists it, in file order.
  std::unordered_map<std::string, std::vector<std::string>> AssetTable;
  // Scene path -> the first bundle (in file order) that lists it.
  std::unordered_map<std::string, std::string> SceneTable;
};

class ResourcesManifest {
 public:
  std::shared_ptr<ResourcesManifestData> Data;
  std::shared_ptr<ResourcesManifestRawData> RawData;

  // Null when the file is missing or is not a manifest.
  static std::shared_ptr<ResourcesManifest> Load(const std::string& file);
  static std::shared_ptr<ResourcesManifest> LoadContent(const std::string& text);
  bool Save(const std::string& file) const;

  // Lookups are exact and case-sensitive. Records are owned by RawData.
  ResourcesManifestRawData::AssetBundle* Find(const std::string& bundleName) const;
  ResourcesManifestRawData::Scene* FindScene(const std::string& sceneLevelName) const;
  // A copy of the bundles listing the asset; empty when none does.
  std::vector<std::string> GetAllAssetBundleName(const std::string& assetPath) const;
  std::string GetAssetBundleNameByScene(const std::string& scenePath) const;
  std::string GetAssetBundleNameBySceneLevelName(const std::string& sceneLevelName) const;
  // True for an empty name whenever the manifest lists a bundle.
  bool CheckRawData(const std::string& bundleName) const;
  std::uint32_t GetAssetBundleCrc(const std::string& bundleName) const;
  std::int64_t GetAssetBundleSize(const std::string& bundleName) const;
  std::int64_t GetAssetBundleCompressSize(const std::string& bundleName) const;
  bool IsPermanent(const std::string& bundleName) const;
  // With isGeneral every general bundle, plus every bundle of that load order
  // whose IsGeneral equals isGeneral (so a general bundle of that order is
  // listed twice), in file order.
  std::vector<std::string> GetSameLoadOrderAssetBundles(std::int32_t loadOrder, bool isGeneral) const;

 private:
  static std::shared_ptr<ResourcesManifest> FromRaw(std::shared_ptr<ResourcesManifestRawData> raw);
};
