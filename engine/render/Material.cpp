/*
 * Keeps a material's properties in one map per kind and reads them through a single lookup that
 * falls back to a value-initialised result. Every change made here ends in Changed(), which draws
 * a new revision number. The shader is held as a name only and resolved through ShaderRegistry on
 * demand.
 */
#include "engine/render/Material.h"

#include "engine/render/RenderState.h"

#include <atomic>
#include <cmath>

#include "engine/render/Shader.h"

namespace engine {
namespace {

template <typename Map>
auto Lookup(const Map& map, const std::string& name) -> typename Map::mapped_type {
  auto it = map.find(name);
  return it != map.end() ? it->second : typename Map::mapped_type{};
}

}  // namespace

// One atomic counter serves all materials, so no number is handed out twice, and the first is 1.
// Relaxed order is enough because only uniqueness matters.
std::uint64_t Material::NextRevision() {
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// revision_ is left out of the list on purpose: its default initialiser draws a fresh number, so
// the copy never shares one with its source.
Material::Material(const Material& source)
    : Asset(),
      shader_(source.shader_),
      floats_(source.floats_),
      colors_(source.colors_),
      vectors_(source.vectors_),
      textures_(source.textures_),
      keywords_(source.keywords_),
      renderQueue_(source.renderQueue_) {
  set_name(source.name());
}

void Material::CopyPropertiesFromMaterial(const Material& source) {
  floats_ = source.floats_;
  colors_ = source.colors_;
  vectors_ = source.vectors_;
  textures_ = source.textures_;
  keywords_ = source.keywords_;
  Changed();
}

Material::Material(const Shader* shader) : shader_(shader ? shader->name() : std::string()) {}

void Material::set_shader(const Shader* shader) {
  shader_ = shader ? shader->name() : std::string();
  Changed();
}

std::shared_ptr<Shader> Material::shaderObject() const { return ShaderRegistry::Find(shader_); }

bool Material::HasProperty(const std::string& name) const {
  return floats_.count(name) || colors_.count(name) || vectors_.count(name) || textures_.count(name);
}

float Material::GetFloat(const std::string& name) const { return Lookup(floats_, name); }

// Casting NaN, infinity or an out-of-range float to int is undefined. Non-finite values give 0,
// and the limit 2147483520 is the largest float below 2^31.
int Material::GetInt(const std::string& name) const {
  float f = GetFloat(name);
  return std::isfinite(f) ? static_cast<int>(Mathf::Clamp(f, -2147483520.f, 2147483520.f)) : 0;
}

Color Material::GetColor(const std::string& name) const { return Lookup(colors_, name); }

Vector4 Material::GetVector(const std::string& name) const { return Lookup(vectors_, name); }

std::shared_ptr<Asset> Material::GetTexture(const std::string& name) const { return Lookup(textures_, name); }

namespace {
// Without a stored placement the texture is unscaled and unshifted.
Vector4 PlacementOf(const Material& m, const std::string& name) {
  const std::string key = name + "_ST";
  return m.HasProperty(key) ? m.GetVector(key) : Vector4(1, 1, 0, 0);
}
}  // namespace

Vector2 Material::GetTextureOffset(const std::string& name) const {
  const Vector4 st = PlacementOf(*this, name);
  return {st.z, st.w};
}

void Material::SetTextureOffset(const std::string& name, const Vector2& offset) {
  Vector4 st = PlacementOf(*this, name);
  SetVector(name + "_ST", Vector4(st.x, st.y, offset.x, offset.y));
}

Vector2 Material::GetTextureScale(const std::string& name) const {
  const Vector4 st = PlacementOf(*this, name);
  return {st.x, st.y};
}

// Rewrites the whole vector but carries the offset over: scale (2, 2) on an unset texture stores
// (2, 2, 0, 0).
void Material::SetTextureScale(const std::string& name, const Vector2& scale) {
  Vector4 st = PlacementOf(*this, name);
  SetVector(name + "_ST", Vector4(scale.x, scale.y, st.z, st.w));
}

bool Material::SetPass(int pass) const {
  if (pass != 0) return false;
  // A bare pointer is stored, so this material must outlive the drawing that uses it.
  render_state::State().pass = this;
  return true;
}

}  // namespace engine
