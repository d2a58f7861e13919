#include "engine/core/Random.h"

#include <random>

namespace engine {
namespace {
std::mt19937& Gen() {
  static std::mt19937 gen(5489u);
  return gen;
}
}  // namespace

void Random::InitState(std::uint32_t seed) { Gen().seed(seed); }

int Random::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  // Draw in 64 bits so the full int span does not overflow.
  std::uniform_int_distribution<long long> d(minInclusive, static_cast<long long>(maxExclusive) - 1);
  return static_cast<int>(d(Gen()));
}

float Random::Range(float minInclusive, float maxInclusive) {
  if (maxInclusive < minInclusive) std::swap(minInclusive, maxInclusive);
  return minInclusive + (maxInclusive - minInclusive) * value();
}

float Random::value() {
  // 24 random bits give every float in [0, 1] with 1 reachable.
  std::uint32_t bits = Gen()() >> 8;
  return static_cast<float>(bits) / static_cast<float>((1u << 24) - 1);
}

}  // namespace engine
