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

}  // namespace

void RegisterPaintingBindings() {
  if (lua::detail::Registry::Get().FindClass(typeid(TexturePainterManager))) return;
  lua::RegisterEngineBindings();
  BindRenderClasses();
  BindTexture2DIO();
  BindPainters();
  BindFront();
  BindDrawingBoard();
}
