#pragma once
// A settings asset holding one animation curve (an ease that content tunes
// in a file rather than in code), with conversions to and from a curve.
#include <memory>
#include <string>

#include "engine/assets/Asset.h"
#include "engine/assets/Serialization.h"
#include "engine/math/AnimationCurve.h"

namespace TAMSEL::MODULE {

class AnimationCurveAsset : public engine::ScriptableObject {
 public:
  engine::AnimationCurve curve = engine::AnimationCurve::Linear(0.f, 0.f, 1.f, 1.f);

  // The asset's curve; an absent asset gives a new straight line from (0, 0) to (1, 1).
  static engine::AnimationCurve ToCurve(const AnimationCurveAsset* asset);
  // A new asset holding the curve.
  static std::shared_ptr<AnimationCurveAsset> FromCurve(const engine::AnimationCurve& curve);
  // The text form: the asset's name.
  std::string ToString() const { return name(); }

  static void Describe(engine::Fields<AnimationCurveAsset>& f) { f.Field("curve", &AnimationCurveAsset::curve); }
};

// Marks a field that editors show with a curve editor; nothing reads it at run time.
struct AnimationCurveAttribute {};

}  // namespace TAMSEL::MODULE
