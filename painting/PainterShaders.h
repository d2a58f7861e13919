#pragma once
// The painting engine's shaders, registered by name in the render layer.
//
// Pens ("Painter/Draw Line Shader", "Painter/Draw Image Line Shader"): the
// drawn texture times "_Color", its alpha times "_Alpha". With the usual
// pair SrcAlpha / OneMinusSrcAlpha and no pair of its own for alpha, alpha
// blends as One / OneMinusSrcAlpha, so painting over an opaque canvas keeps
// it opaque. "_FactorA" 0 (the eraser) keeps the canvas colour and lowers
// its alpha by the stamp's alpha: the canvas becomes transparent there.
//
// "Painter/Draw Glitter Line Shader": the pen, with the stamp also multiplied
// by "_BrushTex" repeated over the canvas "_TileX" x "_TileY" times (one
// tile per source size), sampled at the canvas pixel.
//
// "Painter/Scribble Shader": the pen, with the stamp also multiplied by
// "_SourceTex" laid over the canvas; "_SourceTexSize" (x, y) is the part of
// the source that covers the canvas, centred (1 stretches it over the whole).
//
// "Painter/Mask Stamp Shader" (the particle-mask passes): "_Color" with
// the drawn texture's alpha, whatever the texture's colour, so a blue picture
// or a dark brush marks the mask as a white one does. Blends as the pens do.
//
// "Painter/Canvas Particle Shader" (the quad): the colour canvas times
// "_Color", its alpha times the area mask "_MaskTex"'s alpha when set; where
// the particle mask "_ParticleMaskTex" is red, "_ParticleTex" (repeated
// "_ParticleTexScale" times) is added, weighted by its alpha, the mask's red
// and "_ParticleLight".
//
// Shaders decode a material once per change (Material::revision), not per row.
#include <memory>
#include <string>

#include "engine/render/Shader.h"

namespace SkeletonPainter {

inline constexpr const char* kCanvasParticleShader = "Painter/Canvas Particle Shader";
inline constexpr const char* kDrawLineShader = "Painter/Draw Line Shader";
inline constexpr const char* kDrawImageLineShader = "Painter/Draw Image Line Shader";
inline constexpr const char* kDrawGlitterLineShader = "Painter/Draw Glitter Line Shader";
inline constexpr const char* kScribbleShader = "Painter/Scribble Shader";
inline constexpr const char* kMaskStampShader = "Painter/Mask Stamp Shader";

// Registers the six shaders (once; again after one was unregistered).
void RegisterPainterShaders();

// Whether the shader is this file's mask stamp shader (not one that content
// registered under its name).
bool IsOwnMaskStampShader(const engine::Shader& shader);

}  // namespace SkeletonPainter
