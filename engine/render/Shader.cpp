/*
 * Computes pixel colours for spans and keeps the shaders by name. A shader's span function fills
 * span.out, for which SampleMain and Tint are the building blocks, and BlendFor gives the blend
 * state, from the shader's own blend function or else from material properties over the shader's
 * defaults. The registry is one static map, seeded with the built-in shaders on first use;
 * Register, Unregister and Find all work on it.
 */
#include "engine/render/Shader.h"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "engine/core/Log.h"
#include "engine/render/Material.h"
#include "engine/render/RenderState.h"

namespace engine {

// ---------------------------------------------------------------- spans

void ShaderSpan::SampleMain(Color32* into) const { Sample(mainTexture, into); }

void ShaderSpan::Sample(const Texture* texture, Color32* into) const {
  if (!texture) {
    // Opaque white stands in for a missing texture, so a following Tint yields exactly the tint
    // colour.
    std::fill(into, into + count, Color32{255, 255, 255, 255});
    return;
  }
  SampleSpan(*texture, coords, count, into);
}

Vector2 ShaderSpan::uv(int i) const {
  // The span shares one t, and only s moves: s0 = 0.25 with ds = 0.01 gives u = 0.35 at i = 10.
  // The second coordinate is flipped to 1 - t.
  return {static_cast<float>(coords.s0 + coords.ds * i), static_cast<float>(1.0 - coords.t)};
}

// ---------------------------------------------------------------- helpers

void Tint(Color32* pixels, int count, Color32 tint) {
  const unsigned tr = tint.r, tg = tint.g, tb = tint.b, ta = tint.a;
  for (int i = 0; i < count; ++i) {
    Color32& c = pixels[i];
    // Adding 127 rounds to the nearest value: 100 * 130 = 13000 gives 51, where plain division
    // would cut 50.98 down to 50. A factor of 255 leaves the channel unchanged.
    c.r = static_cast<std::uint8_t>((c.r * tr + 127) / 255);
    c.g = static_cast<std::uint8_t>((c.g * tg + 127) / 255);
    c.b = static_cast<std::uint8_t>((c.b * tb + 127) / 255);
    c.a = static_cast<std::uint8_t>((c.a * ta + 127) / 255);
  }
}

Color ColorProperty(const Material& material, const std::string& name, const Color& fallback) {
  return material.HasProperty(name) ? material.GetColor(name) : fallback;
}

float FloatProperty(const Material& material, const std::string& name, float fallback) {
  return material.HasProperty(name) ? material.GetFloat(name) : fallback;
}

const Texture* TextureProperty(const Material& material, const std::string& name) {
  // The local shared pointer ends with this function, so the result is only borrowed: something
  // else, such as the material, must hold the texture while it is used.
  auto t = std::dynamic_pointer_cast<Texture>(material.GetTexture(name));
  return t && t->IsAlive() ? t.get() : nullptr;
}

namespace {

BlendFactor FactorProperty(const Material& material, const std::string& name, BlendFactor fallback) {
  if (!material.HasProperty(name)) return fallback;
  const float number = material.GetFloat(name);
  BlendFactor f;
  if (BlendFactorFromNumber(number, f)) return f;
  // The key is made of shader, property and number without the material's name, so several
  // materials with the same wrong number share one warning.
  render_state::WarnOnce(fmt::format("factor {} {} {}", material.shader(), name, number),
                         fmt::format("Material '{}' (shader \"{}\"): {} {} is not a blend factor number (0 to 10); "
                                     "using {}",
                                     material.name(), material.shader(), name, number, static_cast<int>(fallback)));
  return fallback;
}

}  // namespace

BlendState MaterialBlendState(const Material& material, BlendFactor defaultSrc, BlendFactor defaultDst) {
  BlendState s;
  s.srcColor = FactorProperty(material, "_BlendSrc", defaultSrc);
  s.dstColor = FactorProperty(material, "_BlendDst", defaultDst);
  // The alpha factors fall back to the colour factors just resolved, so those must be read first.
  // A material that sets only _BlendSrc uses that factor for alpha as well.
  s.srcAlpha = FactorProperty(material, "_BlendSrcAlpha", s.srcColor);
  s.dstAlpha = FactorProperty(material, "_BlendDstAlpha", s.dstColor);
  s.cutoff = BlendState::CutoffThreshold(FloatProperty(material, "_Cutoff", 0.0f));
  return s;
}

// ---------------------------------------------------------------- shaders

Shader::Shader(std::string name, ShaderDesc desc) : desc_(std::move(desc)) { set_name(std::move(name)); }

Shader::~Shader() = default;

std::shared_ptr<Shader> Shader::Find(const std::string& name) { return ShaderRegistry::Find(name); }

BlendState Shader::BlendFor(const Material& material) const {
  if (desc_.blend) return desc_.blend(material);
  return MaterialBlendState(material, desc_.defaultSrc, desc_.defaultDst);
}

namespace {

std::map<std::string, ShaderDesc> BuiltIns() {
  std::map<std::string, ShaderDesc> m;
  ShaderDesc sprite;
  sprite.span = [](const ShaderSpan& span) {
    // The tint is read once per material change (address and revision), not per span;
    // a white tint leaves every byte as it is, so it is skipped.
    thread_local const Material* lastMaterial = nullptr;
    thread_local std::uint64_t lastRevision = 0;
    thread_local Color32 tint;
    if (&span.material != lastMaterial || span.material.revision() != lastRevision) {
      lastMaterial = &span.material;
      lastRevision = span.material.revision();
      tint = Color32(ColorProperty(span.material, "_Color", Color::white));
    }
    span.SampleMain(span.out);
    if (tint != Color32(255, 255, 255, 255)) Tint(span.out, span.count, tint);
  };
  m["Sprites/Default"] = sprite;
  ShaderDesc unlit;
  unlit.span = [](const ShaderSpan& span) { span.SampleMain(span.out); };
  // One and Zero replace the target's colour unless the material names other factors, whereas the
  // sprite shader keeps the defaults of ShaderDesc.
  unlit.defaultSrc = BlendFactor::One;
  unlit.defaultDst = BlendFactor::Zero;
  m["Unlit/Texture"] = unlit;
  return m;
}

std::map<std::string, std::shared_ptr<Shader>>& Registry() {
  static std::map<std::string, std::shared_ptr<Shader>> registry = [] {
    std::map<std::string, std::shared_ptr<Shader>> r;
    for (auto& [name, desc] : BuiltIns()) r[name] = std::make_shared<Shader>(name, desc);
    return r;
  }();
  return registry;
}

}  // namespace

void ShaderRegistry::Register(const std::string& name, ShaderDesc desc) {
  if (name.empty() || !desc.span) {
    Log::Error("ShaderRegistry.Register: a shader needs a name and a span function (\"" + name + "\")");
    return;
  }
  // A name already present gets a new Shader object, so pointers from an earlier Find keep the old
  // shader and its functions.
  Registry()[name] = std::make_shared<Shader>(name, std::move(desc));
}

void ShaderRegistry::Register(const std::string& name, ShaderFunction span, BlendFactor defaultSrc,
                              BlendFactor defaultDst) {
  ShaderDesc desc;
  desc.span = std::move(span);
  desc.defaultSrc = defaultSrc;
  desc.defaultDst = defaultDst;
  Register(name, std::move(desc));
}

bool ShaderRegistry::Unregister(const std::string& name) {
  auto& r = Registry();
  auto it = r.find(name);
  if (it == r.end()) return false;
  // The built-in table is built afresh to look the name up. A built-in name therefore stays
  // findable after Unregister, which returns true even if it had never been replaced.
  auto builtIns = BuiltIns();
  auto b = builtIns.find(name);
  if (b != builtIns.end())
    it->second = std::make_shared<Shader>(name, b->second);
  else
    r.erase(it);
  return true;
}

std::shared_ptr<Shader> ShaderRegistry::Find(const std::string& name) {
  auto& r = Registry();
  auto it = r.find(name);
  return it != r.end() ? it->second : nullptr;
}

std::vector<std::string> ShaderRegistry::Names() {
  std::vector<std::string> names;
  // Walking the map yields the names in sorted order.
  for (auto& [name, shader] : Registry()) names.push_back(name);
  return names;
}

}  // namespace engine
