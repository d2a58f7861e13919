#pragma once
// The built-in resources: files under Paths::resourcesPath(), loaded by their
// path without the last extension ("LuaScripts/CommonMain.lua" is the file
// "LuaScripts/CommonMain.lua.txt"). Each asset type has a loader that knows
// its file extensions; loaded assets are cached until unloaded.
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/core/Routine.h"

namespace engine {

class Document;

// Turns the bytes of a file into an asset of one type (null when they are not one).
// Finds an asset by path for a field of the given type (as in Serialization.h).
using AssetResolver = std::function<std::shared_ptr<Asset>(const std::string& path, const std::type_info& type)>;
using AssetDecoder = std::function<std::shared_ptr<Asset>(const std::string& bytes, const std::string& source)>;

class ResourceRequest : public AsyncOperation {
 public:
  std::shared_ptr<Asset> asset;
};

class Resources {
 public:
  template <typename T>
  static std::shared_ptr<T> Load(const std::string& path) {
    return std::dynamic_pointer_cast<T>(Load(path, typeid(T)));
  }
  // Null (nothing logged) when there is no such resource of that type.
  static std::shared_ptr<Asset> Load(const std::string& path, const std::type_info& type);
  // Completes at the next frame.
  static std::shared_ptr<ResourceRequest> LoadAsync(const std::string& path, const std::type_info& type);
  // Drops cached assets nobody else holds.
  static void UnloadUnusedAssets();
  static void UnloadAsset(const std::shared_ptr<Asset>& asset);

  // Decoders by asset type. The engine registers text, templates and
  // settings records; the render layer adds textures. Extensions include
  // the dot; "*" accepts any file.
  static void RegisterDecoder(const std::type_info& type, std::vector<std::string> extensions, AssetDecoder decoder);
  // Decodes bytes as the given type (used by bundles too). The extension picks
  // among decoders when several fit.
  // `assets` resolves the {"$asset": path} references of a settings record
  // (a bundle passes its own); without it they come from the built-in resources.
  static std::shared_ptr<Asset> Decode(const std::type_info& type, const std::string& extension,
                                       const std::string& bytes, const std::string& source,
                                       const AssetResolver& assets = {});
  static bool AcceptsExtension(const std::type_info& type, const std::string& extension);

  // A scene document of the built-in resources ("<name>.scene" anywhere below the folder).
  static std::shared_ptr<const Document> FindScene(const std::string& name);

  // A relative asset path without "..", empty segments, back-slashes or NUL.
  static bool IsSafeRelativePath(const std::string& path);

  static void Reset();  // forgets the cache (not the decoders)
};

}  // namespace engine
