#pragma once
// Shaders of the CPU renderer: C++ functions registered by name.
//
// Drawing runs span by span (one row of destination pixels at a time). For
// each span the shader of the material computes the SOURCE colour of every
// pixel (straight alpha) from the material's properties and sampled
// textures; the fixed blend stage (Blend.h) then combines it with the
// destination using the material's factor pair and cut-off:
//   "_BlendSrc", "_BlendDst"            engine blend factor numbers (0 Zero ...
//                                       5 SrcAlpha ... 10 OneMinusSrcAlpha),
//                                       the shader's defaults when absent;
//   "_BlendSrcAlpha", "_BlendDstAlpha"  a separate pair for alpha (optional;
//                                       by default the colour pair);
//   "_Cutoff"                           discard source alpha below it (0 when absent).
// A shader may also choose the blend state itself (ShaderDesc::blend).
//
// Writing one (the painting engine registers its own this way):
//
//   // Brush alpha times "_Color"; "_FactorA" 0 turns it into an eraser that
//   // lowers the canvas alpha and keeps its colour.
//   engine::ShaderDesc pen;
//   pen.span = [](const engine::ShaderSpan& span) {
//     span.SampleMain(span.out);  // the drawn texture at each pixel
//     engine::Tint(span.out, span.count, engine::ColorProperty(span.material, "_Color", engine::Color::white));
//   };
//   pen.blend = [](const engine::Material& m) {
//     engine::BlendState state = engine::MaterialBlendState(m, engine::BlendFactor::SrcAlpha,
//                                                           engine::BlendFactor::OneMinusSrcAlpha);
//     if (engine::FloatProperty(m, "_FactorA", 1.0f) == 0.0f) {
//       state.srcColor = engine::BlendFactor::Zero;
//       state.dstColor = engine::BlendFactor::One;
//       state.srcAlpha = engine::BlendFactor::Zero;
//       state.dstAlpha = engine::BlendFactor::OneMinusSrcAlpha;
//     }
//     return state;
//   };
//   engine::ShaderRegistry::Register("Painter/My Pen", pen);
//
//   auto mat = std::make_shared<engine::Material>(engine::Shader::Find("Painter/My Pen"));
//
// Built in: "Sprites/Default" (main texture x "_Color", white when unset;
// SrcAlpha / OneMinusSrcAlpha) and "Unlit/Texture" (the main texture; One / Zero).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/math/Math.h"
#include "engine/render/Blend.h"
#include "engine/render/Texture.h"

namespace engine {

class Material;

// One span handed to a shader.
struct ShaderSpan {
  const Material& material;
  const Texture* mainTexture;  // the texture being drawn; may be null
  const Texture& target;       // the render texture drawn into
  int x;                       // first destination column
  int y;                       // destination row, 0 at the top
  int count;                   // pixels in the span
  SpanCoords coords;           // where the span reads the drawn texture
  const Color32* destination;  // the target's current pixels of the span
  Color32* out;                // the shader writes count source colours here

  // The main texture at every pixel of the span (by its filter and wrap
  // modes), or opaque white without one.
  void SampleMain(Color32* into) const;
  // Another texture at the same coordinates; opaque white when null.
  void Sample(const Texture* texture, Color32* into) const;
  // Bottom-left texture coordinates of pixel i's centre.
  Vector2 uv(int i) const;
};

using ShaderFunction = std::function<void(const ShaderSpan&)>;
using BlendSelector = std::function<BlendState(const Material&)>;
// Shades a span and blends it onto dst (the span's destination) at once.
using SpanDrawFunction = std::function<bool(const ShaderSpan&, const BlendState&, Color32* dst)>;

struct ShaderDesc {
  ShaderFunction span;
  // Optional, for speed: draws a span in one pass, exactly as span and the
  // blend stage would in turn, and answers true; false leaves it to them.
  SpanDrawFunction draw;
  // Used when the material has no "_BlendSrc" / "_BlendDst".
  BlendFactor defaultSrc = BlendFactor::SrcAlpha;
  BlendFactor defaultDst = BlendFactor::OneMinusSrcAlpha;
  // When set, decides the whole blend state (cut-off included) instead.
  BlendSelector blend;
};

class Shader : public Asset {
 public:
  Shader(std::string name, ShaderDesc desc);
  ~Shader() override;

  // The shader registered under the name; null when there is none.
  static std::shared_ptr<Shader> Find(const std::string& name);

  bool isSupported() const { return true; }
  const ShaderDesc& desc() const { return desc_; }
  // The blend stage's state for drawing with this material.
  BlendState BlendFor(const Material& material) const;

 private:
  ShaderDesc desc_;
};

class ShaderRegistry {
 public:
  // Adds or replaces the shader of that name. Materials name their shader,
  // so a replacement reaches them at their next draw.
  static void Register(const std::string& name, ShaderDesc desc);
  static void Register(const std::string& name, ShaderFunction span,
                       BlendFactor defaultSrc = BlendFactor::SrcAlpha,
                       BlendFactor defaultDst = BlendFactor::OneMinusSrcAlpha);
  // Removes one (a built-in comes back as it was); false when unknown.
  static bool Unregister(const std::string& name);
  static std::shared_ptr<Shader> Find(const std::string& name);
  static std::vector<std::string> Names();
};

// ---- Helpers for shaders ----

// Multiplies every channel by the tint, exactly: (c * t + 127) / 255.
void Tint(Color32* pixels, int count, Color32 tint);
// A material property, or the fallback when the material does not have it.
Color ColorProperty(const Material& material, const std::string& name, const Color& fallback);
float FloatProperty(const Material& material, const std::string& name, float fallback);
// A texture property, null when unset or not a texture.
const Texture* TextureProperty(const Material& material, const std::string& name);
// The blend state read from "_BlendSrc", "_BlendDst", "_BlendSrcAlpha",
// "_BlendDstAlpha" and "_Cutoff". A value that is not a factor number is
// warned about once and replaced by the default.
BlendState MaterialBlendState(const Material& material, BlendFactor defaultSrc, BlendFactor defaultDst);

}  // namespace engine
