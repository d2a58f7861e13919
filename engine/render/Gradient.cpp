/*
 * Blends colour and alpha separately over time. SetKeys sorts both lists, and Sample relies on
 * that order when Evaluate searches them.
 */
#include "engine/render/Gradient.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

template <typename Key, typename Value, typename Get>
Value Sample(const std::vector<Key>& keys, float t, Value fallback, Get get) {
  if (keys.empty()) return fallback;
  if (!(t > keys.front().time)) return get(keys.front());
  if (t >= keys.back().time) return get(keys.back());
  for (std::size_t i = 1; i < keys.size(); ++i) {
    if (t <= keys[i].time) {
      const float span = keys[i].time - keys[i - 1].time;
      // Keys at 0.2 and 0.6 with t = 0.3 give f = 0.1 / 0.4 = 0.25.
      const float f = span > 0.f ? (t - keys[i - 1].time) / span : 1.f;
      return get(keys[i - 1]) + (get(keys[i]) - get(keys[i - 1])) * f;
    }
  }
  return get(keys.back());
}

}  // namespace

void Gradient::SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys) {
  auto byTime = [](const auto& a, const auto& b) { return a.time < b.time; };
  // Stable, because equal times make a hard step: the earlier key ends one blend, the later starts
  // the next.
  std::stable_sort(colorKeys.begin(), colorKeys.end(), byTime);
  std::stable_sort(alphaKeys.begin(), alphaKeys.end(), byTime);
  colorKeys_ = std::move(colorKeys);
  alphaKeys_ = std::move(alphaKeys);
}

Color Gradient::Evaluate(float time) const {
  // Even positive infinity reads the gradient at 0.
  if (!std::isfinite(time)) time = 0.f;
  Color c = Sample(colorKeys_, time, Color::white, [](const GradientColorKey& k) { return k.color; });
  // Replaces the alpha blended from the colour keys.
  c.a = Sample(alphaKeys_, time, 1.f, [](const GradientAlphaKey& k) { return k.alpha; });
  return c;
}

}  // namespace engine
