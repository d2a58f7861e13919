/*
 * Wraps a curve in a new asset and reads it back out, testing for a null asset first so that
 * callers may pass none.
 */
#include "core/AnimationCurveAsset.h"

namespace TAMSEL::MODULE {

engine::AnimationCurve AnimationCurveAsset::ToCurve(const AnimationCurveAsset* asset) {
  if (!asset) return engine::AnimationCurve::Linear(0.f, 0.f, 1.f, 1.f);
  return asset->curve;
}

std::shared_ptr<AnimationCurveAsset> AnimationCurveAsset::FromCurve(const engine::AnimationCurve& curve) {
  auto asset = std::make_shared<AnimationCurveAsset>();
  asset->curve = curve;
  return asset;
}

}  // namespace TAMSEL::MODULE
