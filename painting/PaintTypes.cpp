/*
 * Maps brush types to painter classes in two separate ways. AddPainter creates a component
 * directly from the enumeration value, while RegisterPainterTypes enters the same classes in
 * ComponentFactory under their names. Neither list is derived from the other, so a new brush needs
 * an enumerator, a case here and a registration.
 */
#include "painting/PaintTypes.h"

#include "engine/assets/ComponentFactory.h"
#include "engine/core/GameObject.h"
#include "painting/BucketPainter.h"
#include "painting/GlitterLinePainter.h"
#include "painting/GlowLinePainter.h"
#include "painting/ImageLinePainter.h"
#include "painting/LinePainter.h"
#include "painting/MoreLinePainter.h"
#include "painting/PainterShaders.h"
#include "painting/SprayPainter.h"
#include "painting/TexturePainterManager.h"

namespace SkeletonPainter {

TexturePainter* AddPainter(engine::GameObject* go, PaintTypes type) {
  if (!go) return nullptr;
  // There is no default case, so a number cast from outside the enumeration matches nothing and
  // reaches the null return, and compilers that check enum switches can report a forgotten
  // enumerator.
  switch (type) {
    case PaintTypes::Line: return go->AddComponent<LinePainter>();
    case PaintTypes::GlitterLine: return go->AddComponent<GlitterLinePainter>();
    case PaintTypes::Scribble: return go->AddComponent<ScribblePainter>();
    case PaintTypes::SequenceImage: return go->AddComponent<SequenceImagePainter>();
    case PaintTypes::Bucket: return go->AddComponent<BucketPainter>();
    case PaintTypes::Spray: return go->AddComponent<SprayPainter>();
    case PaintTypes::GlowLine: return go->AddComponent<GlowLinePainter>();
    case PaintTypes::Eraser: return go->AddComponent<EraserPainter>();
    case PaintTypes::MoreLine: return go->AddComponent<MoreLinePainter>();
    // SimpleColorLinePainter, like EraserPainter, derives from LinePainter, so a cast to
    // LinePainter succeeds for these types too and does not prove the brush is Line.
    case PaintTypes::SCLine: return go->AddComponent<SimpleColorLinePainter>();
    case PaintTypes::SCSpray: return go->AddComponent<SimpleColorSprayPainter>();
    case PaintTypes::SCGlowLine: return go->AddComponent<SimpleColorGlowLinePainter>();
    case PaintTypes::ImageLine: return go->AddComponent<ImageLinePainter>();
    case PaintTypes::RelatedImageLine: return go->AddComponent<RelatedImageLinePainter>();
    case PaintTypes::URImageLine: return go->AddComponent<URImageLinePainter>();
    case PaintTypes::DLImageLine: return go->AddComponent<DLImageLinePainter>();
    // Derives from TexturePainter directly, unlike the three variants above, so a cast to
    // ImageLinePainter fails for it.
    case PaintTypes::DottedImageLine: return go->AddComponent<DottedImageLinePainter>();
    case PaintTypes::None: break;
  }
  return nullptr;
}

void RegisterPainterTypes() {
  // Stays outside the one-time block and so runs on each call; it adds just the shader names the
  // registry lacks, leaving replacements in place.
  RegisterPainterShaders();
  // The initialiser of a function-local static runs once, even when threads arrive together; were
  // it to throw, the next call would try again. The value itself carries no meaning.
  static const bool done = [] {
    using engine::ComponentFactory;
    ComponentFactory::Register<SkelvaParticleSetting>("SkelvaParticleSetting");
    ComponentFactory::Register<TexturePainterManager>("TexturePainterManager");
    // From here on there is one entry for each brush type that AddPainter can create, seventeen in
    // all. The string is separate from the template argument, so renaming a class does not change
    // the name it is registered under.
    ComponentFactory::Register<LinePainter>("LinePainter");
    ComponentFactory::Register<GlitterLinePainter>("GlitterLinePainter");
    ComponentFactory::Register<ScribblePainter>("ScribblePainter");
    ComponentFactory::Register<SequenceImagePainter>("SequenceImagePainter");
    ComponentFactory::Register<BucketPainter>("BucketPainter");
    ComponentFactory::Register<SprayPainter>("SprayPainter");
    ComponentFactory::Register<GlowLinePainter>("GlowLinePainter");
    ComponentFactory::Register<EraserPainter>("EraserPainter");
    ComponentFactory::Register<MoreLinePainter>("MoreLinePainter");
    ComponentFactory::Register<SimpleColorLinePainter>("SimpleColorLinePainter");
    ComponentFactory::Register<SimpleColorSprayPainter>("SimpleColorSprayPainter");
    ComponentFactory::Register<SimpleColorGlowLinePainter>("SimpleColorGlowLinePainter");
    ComponentFactory::Register<ImageLinePainter>("ImageLinePainter");
    ComponentFactory::Register<RelatedImageLinePainter>("RelatedImageLinePainter");
    ComponentFactory::Register<URImageLinePainter>("URImageLinePainter");
    ComponentFactory::Register<DLImageLinePainter>("DLImageLinePainter");
    ComponentFactory::Register<DottedImageLinePainter>("DottedImageLinePainter");
    return true;
  }();
  (void)done;
}

}  // namespace SkeletonPainter
