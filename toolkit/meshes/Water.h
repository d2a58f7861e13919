#pragma once
// A flat water grid that a water shader moves with Gerstner waves. The
// component builds the grid, puts its object on the "Water" layer, hands
// the wave parameters to the material and keeps a refraction camera that
// follows the main camera and draws everything but the water into the
// texture "_RefractionTex".
#include <memory>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace TAMSEL {

class Water : public engine::Component {
 public:
  static constexpr const char* kRefractionSuffix = "______tamsel_refraction_camera";

  int TileWidth = 10;
  int TileHeight = 10;
  float TileScale = 1.f;
  float WaveAmplitude = 2.f;
  float WaveFrequency = 1.f;
  float WaveSteepness = 10.f;
  float WaveSpeed = 1.f;
  float WaveDirection = 0.f;
  float RenderTexturePrecision = 1.f;
  engine::Ref<engine::Camera> mRefractionCamera;
  std::shared_ptr<engine::Material> mMaterial;

  void Awake() override;
  // Before the frame is drawn: the refraction camera follows the main one.
  void LateUpdate() override;
  void OnDestroy() override;

  void BuildMesh();
  void ResetWave();
  void PrepareRefraction();

  static void Describe(engine::Fields<Water>& f) {
    f.Field("TileWidth", &Water::TileWidth)
        .Field("TileHeight", &Water::TileHeight)
        .Field("TileScale", &Water::TileScale)
        .Field("WaveAmplitude", &Water::WaveAmplitude)
        .Field("WaveFrequency", &Water::WaveFrequency)
        .Field("WaveSteepness", &Water::WaveSteepness)
        .Field("WaveSpeed", &Water::WaveSpeed)
        .Field("WaveDirection", &Water::WaveDirection)
        .Field("RenderTexturePrecision", &Water::RenderTexturePrecision);
  }

 private:
  std::shared_ptr<engine::Mesh> mesh_;
};

}  // namespace TAMSEL
