#include "engine/render/Blend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

static_assert(sizeof(Color32) == 4, "the kernels treat a span of Color32 as bytes r, g, b, a");

bool BlendFactorFromNumber(float number, BlendFactor& out) {
  if (!(number >= 0.0f && number <= 10.0f) || number != std::floor(number)) return false;
  out = static_cast<BlendFactor>(static_cast<int>(number));
  return true;
}

int BlendState::CutoffThreshold(float cutoff) {
  if (!(cutoff > 0.0f)) return 0;
  if (cutoff > 1.0f) return 256;
  // In double; the small margin absorbs the float error of cut-offs written as k / 255.
  return static_cast<int>(std::ceil(static_cast<double>(cutoff) * 255.0 - 1e-5));
}

namespace blend {
namespace {

// Factor of a colour channel: s and d are the channel's bytes, sa and da the alphas.
inline unsigned ColorFactor(BlendFactor f, unsigned s, unsigned d, unsigned sa, unsigned da) {
  switch (f) {
    case BlendFactor::Zero: return 0;
    case BlendFactor::One: return 255;
    case BlendFactor::DstColor: return d;
    case BlendFactor::SrcColor: return s;
    case BlendFactor::OneMinusDstColor: return 255 - d;
    case BlendFactor::SrcAlpha: return sa;
    case BlendFactor::OneMinusSrcColor: return 255 - s;
    case BlendFactor::DstAlpha: return da;
    case BlendFactor::OneMinusDstAlpha: return 255 - da;
    case BlendFactor::SrcAlphaSaturate: return std::min(sa, 255 - da);
    case BlendFactor::OneMinusSrcAlpha: return 255 - sa;
  }
  return 0;
}

// Factor of the alpha channel.
inline unsigned AlphaFactor(BlendFactor f, unsigned sa, unsigned da) {
  return f == BlendFactor::SrcAlphaSaturate ? 255 : ColorFactor(f, sa, da, sa, da);
}

}  // namespace

void ReferenceSpan(const BlendState& st, const Color32* src, Color32* dst, int count) {
  for (int i = 0; i < count; ++i) {
    const Color32 s = src[i];
    const Color32 d = dst[i];
    if (static_cast<int>(s.a) < st.cutoff) continue;
    Color32 o;
    for (int c = 0; c < 4; ++c) {
      const unsigned sc = s[c], dc = d[c];
      const unsigned fs = c == 3 ? AlphaFactor(st.srcAlpha, s.a, d.a) : ColorFactor(st.srcColor, sc, dc, s.a, d.a);
      const unsigned fd = c == 3 ? AlphaFactor(st.dstAlpha, s.a, d.a) : ColorFactor(st.dstColor, sc, dc, s.a, d.a);
      const unsigned x = sc * fs + dc * fd;
      o[c] = static_cast<std::uint8_t>(std::min(255u, (x + 127) / 255));
    }
    dst[i] = o;
  }
}

#if defined(__SSE2__)

namespace {

// Each 32-bit lane's alpha byte copied into all four of its bytes.
[[gnu::always_inline]] inline __m128i BroadcastAlpha(__m128i v) {
  __m128i a = _mm_srli_epi32(v, 24);
  a = _mm_or_si128(a, _mm_slli_epi32(a, 8));
  return _mm_or_si128(a, _mm_slli_epi32(a, 16));
}

[[gnu::always_inline]] inline __m128i ColorFactors(BlendFactor f, __m128i s, __m128i d) {
  const __m128i ones = _mm_set1_epi8(-1);
  switch (f) {
    case BlendFactor::Zero: return _mm_setzero_si128();
    case BlendFactor::One: return ones;
    case BlendFactor::DstColor: return d;
    case BlendFactor::SrcColor: return s;
    case BlendFactor::OneMinusDstColor: return _mm_xor_si128(d, ones);
    case BlendFactor::SrcAlpha: return BroadcastAlpha(s);
    case BlendFactor::OneMinusSrcColor: return _mm_xor_si128(s, ones);
    case BlendFactor::DstAlpha: return BroadcastAlpha(d);
    case BlendFactor::OneMinusDstAlpha: return _mm_xor_si128(BroadcastAlpha(d), ones);
    case BlendFactor::SrcAlphaSaturate:
      return _mm_min_epu8(BroadcastAlpha(s), _mm_xor_si128(BroadcastAlpha(d), ones));
    case BlendFactor::OneMinusSrcAlpha: return _mm_xor_si128(BroadcastAlpha(s), ones);
  }
  return _mm_setzero_si128();
}

// Colour factors on r, g, b and the alpha factor on a, for four pixels.
[[gnu::always_inline]] inline __m128i Factors(BlendFactor color, BlendFactor alpha, __m128i s, __m128i d) {
  const __m128i c = ColorFactors(color, s, d);
  if (alpha == color && alpha != BlendFactor::SrcAlphaSaturate) return c;
  // In the alpha lane every factor but SrcAlphaSaturate (One there) reads as its colour form.
  const __m128i a = alpha == BlendFactor::SrcAlphaSaturate ? _mm_set1_epi8(-1) : ColorFactors(alpha, s, d);
  const __m128i mask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  return _mm_or_si128(_mm_andnot_si128(mask, c), _mm_and_si128(mask, a));
}

// min(255, round((s * fs + d * fd) / 255)) on eight 16-bit lanes. Products fit
// 16 bits; their sum saturates, and anything at or above 65025 gives 255, so
// the sum is clamped to 65025, where floor(y / 255) == (y + 1 + (y >> 8)) >> 8.
[[gnu::always_inline]] inline __m128i Blend16(__m128i s, __m128i fs, __m128i d, __m128i fd) {
  __m128i y = _mm_adds_epu16(_mm_mullo_epi16(s, fs), _mm_mullo_epi16(d, fd));
  y = _mm_adds_epu16(y, _mm_set1_epi16(127));
  y = _mm_sub_epi16(y, _mm_subs_epu16(y, _mm_set1_epi16(static_cast<short>(65025))));
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(y, _mm_set1_epi16(1)), _mm_srli_epi16(y, 8)), 8);
}

