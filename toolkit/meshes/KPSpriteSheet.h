#pragma once
// Animates a mesh with a sprite sheet: the material's texture is cut once
// into TileX x TileY tiles (row 0 at the top of the sheet, left to right),
// shown one after the other at Frames per second; the texture offset
// scrolls, and with a WaveRange the vertices bob up and down, each with its
// own phase.
#include <memory>
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/math/Math.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"

class KPSpriteSheet : public engine::Component {
 public:
  int TileX = 8;
  int TileY = 8;
  float RollingSpeedX = 0.f;
  float RollingSpeedY = 0.f;
  float WaveRange = 0.1f;
  float WaveFrequency = 1.f;
  float Frames = 24.f;
  engine::Ref<engine::MeshRenderer> mMeshRender;
  engine::Ref<engine::MeshFilter> mMeshFilter;
  std::vector<std::shared_ptr<engine::Texture2D>> mSegmentTextures;
  float mSpriteSheetIndex = 0.f;
  std::vector<float> mVerticesTime;
  std::vector<engine::Vector3> mVertices;

  void Start() override;
  void Update() override;

  // The tile shown now (-1 before the sheet is cut).
  int CurrentTile() const { return currentTile_; }

  static void Describe(engine::Fields<KPSpriteSheet>& f) {
    f.Field("TileX", &KPSpriteSheet::TileX)
        .Field("TileY", &KPSpriteSheet::TileY)
        .Field("RollingSpeedX", &KPSpriteSheet::RollingSpeedX)
        .Field("RollingSpeedY", &KPSpriteSheet::RollingSpeedY)
        .Field("WaveRange", &KPSpriteSheet::WaveRange)
        .Field("WaveFrequency", &KPSpriteSheet::WaveFrequency)
        .Field("Frames", &KPSpriteSheet::Frames);
  }

 private:
  std::shared_ptr<engine::Material> material_;
  int currentTile_ = -1;
  // The frame position summed in double: a second of 1/60 s frames in float
  // comes to 23.99999 frames at 24 per second.
  double frameClock_ = 0.0;
};
