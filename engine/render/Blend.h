#pragma once
// The fixed blend stage of the CPU renderer: combines a span of source colours
// (what a shader produced) with the destination pixels, channel by channel,
// with a pair of blend factors, after an alpha cut-off.
//
// Arithmetic is exact on bytes. A factor is a byte F in [0, 255] standing for
// F / 255. For each channel, with S and D the source and destination bytes:
//   out = min(255, round((S * Fs + D * Fd) / 255))
// where round() is round-to-nearest; 255 is odd, so no quotient is ever an
// exact half and the rule is the integer (x + 127) / 255. Consequences worth
// knowing: One/Zero copies the source exactly, Zero/One keeps the destination
// exactly, and an opaque source under SrcAlpha/OneMinusSrcAlpha replaces it.
// The alpha channel has its own factor pair (by default the colour pair, as a
// single "Blend A B" line of a GPU shader does); for it SrcColor means the
// source alpha, DstColor the destination alpha, and SrcAlphaSaturate is One.
//
// Cut-off: a source pixel whose alpha byte is below `cutoff` leaves its
// destination pixel untouched (a GPU shader's clip(a - _Cutoff)).
//
// Two kernels compute this: a scalar reference that follows the formula
// pixel by pixel, and a fast one that works on four pixels at once (SSE2:
// factors for all sixteen bytes, then 16-bit lanes with a saturating sum and
// a shift-and-add division; where SSE2 is missing, the same steps as plain
// loops over chunks of bytes). The fast one has kernels of its own for the
// states drawing mostly uses (pens and sprites over the canvas, the copy, the
// eraser, premultiplied over), with the factors fixed when compiling and
// groups of four clear or opaque source pixels taken as the no-op or copy
// the formula makes of them. They agree bit for bit; randomised tests hold
// every kernel to it.
#include <cstdint>

#include "engine/math/Color.h"

namespace engine {

// The engine's blend factor numbers, as materials carry them ("_BlendSrc").
enum class BlendFactor : std::uint8_t {
  Zero = 0,
  One = 1,
  DstColor = 2,
  SrcColor = 3,
  OneMinusDstColor = 4,
  SrcAlpha = 5,
  OneMinusSrcColor = 6,
  DstAlpha = 7,
  OneMinusDstAlpha = 8,
  SrcAlphaSaturate = 9,
  OneMinusSrcAlpha = 10,
};

// The factor for a material number; false for anything that is not a whole
// number from 0 to 10.
bool BlendFactorFromNumber(float number, BlendFactor& out);

struct BlendState {
  BlendFactor srcColor = BlendFactor::SrcAlpha;
  BlendFactor dstColor = BlendFactor::OneMinusSrcAlpha;
  BlendFactor srcAlpha = BlendFactor::SrcAlpha;
  BlendFactor dstAlpha = BlendFactor::OneMinusSrcAlpha;
  // Source alpha bytes below this are discarded: 0 keeps everything, 256 nothing.
  int cutoff = 0;

  // One pair for colour and alpha alike.
  static constexpr BlendState Pair(BlendFactor src, BlendFactor dst, int cutoff = 0) {
    return {src, dst, src, dst, cutoff};
  }
  // The byte threshold for a material's "_Cutoff" in [0, 1]: a source alpha
  // byte a is discarded when a / 255 < cutoff, i.e. when a < ceil(cutoff * 255).
  // Negative and NaN give 0, anything above 1 gives 256.
  static int CutoffThreshold(float cutoff);
};

namespace blend {
// Blends count source pixels into dst in place.
void ReferenceSpan(const BlendState& state, const Color32* src, Color32* dst, int count);
void FastSpan(const BlendState& state, const Color32* src, Color32* dst, int count);
}  // namespace blend

// Which kernel the renderer uses (the fast one unless told otherwise; the
// benchmark and the tests switch it).
enum class BlendKernel { Reference, Fast };
void SetBlendKernel(BlendKernel kernel);
BlendKernel CurrentBlendKernel();
// Blends with the current kernel.
void BlendSpan(const BlendState& state, const Color32* src, Color32* dst, int count);

}  // namespace engine
