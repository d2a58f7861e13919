#include "painting/PainterShaders.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TintedSpan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace SkeletonPainter {
namespace {

using engine::BlendFactor;
using engine::BlendState;
using engine::Color;
using engine::Color32;
using engine::Material;
using engine::ShaderSpan;
using engine::SpanCoords;
using engine::Texture;

// What the painting shaders read from a material, decoded once per change.
struct Decoded {
  const Material* material = nullptr;
  std::uint64_t revision = 0;
  BlendState blend;
  Color32 tint{255, 255, 255, 255};
  const Texture* brushTex = nullptr;   // "_BrushTex"
  const Texture* sourceTex = nullptr;  // "_SourceTex"
  float tileX = 1.f, tileY = 1.f;
  float sourceW = 1.f, sourceH = 1.f;
  // Canvas shader.
  const Texture* maskTex = nullptr;
  const Texture* particleMask = nullptr;
  const Texture* particleTex = nullptr;
  float particleScaleX = 1.f, particleScaleY = 1.f;
  unsigned particleLight = 0;  // 0..256
};

const std::string kColor = "_Color", kAlpha = "_Alpha", kFactorA = "_FactorA", kBrushTex = "_BrushTex",
                  kSourceTex = "_SourceTex", kTileX = "_TileX", kTileY = "_TileY", kSourceTexSize = "_SourceTexSize",
                  kMaskTex = "_MaskTex", kParticleMaskTex = "_ParticleMaskTex", kParticleTex = "_ParticleTex",
                  kParticleTexScale = "_ParticleTexScale", kParticleLight = "_ParticleLight",
                  kBlendSrcAlpha = "_BlendSrcAlpha", kBlendDstAlpha = "_BlendDstAlpha";

float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

BlendState PenBlend(const Material& m) {
  BlendState s = engine::MaterialBlendState(m, BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha);
  if (!m.HasProperty(kBlendSrcAlpha) && !m.HasProperty(kBlendDstAlpha) && s.srcColor == BlendFactor::SrcAlpha &&
      s.dstColor == BlendFactor::OneMinusSrcAlpha) {
    s.srcAlpha = BlendFactor::One;
    s.dstAlpha = BlendFactor::OneMinusSrcAlpha;
  }
  if (engine::FloatProperty(m, kFactorA, 1.f) < 0.5f) {
    s.srcColor = BlendFactor::Zero;
    s.dstColor = BlendFactor::One;
    s.srcAlpha = BlendFactor::Zero;
    s.dstAlpha = BlendFactor::OneMinusSrcAlpha;
  }
  return s;
}

const Decoded& Decode(const Material& m) {
  thread_local Decoded d;
  if (d.material == &m && d.revision == m.revision()) return d;
  d = Decoded{};
  d.material = &m;
  d.revision = m.revision();
  d.blend = PenBlend(m);
  Color c = engine::ColorProperty(m, kColor, Color::white);
  c.a *= Finite(engine::FloatProperty(m, kAlpha, 1.f), 1.f);
  d.tint = Color32(c);
  d.brushTex = engine::TextureProperty(m, kBrushTex);
  d.sourceTex = engine::TextureProperty(m, kSourceTex);
  d.tileX = Finite(engine::FloatProperty(m, kTileX, 1.f), 1.f);
  d.tileY = Finite(engine::FloatProperty(m, kTileY, 1.f), 1.f);
  if (m.HasProperty(kSourceTexSize)) {
    const engine::Vector4 v = m.GetVector(kSourceTexSize);
    d.sourceW = Finite(v.x, 1.f);
    d.sourceH = Finite(v.y, 1.f);
  }
  d.maskTex = engine::TextureProperty(m, kMaskTex);
  d.particleMask = engine::TextureProperty(m, kParticleMaskTex);
  d.particleTex = engine::TextureProperty(m, kParticleTex);
  if (m.HasProperty(kParticleTexScale)) {
    const engine::Vector4 v = m.GetVector(kParticleTexScale);
    d.particleScaleX = Finite(v.x, 1.f);
    d.particleScaleY = Finite(v.y, 1.f);
  }
  d.particleLight = static_cast<unsigned>(
      std::clamp(Finite(engine::FloatProperty(m, kParticleLight, 1.f), 1.f), 0.f, 1.f) * 256.f + 0.5f);
  return d;
}

// Every pixel := c, by doubling copies (memcpy moves a vector at a time).
void FillSpan(Color32* out, int count, Color32 c) {
  if (count <= 0) return;
  out[0] = c;
  engine::RepeatPixels(out, 1, count);
}

// engine::Tint's arithmetic, (c * t + 127) / 255 per channel, four pixels at
// a time. For x = c * t <= 255 * 255, (x + 127) / 255 == ((x + 128) * 257) >> 16.
void FastTint(Color32* pixels, int count, Color32 tint) {
  if (tint == Color32{255, 255, 255, 255}) return;
  int i = 0;
#if defined(__SSE2__)
  const __m128i t = _mm_setr_epi16(tint.r, tint.g, tint.b, tint.a, tint.r, tint.g, tint.b, tint.a);
  const __m128i half = _mm_set1_epi16(128), by257 = _mm_set1_epi16(257), zero = _mm_setzero_si128();
  auto div255 = [&](__m128i x) { return _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(x, t), half), by257); };
  for (; i + 4 <= count; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
    const __m128i lo = div255(_mm_unpacklo_epi8(v, zero)), hi = div255(_mm_unpackhi_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), _mm_packus_epi16(lo, hi));
  }
