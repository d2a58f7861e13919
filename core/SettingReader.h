#pragma once
// One cached settings asset per reader type: the sub-game's record first,
// then the app's. A record found once is kept for the rest of the run.
#include <memory>
#include <string>

#include "core/CoreTypes.h"
#include "core/SettingAsset.h"
#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

template <typename READER_T, typename ASSET_T>
class IScriptableObjectReader {
 public:
  virtual ~IScriptableObjectReader() = default;
  virtual std::string ScriptableObjectAssetNameInResources() const = 0;
  virtual std::string SubGameScriptableObjectAssetNameInResources() const = 0;

  // The settings record, loaded on first use; null when neither resource exists.
  static ASSET_T* ScriptableObject() {
    EnsureResetHook();
    RegisterCoreTypes();
    if (!s_asset) s_asset = engine::Resources::Load<ASSET_T>(Reader().SubGameScriptableObjectAssetNameInResources());
    if (!s_asset) {
      std::string name = Reader().ScriptableObjectAssetNameInResources();
      s_asset = engine::Resources::Load<ASSET_T>(name);
      if (!s_asset) engine::Log::Error("Resources 资源目录中无法找到 配置文件 -> " + name);
    }
    return s_asset.get();
  }

 private:
  static READER_T& Reader() {
    static READER_T reader;  // s_reader: made when the type is first used
    return reader;
  }
  static void EnsureResetHook() {
    static bool hooked = [] {
      engine::World::hooks().reset.Add([] { s_asset.reset(); });
      return true;
    }();
    (void)hooked;
  }
  static inline std::shared_ptr<ASSET_T> s_asset;
};

class SettingReader : public IScriptableObjectReader<SettingReader, SettingAsset> {
 public:
  std::string ScriptableObjectAssetNameInResources() const override { return "SettingAsset"; }
  std::string SubGameScriptableObjectAssetNameInResources() const override { return "SubGameSettingAsset"; }
};