// Always inlined, so that kernels for a fixed factor set fold the switches away.
[[gnu::always_inline]] inline __m128i Blend4(const BlendState& st, __m128i s, __m128i d) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i fs = Factors(st.srcColor, st.srcAlpha, s, d);
  const __m128i fd = Factors(st.dstColor, st.dstAlpha, s, d);
  const __m128i lo = Blend16(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(fs, zero), _mm_unpacklo_epi8(d, zero),
                             _mm_unpacklo_epi8(fd, zero));
  const __m128i hi = Blend16(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(fs, zero), _mm_unpackhi_epi8(d, zero),
                             _mm_unpackhi_epi8(fd, zero));
  const __m128i out = _mm_packus_epi16(lo, hi);
  if (st.cutoff <= 0) return out;
  // Discarded pixels keep their destination.
  const __m128i drop = _mm_cmplt_epi32(_mm_srli_epi32(s, 24), _mm_set1_epi32(st.cutoff));
  return _mm_or_si128(_mm_and_si128(drop, d), _mm_andnot_si128(drop, out));
}

// The last one to three pixels of a span go through the same four-pixel step, padded.
template <typename Step>
inline void Tail(const Color32* src, Color32* dst, int rest, Step step) {
  alignas(16) Color32 s[4] = {}, d[4] = {};
  std::memcpy(s, src, static_cast<std::size_t>(rest) * 4);
  std::memcpy(d, dst, static_cast<std::size_t>(rest) * 4);
  _mm_store_si128(reinterpret_cast<__m128i*>(d), step(_mm_load_si128(reinterpret_cast<const __m128i*>(s)),
                                                      _mm_load_si128(reinterpret_cast<const __m128i*>(d))));
  std::memcpy(dst, d, static_cast<std::size_t>(rest) * 4);
}

// Whether a source alpha of 0 leaves the destination exactly as it was: the
// source term vanishes and the destination factor is One. (In the alpha lane
// the source byte is the alpha itself, so any source alpha factor does.)
constexpr bool ClearSourceKeeps(BlendFactor sc, BlendFactor dc, BlendFactor da) {
  return (sc == BlendFactor::Zero || sc == BlendFactor::SrcAlpha) &&
         (dc == BlendFactor::One || dc == BlendFactor::OneMinusSrcAlpha) &&
         (da == BlendFactor::One || da == BlendFactor::OneMinusSrcAlpha || da == BlendFactor::OneMinusSrcColor);
}

// Whether a source alpha of 255 replaces the destination exactly: source
// factor One, destination factor Zero in every lane.
constexpr bool OpaqueSourceCopies(BlendFactor sc, BlendFactor dc, BlendFactor sa, BlendFactor da) {
  return (sc == BlendFactor::One || sc == BlendFactor::SrcAlpha) &&
         (dc == BlendFactor::Zero || dc == BlendFactor::OneMinusSrcAlpha) &&
         (sa == BlendFactor::One || sa == BlendFactor::SrcAlpha || sa == BlendFactor::SrcColor) &&
         (da == BlendFactor::Zero || da == BlendFactor::OneMinusSrcAlpha || da == BlendFactor::OneMinusSrcColor);
}

