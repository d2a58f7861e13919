#pragma once
// The texture sampler's fixed-point steps, for the render layer's kernels
// that sample and blend in one pass (they must compute exactly what
// SampleSpan does). Not an interface for shaders.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/math/Color.h"
#include "engine/render/Texture.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine::sampler {

inline constexpr std::int64_t kOneTexel = 65536;

// Texels to 16.16 fixed point, rounded half away from zero (NaN gives 0,
// huge values clamp, far from int64 overflow whatever a shader asks).
inline std::int64_t ToFixed(double texels) {
  constexpr double kFixedOne = 65536.0, kFixedLimit = 1073741824.0 * kFixedOne;
  double f = texels * kFixedOne;
  if (!(f == f)) return 0;
  f = std::clamp(f, -kFixedLimit, kFixedLimit);
  // llround's rounding (halves away from zero) without the library call: in
  // this range the truncation and the remainder are both exact.
  std::int64_t i = static_cast<std::int64_t>(f);
  const double rest = f - static_cast<double>(i);
  if (rest >= 0.5)
    ++i;
  else if (rest <= -0.5)
    --i;
  return i;
}

// A texel index inside [0, n) by the wrap mode.
inline int Wrap(std::int64_t i, int n, TextureWrapMode mode) {
  if (mode == TextureWrapMode::Clamp) return static_cast<int>(std::clamp<std::int64_t>(i, 0, n - 1));
  std::int64_t r = i % n;
  return static_cast<int>(r < 0 ? r + n : r);
}

// This thread's buffer for vertical sums, at least entries long.
inline std::uint16_t* VerticalBuffer(std::size_t entries) {
  thread_local std::vector<std::uint16_t> buffer;
  if (buffer.size() < entries) buffer.resize(entries);
  return buffer.data();
}

#if defined(__SSE2__)
// The biased vertical sums fit signed 16-bit lanes; the horizontal weights
// add up to 256, so 32768 * 256 comes back in this constant, with the
// rounding half.
inline constexpr int kBiasBack = 32768 * 256 + 32768;
// For each horizontal fraction fx: the pair (256 - fx, fx) four times, as
// _mm_madd_epi16 takes it against interleaved left and right texels.
struct PairWeightTable {
  alignas(16) std::uint16_t w[256][8];
  constexpr PairWeightTable() : w{} {
    for (int fx = 0; fx < 256; ++fx)
      for (int lane = 0; lane < 8; ++lane) w[fx][lane] = static_cast<std::uint16_t>(lane % 2 == 0 ? 256 - fx : fx);
  }
};
inline constexpr PairWeightTable kPairWeights;
inline const std::uint16_t* PairWeights(unsigned fx) { return kPairWeights.w[fx & 0xFFu]; }
#endif

}  // namespace engine::sampler
