// Reading, writing and scaling textures for scripts.
#include "painting/lua/PaintingBindingParts.h"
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

}  // namespace

namespace painting_parts {

void BindTexture2DIO() {
  using IO = ::Texture2DIO;
  lua::Bind<IO>("Texture2DIO")
      .StaticProperty("LOW_ALPHA", [] { return IO::LOW_ALPHA; })
      // Raises a Lua error when the folder cannot be made or the file written.
      .StaticMethod("SaveTexture",
                    [](std::shared_ptr<Texture2D> t, const std::string& url) { IO::SaveTexture(t.get(), url); })
      .StaticMethod("LoadTexture2DByIO", &IO::LoadTexture2DByIO)
      .StaticMethod("RenderTextureToTexture2D",
                    [](std::shared_ptr<RenderTexture> rt, std::optional<engine::TextureFormat> format) {
                      return IO::RenderTextureToTexture2D(rt.get(), format.value_or(engine::TextureFormat::RGBA32));
                    })
      .StaticMethod("RenderingTexture2D", [](std::shared_ptr<Texture> t,
                                             std::shared_ptr<RenderTexture> rt) { IO::RenderingTexture2D(t.get(), rt.get()); })
      .StaticMethod("ZoomTexture2D",
                    [](std::shared_ptr<Texture2D> src, float scale) { return IO::ZoomTexture2D(src.get(), scale); })
      .StaticMethod("FixTransparency", [](std::shared_ptr<Texture2D> t) { return IO::FixTransparency(t.get()); })
      .StaticMethod("ClipRenderTextureToTexture2D",
                    [](std::shared_ptr<RenderTexture> rt, engine::Rect rect, std::optional<bool> isTransparent) {
                      return IO::ClipRenderTextureToTexture2D(rt.get(), rect, isTransparent.value_or(false));
                    })
      .StaticMethod("ReadAllTexture2DPath", &IO::ReadAllTexture2DPath)
      .StaticMethod("DeleteFile", &IO::DeleteFile);
}

}  // namespace painting_parts
