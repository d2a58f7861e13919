#include "engine/render/TintedSpan.h"

#include <cstdint>
#include <cstring>

#include "engine/render/SamplerParts.h"

namespace engine {

#if defined(__SSE2__)

namespace {

// Biased vertical alpha sums, a * (256 - fy) + c * fy - 32768, of the texels
// from first on into v; false (v partly written) as soon as one of them is
// not white in colour.
bool WhiteBrushSums(const Color32* row0, const Color32* row1, int w, TextureWrapMode wrap, unsigned fy,
                    std::int64_t first, int texels, std::uint16_t* v) {
  std::uint32_t colour = 0xFFFFFFu;
  auto one = [&](int k) {
    const int t = sampler::Wrap(first + k, w, wrap);
    const Color32 a = row0[t], c = row1[t];
    colour &= static_cast<std::uint32_t>(a.r & a.g & a.b & c.r & c.g & c.b) * 0x010101u;
    v[k] = static_cast<std::uint16_t>((a.a * (256 - fy) + c.a * fy) ^ 0x8000u);
  };
  int k = 0;
  for (; k < texels && first + k < 0; ++k) one(k);
  const __m128i w0 = _mm_set1_epi16(static_cast<short>(256 - fy)), w1 = _mm_set1_epi16(static_cast<short>(fy));
  const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
  for (; k + 8 <= texels && first + k + 8 <= w; k += 8) {
    const auto* p0 = reinterpret_cast<const __m128i*>(row0 + first + k);
    const auto* p1 = reinterpret_cast<const __m128i*>(row1 + first + k);
    const __m128i a0 = _mm_loadu_si128(p0), a1 = _mm_loadu_si128(p0 + 1);
    const __m128i c0 = _mm_loadu_si128(p1), c1 = _mm_loadu_si128(p1 + 1);
    const __m128i white = _mm_set1_epi32(0x00FFFFFF);
    const __m128i colour8 = _mm_and_si128(_mm_and_si128(_mm_and_si128(a0, a1), _mm_and_si128(c0, c1)), white);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(colour8, white)) != 0xFFFF) return false;
    const __m128i top = _mm_packs_epi32(_mm_srli_epi32(a0, 24), _mm_srli_epi32(a1, 24));
    const __m128i bottom = _mm_packs_epi32(_mm_srli_epi32(c0, 24), _mm_srli_epi32(c1, 24));
    const __m128i sums = _mm_add_epi16(_mm_mullo_epi16(top, w0), _mm_mullo_epi16(bottom, w1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v + k), _mm_xor_si128(sums, flip));
  }
  for (; k < texels; ++k) one(k);
  return colour == 0xFFFFFFu;
}

