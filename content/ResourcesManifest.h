#pragma once
// "ResourcesManifest.cfg": which bundle of a pack holds which asset and which
// scene, with each bundle's sizes and checksum and the pack's version, and the
// index built from it. Member names and order are the file format.
#include <cstdint>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
// Built once from the record and kept in a few flat blocks (no node or text of
// its own per entry), so an index of many bundles builds and frees in time
// linear in its size. Lookups are exact and case-sensitive.
class BundleTable {
 public:
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  std::size_t count(std::string_view text) const { return Find(text) == kNone ? 0 : 1; }
  bool contains(std::string_view text) const { return count(text) != 0; }
  // Every bundle listing the text, in file order (one listing it twice is
  // there twice); empty when none does.
  std::vector<std::string> Bundles(std::string_view text) const;
  // The first of them; nullopt when none does.
  std::optional<std::string_view> First(std::string_view text) const;

  // Building, in file order: room for `texts` listings of `bytes` of texts
  // and names in all, then each text with the bundle listing it (bundles
  // numbered from 0 in file order).
  void Reserve(std::size_t texts, std::size_t bytes);
  void Add(std::string_view text, std::size_t bundle, std::string_view bundleName);

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  struct Span {
    std::size_t offset = 0, length = 0;  // in texts_
  };
  struct Entry {
    Span text;
    std::uint64_t hash = 0;
    std::uint32_t first = kNone, last = kNone;  // listings of the text
  };
  struct Listing {
    std::uint32_t bundle = 0;     // in names_
    std::uint32_t next = kNone;  // the text's next listing
  };
  std::string_view View(Span span) const { return std::string_view(texts_).substr(span.offset, span.length); }
  Span Store(std::string_view text);
  std::uint32_t Find(std::string_view text) const;
  // The entry of the text, or kNone; `slot` is where it is or would go.
  std::uint32_t Probe(std::string_view text, std::uint64_t hash, std::size_t& slot) const;
  void Rehash(std::size_t slots);

  std::string texts_;                // every text and bundle name, once
  std::vector<Span> names_;          // the bundles, in file order
  std::vector<Entry> entries_;       // the texts, in order of first listing
  std::vector<Listing> listings_;
  std::vector<std::uint64_t> slots_;  // open addressing: hash high bits, entry + 1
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