// A kernel for one factor set known when compiling: the factor switches fold
// away, and runs of four clear or four opaque source pixels skip the
// arithmetic where the formula makes them a no-op or a copy. Cut-off pixels
// (alpha below the threshold) keep their destination either way, so the
// shortcuts hold under any cut-off up to 255.
template <BlendFactor SC, BlendFactor DC, BlendFactor SA, BlendFactor DA>
void FixedSpan(int cutoff, const Color32* src, Color32* dst, int count) {
  constexpr bool kClearKeeps = ClearSourceKeeps(SC, DC, DA);
  constexpr bool kOpaqueCopies = OpaqueSourceCopies(SC, DC, SA, DA);
  const BlendState st{SC, DC, SA, DA, cutoff};
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    if constexpr (kClearKeeps || kOpaqueCopies) {
      const __m128i a = _mm_and_si128(s, alpha);
      if (kClearKeeps && _mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_setzero_si128())) == 0xFFFF) continue;
      if (kOpaqueCopies && _mm_movemask_epi8(_mm_cmpeq_epi32(a, alpha)) == 0xFFFF) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
        continue;
      }
    }
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), Blend4(st, s, d));
  }
  if (i < count) Tail(src + i, dst + i, count - i, [&](__m128i s, __m128i d) { return Blend4(st, s, d); });
}

// Source over destination: SrcAlpha / OneMinusSrcAlpha on colour, One (the
// pens) or SrcAlpha (sprites) / OneMinusSrcAlpha on alpha. No sum passes
// 255 * 255 there, so the saturation and the clamp of Blend16 fall away, and
// the rounded division is ((x + 128) * 257) >> 16, exact for x up to 65025.
// Two pixels in eight 16-bit lanes.
template <bool kAlphaOne>
[[gnu::always_inline]] inline __m128i Over2(__m128i s16, __m128i d16) {
  __m128i fs = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
  const __m128i fd = _mm_xor_si128(fs, _mm_set1_epi16(0xFF));
  if constexpr (kAlphaOne) fs = _mm_or_si128(fs, _mm_setr_epi16(0, 0, 0, 0xFF, 0, 0, 0, 0xFF));
  const __m128i x = _mm_add_epi16(_mm_mullo_epi16(s16, fs), _mm_mullo_epi16(d16, fd));
  return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

template <bool kAlphaOne>
void OverSpan(int cutoff, const Color32* src, Color32* dst, int count) {
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u)), zero = _mm_setzero_si128();
  const __m128i threshold = _mm_set1_epi32(cutoff);
  auto step = [&](__m128i s, __m128i d) {
    const __m128i out = _mm_packus_epi16(Over2<kAlphaOne>(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero)),
                                         Over2<kAlphaOne>(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero)));
    if (cutoff <= 0) return out;
    const __m128i drop = _mm_cmplt_epi32(_mm_srli_epi32(s, 24), threshold);
    return _mm_or_si128(_mm_and_si128(drop, d), _mm_andnot_si128(drop, out));
  };
  int i = 0;
  // Runs of sixteen opaque pixels (a filled area) are copied with one test.
  for (; i + 16 <= count; i += 16) {
    const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 4));
    const __m128i s2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 8));
    const __m128i s3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 12));
    const __m128i all = _mm_and_si128(_mm_and_si128(s0, s1), _mm_and_si128(s2, s3));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(all, alpha), alpha)) != 0xFFFF) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 4), s1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 8), s2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 12), s3);
  }
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    // Four clear pixels keep the destination, four opaque ones replace it
    // (ClearSourceKeeps, OpaqueSourceCopies).
    const __m128i a = _mm_and_si128(s, alpha);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, zero)) == 0xFFFF) continue;
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, alpha)) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
      continue;
    }
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), step(s, d));
  }
  if (i < count) Tail(src + i, dst + i, count - i, step);
}

