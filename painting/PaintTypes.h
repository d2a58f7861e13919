#pragma once
// The brush types of the painting engine and the painter class of each.
// The painting front keeps its brush type as TexturePainterManager::PaintTypes
// (an alias of this enumeration) and makes painters through AddPainter.
namespace engine {
class GameObject;
}

namespace SkeletonPainter {

class TexturePainter;

enum class PaintTypes {
  None = 0,
  Line = 1,
  GlitterLine = 2,
  Scribble = 3,
  SequenceImage = 4,
  Bucket = 5,
  Spray = 6,
  GlowLine = 7,
  Eraser = 8,
  MoreLine = 9,
  SCLine = 10,
  SCSpray = 11,
  SCGlowLine = 12,
  ImageLine = 13,
  RelatedImageLine = 14,
  URImageLine = 15,
  DLImageLine = 16,
  DottedImageLine = 17,
};

// Adds the painter component of the brush type to the object and returns it;
// null (nothing added) for None, for a value outside 1 to 17 or without an object.
TexturePainter* AddPainter(engine::GameObject* gameObject, PaintTypes type);

// Registers the painting front and the painters (for content that places one
// with IsAutoInit), the particle settings record and the painting shaders.
// Idempotent.
void RegisterPainterTypes();

}  // namespace SkeletonPainter