#endif
  if (i < count) engine::Tint(pixels + i, count - i, tint);
}

// The shared plain white texture, which samples white everywhere whatever its
// filter (it lives as long as the program).
bool IsWhite(const Texture* t) {
  static const Texture* const white = engine::Texture2D::whiteTexture().get();
  return t && t == white;
}

void SampleMainFast(const ShaderSpan& span) {
  if (IsWhite(span.mainTexture))
    FillSpan(span.out, span.count, Color32{255, 255, 255, 255});
  else
    span.SampleMain(span.out);
}

std::vector<Color32>& Scratch() {
  thread_local std::vector<Color32> buffer;
  return buffer;
}

// out *= with, channel by channel, exactly: (a * b + 127) / 255, four pixels
// at a time where SSE2 is there (the division as in FastTint).
void Multiply(Color32* out, const Color32* with, int count) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i half = _mm_set1_epi16(128), by257 = _mm_set1_epi16(257), zero = _mm_setzero_si128();
  auto product = [&](__m128i a, __m128i b) {
    return _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(a, b), half), by257);
  };
  for (; i + 4 <= count; i += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(with + i));
    const __m128i lo = product(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
    const __m128i hi = product(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < count; ++i) {
    Color32& c = out[i];
    const Color32 w = with[i];
    c.r = static_cast<std::uint8_t>((c.r * w.r + 127u) / 255u);
    c.g = static_cast<std::uint8_t>((c.g * w.g + 127u) / 255u);
    c.b = static_cast<std::uint8_t>((c.b * w.b + 127u) / 255u);
    c.a = static_cast<std::uint8_t>((c.a * w.a + 127u) / 255u);
  }
}

// The coordinates of the span's first pixel over the canvas (see SampleOverCanvas).
SpanCoords CanvasCoords(const ShaderSpan& span, double s0, double t0, double scaleX, double scaleY) {
  const double w = span.target.width(), h = span.target.height();
  return {s0 + (span.x + 0.5) / w * scaleX, scaleX / w, t0 + (span.y + 0.5) / h * scaleY};
}

// After how many pixels the texture repeats along the span (0: it does not),
// when its scale is exactly one texel a pixel (a tile at its own size).
int CanvasPeriod(const Texture& tex, engine::TextureWrapMode wrap, const SpanCoords& at) {
  return std::fabs(at.ds) * tex.width() == 1.0 ? engine::SpanPeriod(tex, wrap, at) : 0;
}