// One / Zero: the source itself, where it is not cut off.
void CopySpan(int cutoff, const Color32* src, Color32* dst, int count) {
  if (cutoff <= 0) {
    std::memmove(dst, src, static_cast<std::size_t>(count) * 4);
    return;
  }
  const __m128i threshold = _mm_set1_epi32(cutoff);
  auto step = [&](__m128i s, __m128i d) {
    const __m128i drop = _mm_cmplt_epi32(_mm_srli_epi32(s, 24), threshold);
    return _mm_or_si128(_mm_and_si128(drop, d), _mm_andnot_si128(drop, s));
  };
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), step(s, d));
  }
  if (i < count) Tail(src + i, dst + i, count - i, step);
}

// Any other factor set: the factors are chosen per group of four pixels.
void GeneralSpan(const BlendState& st, const Color32* src, Color32* dst, int count) {
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), Blend4(st, s, d));
  }
  if (i < count) Tail(src + i, dst + i, count - i, [&](__m128i s, __m128i d) { return Blend4(st, s, d); });
}

constexpr bool Is(const BlendState& st, BlendFactor sc, BlendFactor dc, BlendFactor sa, BlendFactor da) {
  return st.srcColor == sc && st.dstColor == dc && st.srcAlpha == sa && st.dstAlpha == da;
}

}  // namespace

void FastSpan(const BlendState& st, const Color32* src, Color32* dst, int count) {
  if (count <= 0 || st.cutoff > 255) return;
  using F = BlendFactor;
  // The states the painters and the built-in shaders draw with.
  if (Is(st, F::SrcAlpha, F::OneMinusSrcAlpha, F::One, F::OneMinusSrcAlpha))  // pens
    return OverSpan<true>(st.cutoff, src, dst, count);
  if (Is(st, F::SrcAlpha, F::OneMinusSrcAlpha, F::SrcAlpha, F::OneMinusSrcAlpha))  // Sprites/Default
    return OverSpan<false>(st.cutoff, src, dst, count);
  if (Is(st, F::One, F::Zero, F::One, F::Zero)) return CopySpan(st.cutoff, src, dst, count);
  if (Is(st, F::Zero, F::One, F::Zero, F::OneMinusSrcAlpha))  // the eraser
    return FixedSpan<F::Zero, F::One, F::Zero, F::OneMinusSrcAlpha>(st.cutoff, src, dst, count);
  if (Is(st, F::One, F::OneMinusSrcAlpha, F::One, F::OneMinusSrcAlpha))  // premultiplied over
    return FixedSpan<F::One, F::OneMinusSrcAlpha, F::One, F::OneMinusSrcAlpha>(st.cutoff, src, dst, count);
  GeneralSpan(st, src, dst, count);
}

#else  // no SSE2: the same steps as plain loops over bytes, which compilers vectorise

