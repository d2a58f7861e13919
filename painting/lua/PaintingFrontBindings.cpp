// The painting front for scripts.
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

void BindFront() {
  using M = TexturePainterManager;
  using SkeletonPainter::PaintTypes;
  auto front = lua::Bind<M>("SkeletonPainter.TexturePainterManager");
  front.Base<engine::Component>()
      .Method("InitPainterType", [](M& m, PaintTypes type) { return m.InitPainterType(type); })
      .Method("ClickDraw",
              [](M& m, Vector3 screenPos, OptCamera camera) { m.ClickDraw(screenPos, camera.value_or(nullptr)); })
      .Method("Drawing",
              [](M& m, Vector3 screenPos, OptCamera camera, std::optional<bool> drawOutside) {
                m.Drawing(screenPos, camera.value_or(nullptr), drawOutside.value_or(false));
              })
      .Method("EndDraw", &M::EndDraw)
      .Method("ClearCanvas", &M::ClearCanvas)
      // -> undoNum, redoNum
      .Method("PushRecording",
              [](M& m, bool isEmptyCanvas, lua::Out<int>& undoNum, lua::Out<int>& redoNum) {
                m.PushRecording(isEmptyCanvas, undoNum.value, redoNum.value);
              })
      // -> isEmpty, undoNum, redoNum
      .Method("PopUndoRecording",
              [](M& m, lua::Out<int>& undoNum, lua::Out<int>& redoNum) {
                return m.PopUndoRecording(undoNum.value, redoNum.value);
              })
      .Method("PopRedoRecording",
              [](M& m, lua::Out<int>& undoNum, lua::Out<int>& redoNum) {
                return m.PopRedoRecording(undoNum.value, redoNum.value);
              })
      .Method("SetRtFromTex",
              [](M& m, std::shared_ptr<Texture> tex, std::shared_ptr<Texture> maskTex) {
                m.SetRtFromTex(tex.get(), maskTex.get());
              })
      .Method("SaveDrawing", &M::SaveDrawing)
      .Method("LoadDrawing", &M::LoadDrawing)
      .Property("LayerName", &M::LayerName, &M::set_LayerName)
      .Property("PType", &M::PType, &M::set_PType)
      .Property("RecordingMaxNum", &M::RecordingMaxNum, &M::set_RecordingMaxNum)
      .Property("Painter", &M::Painter)
      .Field("recordingMaxNum", &M::recordingMaxNum);
  SkeletonPainter::ForEachBrushParam([&](const auto& param) {
    using V = typename std::decay_t<decltype(param)>::Value;
    if (!param.frontName) return;
    front.Property(
        param.frontName, [field = param.field](const M& m) -> V { return m.Param(field); },
        [field = param.field](M& m, V value) { m.SetParam(field, std::move(value)); });
  });
  lua::Enum<PaintTypes>("SkeletonPainter.TexturePainterManager.PaintTypes")
      .Value("None", PaintTypes::None)
      .Value("Line", PaintTypes::Line)
      .Value("GlitterLine", PaintTypes::GlitterLine)
      .Value("Scribble", PaintTypes::Scribble)
      .Value("SequenceImage", PaintTypes::SequenceImage)
      .Value("Bucket", PaintTypes::Bucket)
      .Value("Spray", PaintTypes::Spray)
      .Value("GlowLine", PaintTypes::GlowLine)
      .Value("Eraser", PaintTypes::Eraser)
      .Value("MoreLine", PaintTypes::MoreLine)
      .Value("SCLine", PaintTypes::SCLine)
      .Value("SCSpray", PaintTypes::SCSpray)
      .Value("SCGlowLine", PaintTypes::SCGlowLine)
      .Value("ImageLine", PaintTypes::ImageLine)
      .Value("RelatedImageLine", PaintTypes::RelatedImageLine)
      .Value("URImageLine", PaintTypes::URImageLine)
      .Value("DLImageLine", PaintTypes::DLImageLine)
      .Value("DottedImageLine", PaintTypes::DottedImageLine);
}

}  // namespace painting_parts
