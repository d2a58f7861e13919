#pragma once
// A colour gradient over time 0..1: colour keys and alpha keys, each
// blended linearly between its neighbours and held beyond the ends.
#include <vector>

#include "engine/math/Math.h"

namespace engine {

struct GradientColorKey {
  Color color = Color::white;
  float time = 0.f;
};

struct GradientAlphaKey {
  float alpha = 1.f;
  float time = 0.f;
};

class Gradient {
 public:
  // Unsorted keys are sorted by time; an empty list means white, opaque.
  void SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys);
  const std::vector<GradientColorKey>& colorKeys() const { return colorKeys_; }
  const std::vector<GradientAlphaKey>& alphaKeys() const { return alphaKeys_; }

  Color Evaluate(float time) const;

 private:
  std::vector<GradientColorKey> colorKeys_{{Color::white, 0.f}, {Color::white, 1.f}};
  std::vector<GradientAlphaKey> alphaKeys_{{1.f, 0.f}, {1.f, 1.f}};
};

}  // namespace engine
