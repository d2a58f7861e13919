#pragma once
// The texture cache: pictures stored in the packs as ".bytes" assets (PNG or
// JPEG bytes), decoded into a texture the first time someone asks, shared by
// every user of the same path and writability, and counted by reference. A
// sweep on the manager's object destroys the textures nobody references any
// more, one a frame, and then asks the engine to drop unused assets.
//
//   auto* cache = DynamicAssetManager::Instance();
//   auto texture = cache->GetTexture("Assets/MainApp/Textures/Hat.bytes", false, "Root/Hat");
//   ...
//   cache->RemoveTexture("Assets/MainApp/Textures/Hat.bytes", false);
#include <map>
#include <memory>
#include <string>

#include "core/MonoSingleton.h"
#include "engine/assets/Serialization.h"
#include "engine/core/Routine.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"

// One cache entry.
struct TextureInfo {
  int count() const { return count_; }
  void set_count(int value) { count_ = value < 0 ? 0 : value; }
  std::shared_ptr<engine::Texture2D> texture;  // empty once swept
  bool writeable = false;                      // keeps its pixels readable
  std::string path;                            // the ".bytes" asset path
  std::string gameObjectName;                  // who asked first, for the report

 private:
  int count_ = 0;
};

class DynamicAssetManager : public MonoSingleton<DynamicAssetManager> {
 public:
  bool logDetails = false;  // log the status report at every sweep
  bool isAutoCallOrvaneReleaseEnabled = true;  // release unused assets at every sweep
  engine::Ref<DynamicAssetManager> mInstance;
  std::map<std::string, TextureInfo> mCached;  // by path + "_True" / "_False"
  float t = 0.f;

  // Adds one reference and gives the cached texture, loading it first when
  // needed; empty (logged) when the picture cannot be loaded.
  std::shared_ptr<engine::Texture2D> GetTexture(const std::string& path, bool textureWritable, const std::string& name);
  // Gives one reference back; the count never goes below 0.
  void RemoveTexture(const std::string& path, bool textureWritable);
  // Drops the engine's unreferenced assets and collects the scripts' garbage.
  void DisposeDynamicAsset();
  std::string LogStatusInfo() const;

  // A 2 x 2 transparent white sprite, shared.
  static std::shared_ptr<engine::Sprite> transparentSprite();

  static std::string KeyOf(const std::string& path, bool textureWritable) {
    return path + "_" + (textureWritable ? "True" : "False");
  }

  void Init() override;

  static void Describe(engine::Fields<DynamicAssetManager>& f) {
    f.Field("logDetails", &DynamicAssetManager::logDetails)
        .Field("isAutoCallOrvaneReleaseEnabled", &DynamicAssetManager::isAutoCallOrvaneReleaseEnabled);
  }

 private:
  engine::Routine Sweep();
};