namespace {

constexpr int kChunk = 128;  // pixels per pass of the fast kernel

// Fills f (4 bytes per pixel) with the colour factor on r, g, b and the alpha
// factor on a. Each case is a plain loop over bytes.
void FillFactors(BlendFactor color, BlendFactor alpha, const std::uint8_t* __restrict s,
                 const std::uint8_t* __restrict d, std::uint8_t* __restrict f, int pixels) {
  const int n = pixels * 4;
  switch (color) {
    case BlendFactor::Zero: std::memset(f, 0, static_cast<std::size_t>(n)); break;
    case BlendFactor::One: std::memset(f, 255, static_cast<std::size_t>(n)); break;
    case BlendFactor::DstColor: std::memcpy(f, d, static_cast<std::size_t>(n)); break;
    case BlendFactor::SrcColor: std::memcpy(f, s, static_cast<std::size_t>(n)); break;
    case BlendFactor::OneMinusDstColor:
      for (int j = 0; j < n; ++j) f[j] = static_cast<std::uint8_t>(255 - d[j]);
      break;
    case BlendFactor::OneMinusSrcColor:
      for (int j = 0; j < n; ++j) f[j] = static_cast<std::uint8_t>(255 - s[j]);
      break;
    case BlendFactor::SrcAlpha:
      for (int j = 0; j < n; ++j) f[j] = s[j | 3];
      break;
    case BlendFactor::OneMinusSrcAlpha:
      for (int j = 0; j < n; ++j) f[j] = static_cast<std::uint8_t>(255 - s[j | 3]);
      break;
    case BlendFactor::DstAlpha:
      for (int j = 0; j < n; ++j) f[j] = d[j | 3];
      break;
    case BlendFactor::OneMinusDstAlpha:
      for (int j = 0; j < n; ++j) f[j] = static_cast<std::uint8_t>(255 - d[j | 3]);
      break;
    case BlendFactor::SrcAlphaSaturate:
      for (int j = 0; j < n; ++j) {
        const std::uint8_t a = s[j | 3], b = static_cast<std::uint8_t>(255 - d[j | 3]);
        f[j] = a < b ? a : b;
      }
      break;
  }
  // The alpha lanes, when their factor differs from what the colour pass left there.
  if (alpha == color && alpha != BlendFactor::SrcAlphaSaturate) return;
  switch (alpha) {
    case BlendFactor::Zero:
    case BlendFactor::One:
      for (int j = 3; j < n; j += 4) f[j] = alpha == BlendFactor::One ? 255 : 0;
      break;
    case BlendFactor::SrcColor:
    case BlendFactor::SrcAlpha:
      for (int j = 3; j < n; j += 4) f[j] = s[j];
      break;
    case BlendFactor::DstColor:
    case BlendFactor::DstAlpha:
      for (int j = 3; j < n; j += 4) f[j] = d[j];
      break;
    case BlendFactor::OneMinusSrcColor:
    case BlendFactor::OneMinusSrcAlpha:
      for (int j = 3; j < n; j += 4) f[j] = static_cast<std::uint8_t>(255 - s[j]);
      break;
    case BlendFactor::OneMinusDstColor:
    case BlendFactor::OneMinusDstAlpha:
      for (int j = 3; j < n; j += 4) f[j] = static_cast<std::uint8_t>(255 - d[j]);
      break;
    case BlendFactor::SrcAlphaSaturate:
      for (int j = 3; j < n; j += 4) f[j] = 255;
      break;
  }
}

// out = min(255, round((s * fs + d * fd) / 255)) for n bytes. Above 65025 the
// result is 255 whatever the sum, so the sum is clamped there first; in that
// range floor(y / 255) == (y + 1 + (y >> 8)) >> 8 exactly.
void BlendBytes(const std::uint8_t* __restrict s, const std::uint8_t* __restrict d, const std::uint8_t* __restrict fs,
                const std::uint8_t* __restrict fd, std::uint8_t* __restrict out, int n) {
  for (int j = 0; j < n; ++j) {
    std::uint32_t y = static_cast<std::uint32_t>(s[j]) * fs[j] + static_cast<std::uint32_t>(d[j]) * fd[j] + 127u;
    y = y < 65025u ? y : 65025u;
    out[j] = static_cast<std::uint8_t>((y + 1u + (y >> 8)) >> 8);
  }
}

}  // namespace

void FastSpan(const BlendState& st, const Color32* src, Color32* dst, int count) {
  if (count <= 0 || st.cutoff > 255) return;
  alignas(16) std::uint8_t fs[kChunk * 4];
  alignas(16) std::uint8_t fd[kChunk * 4];
  alignas(16) std::uint8_t out[kChunk * 4];
  for (int base = 0; base < count; base += kChunk) {
    const int n = std::min(kChunk, count - base);
    const auto* s = reinterpret_cast<const std::uint8_t*>(src + base);
    auto* d = reinterpret_cast<std::uint8_t*>(dst + base);
    FillFactors(st.srcColor, st.srcAlpha, s, d, fs, n);
    FillFactors(st.dstColor, st.dstAlpha, s, d, fd, n);
    BlendBytes(s, d, fs, fd, out, n * 4);
    if (st.cutoff <= 0) {
      std::memcpy(d, out, static_cast<std::size_t>(n) * 4);
      continue;
    }
    // Discarded pixels keep their destination word.
    const std::uint8_t cut = static_cast<std::uint8_t>(st.cutoff);
    for (int i = 0; i < n; ++i) {
      std::uint32_t o, old;
      std::memcpy(&o, out + 4 * i, 4);
      std::memcpy(&old, d + 4 * i, 4);
      const std::uint32_t keep = s[4 * i + 3] < cut ? ~0u : 0u;
      const std::uint32_t r = (old & keep) | (o & ~keep);
      std::memcpy(d + 4 * i, &r, 4);
    }
  }
}

#endif  // __SSE2__

}  // namespace blend

namespace {
BlendKernel g_kernel = BlendKernel::Fast;
}

void SetBlendKernel(BlendKernel kernel) { g_kernel = kernel; }
BlendKernel CurrentBlendKernel() { return g_kernel; }

void BlendSpan(const BlendState& state, const Color32* src, Color32* dst, int count) {
  if (g_kernel == BlendKernel::Reference)
    blend::ReferenceSpan(state, src, dst, count);
  else
    blend::FastSpan(state, src, dst, count);
}

}  // namespace engine