// The texture at the canvas pixels of the span: s runs 0 to scaleX across the
// target, t 0 to scaleY down it, from offset (s0, t0).
// Other repeated textures are sampled a texture width at a time, which keeps
// the sampler on its fast path (a span reaching over more than the texture's
// width takes a slower one); one that repeats along the span is sampled
// whole (the sampler copies its period).
void SampleOverCanvas(const ShaderSpan& span, const Texture& tex, double s0, double t0, double scaleX, double scaleY,
                      engine::TextureWrapMode wrap, Color32* into) {
  const SpanCoords at = CanvasCoords(span, s0, t0, scaleX, scaleY);
  if (CanvasPeriod(tex, wrap, at) > 0) {
    engine::SampleSpan(tex, tex.filterMode(), wrap, at, span.count, into);
    return;
  }
  const double ds = at.ds, t = at.t, first = at.s0;
  const double texelsPerPixel = std::fabs(ds) * tex.width();
  const int piece = texelsPerPixel > 0 ? static_cast<int>(std::max(1.0, (tex.width() - 2) / texelsPerPixel)) : span.count;
  for (int i = 0; i < span.count; i += piece) {
    const int n = std::min(piece, span.count - i);
    engine::SampleSpan(tex, tex.filterMode(), wrap, SpanCoords{first + ds * i, ds, t}, n, into + i);
  }
}

Color32* ScratchFor(int count) {
  auto& buffer = Scratch();
  if (buffer.size() < static_cast<std::size_t>(count)) buffer.resize(static_cast<std::size_t>(count));
  return buffer.data();
}

// White times anything is that thing exactly ((255 * c + 127) / 255 == c), so
// over the white texture the tint is the colour, and a second texture needs
// no multiplication.
void PenSpan(const ShaderSpan& span) {
  const Decoded& d = Decode(span.material);
  if (IsWhite(span.mainTexture)) {
    FillSpan(span.out, span.count, d.tint);
    return;
  }
  span.SampleMain(span.out);
  FastTint(span.out, span.count, d.tint);
}

// The pen's span and blend in one pass where the render layer has a kernel
// for them (an unscaled brush over the canvas).
bool PenDraw(const ShaderSpan& span, const engine::BlendState& blend, Color32* dst) {
  if (!span.mainTexture || !engine::MayDrawTintedSpan(*span.mainTexture, blend, span.count) ||
      IsWhite(span.mainTexture))
    return false;
  return engine::DrawTintedSpan(*span.mainTexture, span.coords, span.count, Decode(span.material).tint, blend, dst);
}

// The main texture times another one sampled over the canvas.
void TimesCanvasTexture(const ShaderSpan& span, const Texture& tex, double s0, double t0, double scaleX, double scaleY,
                        engine::TextureWrapMode wrap) {
  if (IsWhite(span.mainTexture)) {
    SampleOverCanvas(span, tex, s0, t0, scaleX, scaleY, wrap, span.out);
    return;
  }
  span.SampleMain(span.out);
  Color32* other = ScratchFor(span.count);
  SampleOverCanvas(span, tex, s0, t0, scaleX, scaleY, wrap, other);
  Multiply(span.out, other, span.count);
}

void MaskSpan(const ShaderSpan& span) {
  const Decoded& d = Decode(span.material);
  if (IsWhite(span.mainTexture)) {
    FillSpan(span.out, span.count, d.tint);
    return;
  }
  span.SampleMain(span.out);
  for (int i = 0; i < span.count; ++i) {
    Color32& c = span.out[i];
    c = {d.tint.r, d.tint.g, d.tint.b, static_cast<std::uint8_t>((c.a * d.tint.a + 127u) / 255u)};
  }
}

