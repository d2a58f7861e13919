#include "painting/lua/PaintingBindings.h"
#include "painting/lua/PaintingBindingParts.h"

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "engine/physics/Ray.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"
#include "engine/render/Texture2D.h"
#include "painting/BucketPainter.h"
#include "painting/DrawingBoard.h"
#include "painting/GlitterLinePainter.h"
#include "painting/GlowLinePainter.h"
#include "painting/ImageLinePainter.h"
#include "painting/LinePainter.h"
#include "painting/MoreLinePainter.h"
#include "painting/SprayPainter.h"
#include "painting/Texture2DIO.h"
#include "painting/TexturePainterManager.h"

namespace {

// The first argument of the two DrawPoint forms: both are tables, so each
// form accepts only its own shape and the overloads never shadow each other.
struct ScreenPointArg {
  engine::Vector3 value;
};
struct RayArg {
  engine::Ray value;
};

// A ray record: a table with an origin (by name, or a table in slot 1).
bool LooksLikeRay(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TTABLE) return false;
  idx = lua_absindex(L, idx);
  lua_getfield(L, idx, "origin");
  const bool named = !lua_isnil(L, -1);
  lua_pop(L, 1);
  if (named) return true;
  lua_rawgeti(L, idx, 1);
  const bool positional = lua_type(L, -1) == LUA_TTABLE;
  lua_pop(L, 1);
  return positional;
}

}  // namespace

namespace engine::lua {

template <>
struct Convert<RayArg> {
  static void Push(lua_State* L, const RayArg& r) { Convert<Ray>::Push(L, r.value); }
  static RayArg Get(lua_State* L, int idx) {
    const Ray r = Convert<Ray>::Get(L, idx);
    return {Ray(r.origin, r.direction)};  // the direction made unit, as Ray does
  }
  static bool Is(lua_State* L, int idx) { return LooksLikeRay(L, idx); }
  static std::string Name() { return "host.engine.Ray"; }
};

template <>
struct Convert<ScreenPointArg> {
  static void Push(lua_State* L, const ScreenPointArg& p) { Convert<Vector3>::Push(L, p.value); }
  static ScreenPointArg Get(lua_State* L, int idx) { return {Convert<Vector3>::Get(L, idx)}; }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TTABLE && !LooksLikeRay(L, idx); }
  static std::string Name() { return "screen point (host.engine.Vector3)"; }
};

}  // namespace engine::lua

namespace {

namespace lua = engine::lua;
using engine::Camera;
using engine::Color;
using engine::Material;
using engine::RenderTexture;
using engine::Shader;
using engine::Texture;
using engine::Texture2D;
using engine::Vector2;
using engine::Vector3;
using SkeletonPainter::TexturePainter;
using SkeletonPainter::TexturePainterManager;
using OptCamera = std::optional<Camera*>;

// The render classes painting scripts handle. Bound here unless the engine's
// own bindings have them already.
void BindRenderClasses() {
  auto& reg = lua::detail::Registry::Get();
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
                        return std::make_shared<RenderTexture>(w, h, depth.value_or(0),
                                                               engine::RenderTextureFormat::ARGB32);
                      })
        .Property("depth", &RenderTexture::depth)
        .Method("Release", &RenderTexture::Release);
  }
  if (!reg.FindClass(typeid(Shader))) {
    lua::Bind<Shader>("engine.Shader").Base<engine::Asset>().StaticMethod("Find", [](const std::string& name) {
      auto shader = Shader::Find(name);
      if (!shader) engine::Log::Warning("Shader.Find: no shader is named \"" + name + "\"");
      return shader;
    });
  }
  if (!reg.FindClass(typeid(Material))) {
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
                  return std::dynamic_pointer_cast<Texture>(m.GetTexture(name));
                })
        .Method("SetTexture", [](Material& m, const std::string& name, std::shared_ptr<Texture> t) {
          m.SetTexture(name, std::move(t));
        });
  }
  lua::RegisterLoadableType("Texture2D", typeid(Texture2D));
  lua::RegisterLoadableType("Texture", typeid(Texture));
}

}  // namespace

void RegisterPaintingBindings() {
  using namespace painting_parts;
  if (lua::detail::Registry::Get().FindClass(typeid(TexturePainterManager))) return;
  lua::RegisterEngineBindings();
  BindRenderClasses();
  BindTexture2DIO();
  BindPainters();
  BindFront();
  BindDrawingBoard();
}
