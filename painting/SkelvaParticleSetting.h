#pragma once
// The particle look of the canvas: light, phase and frequency that the
// canvas material receives. One settings record in the built-in resources
// ("SkelvaParticleSetting"), handed to every painter.
#include "engine/assets/Asset.h"
#include "engine/assets/Serialization.h"

namespace SkeletonPainter {

class SkelvaParticleSetting : public engine::ScriptableObject {
 public:
  float pLight = 0.f;
  float pPhase = 0.f;
  float pFrequency = 0.f;

  static void Describe(engine::Fields<SkelvaParticleSetting>& f) {
    f.Field("pLight", &SkelvaParticleSetting::pLight)
        .Field("pPhase", &SkelvaParticleSetting::pPhase)
        .Field("pFrequency", &SkelvaParticleSetting::pFrequency);
  }
};

}  // namespace SkeletonPainter
