#pragma once
// Asset bundles: one file holding many assets (or scenes), loaded as a unit.
//
// File layout (all numbers little-endian):
//   0   8  magic "TMSLBNDL"
//   8   4  format version (1)
//   12  4  flags (bit 0: scene bundle)
//   16  8  index offset from the start of the file
//   24  8  index length
//   then the index, a JSON object:
//     {"name": "mainapp/lua.bundle",
//      "assets": [{"path": "assets/mainapp/lua/gamemain.lua.txt", "extension": ".txt", "file": "GameMain.lua.txt",
//                  "type": "text", "offset": 0, "length": 812, "originalLength": 2301,
//                  "deflated": true}, ...],
//      "scenes": [{"name": "MainApp_Menu", "path": "Assets/MainApp/Scenes/MainApp_Menu.scene",
//                  "offset": ..., "length": ..., "originalLength": ..., "deflated": false}]}
//   then the blobs. Blob offsets count from the end of the index, so the index
//   can be written once every blob's place is known. A deflated blob is a zlib
//   stream. Asset paths are lower case; the extension picks the decoder. An
//   asset's optional "file" keeps its file name as written, for messages.
//
// Everything read from a file is checked before use: a damaged bundle fails
// to load (or an asset fails to load) with "AssetBundle: <source>: <reason>".
#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/core/Routine.h"

namespace engine {

namespace bundle_format {
inline constexpr char kMagic[8] = {'T', 'M', 'S', 'L', 'B', 'N', 'D', 'L'};
inline constexpr std::uint32_t kVersion = 1;
inline constexpr std::uint32_t kFlagScenes = 1u << 0;
inline constexpr std::size_t kHeaderSize = 32;
// Limits a loader enforces whatever the file declares.
inline constexpr std::uint64_t kMaxIndexLength = 64ull << 20;
inline constexpr std::uint64_t kMaxAssetLength = 256ull << 20;
inline constexpr int kDeflateLevel = 9;  // fixed, so the same content gives the same bytes
}  // namespace bundle_format

// What goes into a bundle file (the writer's input).
struct AssetBundleContent {
  struct AssetEntry {
    std::string path;       // lower-case project path
    std::string extension;  // with the dot; picks the decoder
    std::string type;       // type word: text, bytes, texture, template, manifest...
    std::string bytes;
  };
  struct SceneEntry {
    std::string name;  // what SceneManager loads it by
    std::string path;  // project path
    std::string bytes; // the scene document
  };
  std::string name;
  std::vector<AssetEntry> assets;
  std::vector<SceneEntry> scenes;  // a bundle with scenes is a scene bundle
  // Asset path -> its file name as written ("Page.lua.txt"), for messages; optional.
  std::map<std::string, std::string> fileNames;
};

// The bundle file for the content. Blobs are deflated when that makes them
// smaller and `deflate` is set. Deterministic: same content, same bytes.
std::string EncodeAssetBundle(const AssetBundleContent& content, bool deflate = true);

// A 128-bit content hash; its text form is 32 lower-case hex digits.
struct Hash128 {
  std::array<std::uint8_t, 16> bytes{};

  std::string ToString() const;
  // All zero (not valid) unless the text is exactly 32 hex digits.
  static Hash128 Parse(std::string_view text);
  bool isValid() const;
  friend bool operator==(const Hash128&, const Hash128&) = default;
  friend auto operator<=>(const Hash128&, const Hash128&) = default;
};

// The dependency and hash table of a pack's bundles: the one asset
// ("AssetBundleManifest") of the pack's manifest bundle.
class AssetBundleManifest : public Asset {
 public:
  struct Entry {
    std::string name;
    std::vector<std::string> dependencies;
    Hash128 hash;
  };
  static constexpr const char* kAssetName = "AssetBundleManifest";
  static constexpr const char* kExtension = ".manifest";
  static constexpr const char* kTypeWord = "manifest";

  AssetBundleManifest() = default;
  // A name listed twice keeps its first entry.
  explicit AssetBundleManifest(std::vector<Entry> entries);

