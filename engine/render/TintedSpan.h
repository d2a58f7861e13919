#pragma once
// One span of a texture drawn tinted straight onto the destination: bit for
// bit what SampleSpan, Tint and BlendSpan (the fast kernel) give in turn, in
// one pass, for what brush strokes are made of: a bilinear texture at one
// texel a pixel (an unscaled stamp at any fractional place), drawn with
// SrcAlpha / OneMinusSrcAlpha on colour and One or SrcAlpha /
// OneMinusSrcAlpha on alpha, under any cut-off. The ends of the span whose
// texels are all clear are not touched (that blend keeps them as they are),
// and where the texels read are white in colour (a brush mask the pen tints)
// only their alpha is sampled: the tinted colour is then the tint's exactly.
#include "engine/math/Color.h"
#include "engine/render/Blend.h"
#include "engine/render/Texture.h"

namespace engine {

// Draws the span and answers true; answers false, drawing nothing, for what
// it does not cover (another filter, scale or blend, a span wider than the
// texture, the reference blend kernel, no SSE2).
bool DrawTintedSpan(const Texture& texture, const SpanCoords& at, int count, Color32 tint, const BlendState& state,
                    Color32* dst);

}  // namespace engine
