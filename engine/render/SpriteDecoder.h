#pragma once
// Sprites by path from the built-in resources (Resources::Load<Sprite>): the
// whole picture of a PNG or JPEG file, pivot at its centre, 100 pixels per
// unit. Idempotent.
namespace engine {
void RegisterSpriteDecoder();
}  // namespace engine
