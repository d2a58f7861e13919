#pragma once
// "ResourcesManifest.cfg": which bundle of a pack holds which asset and which
// scene, with each bundle's sizes and checksum and the pack's version, and the
// index built from it. Member names and order are the file format.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// Texts (asset or scene paths) to the bundles that list them, in file order.
// Built once from the record and kept in a few flat blocks, sorted by a hash
// of the text (no node or text of its own per entry, no random probing while
// it is built), so an index of many bundles builds and frees in time linear
// in its size. Lookups are exact and case-sensitive.
class BundleTable {
 public:
  bool empty() const { return size_ == 0; }
  // Distinct texts.
  std::size_t size() const { return size_; }
  std::size_t count(std::string_view text) const { return First(text) ? 1 : 0; }
  bool contains(std::string_view text) const { return count(text) != 0; }
  // Every bundle listing the text, in file order (one listing it twice is
  // there twice); empty when none does.
  std::vector<std::string> Bundles(std::string_view text) const;
  // The first of them; nullopt when none does.
  std::optional<std::string_view> First(std::string_view text) const;

 private:
  friend class BundleTableBuilder;
  struct Span {
    std::size_t offset = 0, length = 0;  // in texts_
  };
  struct Listing {
    Span text;
    std::uint32_t bundle = 0;  // in names_
  };
  std::string_view View(Span span) const { return std::string_view(texts_).substr(span.offset, span.length); }
  Span Store(std::string_view text);
  // Listings whose text has the hash of `text` (a hash shared by other texts
  // too), from the first in file order.
  std::pair<const std::uint64_t*, const std::uint64_t*> Candidates(std::string_view text) const;

  std::string texts_;               // every listed text and bundle name
  std::vector<Span> names_;         // the bundles, in file order
  std::vector<Listing> listings_;   // in file order
  std::vector<std::uint64_t> order_;  // hash high bits, listing; ascending
  std::size_t size_ = 0;
};

// Fills a table in file order: each text with the bundle listing it (bundles
// numbered from 0 in file order), then Finish.
class BundleTableBuilder {
 public:
  void Add(std::string_view text, std::size_t bundle, std::string_view bundleName);
  BundleTable Finish();

 private:
  BundleTable table_;
  std::size_t lastBundle_ = static_cast<std::size_t>(-1);
};

class ResourcesManifestData {
 public:
  // Asset path -> every bundle that lists it, in file order.
  BundleTable AssetTable;
  // Scene path -> the bundles that list it; the first one (in file order) holds it.
  BundleTable SceneTable;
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
  // Null without a record.
  static std::shared_ptr<ResourcesManifest> FromParts(std::shared_ptr<ResourcesManifestRawData> raw,
                                                      std::shared_ptr<ResourcesManifestData> data);
};
