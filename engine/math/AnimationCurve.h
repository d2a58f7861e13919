#pragma once
// Ease curves as content stores them: keys with tangents, evaluated as cubic
// Hermite segments.
#include <vector>

#include "engine/assets/Serialization.h"

namespace engine {

// One key of an animation curve.
struct Keyframe {
  float time = 0.f;
  float value = 0.f;
  float inTangent = 0.f;
  float outTangent = 0.f;

  static void Describe(Fields<Keyframe>& f) {
    f.Field("time", &Keyframe::time)
        .Field("value", &Keyframe::value)
        .Field("inTangent", &Keyframe::inTangent)
        .Field("outTangent", &Keyframe::outTangent);
  }
};

// A curve through keys sorted by time: cubic Hermite segments with the keys'
// tangents, held flat before the first key and after the last. An infinite
// tangent makes a step.
class AnimationCurve {
 public:
  std::vector<Keyframe> keys;

  AnimationCurve() = default;
  explicit AnimationCurve(std::vector<Keyframe> k) : keys(std::move(k)) {}

  float Evaluate(float time) const;
  int length() const { return static_cast<int>(keys.size()); }

  // A straight line from (t0, v0) to (t1, v1).
  static AnimationCurve Linear(float t0, float v0, float t1, float v1);

  static void Describe(Fields<AnimationCurve>& f) { f.Field("keys", &AnimationCurve::keys); }
};

}  // namespace engine