  // {"bundles": {name: {"dependencies": [...], "hash": "32 hex"}}}; null
  // (and the reason logged) when the text is not such a table.
  static std::shared_ptr<AssetBundleManifest> FromJson(std::string_view text, const std::string& source);
  std::string ToJson() const;

  std::vector<std::string> GetAllAssetBundles() const;
  std::vector<std::string> GetDirectDependencies(const std::string& bundle) const;
  // Every bundle the bundle needs, directly or not, each once, dependencies
  // before their dependents; the bundle itself is not listed. A cycle is
  // logged once and broken where it closes.
  std::vector<std::string> GetAllDependencies(const std::string& bundle) const;
  Hash128 GetAssetBundleHash(const std::string& bundle) const;  // invalid when unknown

  const std::vector<Entry>& entries() const { return entries_; }

 private:
  const Entry* Find(const std::string& name) const;
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t> index_;
  mutable std::vector<std::string> loggedCycles_;
};

class AssetBundle;

class AssetBundleCreateRequest : public AsyncOperation {
 public:
  std::shared_ptr<AssetBundle> assetBundle;  // null when the load failed
};

class AssetBundleRequest : public AsyncOperation {
 public:
  std::shared_ptr<Asset> asset;  // null when there is no such asset of that type
};

class AssetBundle : public Object {
 public:
  // Null (and the reason logged) when the file is missing or damaged, or when
  // a bundle of the same name is already loaded. A loaded bundle stays loaded
  // (and listed below) until Unload, whoever still holds it.
  static std::shared_ptr<AssetBundle> LoadFromFile(const std::string& path);
  static std::shared_ptr<AssetBundle> LoadFromMemory(std::string bytes, const std::string& sourceName);
  // Loads now; the request completes at the end of the next frame.
  static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path);

  // A file's header and index are read when it loads, each blob when a load
  // asks for it. How many bytes have been read from bundle files so far.
  static std::uint64_t BytesReadFromFiles();

  // Loaded bundles, in load order.
  static std::vector<AssetBundle*> GetAllLoadedAssetBundles();
  static void UnloadAllAssetBundles(bool unloadAllObjects);

  std::vector<std::string> GetAllAssetNames() const;   // lower-case paths
  std::vector<std::string> GetAllScenePaths() const;
  // By path, in any letter case, with or without the last extension.
  bool Contains(const std::string& path) const;

  // Decoded by the decoder registered for the type; cached per bundle and
  // type. Null when the bundle holds no such asset of that type.
  std::shared_ptr<Asset> LoadAsset(const std::string& path, const std::type_info& type);
  template <typename T>
  std::shared_ptr<T> LoadAsset(const std::string& path) {
    return std::dynamic_pointer_cast<T>(LoadAsset(path, typeid(T)));
  }
  // Loads now; the request completes at the end of the next frame.
  std::shared_ptr<AssetBundleRequest> LoadAssetAsync(const std::string& path, const std::type_info& type);
  template <typename T>
  std::shared_ptr<AssetBundleRequest> LoadAssetAsync(const std::string& path) {
    return LoadAssetAsync(path, typeid(T));
  }

  bool isStreamedSceneAssetBundle() const { return sceneBundle_; }

  // Releases the bundle; its scenes can no longer be loaded. With false, assets
  // already taken stay alive and usable (a kept template still finds the
  // bundle's assets it refers to); with true they are destroyed.
  void Unload(bool unloadAllLoadedObjects);

  struct Data;  // the parsed file; shared with documents that refer into it
  class Bytes;  // where its bytes are read from
  const Data* data() const { return data_.get(); }

 private:
  AssetBundle() = default;
  static std::shared_ptr<AssetBundle> Open(std::unique_ptr<Bytes> bytes, const std::string& source);
  // removeSceneSource is false when the scene manager has already forgotten it (world reset).
  void Release(bool destroyObjects, bool removeSceneSource);

  std::shared_ptr<Data> data_;
  bool sceneBundle_ = false;
  int sceneSource_ = 0;
};

}  // namespace engine
