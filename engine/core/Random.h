#pragma once
// Engine random numbers: one seeded generator shared by the main thread.
#include <cstdint>

namespace engine {

class Random {
 public:
  static void InitState(std::uint32_t seed);
  // Integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
  static int Range(int minInclusive, int maxExclusive);
  // Float in [minInclusive, maxInclusive].
  static float Range(float minInclusive, float maxInclusive);
  // Float in [0, 1].
  static float value();
};

}  // namespace engine
