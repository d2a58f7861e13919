/*
 * Binds the render classes that painting scripts handle and drives the registration of the whole
 * painting set. RegisterPaintingBindings looks for TexturePainterManager in the Lua registry, and
 * when it is absent runs the engine's bindings, then the render classes, then the remaining parts.
 * The engine goes first so that BindRenderClasses can see what is already bound and add only what
 * is missing. No flag is kept here, so a cleared registry leads to a full run again.
 */
#include "painting/lua/PaintingBindings.h"

#include "painting/lua/PaintingBindingParts.h"

namespace painting_parts {

// The render classes painting scripts handle. Bound here unless the engine's
// own bindings have them already.
void BindRenderClasses() {
  auto& reg = lua::detail::Registry::Get();
  // Texture stands for its group: when it is found, the three enums, Texture2D and RenderTexture
  // are skipped along with it. Shader and Material have their own checks further down.
  if (!reg.FindClass(typeid(Texture))) {
    lua::Enum<engine::TextureFormat>("engine.TextureFormat")
        .Value("Alpha8", engine::TextureFormat::Alpha8)
        .Value("RGB24", engine::TextureFormat::RGB24)
        .Value("RGBA32", engine::TextureFormat::RGBA32)
        .Value("ARGB32", engine::TextureFormat::ARGB32);
    lua::Enum<engine::FilterMode>("engine.FilterMode")
        .Value("Point", engine::FilterMode::Point)
        .Value("Bilinear", engine::FilterMode::Bilinear)
        .Value("Trilinear", engine::FilterMode::Trilinear);
    lua::Enum<engine::TextureWrapMode>("engine.TextureWrapMode")
        .Value("Repeat", engine::TextureWrapMode::Repeat)
        .Value("Clamp", engine::TextureWrapMode::Clamp);
    lua::Bind<Texture>("engine.Texture")
        .Base<engine::Asset>()
        .Property("width", &Texture::width)
        .Property("height", &Texture::height)
        .Property("filterMode", &Texture::filterMode, &Texture::set_filterMode)
        .Property("wrapMode", &Texture::wrapMode, &Texture::set_wrapMode);
    lua::Bind<Texture2D>("engine.Texture2D")
        .Base<Texture>()
        // (width, height [, format [, mipChain]])
        .StaticMethod("new",
                      [](int w, int h, std::optional<engine::TextureFormat> format, std::optional<bool> mip) {
                        // With both options left out, new(64, 64) makes a 64 by 64 RGBA32 texture
                        // with a mip chain.
                        return std::make_shared<Texture2D>(w, h, format.value_or(engine::TextureFormat::RGBA32),
                                                           mip.value_or(true));
                      })
        .Property("format", &Texture2D::format)
        .Method("GetPixel", &Texture2D::GetPixel)
        .Method("SetPixel", &Texture2D::SetPixel)
        .Method("GetPixelBilinear", &Texture2D::GetPixelBilinear)
        .Method("Apply", [](Texture2D& t) { t.Apply(); })
        .Method("EncodeToPNG", &Texture2D::EncodeToPNG);
    lua::Bind<RenderTexture>("engine.RenderTexture")
        .Base<Texture>()
        .StaticMethod("new",
                      [](int w, int h, std::optional<int> depth) {
                        // A script chooses the size and depth only; the format is fixed at ARGB32
                        // and a missing depth becomes 0.
                        return std::make_shared<RenderTexture>(w, h, depth.value_or(0),
                                                               engine::RenderTextureFormat::ARGB32);
                      })
        .Property("depth", &RenderTexture::depth)
        .Method("Release", &RenderTexture::Release);
  }
  if (!reg.FindClass(typeid(Shader))) {
    lua::Bind<Shader>("engine.Shader").Base<engine::Asset>().StaticMethod("Find", [](const std::string& name) {
      auto shader = Shader::Find(name);
      // An unknown name raises no Lua error: it is logged and the null result is returned, so the
      // script has to test what it gets.
      if (!shader) engine::Log::Warning("Shader.Find: no shader is named \"" + name + "\"");
      return shader;
    });
  }
  if (!reg.FindClass(typeid(Material))) {
    // The shader property is set with a shader's name, not with a Shader object, just as new takes
    // a name.
    lua::Bind<Material>("engine.Material")
        .Base<engine::Asset>()
        .StaticMethod("new", [](const std::string& shader) { return std::make_shared<Material>(shader); })
        .Property(
            "shader", [](const Material& m) { return m.shader(); },
            [](Material& m, const std::string& name) { m.set_shader(name); })
        .Property("color", &Material::color, &Material::set_color)
        .Property(
            "mainTexture", [](const Material& m) { return std::dynamic_pointer_cast<Texture>(m.mainTexture()); },
            [](Material& m, std::shared_ptr<Texture> t) { m.set_mainTexture(std::move(t)); })
        .Method("HasProperty", &Material::HasProperty)
        .Method("GetFloat", &Material::GetFloat)
        .Method("SetFloat", &Material::SetFloat)
        .Method("GetColor", &Material::GetColor)
        .Method("SetColor", &Material::SetColor)
        .Method("GetTexture",
                [](const Material& m, const std::string& name) {
                  // The cast gives null both when GetTexture returns null and when the object it
                  // returns is not a Texture. The mainTexture getter works the same way.
                  return std::dynamic_pointer_cast<Texture>(m.GetTexture(name));
                })
        .Method("SetTexture", [](Material& m, const std::string& name, std::shared_ptr<Texture> t) {
          m.SetTexture(name, std::move(t));
        });
  }
  // These two lines stand outside the checks above, so the names are registered on each run, even
  // when the classes themselves were already bound.
  lua::RegisterLoadableType("Texture2D", typeid(Texture2D));
  lua::RegisterLoadableType("Texture", typeid(Texture));
}

}  // namespace painting_parts

void RegisterPaintingBindings() {
  using namespace painting_parts;
  // BindFront binds this class near the end of the run, so finding it means that the parts before
  // it have been through; only BindDrawingBoard comes later.
  if (lua::detail::Registry::Get().FindClass(typeid(TexturePainterManager))) return;
  // Has to precede BindRenderClasses, whose FindClass checks would otherwise miss the engine's own
  // classes and bind them a second way.
  lua::RegisterEngineBindings();
  BindRenderClasses();
  BindTexture2DIO();
  BindPainters();
  BindFront();
  BindDrawingBoard();
}