// Draws the span from WhiteBrushSums' v. Every sample's colour is white
// (weights that add up to one, of 255s), so its tinted colour is the tint's
// exactly, and only the alpha is sampled, eight pixels at a time. With alpha
// A (tinted) the over step is the tint's colour times A plus the destination
// times 255 - A, and on alpha 255 (the pen's One) or A (SrcAlpha) times A.
template <bool kAlphaOne>
void WhiteBrushRun(const std::uint16_t* v, std::int64_t x0, int count, Color32 tint, int cutoff, Color32* dst) {
  const __m128i weights =
      _mm_load_si128(reinterpret_cast<const __m128i*>(sampler::PairWeights(static_cast<unsigned>(x0 >> 8))));
  const __m128i bias = _mm_set1_epi32(sampler::kBiasBack), zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi16(128), by257 = _mm_set1_epi16(257), ones = _mm_set1_epi16(0xFF);
  const __m128i ta = _mm_set1_epi16(static_cast<short>(tint.a));
  const __m128i colour = _mm_setr_epi16(tint.r, tint.g, tint.b, 255, tint.r, tint.g, tint.b, 255);
  const __m128i alphaLanes = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
  const __m128i threshold = _mm_set1_epi16(static_cast<short>(cutoff));
  // Two pixels (alpha A in every lane of each) over two destination pixels.
  auto over2 = [&](__m128i f, __m128i d16) {
    const __m128i s = kAlphaOne ? colour : _mm_or_si128(_mm_andnot_si128(alphaLanes, colour), _mm_and_si128(alphaLanes, f));
    const __m128i x = _mm_add_epi16(_mm_mullo_epi16(s, f), _mm_mullo_epi16(d16, _mm_xor_si128(f, ones)));
    return _mm_mulhi_epu16(_mm_add_epi16(x, half), by257);
  };
  // Four pixels with alphas a (16-bit lanes 0-3, each twice: a2) over d.
  auto over4 = [&](__m128i a2, __m128i d) {
    return _mm_packus_epi16(over2(_mm_unpacklo_epi32(a2, a2), _mm_unpacklo_epi8(d, zero)),
                            over2(_mm_unpackhi_epi32(a2, a2), _mm_unpackhi_epi8(d, zero)));
  };
  // Pixels i to i + 7 over p (the destination, or a padded copy of its end).
  auto eight = [&](int i, Color32* p) {
    const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
    const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i + 1));
    auto four = [&](__m128i pairs) { return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, weights), bias), 16); };
    __m128i a = _mm_packs_epi32(four(_mm_unpacklo_epi16(left, right)), four(_mm_unpackhi_epi16(left, right)));
    if (tint.a != 255) a = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(a, ta), half), by257);
    // A cut-off pixel keeps its destination, as a clear one does (A = 0 in
    // the step above gives the destination exactly).
    a = _mm_andnot_si128(_mm_cmplt_epi16(a, threshold), a);
    // Clear pixels keep their destination: nothing to write.
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(a, zero)) == 0xFFFF) return;
    auto* at = reinterpret_cast<__m128i*>(p);
    _mm_storeu_si128(at, over4(_mm_unpacklo_epi16(a, a), _mm_loadu_si128(at)));
    _mm_storeu_si128(at + 1, over4(_mm_unpackhi_epi16(a, a), _mm_loadu_si128(at + 1)));
  };
  int i = 0;
  for (; i + 8 <= count; i += 8) eight(i, dst + i);
  if (i == count) return;
  // The last one to seven pixels, padded (the texels past the span are read
  // but their results dropped).
  const int rest = count - i;
  alignas(16) Color32 d[8] = {};
  std::memcpy(static_cast<void*>(d), dst + i, static_cast<std::size_t>(rest) * 4);
  eight(i, d);
  std::memcpy(static_cast<void*>(dst + i), d, static_cast<std::size_t>(rest) * 4);
}

}  // namespace

bool DrawTintedSpan(const Texture& tex, const SpanCoords& at, int count, Color32 tint, const BlendState& st,
                    Color32* dst) {
  if (!MayDrawTintedSpan(tex, st, count)) return false;
  const int w = tex.width(), h = tex.height();
  if (sampler::ToFixed(at.ds * w) != sampler::kOneTexel) return false;
  // The sampler's steps for a bilinear span at one texel a pixel: one row
  // pair, one vertical and one horizontal fraction for the whole span.
  const TextureWrapMode wrap = tex.wrapMode();
  const std::int64_t y = sampler::ToFixed(at.t * h - 0.5);
  const unsigned fy = static_cast<unsigned>((y >> 8) & 0xFF);
  const Color32* row0 = tex.row(sampler::Wrap(y >> 16, h, wrap));
  const Color32* row1 = tex.row(sampler::Wrap((y >> 16) + 1, h, wrap));
  const std::int64_t x0 = sampler::ToFixed(at.s0 * w - 0.5);
  // Room past the span for the padded last group's reads.
  std::uint16_t* v = sampler::VerticalBuffer(static_cast<std::size_t>(count + 16));
  if (!WhiteBrushSums(row0, row1, w, wrap, fy, x0 >> 16, count + 1, v)) return false;
  if (st.srcAlpha == BlendFactor::One)
    WhiteBrushRun<true>(v, x0, count, tint, st.cutoff, dst);
  else
    WhiteBrushRun<false>(v, x0, count, tint, st.cutoff, dst);
  return true;
}

#else

bool DrawTintedSpan(const Texture&, const SpanCoords&, int, Color32, const BlendState&, Color32*) { return false; }

#endif

}  // namespace engine
