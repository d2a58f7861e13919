// The painters for scripts.
#include "painting/lua/PaintingBindingParts.h"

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
  // The binder stays in a variable because the brush parameters are added from a loop before the
  // chain resumes with the actions.
  auto painter = lua::Bind<P>("SkeletonPainter.TexturePainter");
  painter.Base<engine::Component>()
      .Property("SelfComponent", [](P& p) { return p.SelfComponent(); })
      .Property("PaintShader", &P::PaintShader, &P::set_PaintShader)
      .Property("CanvasShader", &P::CanvasShader, &P::set_CanvasShader);
  // The generic lambda is called with one descriptor per brush parameter, each of its own type, so
  // a single body yields all the properties. A parameter added to that list appears in Lua without
  // a change here.
  SkeletonPainter::ForEachBrushParam([&](const auto& param) {
    using V = typename std::decay_t<decltype(param)>::Value;
    // get and set are member pointers, copied into the closures so that the property does not
    // depend on the descriptor's lifetime. The new value is taken by value and moved on, which
    // spares a second copy.
    painter.Property(
        param.name, [get = param.get](const P& p) -> V { return (p.*get)(); },
        [set = param.set](P& p, V value) { (p.*set)(std::move(value)); });
  });
  // A call may leave out the trailing arguments: a missing camera becomes nullptr and a missing
  // drawOutside becomes false, so painter:Drawing(pos) runs Drawing(pos, nullptr, false).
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
  // Each class names its parent, through which a script reaches the shared properties and actions,
  // for example EraserPainter through LinePainter to TexturePainter. A parent is bound ahead of
  // the classes that name it throughout this list; keep that order when adding one.
  lua::Bind<LinePainter>("SkeletonPainter.LinePainter").Base<P>();
  lua::Bind<EraserPainter>("SkeletonPainter.EraserPainter").Base<LinePainter>();
  // SetCurColor is bound on the three SimpleColor classes and not on their parents, so a script
  // needs one of those to call it.
  lua::Bind<SimpleColorLinePainter>("SkeletonPainter.SimpleColorLinePainter")
      .Base<LinePainter>()
      .Method("SetCurColor", &SimpleColorLinePainter::SetCurColor);
  lua::Bind<GlitterLinePainter>("SkeletonPainter.GlitterLinePainter").Base<P>();
  lua::Bind<ScribblePainter>("SkeletonPainter.ScribblePainter").Base<P>();
  // Passing the member pointers directly compiles only while these methods have no overloads; an
  // overload would need a lambda, as DrawPoint has on the drawing board.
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
