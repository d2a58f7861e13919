#pragma once
// One span of a brush mask drawn tinted straight onto the destination: bit
// for bit what SampleSpan, Tint and BlendSpan (the fast kernel) give in turn,
// in one pass, for what line strokes are made of: a bilinear texture that is
// white in colour (any alpha) at one texel a pixel (an unscaled stamp at any
// fractional place), drawn with SrcAlpha / OneMinusSrcAlpha on colour and One
// or SrcAlpha / OneMinusSrcAlpha on alpha, under any cut-off. The samples'
// colour is then white exactly, so only their alpha is sampled and the tinted
// colour is the tint's.
#include "engine/math/Color.h"
#include "engine/render/Blend.h"
#include "engine/render/Texture.h"

namespace engine {

// Draws the span and answers true; answers false, drawing nothing, for what
// it does not cover (texels with colour, another filter, scale or blend, a
// span wider than the texture, the reference blend kernel, no SSE2).
bool DrawTintedSpan(const Texture& texture, const SpanCoords& at, int count, Color32 tint, const BlendState& state,
                    Color32* dst);

// A quick first test, before anything is computed for the span: false when
// DrawTintedSpan would certainly answer false (a texture with colour at its
// centre is no brush mask; the rows read are checked in full when drawing).
inline bool MayDrawTintedSpan(const Texture& texture, const BlendState& state, int count) {
  using F = BlendFactor;
  const int w = texture.width(), h = texture.height();
  if (count <= 0 || count > w || h <= 0 || texture.filterMode() == FilterMode::Point) return false;
  if (state.srcColor != F::SrcAlpha || state.dstColor != F::OneMinusSrcAlpha || state.dstAlpha != F::OneMinusSrcAlpha ||
      (state.srcAlpha != F::One && state.srcAlpha != F::SrcAlpha) || state.cutoff > 255)
    return false;
  const Color32 centre = texture.row(h / 2)[w / 2];
  return (centre.r & centre.g & centre.b) == 255 && CurrentBlendKernel() == BlendKernel::Fast;
}

}  // namespace engine
