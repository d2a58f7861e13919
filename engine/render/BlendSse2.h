#pragma once
// The source-over step of the blend stage on SSE2 lanes, shared by the blend
// kernels and the render layer's one-pass stamp kernel (both must compute it
// exactly alike). Not an interface for shaders.
#if defined(__SSE2__)
#include <emmintrin.h>

namespace engine::blend {

// Source over destination: SrcAlpha / OneMinusSrcAlpha on colour, One (the
// pens) or SrcAlpha (sprites) / OneMinusSrcAlpha on alpha. No sum passes
// 255 * 255 there, so the saturation and the clamp of the general kernel fall
// away, and the rounded division is ((x + 128) * 257) >> 16, exact for x up
// to 65025. Two pixels in eight 16-bit lanes.
template <bool kAlphaOne>
[[gnu::always_inline]] inline __m128i Over2(__m128i s16, __m128i d16) {
  __m128i fs = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
  const __m128i fd = _mm_xor_si128(fs, _mm_set1_epi16(0xFF));
  if constexpr (kAlphaOne) fs = _mm_or_si128(fs, _mm_setr_epi16(0, 0, 0, 0xFF, 0, 0, 0, 0xFF));
  const __m128i x = _mm_add_epi16(_mm_mullo_epi16(s16, fs), _mm_mullo_epi16(d16, fd));
  return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

// Discarded pixels (source alpha below the threshold) keep their destination.
[[gnu::always_inline]] inline __m128i KeepCutOff(__m128i s, __m128i d, __m128i out, __m128i threshold) {
  const __m128i drop = _mm_cmplt_epi32(_mm_srli_epi32(s, 24), threshold);
  return _mm_or_si128(_mm_and_si128(drop, d), _mm_andnot_si128(drop, out));
}

}  // namespace engine::blend

#endif  // __SSE2__