void GlitterSpan(const ShaderSpan& span) {
  const Decoded& d = Decode(span.material);
  if (d.brushTex && IsWhite(span.mainTexture)) {
    // The tiled texture alone (the bucket): where it repeats along the span,
    // one period is sampled and tinted and the rest copied.
    const SpanCoords at = CanvasCoords(span, 0.0, 0.0, d.tileX, d.tileY);
    const int period = CanvasPeriod(*d.brushTex, engine::TextureWrapMode::Repeat, at);
    if (period > 0 && period < span.count) {
      engine::SampleSpan(*d.brushTex, d.brushTex->filterMode(), engine::TextureWrapMode::Repeat, at, period, span.out);
      FastTint(span.out, period, d.tint);
      engine::RepeatPixels(span.out, period, span.count);
      return;
    }
  }
  if (d.brushTex)
    TimesCanvasTexture(span, *d.brushTex, 0.0, 0.0, d.tileX, d.tileY, engine::TextureWrapMode::Repeat);
  else
    SampleMainFast(span);
  FastTint(span.out, span.count, d.tint);
}

void ScribbleSpan(const ShaderSpan& span) {
  const Decoded& d = Decode(span.material);
  if (d.sourceTex)
    TimesCanvasTexture(span, *d.sourceTex, 0.5 - d.sourceW / 2.0, 0.5 - d.sourceH / 2.0, d.sourceW, d.sourceH,
                       engine::TextureWrapMode::Clamp);
  else
    SampleMainFast(span);
  FastTint(span.out, span.count, d.tint);
}

void CanvasSpan(const ShaderSpan& span) {
  const Decoded& d = Decode(span.material);
  span.SampleMain(span.out);
  FastTint(span.out, span.count, d.tint);
  Color32* extra = ScratchFor(span.count * 2);
  if (d.maskTex) {
    span.Sample(d.maskTex, extra);
    for (int i = 0; i < span.count; ++i)
      span.out[i].a = static_cast<std::uint8_t>((span.out[i].a * extra[i].a + 127u) / 255u);
  }
  if (d.particleMask && d.particleTex && d.particleLight > 0) {
    Color32* mask = extra;
    Color32* particles = extra + span.count;
    span.Sample(d.particleMask, mask);
    SpanCoords at{span.coords.s0 * d.particleScaleX, span.coords.ds * d.particleScaleX,
                  span.coords.t * d.particleScaleY};
    engine::SampleSpan(*d.particleTex, d.particleTex->filterMode(), engine::TextureWrapMode::Repeat, at, span.count,
                       particles);
    for (int i = 0; i < span.count; ++i) {
      if (mask[i].r == 0) continue;
      const unsigned weight = (particles[i].a * mask[i].r * d.particleLight + (255u * 128u)) / (255u * 256u);
      Color32& c = span.out[i];
      c.r = static_cast<std::uint8_t>(std::min(255u, c.r + (particles[i].r * weight + 127u) / 255u));
      c.g = static_cast<std::uint8_t>(std::min(255u, c.g + (particles[i].g * weight + 127u) / 255u));
      c.b = static_cast<std::uint8_t>(std::min(255u, c.b + (particles[i].b * weight + 127u) / 255u));
    }
  }
}

engine::ShaderDesc Desc(engine::ShaderFunction span, engine::SpanDrawFunction draw = nullptr) {
  engine::ShaderDesc desc;
  desc.span = std::move(span);
  desc.draw = std::move(draw);
  desc.blend = [](const Material& m) { return Decode(m).blend; };
  return desc;
}

}  // namespace

bool IsOwnMaskStampShader(const engine::Shader& shader) {
  auto* f = shader.desc().span.target<void (*)(const ShaderSpan&)>();
  return f && *f == &MaskSpan;
}

void RegisterPainterShaders() {
  // Only missing ones: content may have replaced one of them.
  auto add = [](const char* name, engine::ShaderDesc desc) {
    if (!engine::ShaderRegistry::Find(name)) engine::ShaderRegistry::Register(name, std::move(desc));
  };
  add(kDrawLineShader, Desc(PenSpan, PenDraw));
  add(kDrawImageLineShader, Desc(PenSpan, PenDraw));
  add(kDrawGlitterLineShader, Desc(GlitterSpan));
  add(kScribbleShader, Desc(ScribbleSpan));
  add(kMaskStampShader, Desc(MaskSpan));
  engine::ShaderDesc canvas;
  canvas.span = CanvasSpan;
  add(kCanvasParticleShader, canvas);
}

}  // namespace SkeletonPainter
