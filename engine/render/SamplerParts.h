#pragma once
// The texture sampler's fixed-point steps, for the render layer's kernels
// that sample and blend in one pass (they must compute exactly what
// SampleSpan does). Not an interface for shaders.
#include <cstdint>

#include "engine/math/Color.h"
#include "engine/render/Texture.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine::sampler {

inline constexpr std::int64_t kOneTexel = 65536;

// Texels to 16.16 fixed point, rounded half away from zero (NaN gives 0, huge values clamp).
std::int64_t ToFixed(double texels);
// A texel index inside [0, n) by the wrap mode.
int Wrap(std::int64_t i, int n, TextureWrapMode mode);

// The vertical part of the bilinear weights for n texels of the row pair
// from texel first on (wrapped one by one outside a window over the row):
// each channel a * (256 - fy) + c * fy, biased by 0x8000 when asked (the
// vector path's form, see kBiasBack).
void VerticalSums(const Color32* row0, const Color32* row1, int w, TextureWrapMode wrap, unsigned fy,
                  std::int64_t first, std::int64_t n, bool window, bool biased, std::uint16_t* v);
// This thread's buffer for vertical sums, at least entries long.
std::uint16_t* VerticalBuffer(std::size_t entries);

#if defined(__SSE2__)
// The biased vertical sums fit signed 16-bit lanes; the horizontal weights
// add up to 256, so 32768 * 256 comes back in this constant, with the
// rounding half.
inline constexpr int kBiasBack = 32768 * 256 + 32768;
// The pair (256 - fx, fx) four times, as _mm_madd_epi16 takes it against
// interleaved left and right texels.
const std::uint16_t* PairWeights(unsigned fx);
#endif

}  // namespace engine::sampler
