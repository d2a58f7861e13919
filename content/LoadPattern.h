#pragma once
// Where the asset and scene front doors may look: the packs, the built-in
// resources (and the scenes beside them), both, or neither.
#include <cstdint>

enum class LoadPatternEnum : std::int32_t {
  AssetBundle = 0,      // packs only
  Original = 1,         // built-in resources and scenes only
  StreamingAssets = 2,  // served by neither front door
  All = 3,              // packs first, then built-in
};

class ILoadPattern {
 public:
  virtual ~ILoadPattern() = default;
  virtual LoadPatternEnum ResourcesLoadPatternEnum() const = 0;
  virtual LoadPatternEnum SceneLoadPatternEnum() const = 0;
};

// What a device build runs on.
class AssetBundleLoadPattern : public ILoadPattern {
 public:
  LoadPatternEnum ResourcesLoadPatternEnum() const override { return LoadPatternEnum::AssetBundle; }
  LoadPatternEnum SceneLoadPatternEnum() const override { return LoadPatternEnum::AssetBundle; }
};

// The front doors' initial pattern.
class DefaultLoadPattern : public ILoadPattern {
 public:
  LoadPatternEnum ResourcesLoadPatternEnum() const override { return LoadPatternEnum::All; }
  LoadPatternEnum SceneLoadPatternEnum() const override { return LoadPatternEnum::All; }
};

class OriginalResourcesLoadPattern : public ILoadPattern {
 public:
  LoadPatternEnum ResourcesLoadPatternEnum() const override { return LoadPatternEnum::Original; }
  LoadPatternEnum SceneLoadPatternEnum() const override { return LoadPatternEnum::Original; }
};

// Assets are served by nobody; scenes still come from packs and built-in scenes.
class StreamingResourcesLoadPattern : public ILoadPattern {
 public:
  LoadPatternEnum ResourcesLoadPatternEnum() const override { return LoadPatternEnum::StreamingAssets; }
  LoadPatternEnum SceneLoadPatternEnum() const override { return LoadPatternEnum::All; }
};
