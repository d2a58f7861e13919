// The painters for scripts.
#include "painting/lua/PaintingBindingParts.h"
#include "painting/lua/PaintingBindings.h"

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

// The parameters and actions every painter shares.
void BindPainters() {
  using SkeletonPainter::CullMode;
  using SkeletonPainter::SkelvaParticleSetting;
  lua::Enum<CullMode>("SkeletonPainter.CullMode")
      .Value("Off", CullMode::Off)
      .Value("Front", CullMode::Front)
      .Value("Back", CullMode::Back);
  lua::Bind<SkelvaParticleSetting>("SkeletonPainter.SkelvaParticleSetting")
      .Base<engine::ScriptableObject>()
      .Field("pLight", &SkelvaParticleSetting::pLight)
      .Field("pPhase", &SkelvaParticleSetting::pPhase)
      .Field("pFrequency", &SkelvaParticleSetting::pFrequency);

  using P = TexturePainter;
  auto painter = lua::Bind<P>("SkeletonPainter.TexturePainter");
  painter.Base<engine::Component>()
      .Property("SelfComponent", [](P& p) { return p.SelfComponent(); })
      .Property("PaintShader", &P::PaintShader, &P::set_PaintShader)
      .Property("CanvasShader", &P::CanvasShader, &P::set_CanvasShader);
  SkeletonPainter::ForEachBrushParam([&](const auto& param) {
    using V = typename std::decay_t<decltype(param)>::Value;
    painter.Property(
        param.name, [get = param.get](const P& p) -> V { return (p.*get)(); },
        [set = param.set](P& p, V value) { (p.*set)(std::move(value)); });
  });
  painter      .Method("Init", &P::Init)
      .Method("ClickDraw",
              [](P& p, Vector3 screenPos, OptCamera camera) { p.ClickDraw(screenPos, camera.value_or(nullptr)); })
      .Method("Drawing",
              [](P& p, Vector3 screenPos, OptCamera camera, std::optional<bool> drawOutside) {
                p.Drawing(screenPos, camera.value_or(nullptr), drawOutside.value_or(false));
              })
      .Method("EndDraw", &P::EndDraw)
      .Method("ClearCanvas", &P::ClearCanvas);

  // The concrete classes, so that scripts see which brush they hold.
  using namespace SkeletonPainter;
  lua::Bind<LinePainter>("SkeletonPainter.LinePainter").Base<P>();
  lua::Bind<EraserPainter>("SkeletonPainter.EraserPainter").Base<LinePainter>();
  lua::Bind<SimpleColorLinePainter>("SkeletonPainter.SimpleColorLinePainter")
      .Base<LinePainter>()
      .Method("SetCurColor", &SimpleColorLinePainter::SetCurColor);
  lua::Bind<GlitterLinePainter>("SkeletonPainter.GlitterLinePainter").Base<P>();
  lua::Bind<ScribblePainter>("SkeletonPainter.ScribblePainter").Base<P>();
  lua::Bind<BucketPainter>("SkeletonPainter.BucketPainter")
      .Base<P>()
      .Method("BucketColor", &BucketPainter::BucketColor)
      .Method("BucketGlitter", &BucketPainter::BucketGlitter)
      .Method("UpdatePen", &BucketPainter::UpdatePen);
  lua::Bind<SprayPainter>("SkeletonPainter.SprayPainter").Base<P>();
  lua::Bind<SimpleColorSprayPainter>("SkeletonPainter.SimpleColorSprayPainter")
      .Base<SprayPainter>()
      .Method("SetCurColor", &SimpleColorSprayPainter::SetCurColor);
  lua::Bind<GlowLinePainter>("SkeletonPainter.GlowLinePainter").Base<P>();
  lua::Bind<SimpleColorGlowLinePainter>("SkeletonPainter.SimpleColorGlowLinePainter")
      .Base<GlowLinePainter>()
      .Method("SetCurColor", &SimpleColorGlowLinePainter::SetCurColor);
  lua::Bind<MoreLinePainter>("SkeletonPainter.MoreLinePainter").Base<P>();
  lua::Bind<ImageLinePainter>("SkeletonPainter.ImageLinePainter").Base<P>();
  lua::Bind<SequenceImagePainter>("SkeletonPainter.SequenceImagePainter").Base<P>();
  lua::Bind<RelatedImageLinePainter>("SkeletonPainter.RelatedImageLinePainter").Base<ImageLinePainter>();
  lua::Bind<URImageLinePainter>("SkeletonPainter.URImageLinePainter").Base<ImageLinePainter>();
  lua::Bind<DLImageLinePainter>("SkeletonPainter.DLImageLinePainter").Base<ImageLinePainter>();
  lua::Bind<DottedImageLinePainter>("SkeletonPainter.DottedImageLinePainter").Base<P>();
}

}  // namespace painting_parts
