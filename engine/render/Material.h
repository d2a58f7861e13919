#pragma once
// A material: the name of the shader that draws it and its properties by
// name. Textures are held as assets (Texture2D, RenderTexture). Reading a
// property that was never set gives the zero value of its kind. Shaders are
// looked up by name when drawing, so a material may name one that is
// registered later.
//
// revision() changes with every change of the shader name or a property and
// is never shared by two materials, so a shader may keep what it decoded
// from a material for as long as (address, revision) stays the same.
#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/math/Math.h"

namespace engine {

class Shader;

class Material : public Asset {
 public:
  Material() = default;
  explicit Material(std::string shader) : shader_(std::move(shader)) {}
  // Drawn by that shader (an empty name when null).
  explicit Material(const Shader* shader);
  explicit Material(const std::shared_ptr<Shader>& shader) : Material(shader.get()) {}
  // A copy of another material (shader and every property), as a new asset.
  explicit Material(const Material& source);
  Material& operator=(const Material&) = delete;

  const std::string& shader() const { return shader_; }
  void set_shader(std::string shader) {
    shader_ = std::move(shader);
    Changed();
  }
  void set_shader(const Shader* shader);
  void set_shader(const std::shared_ptr<Shader>& shader) { set_shader(shader.get()); }
  // The registered shader of the name; null when there is none.
  std::shared_ptr<Shader> shaderObject() const;

  bool HasProperty(const std::string& name) const;

  float GetFloat(const std::string& name) const;
  void SetFloat(const std::string& name, float value) {
    floats_[name] = value;
    Changed();
  }
  // Integers are kept as floats, as shaders see them.
  int GetInt(const std::string& name) const;
  void SetInt(const std::string& name, int value) {
    floats_[name] = static_cast<float>(value);
    Changed();
  }
  Color GetColor(const std::string& name) const;
  void SetColor(const std::string& name, const Color& value) {
    colors_[name] = value;
    Changed();
  }
  Vector4 GetVector(const std::string& name) const;
  void SetVector(const std::string& name, const Vector4& value) {
    vectors_[name] = value;
    Changed();
  }
  std::shared_ptr<Asset> GetTexture(const std::string& name) const;
  void SetTexture(const std::string& name, std::shared_ptr<Asset> texture) {
    textures_[name] = std::move(texture);
    Changed();
  }

  // The usual names: "_Color" and "_MainTex".
  Color color() const { return GetColor("_Color"); }
  void set_color(const Color& c) { SetColor("_Color", c); }
  std::shared_ptr<Asset> mainTexture() const { return GetTexture("_MainTex"); }
  void set_mainTexture(std::shared_ptr<Asset> t) { SetTexture("_MainTex", std::move(t)); }

  // Placement of a texture: scale in x, y and offset in z, w of "<name>_ST".
  Vector2 GetTextureOffset(const std::string& name) const;
  void SetTextureOffset(const std::string& name, const Vector2& offset);
  Vector2 GetTextureScale(const std::string& name) const;
  void SetTextureScale(const std::string& name, const Vector2& scale);
  Vector2 mainTextureOffset() const { return GetTextureOffset("_MainTex"); }
  void set_mainTextureOffset(const Vector2& o) { SetTextureOffset("_MainTex", o); }

  // Kept for content and scripts; the CPU renderer orders whole renderers by
  // sorting layer and order, not by queue.
  int renderQueue() const { return renderQueue_; }
  void set_renderQueue(int queue) {
    renderQueue_ = queue;
    Changed();
  }

  // Shader keywords (variants a shader may look at).
  void EnableKeyword(const std::string& keyword) {
    keywords_.insert(keyword);
    Changed();
  }
  void DisableKeyword(const std::string& keyword) {
    keywords_.erase(keyword);
    Changed();
  }
  bool IsKeywordEnabled(const std::string& keyword) const { return keywords_.count(keyword) != 0; }
  std::vector<std::string> shaderKeywords() const { return {keywords_.begin(), keywords_.end()}; }
  // The properties and keywords of another material (the shader stays).
  void CopyPropertiesFromMaterial(const Material& source);

  // The CPU renderer's shaders draw in one pass.
  int passCount() const { return 1; }
  // Makes this the material of the next immediate-mode drawing (GL.h); false for a pass that does not exist.
  bool SetPass(int pass) const;

  std::uint64_t revision() const { return revision_; }

 private:
  static std::uint64_t NextRevision();
  void Changed() { revision_ = NextRevision(); }

  std::string shader_;
  std::map<std::string, float> floats_;
  std::map<std::string, Color> colors_;
  std::map<std::string, Vector4> vectors_;
  std::map<std::string, std::shared_ptr<Asset>> textures_;
  std::set<std::string> keywords_;
  int renderQueue_ = 3000;
  std::uint64_t revision_ = NextRevision();
};

}  // namespace engine
