// The drawing board for scripts.
#include "painting/lua/PaintingBindingParts.h"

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

namespace painting_parts {

void BindDrawingBoard() {
  using B = KPDrawingboard;
  lua::Bind<B>("KPDrawingboard")
      .Base<engine::Component>()
      .Field("IsCircleLimit", &B::IsCircleLimit)
      .Field("CircleLimitRadius", &B::CircleLimitRadius)
      .Field("LimitRange", &B::LimitRange)
      .Field("Linegap", &B::Linegap)
      .Field("TextureWith", &B::TextureWith)
      .Field("TextureHeigth", &B::TextureHeigth)
      .Field("PaintBrush", &B::PaintBrush)
      .Field("FillTileNum", &B::FillTileNum)
      .Field("IsSeamless", &B::IsSeamless)
      .Field("PaintShader", &B::PaintShader)
      .Field("ClearColor", &B::ClearColor)
      .Method("SetPaintBrushShader", &B::SetPaintBrushShader)
      .Method("DrawLine", &B::DrawLine)
      // (screen point, colour, scale) or (ray, colour, scale) -> hit the board
      .Method("DrawPoint",
              [](B& b, ScreenPointArg at, Color color, Vector2 scale) { return b.DrawPoint(at.value, color, scale); })
      .Method("DrawPoint", [](B& b, RayArg ray, Color color, Vector2 scale) { return b.DrawPoint(ray.value, color, scale); })
      .Method("IsFinishDraw", &B::IsFinishDraw)
      .Method("Clear", &B::Clear);
}

}  // namespace painting_parts
